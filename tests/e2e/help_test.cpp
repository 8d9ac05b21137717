/*
 * Checks the tool's help screens, long help, man page and shell completion by running it in a
 * fresh sandbox and comparing the result with golden texts. The man page and the completion
 * scripts are first saved as sandbox files, then handed to groff, bash or zsh through sh, and such
 * a test is skipped when its program is not installed. Text that sh will read, such as a sandbox
 * path, must be quoted first.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "support/goldens.h"
#include "support/words.h"

namespace {

using Words = std::vector<std::string>;

// The status stays -1 when the pipe could not be opened and is also -1 when the shell was ended by
// a signal, so a check for 0 fails in both cases.
struct ShellResult {
  std::string output;
  int status = -1;
};

// Runs a command through sh with both streams captured together.
ShellResult shell(const std::string& command) {
  ShellResult result;
  // The redirection is appended as plain text, so it applies to the last simple command of the
  // string. After "command -v groff >/dev/null" it sends standard error to /dev/null as well, and
  // only the status is left.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool haveProgram(const std::string& name) {
  // The name goes into the command unquoted, so it must be a plain word.
  return shell("command -v " + name + " >/dev/null").status == 0;
}

std::string singleQuoted(const std::string& text) {
  std::string out = "'";
  // Inside single quotes sh has no escape, so a quote closes the text, adds an escaped quote and
  // opens it again: it's becomes 'it'\''s'. Empty text gives '', which sh still counts as a word.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Returns the path of the sandbox file `name`, quoted for sh.
std::string quotedPath(const e2e::Sandbox& box, const std::string& name) {
  return singleQuoted((box.dir() / name).string());
}

// Writes what a generator flag prints into the sandbox file `name`; a fatal
// failure when the flag does not succeed.
void writeGenerated(const e2e::Sandbox& box, const std::string& flag, const std::string& name) {
  auto r = box.run({flag});
  // ASSERT_EQ returns from this function only; callers wrap the call in ASSERT_NO_FATAL_FAILURE so
  // that they stop too, before using a file that was never written.
  ASSERT_EQ(r.status, 0) << flag;
  box.write(name, r.out);
}

TEST(Help, SplitScreenShowsTheRequiredFlagEvenWhenItIsMissing) {
  e2e::Sandbox box;
  auto r = box.run({"s", "-h"});
  // A help screen is expected on standard error with status 0, whereas the long help, tested
  // below, comes on standard output.
  EXPECT_EQ(r.err, goldens::helpScreen(e2e::appName(), "split"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Help, EveryRouteReachesTheNamedCommandsScreen) {
  struct Case {
    Words words;
    std::string command;
  };
  const std::vector<Case> cases = {
      {{"help", "identify"}, "identify"},
      {{"i", "--help"}, "identify"},
      {{"help", "f"}, "fixext"},
      {{"-h", "fixext", "-r"}, "fixext"},
      {{"ratio", "1920x1080", "--help"}, "ratio"},
      {{"help", "help"}, "help"},
      {{"help", "-a", "r"}, "ratio"},
  };
  e2e::Sandbox box;
  for (const Case& c : cases) {
    SCOPED_TRACE(fixtures::bracketed(c.words));
    auto r = box.run(c.words);
    EXPECT_EQ(r.err, goldens::helpScreen(e2e::appName(), c.command));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Help, LongHelpKeepsTheTopUsageAndAddsTheNamedCommandsArgs) {
  e2e::Sandbox box;
  for (const std::string& command : {std::string(), std::string("split")}) {
    SCOPED_TRACE(command);
    Words words = {"--help-long"};
    // The command goes before the flag, giving "split --help-long"; the empty command leaves the
    // flag alone and expects the general text.
    if (!command.empty()) words.insert(words.begin(), command);
    auto r = box.run(words);
    EXPECT_EQ(r.out, goldens::longHelp(e2e::appName(), command));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Help, ManPageRendersEverySectionWithoutWarnings) {
  if (!haveProgram("groff")) GTEST_SKIP() << "groff is not installed, the page cannot be rendered";
  e2e::Sandbox box;
  ASSERT_NO_FATAL_FAILURE(writeGenerated(box, "--help-man", "picsift.1"));
  // -ww turns every warning on; -P-cbou makes the terminal output plain text.
  auto rendered = shell("groff -man -Tutf8 -ww -P-cbou " + quotedPath(box, "picsift.1"));
  EXPECT_EQ(rendered.status, 0);
  std::string page = rendered.output;
  // Every section, flag and command, in the order of the grammar.
  const std::string app = e2e::appName();
  std::vector<std::string> parts = {
      "\nNAME\n       " + app + "\n",
      "\nSYNOPSIS\n       " + app + " [<flags>] <command> [<args> ...]\n", "\nDESCRIPTION\n",
      "\nOPTIONS\n"};
  for (const goldens::HelpRow& flag : goldens::globalFlags()) {
    parts.push_back("\n       " + flag.cell + "\n");
  }
  parts.push_back("\nCOMMANDS\n");
  for (const goldens::HelpCommand& c : goldens::commands()) {
    parts.push_back("\n   " + c.name + c.summary + "\n       " + c.help + "\n");
    for (const goldens::HelpRow& flag : c.flags) {
      // Only the first line of a flag's help is looked for, so every command flag in the goldens
      // needs at least one line.
      parts.push_back("\n       " + flag.cell + "\n              " + flag.lines[0] + "\n");
    }
  }
  parts.push_back(" picsift v0.1.6 ");
  std::size_t at = 0;
  for (const std::string& part : parts) {
    std::size_t found = page.find(part, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << page;
    // The search resumes one character after the start of the match, not after its end, because
    // neighbouring parts can share a newline: the one that ends "\nCOMMANDS\n" may also begin the
    // next part. A missing part leaves the position alone, so the later ones are still checked.
    if (found != std::string::npos) at = found + 1;
  }
  // groff writes its warnings to standard error, captured with the page; the
  // page itself never says "warning".
  EXPECT_EQ(page.find("warning"), std::string::npos) << page;
}

TEST(Help, CompletionCandidatesFromTheCommandLine) {
  const std::string commands = goldens::commandWords();
  const std::string globals = goldens::flagWords();
  struct Case {
    Words words;
    std::string expected;
  };
  // The tool does not filter by what is typed: "-a sp" still yields all the commands. Narrowing
  // that to "split" is left to the shell script, as the bash test below shows. A word in the place
  // of a flag's value, as after "--on", yields nothing.
  const std::vector<Case> cases = {
      {{}, commands},
      {{"-a", "sp"}, commands},
      {{"--"}, globals},
      {{"split", "--"}, goldens::flagWords("split")},
      {{"split", "--on", "1."}, ""},
      {{"list", "-s", ""}, ""},
      {{"--all", ""}, commands},
  };
  e2e::Sandbox box;
  for (const Case& c : cases) {
    SCOPED_TRACE(fixtures::bracketed(c.words));
    Words words = {"--completion-bash"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = box.run(words);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Help, BashCompletionOffersCandidatesForTheCurrentWord) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "the completion script is tried in the native shell";
  if (!haveProgram("bash")) GTEST_SKIP() << "bash is not installed";
  e2e::Sandbox box;
  ASSERT_NO_FATAL_FAILURE(writeGenerated(box, "--completion-script-bash", "completion.bash"));

  struct Case {
    Words typed;  // the words on the line, program name first
    int current;  // the index of the word being completed
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"picsift", ""}, 1, "help list identify fixext split ratio"},
      {{"picsift", "li"}, 1, "list"},
      {{"picsift", "sp"}, 1, "split"},
      {{"picsift", "s"}, 1, ""},                // the alias already selects split
      {{"picsift", "li", "--all"}, 1, "list"},  // later words are not passed
      {{"picsift", "list", "--s"}, 2, "--size"},
      {{"picsift", "--a"}, 1, "--all"},
      {{"picsift", "split", "--"}, 2, "--on --move --help --all --version"},
      {{"picsift", "split", "--on", ""}, 3, ""},
      {{"picsift", "list", ""}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fixtures::bracketed(c.typed));
    std::string words;
    for (const std::string& w : c.typed) {
      words += ' ';
      // Quoting keeps an empty word as an array element; without it {"picsift", ""} would leave
      // COMP_WORDS with one element and index 1 would point past the end.
      words += singleQuoted(w);
    }
    // The shim makes the typed program name run the binary under test.
    std::string launch;
    for (const std::string& w : e2e::launchWords(e2e::binaryPath())) {
      launch += singleQuoted(w) + " ";
    }
    // Bash fills COMP_WORDS and COMP_CWORD itself only during interactive completion, so the
    // script sets them by hand and calls the completion function directly. The echo must come
    // straight after that call, since $? holds the status of the last command. COMPREPLY[*] joins
    // the candidates with spaces, and none gives "[]".
    std::string program = "picsift() { " + launch +
                          "\"$@\"; }\n"
                          "source " +
                          quotedPath(box, "completion.bash") +
                          "\n"
                          "complete -p picsift\n"
                          "COMP_WORDS=(" +
                          words + ")\nCOMP_CWORD=" + std::to_string(c.current) +
                          "\n"
                          "_picsift_bash_autocomplete\n"
                          "echo \"status $? [${COMPREPLY[*]}]\"\n";
    box.write("try.bash", program);
    // Without these two options the user's own start-up files could change the outcome.
    auto r = shell("bash --noprofile --norc " + quotedPath(box, "try.bash"));
    EXPECT_EQ(r.output,
              "complete -o default -F _picsift_bash_autocomplete picsift\n"
              "status 0 [" +
                  c.expected + "]\n");
    // This is the status of the final echo; that of the completion function is checked in the
    // printed line above.
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Help, ZshCompletionScriptParses) {
  if (!haveProgram("zsh")) GTEST_SKIP() << "zsh is not installed";
  e2e::Sandbox box;
  ASSERT_NO_FATAL_FAILURE(writeGenerated(box, "--completion-script-zsh", "_picsift"));
  const std::string script = box.read("_picsift");
  // zsh's completion system reads the #compdef tag from the first line to learn which command the
  // file serves, so the tag must come first and carry the application name.
  EXPECT_EQ(script.substr(0, script.find('\n')), "#compdef " + e2e::appName());
  // With -n zsh parses the script without executing it, so a syntax error shows up as output and a
  // non-zero status, and the tool itself is not started.
  auto r = shell("zsh -n " + quotedPath(box, "_picsift"));
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace

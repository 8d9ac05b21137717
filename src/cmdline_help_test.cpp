#include <gtest/gtest.h>

#include <algorithm>

#include "cmdline.h"
#include "support/goldens.h"
#include "support/grammar.h"

namespace picsift {
namespace {

const char* const versionText = "picsift v0.1.6\n Build: 2018-08-14-19:15\n GIT: \n";

void expectHolds(const std::string& text, const std::string& part) {
  EXPECT_NE(text.find(part), std::string::npos) << text;
}

TEST(HelpScreen, EveryScopeOfTheToolsGrammar) {
  Grammar g = toolGrammar(versionText);
  EXPECT_EQ(helpScreen(g, nullptr), goldens::helpScreen("picsift"));
  for (const goldens::HelpCommand& c : goldens::commands()) {
    SCOPED_TRACE(c.name);
    const Command* scope = commandNamed(g, c.name);
    ASSERT_TRUE(scope);
    EXPECT_EQ(helpScreen(g, scope), goldens::helpScreen("picsift", c.name));
  }
}

// A grammar of odd shapes that the tool's own never has.
Grammar oddGrammar() {
  Grammar g;
  g.appName = "odd";
  g.help =
      "An application help text long enough to need two lines when it is wrapped at eighty "
      "columns of text.";
  g.globalFlags = {
      {"help", 'h', FlagKind::boolean, "Show help.", false, false},
      {"secret", 0, FlagKind::boolean, "Never shown.", true, false},
      {"plain", 0, FlagKind::boolean, "No letter.", false, false},
  };
  g.commands = {
      {"go",
       "g",
       "",
       {
           {"force", 0, FlagKind::boolean, "Required switch.", false, true},
           {"a-very-long-flag-name-indeed", 'x', FlagKind::text,
            "Help beside a long cell that also needs wrapping because it goes on and on past "
            "the end of the line.",
            false, false},
       },
       {{"target", "Where to go.", true, false}}},
      {"quiet", "", "Nothing to see.", {}, {}},
  };
  seal(g);
  return g;
}

TEST(HelpScreen, LaysOutCellsThatTheToolsGrammarNeverHas) {
  Grammar g = oddGrammar();
  // A letterless flag lines up under "-h, "; a cell of 30 or more gets its
  // own line and does not widen the column; a required boolean is named in
  // the usage line; a command without help text has no text block.
  EXPECT_EQ(helpScreen(g, commandNamed(g, "go")),
            "usage: odd go --[no-]force [<flags>] <target>\n"
            "\n"
            "Flags:\n"
            "  -h, --help   Show help.\n"
            "      --plain  No letter.\n"
            "      --force  Required switch.\n"
            "  -x, --a-very-long-flag-name-indeed=A-VERY-LONG-FLAG-NAME-INDEED  \n"
            "               Help beside a long cell that also needs wrapping because it goes\n"
            "               on and on past the end of the line.\n"
            "\n"
            "Args:\n"
            "  <target>  Where to go.\n"
            "\n");
  EXPECT_EQ(helpScreen(g, nullptr),
            "usage: odd [<flags>] <command> [<args> ...]\n"
            "\n"
            "An application help text long enough to need two lines when it is wrapped at\n"
            "eighty columns of text.\n"
            "\n"
            "Flags:\n"
            "  -h, --help   Show help.\n"
            "      --plain  No letter.\n"
            "\n"
            "Commands:\n"
            "  help [<command>...]\n"
            "    Show help.\n"
            "\n"
            "  go --[no-]force [<flags>] <target>\n"
            "\n"
            "  quiet\n"
            "    Nothing to see.\n"
            "\n"
            "\n");
}

TEST(HelpScreen, WrapsAtWhiteSpaceRunsAndKeepsOverlongWords) {
  Grammar g;
  g.appName = "w";
  g.globalFlags = {{"flag", 0, FlagKind::boolean,
                    "  spaced\tout \n words " + std::string(70, 'x') + " end", false, false}};
  seal(g);
  // No flag has a letter, so the cell is just the long name; the 70-letter
  // word overflows the 70 columns left, yet is placed whole on its own line.
  expectHolds(helpScreen(g, nullptr), "Flags:\n  --flag  spaced out words\n          " +
                                          std::string(70, 'x') + "\n          end\n");
}

// A named command keeps the top-level usage line but brings its flags and
// the Args block.
TEST(LongHelp, ListsEveryCommandWithItsOwnFlags) {
  Grammar g = toolGrammar(versionText);
  EXPECT_EQ(longHelp(g, nullptr), goldens::longHelp("picsift"));
  for (const goldens::HelpCommand& c : goldens::commands()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(longHelp(g, commandNamed(g, c.name)), goldens::longHelp("picsift", c.name));
  }
}

TEST(LongHelp, WrapsCommandFlagsBesideTheirColumn) {
  Grammar g = oddGrammar();
  expectHolds(longHelp(g, nullptr),
              "  go --[no-]force [<flags>] <target>\n"
              "\n"
              "        --force  Required switch.\n"
              "    -x, --a-very-long-flag-name-indeed=A-VERY-LONG-FLAG-NAME-INDEED  \n"
              "                 Help beside a long cell that also needs wrapping because it\n"
              "                 goes on and on past the end of the line.\n"
              "\n");
}

TEST(ManPage, IsTroffOfTheWholeGrammarInOrder) {
  Grammar g = toolGrammar(versionText);
  EXPECT_EQ(manPage(g), goldens::manPage("picsift", "picsift v0.1.6"));
}

TEST(ManPage, KeepsTroffSyntaxOutOfTheTexts) {
  Grammar g;
  g.appName = "m";
  g.versionTitle = "say \"hi\"\n.not a request";
  g.globalFlags = {{"dot", 0, FlagKind::boolean, ".starts with a dot, has a \\ too", false, false},
                   {"tick", 0, FlagKind::boolean, "'starts with a quote", false, false}};
  seal(g);
  std::string page = manPage(g);
  EXPECT_EQ(page.substr(0, page.find('\n')), ".TH m 1 \"say \"\"hi\"\"\" \"\"");
  expectHolds(page, "\n\\&.starts with a dot, has a \\e too\n");
  expectHolds(page, "\n\\&'starts with a quote\n");
}

// The scripts name their function and what it completes after the
// application, and zsh runs the same function through its bash emulation;
// what the function does is tried in real shells.
TEST(Completion, ScriptsAreNamedForTheApplication) {
  for (const std::string app : {"picsift", "photo-sift"}) {
    SCOPED_TRACE(app);
    Grammar g = toolGrammar(versionText, app);
    const std::string function = "_" + app + "_bash_autocomplete";
    const std::string bash = bashCompletionScript(g);
    EXPECT_TRUE(bash.starts_with(function + "() {\n")) << bash;
    const std::string attach = bash.substr(bash.rfind('\n', bash.size() - 2) + 1);
    EXPECT_TRUE(attach.starts_with("complete ")) << attach;
    EXPECT_TRUE(attach.ends_with(" -F " + function + " " + app + "\n")) << attach;
    const std::string zsh = zshCompletionScript(g);
    EXPECT_TRUE(zsh.starts_with("#compdef " + app + "\n")) << zsh;
    EXPECT_NE(zsh.find("\n" + bash), std::string::npos) << zsh;
  }
}

TEST(Completion, CandidatesFollowTheLastTwoWords) {
  Grammar g = toolGrammar(versionText);
  const std::string commands = goldens::commandWords();
  const std::string globals = goldens::flagWords();
  struct Case {
    std::string selected;  // empty when no command is selected
    std::string previous;
    std::string last;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "", "", commands},
      {"", "", "li", commands},
      {"", "-a", "", commands},
      {"list", "list", "", ""},
      {"list", "list", "-s", ""},
      // A flag being typed: every visible flag of the level, own flags first.
      {"", "", "--", globals},
      {"", "", "--v", globals},
      {"list", "list", "--", goldens::flagWords("list")},
      {"split", "", "--o", goldens::flagWords("split")},
      {"ratio", "ratio", "--", globals},
      // A complete flag name: back to the plain candidates.
      {"", "", "--all", commands},
      {"", "", "--help-long", commands},
      {"list", "", "--size", ""},
      {"list", "", "--all", ""},
      // The word after a flag: judged by the flag before it.
      {"", "--all", "", commands},
      {"split", "--on", "1.77", ""},
      {"split", "--o", "x", goldens::flagWords("split")},
      // A flag of another command is no flag of this level.
      {"identify", "", "--size", goldens::flagWords("identify")},
      {"", "", "--size", globals},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("selected '" + c.selected + "', previous '" + c.previous + "', last '" + c.last +
                 "'");
    const Command* selected = c.selected.empty() ? nullptr : commandNamed(g, c.selected);
    ASSERT_TRUE(c.selected.empty() || selected);
    EXPECT_EQ(completionCandidates(g, selected, c.previous, c.last), c.expected);
  }
}

TEST(HelpTexts, NeverShowHiddenFlagsOrAliases) {
  Grammar g = toolGrammar(versionText);
  std::vector<std::pair<std::string, std::string>> texts = {
      {"top screen", helpScreen(g, nullptr)},
      {"long help", longHelp(g, nullptr)},
      {"man page", manPage(g)},
  };
  for (const Command& c : g.commands) {
    texts.push_back({c.name + " screen", helpScreen(g, &c)});
    texts.push_back({c.name + " long help", longHelp(g, &c)});
  }
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    for (const Flag& f : g.globalFlags) {
      if (f.hidden) {
        EXPECT_EQ(text.find(f.help), std::string::npos) << f.name;
      }
    }
    for (const Command& c : g.commands) {
      if (c.alias.empty()) continue;
      EXPECT_EQ(text.find("  " + c.alias + " "), std::string::npos) << c.alias;
      EXPECT_EQ(text.find("fB" + c.alias + " "), std::string::npos) << c.alias;
    }
  }
}

}  // namespace
}  // namespace picsift

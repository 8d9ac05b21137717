// picsift-undo: start-up, the command line and the exit status of the undo
// program, which shares the tool's core, its help layout and its
// conventions: the help screen and the version on standard error, long help,
// the manual page and completion on standard output, status 1 for a
// command-line error.
#include <exception>
#include <string>
#include <vector>

#include "cmdline.h"
#include "misc.h"
#include "picsift.h"
#include "picsift_undo.h"
#include "platform.h"
#include "text_path.h"

namespace picsift {
namespace {

// Filled by the parser through the flag's boolField and read back with optionsAs; readWords copies
// it into UndoOptions only once the whole command line has proved good.
struct UndoFlags {
  bool move = false;
};

const char* const summary = "put back the files that picsift split and fixext moved";

// The manual's sections after the options: what the record cannot say, and
// the statuses.
const char* const manSections = R"(.SH "RECORD"
The record is what \fBpicsift split \-m\fR or \fBpicsift fixext \-r\fR
printed, kept with \fBtee\fR or a redirection, LF or CR LF line ends, paths
with \e or /, as picsift prints them on Linux and on Windows.
Lines are read from their known ends: \fBMoving\fR P \fBto portrait\fR (or
\fBlandscape\fR), P \fBmoved to\fR RULE, and P \fBrenamed to\fR N, N being P
with another extension; every other line is passed over, so names that hold
" to " or " renamed to " undo right.
The acts are put back last first; a file is never moved onto one that is
there: that move fails, with a line \fBmove FROM TO: reason\fR (or
\fBrename\fR) on standard error.
.SH "WHAT THE RECORD CANNOT SAY"
.IP \(bu 2
Whether the run moved anything: without \fB\-m\fR split prints the same
lines. The files of such a run are not at their destinations, so each line
is reported (\fBSkipping P: nothing at D\fR) and nothing is moved; the same
holds for a run killed between a line and its act.
.IP \(bu 2
Whether an act was refused or failed ("File exists"): only the failure line
tells. fixext prints it on standard output, split on standard error, so
keep split's record with \fB2>&1\fR, or give its failure lines after it;
an act whose failure line is there is never undone. Without it, the file
that was already at the destination would be moved, unless the name it
goes back to is taken, as it then is.
.IP \(bu 2
The folder the run was started in: the paths are relative to it, so run
the undo there.
.IP \(bu 2
Which folders split made: a folder that a moved file leaves empty is
removed (its sub\-folders that split made inside the target first), and so
are \fBportrait\fR and \fBlandscape\fR after a split on orientation, when
nothing is left in them, also when they were there, empty, before.
A folder that still holds anything stays.
.IP \(bu 2
Names with a line break, which break the record's line in two; on Linux a
name ending in CR when the record ends every line in CR LF (CR is dropped
only when every line ends so); on Windows a name that is not valid UTF\-16,
which the record holds as U+FFFD. These are not undone. On Linux a name
holding \e is out of every picsift command's reach.
.SH "EXIT STATUS"
.TP
\fB0\fR
The record was read, also when an act was skipped or a move back failed.
.TP
\fB1\fR
A command\-line error, a record that cannot be read (one line,
\fBpicsift\-undo: error: ...\fR), or output that could not be written.
.SH "EXAMPLES"
.nf
\fBpicsift split \-o o \-m 2>&1 | tee moves.txt\fR
\fBpicsift\-undo moves.txt\fR      # what it would do
\fBpicsift\-undo \-m moves.txt\fR   # put the files back
.fi
)";

// Builds the grammar without a version: runUndo adds that and its letter afterwards, so both must
// be in place before readWords looks up a flag.
Grammar undoGrammar(std::string appName) {
  Grammar g;
  g.appName = std::move(appName);
  g.help =
      "Put back the files that picsift split -m or fixext -r moved or renamed, from what it "
      "printed (RECORD, or standard input), last act first. Without -m only report what would "
      "be done.";
  // The parser's own flags, as the tool has them; this program has no
  // commands, so its help is no more than this screen.
  g.globalFlags = parserFlags();
  // The help flag's text is replaced because there are no commands whose help it could point to.
  for (Flag& flag : g.globalFlags) {
    if (flag.action == FlagAction::help) flag.help = "Show help (also try --help-man).";
  }
  setLetter(g, FlagAction::help, 'h');
  // The boolField accessor and globalOptions below must name the same struct: readWords makes the
  // options with the one and writes into them through the other.
  g.globalFlags.push_back({.name = "move",
                           .letter = 'm',
                           .help = "Move the files back",
                           .boolField = field<&UndoFlags::move>});
  g.globalOptions = makeOptions<UndoFlags>;
  return g;
}

// Built on the first call and kept for the whole run, so the reference stays valid for the help
// screens and the manual page.
const std::vector<Argument>& undoArguments() {
  static const std::vector<Argument> args = {
      {.name = "RECORD",
       .help = "What split -m or fixext -r printed; - or none for standard input"}};
  return args;
}

// Read the words as the tool's parser reads its top level: "--" ends the
// flags, "--name=value" is the flag and a word, "--no-name" negates,
// short letters go together. Returns the ending of a run that does no undo.
std::optional<Ending> readWords(Grammar& g, const std::vector<std::string>& words,
                                UndoOptions& undo) {
  // The message goes to standard error with status 1; the ending's first text, standard output,
  // stays empty.
  auto failure = [&](const std::string& message) {
    return Ending{{}, g.appName + ": error: " + message + ", try --help\n", 1};
  };
  // Completion is looked for before any parsing, so half-typed or wrong words after the flag raise
  // no error. With "--completion-bash picsift-undo --mo", count is 2, last is "--mo" and previous
  // is "picsift-undo"; with one word after the flag, previous is empty.
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (words[k] != "--completion-bash") continue;
    const std::size_t count = words.size() - k - 1;
    const std::string last = count >= 1 ? words.back() : "";
    const std::string previous = count >= 2 ? words[words.size() - 2] : "";
    return Ending{completionCandidates(g, nullptr, previous, last), {}, 0};
  }
  std::shared_ptr<Options> options = g.globalOptions();
  // A stack with the next word at its back, so that the part after "=" can be pushed and comes out
  // as the very next word.
  std::vector<std::string> pending(words.rbegin(), words.rend());
  std::vector<const Flag*> seen;
  std::string error;
  const Flag* repeated = nullptr;
  bool help = false, onlyPlain = false, recordGiven = false;
  bool valueNext = false;  // the next word was split off "--name=value"
  while (!pending.empty() && error.empty()) {
    std::string word = std::move(pending.back());
    pending.pop_back();
    const bool splitOff = valueNext;
    valueNext = false;
    // The order of the tests matters: after "--", or when split off at "=", a word is plain even
    // if it starts with "-". A lone "-" is plain too, as it names standard input.
    if (onlyPlain || splitOff || word == "-" || !word.starts_with("-")) {
      // A separate bool tells whether the record was given, since an empty word is a record too
      // and would leave undo.record looking unset.
      if (recordGiven) {
        error = "unexpected " + word;
      } else {
        undo.record = word;
        recordGiven = true;
      }
      continue;
    }
    if (word == "--") {
      onlyPlain = true;
      continue;
    }
    std::vector<std::pair<const Flag*, bool>> flags;
    if (word.starts_with("--")) {
      std::string name = word.substr(2);
      // "--move=a.txt" becomes the flag "move" and the plain word "a.txt", which is then taken as
      // the record.
      if (const std::size_t equals = name.find('='); equals != name.npos) {
        pending.push_back(name.substr(equals + 1));
        valueNext = true;
        name.resize(equals);
      }
      const Flag* flag = findByName(g, nullptr, name);
      bool value = true;
      // The name is tried whole first, so a flag whose own name starts with "no-" is found before
      // the prefix is read as a negation.
      if (!flag && name.starts_with("no-")) {
        flag = findByName(g, nullptr, std::string_view(name).substr(3));
        value = false;
      }
      if (!flag) {
        error = "unknown long flag '--" + name + "'";
        break;
      }
      flags.emplace_back(flag, value);
    } else {
      // An unknown letter ends only this inner loop; the letters before it are still applied
      // below. So "-vx" prints the version, while "-hx" reports the unknown flag, because help is
      // only noted and errors are checked first.
      for (std::size_t at = 1; at < word.size(); ++at) {
        const Flag* flag = findByLetter(g, nullptr, std::string_view(word).substr(at, 1));
        if (!flag) {
          error = "unknown short flag '-" + word.substr(at, 1) + "'";
          break;
        }
        flags.emplace_back(flag, true);
      }
    }
    for (auto [flag, value] : flags) {
      // A repeat is noted, not reported at once, so a later flag that ends the run still works.
      // Flags are compared by pointer, so "--move --no-move" counts as a repeat of move.
      if (std::find(seen.begin(), seen.end(), flag) != seen.end()) {
        if (!repeated) repeated = flag;
      } else {
        seen.push_back(flag);
      }
      if (flag->boolField) *flag->boolField(*options) = value;
      // A negated flag may clear its field but starts no action: "--no-help" shows no help.
      if (!value) continue;
      // The cases that return do so at once, leaving later words unread: "--version --bogus"
      // prints the version, whereas "--help --bogus" goes on and ends in the error.
      switch (flag->action) {
        case FlagAction::version:
          return Ending{{}, g.version() + "\n", 0};
        case FlagAction::helpLong:
          return Ending{programHelpScreen(g, undoArguments()), {}, 0};
        case FlagAction::helpMan:
          return Ending{programManPage(g, undoArguments(), summary, manSections), {}, 0};
        case FlagAction::scriptBash:
          return Ending{bashCompletionScript(g), {}, 0};
        case FlagAction::scriptZsh:
          return Ending{zshCompletionScript(g), {}, 0};
        case FlagAction::help:
          help = true;
          break;
        case FlagAction::complete:  // taken before the words are read
        case FlagAction::none:
          break;
      }
    }
  }
  // Order of precedence: a wrong word beats help, and help beats a repeated flag.
  if (!error.empty()) return failure(error);
  if (help) return Ending{{}, programHelpScreen(g, undoArguments()), 0};
  if (repeated) return failure("flag '" + repeated->name + "' cannot be repeated");
  undo.move = optionsAs<UndoFlags>(*options).move;
  return std::nullopt;
}

// Either readWords supplies a complete ending to print, or the undo runs with the options it
// filled in. Moves back that fail leave the status at 0, since undoRecord returns only the error
// of reading the record.
int runUndo(const std::vector<std::string>& words) {
  const std::string appName = words.empty() ? "" : words.front().substr(nameStart(words.front()));
  // The title swaps the leading "picsift" of versionTitle by length, so that text must begin with
  // that word.
  Grammar g = undoGrammar(appName);
  // The tool's version text, with this program's name in its first line.
  const std::string title = "picsift-undo" + versionTitle().substr(std::string("picsift").size());
  // The full text is fetched only when the version is asked for. It must hold a line break:
  // without one, find gives npos and substr throws.
  setVersion(g, title, [title] {
    const std::string text = fullversion();
    return title + text.substr(text.find('\n'));
  });
  setLetter(g, FlagAction::version, 'v');
  UndoOptions undo;
  // Drops the program's name; an empty list is handled apart because begin() + 1 would be
  // undefined there.
  const std::vector<std::string> args(words.empty() ? words.begin() : words.begin() + 1,
                                      words.end());
  int status = 0;
  if (std::optional<Ending> ending = readWords(g, args, undo)) {
    platform::writeOut(ending->out);
    platform::writeErr(ending->err);
    status = ending->status;
  } else if (Error error = undoRecord(undo)) {
    platform::writeErr(appName + ": error: " + error.message + "\n");
    status = 1;
  }
  // Flushing comes before the check, so that a failure showing up only when buffered text is
  // written can still turn status 0 into 1.
  platform::flushAll();
  if (status == 0 && platform::errorStreamFailed()) status = 1;
  return status;
}

}  // namespace
}  // namespace picsift

// The terminate handler covers what the catch below cannot see, such as an exception leaving
// another thread's function. Both routes end the run with one error line and status 1.
int main(int argc, char** argv) {
  std::set_terminate(picsift::endForUncaughtException);
  try {
    const std::vector<std::string> words = picsift::platform::commandLine(argc, argv);
    // The name is set before the run starts, as the error line for an uncaught exception begins
    // with it.
    if (!words.empty()) {
      picsift::platform::setProgramName(words.front().substr(picsift::nameStart(words.front())));
    }
    return picsift::runUndo(words);
  } catch (...) {
    picsift::endForUncaughtException();
  }
}

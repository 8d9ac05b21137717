/*
 * Turns the words of a command line into a selected command with its options, or into an ending
 * with text and exit status. parse seals the grammar, then readWords pulls items from a lexer
 * whose queue also receives the words of "@name" files, while readFlag and readPlain record them
 * in a Reading. Only then does parse rank completion, text endings, errors, help, repeats and
 * missing flags. Flags and commands are compared by address, so the grammar's vectors must stay
 * unchanged while a result is in use. ArgumentFileWords decodes a file as its bytes arrive, within
 * size, line and word limits.
 */
#include "cmdline.h"

#include <cstdio>
#include <deque>
#include <string_view>
#include <utility>

#include "text.h"
#include "text_path.h"

namespace picsift {

// The rows leave kind at its default, boolean, so storeBoolean handles them and acts on their
// action.
std::vector<Flag> parserFlags() {
  return {
      {.name = "help",
       .help = "Show context-sensitive help (also try --help-long and --help-man).",
       .action = FlagAction::help},
      {.name = "help-long",
       .help = "Generate long help.",
       .hidden = true,
       .action = FlagAction::helpLong},
      {.name = "help-man",
       .help = "Generate a man page.",
       .hidden = true,
       .action = FlagAction::helpMan},
      {.name = "completion-bash",
       .help = "Output possible completions for the given args.",
       .hidden = true,
       .action = FlagAction::complete},
      {.name = "completion-script-bash",
       .help = "Generate completion script for bash.",
       .hidden = true,
       .action = FlagAction::scriptBash},
      {.name = "completion-script-zsh",
       .help = "Generate completion script for ZSH.",
       .hidden = true,
       .action = FlagAction::scriptZsh},
  };
}

// Title and composer are replaced on each call, but the row is added only if no global flag has
// the version action yet. Adding it can move the other rows, so Flag pointers taken earlier may
// dangle.
void setVersion(Grammar& grammar, std::string title, VersionText text) {
  grammar.versionTitle = std::move(title);
  grammar.version = std::move(text);
  for (const Flag& flag : grammar.globalFlags) {
    if (flag.action == FlagAction::version) return;
  }
  grammar.globalFlags.push_back(
      {.name = "version", .help = "Show application version.", .action = FlagAction::version});
}

// Changes only rows already present, so the letter for the version action has to be set after
// setVersion.
void setLetter(Grammar& grammar, FlagAction action, char letter) {
  for (Flag& flag : grammar.globalFlags) {
    if (flag.action == action) flag.letter = letter;
  }
}

// Inserting at the front shifts the commands, so Command pointers taken before sealing no longer
// hold. isHelpCommand relies on the help row staying first.
void seal(Grammar& grammar) {
  if (grammar.sealed) return;
  grammar.sealed = true;
  grammar.commands.insert(
      grammar.commands.begin(),
      Command{.name = "help",
              .help = "Show help.",
              .args = {{.name = "command", .help = "Show help on command.", .takesList = true}}});
}

namespace {

// Counted in bytes of UTF-8, after any conversion from UTF-16 and without the line end.
constexpr std::size_t maxLineLength = 64 * 1024;
// A file named on the command line has depth 1, so a chain of 64 files is read and the 65th is
// refused.
constexpr int maxFileDepth = 64;
// Files that name other files twice or more multiply their words with every
// level, so a few small files could keep the reader busy for ages; no real
// command line comes near this many words.
constexpr std::size_t maxFileWords = 4096;
// Far above any real argument file; a device or an endless stream stops here.
constexpr std::uint64_t maxFileBytes = 16 * 1024 * 1024;

// A word waiting to be read. Words from argument files remember the file so
// that a file naming itself through others can be caught.
struct Word {
  std::string text;
  // Set for the "-x" of "--name=-x", which would otherwise be read as a flag.
  bool plain = false;  // a value split off a flag word, read as it is
  int origin = -1;     // index into Lexer::files, -1 for the command line
  std::size_t source;  // the command-line word it came from
};

struct OpenedFile {
  std::string key;  // the cleaned name, to compare spellings of one file
  // Index into Lexer::files of the file that named this one, or -1 when the command line did.
  int parent;
  int depth;
};

struct Lexer {
  // Split-off values and file words go back in at the front, ahead of the words still waiting.
  std::deque<Word> words;
  // Only grows, so the indexes in Word::origin and OpenedFile::parent stay valid after a file's
  // words are used up.
  std::vector<OpenedFile> files;
  FileReader readFile = nullptr;
  // Applies to the rest of the queue, so a "--" inside an argument file also covers the
  // command-line words after it.
  bool onlyPlain = false;  // after "--"
  std::size_t wordsFromFiles = 0;
};

enum class ItemKind { end, longFlag, shortFlag, plain };

struct Item {
  // An Item left at its defaults means that the words ran out.
  ItemKind kind = ItemKind::end;
  std::string text;  // flag name or letter as typed, or the argument
  std::size_t source = 0;
};

// Everything one reading of the words found; reading stops at error.
struct Reading {
  const Command* command = nullptr;
  bool argumentFilled = false;
  std::vector<std::string> helpWords;
  // The flags given that end the parse with a text, in order; nullptr
  // stands for the help command.
  std::vector<const Flag*> endings;
  std::vector<std::pair<const Flag*, int>> counts;
  // The first flag found repeated. It does not stop the reading, because an error or a help
  // request found later outranks it.
  const Flag* repeated = nullptr;
  bool helpFlag = false;
  bool completion = false;
  // Position of the first completion flag among the command-line words; parse completes the words
  // behind it.
  std::size_t completionSource = 0;
  Error error;
  Invocation invocation;
};

// Return whether command is the help command, which the parser runs itself.
bool isHelpCommand(const Grammar& grammar, const Command* command) {
  // Compares the address, not the name, which works because seal puts the help row first.
  return grammar.sealed && command == &grammar.commands.front();
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

const Command* findCommand(const Grammar& grammar, std::string_view word) {
  for (const Command& command : grammar.commands) {
    // An empty word, which an empty line of an argument file yields, must not match a command
    // without an alias.
    if (command.name == word || (!command.alias.empty() && command.alias == word)) return &command;
  }
  return nullptr;
}

// Replaces an "@name" word by the words of the file, or returns the error
// that the parse ends with.
Error expandFile(Lexer& lexer, const Word& word) {
  std::string name = word.text.substr(1);
  std::string key = cleanPath(name);
  // Only the chain of files that led to this word is checked, so two words side by side may name
  // the same file, while a file that reaches itself is refused.
  for (int at = word.origin; at >= 0; at = lexer.files[static_cast<std::size_t>(at)].parent) {
    if (lexer.files[static_cast<std::size_t>(at)].key == key) {
      return Error::of("argument file '" + name + "' includes itself");
    }
  }
  int depth = word.origin < 0 ? 1 : lexer.files[static_cast<std::size_t>(word.origin)].depth + 1;
  if (depth > maxFileDepth) {
    return Error::of("argument file '" + name + "' is nested more than " +
                     std::to_string(maxFileDepth) + " deep");
  }
  if (!lexer.readFile) return Error::of("cannot read argument file '" + name + "'");
  // The subtraction cannot wrap: a file's words are refused past its budget, so the total stays
  // within maxFileWords.
  ArgumentFileWords reading(name, maxFileWords - lexer.wordsFromFiles);
  if (Error error = lexer.readFile(name, reading)) {
    return Error::of("cannot read argument file '" + name + "': " + error.message);
  }
  // Takes a last line that has no line end, so it must come before the words are collected.
  TRY(reading.finish());
  std::vector<std::string>& lines = reading.words();
  lexer.wordsFromFiles += lines.size();
  lexer.files.push_back({key, word.origin, depth});
  int id = static_cast<int>(lexer.files.size() - 1);
  // Pushed last line first, so that the file's words stand in order where the "@name" word stood:
  // lines "a" and "b" before a waiting "c" leave a, b, c.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    lexer.words.push_front({std::move(*it), false, id, word.source});
  }
  return {};
}

// Takes the next item off the words, or returns the error of an argument
// file. Short letters are looked up in the scope of command, since a text
// flag's letter takes the rest of its word.
Result<Item> nextItem(Lexer& lexer, const Grammar& grammar, const Command* command) {
  while (!lexer.words.empty()) {
    Word word = std::move(lexer.words.front());
    lexer.words.pop_front();
    const std::string& text = word.text;
    // Checked first, so that a split-off value such as "-5" or "@x", and whatever follows "--", is
    // not taken apart.
    if (word.plain || lexer.onlyPlain) return {{ItemKind::plain, text, word.source}, {}};
    if (text == "--") {
      lexer.onlyPlain = true;
      continue;
    }
    if (startsWith(text, "--")) {
      std::string name = text.substr(2);
      auto equals = name.find('=');
      if (equals != std::string::npos) {
        // "--size=-5" yields the flag name "size" and puts "-5" back as a plain word for readFlag
        // to take. Only the first "=" splits, so the value may hold more of them.
        lexer.words.push_front({name.substr(equals + 1), true, word.origin, word.source});
        name.resize(equals);
      }
      return {{ItemKind::longFlag, name, word.source}, {}};
    }
    if (startsWith(text, "-")) {
      std::size_t length = 0;
      // A character of several bytes is taken whole, so that the error can show it intact. A lone
      // "-" leaves length at 0 and gives an empty letter, which findByLetter refuses.
      if (text.size() > 1) decodeUtf8(text, 1, length);
      std::string letter = text.substr(1, length);
      std::string rest = text.substr(1 + length);
      if (!rest.empty()) {
        const Flag* flag = findByLetter(grammar, command, letter);
        // With a text flag o, "-ofile" gives o and the plain word "file"; with a boolean flag a,
        // "-ab" gives a and puts "-b" back.
        if (flag && flag->kind == FlagKind::text) {
          lexer.words.push_front({rest, true, word.origin, word.source});
        } else {
          lexer.words.push_front({"-" + rest, false, word.origin, word.source});
        }
      }
      return {{ItemKind::shortFlag, letter, word.source}, {}};
    }
    if (startsWith(text, "@")) {
      if (Error error = expandFile(lexer, word)) return {Item{}, std::move(error)};
      continue;
    }
    return {{ItemKind::plain, text, word.source}, {}};
  }
  return {};
}

// Return the options that flag's binding writes into: the global ones for a
// global flag, the selected command's for its own; nullptr for none.
Options* optionsFor(const Grammar& grammar, Reading& reading, const Flag& flag) {
  // Decided by address, so flag must be the row found in the grammar and not a copy of it.
  for (const Flag& global : grammar.globalFlags) {
    if (&global == &flag) return reading.invocation.global.get();
  }
  return reading.invocation.own.get();
}

void storeBoolean(const Grammar& grammar, Reading& reading, const Flag& flag, bool value,
                  std::size_t source) {
  Options* options = optionsFor(grammar, reading, flag);
  // Stored before the value is tested below, so that a negated flag still writes false.
  if (flag.boolField && options) *flag.boolField(*options) = value;
  // A negated flag asks for nothing.
  if (!value) return;
  switch (flag.action) {
    case FlagAction::none:
      break;
    case FlagAction::help:
      reading.helpFlag = true;
      break;
    case FlagAction::complete:
      // A second completion flag among the words being completed must not move the start position.
      if (!reading.completion) reading.completionSource = source;
      reading.completion = true;
      break;
    default:
      // Reading goes on after such a flag, so in "--help-long list" the command still sets the
      // scope of the long help.
      reading.endings.push_back(&flag);
  }
}

void countFlag(Reading& reading, const Flag& flag) {
  for (auto& [seen, count] : reading.counts) {
    if (seen == &flag) {
      ++count;
      if (!reading.repeated) reading.repeated = &flag;
      return;
    }
  }
  reading.counts.emplace_back(&flag, 1);
}

// A negated flag counts as given too, since readFlag counts before it looks at the value; that is
// enough for a required flag.
bool given(const Reading& reading, const Flag& flag) {
  for (const auto& [seen, count] : reading.counts) {
    if (seen == &flag) return count > 0;
  }
  return false;
}

// Reads one flag item, or returns the error that ends the reading; typed
// is the flag as written, for messages.
Error readFlag(const Grammar& grammar, Lexer& lexer, Reading& reading, const Flag& flag, bool value,
               const std::string& typed, std::size_t source) {
  countFlag(reading, flag);
  if (flag.kind == FlagKind::boolean) {
    storeBoolean(grammar, reading, flag, value, source);
    return {};
  }
  // The value is the next item, so it may be split off from the flag, be the next word, or come
  // first in an "@name" file. Another flag or the end of the words in its place is an error.
  auto [item, error] = nextItem(lexer, grammar, reading.command);
  if (error) return error;
  if (item.kind != ItemKind::plain) return Error::of("expected argument for flag '" + typed + "'");
  Options* options = optionsFor(grammar, reading, flag);
  if (flag.textField && options) *flag.textField(*options) = item.text;
  return {};
}

// Reads one plain word, or returns the error that ends the reading.
Error readPlain(const Grammar& grammar, Reading& reading, const std::string& word) {
  if (!reading.command) {
    // The first plain word selects the command. Its options are made right away, since its own
    // flags can be found from here on and need somewhere to write.
    reading.command = findCommand(grammar, word);
    if (!reading.command) return Error::of("expected command but got " + quote(word));
    if (isHelpCommand(grammar, reading.command)) {
      reading.endings.push_back(nullptr);
    } else {
      reading.invocation.command = reading.command;
      if (reading.command->options) reading.invocation.own = reading.command->options();
    }
    return {};
  }
  if (isHelpCommand(grammar, reading.command)) {
    reading.helpWords.push_back(word);
    return {};
  }
  if (reading.argumentFilled || reading.command->args.empty()) {
    return Error::of("unexpected " + word);
  }
  reading.argumentFilled = true;
  const Argument& argument = reading.command->args.front();
  if (argument.field && reading.invocation.own) *argument.field(*reading.invocation.own) = word;
  return {};
}

Reading readWords(const Grammar& grammar, const std::vector<std::string>& words,
                  FileReader readFile) {
  Lexer lexer;
  lexer.readFile = readFile;
  // A word's own position is its source; split-off values and file words inherit it.
  for (std::size_t i = 0; i < words.size(); ++i) lexer.words.push_back({words[i], false, -1, i});
  Reading reading;
  if (grammar.globalOptions) reading.invocation.global = grammar.globalOptions();
  while (!reading.error) {
    auto [item, error] = nextItem(lexer, grammar, reading.command);
    if (error) {
      reading.error = std::move(error);
      break;
    }
    if (item.kind == ItemKind::end) break;
    if (item.kind == ItemKind::plain) {
      reading.error = readPlain(grammar, reading, item.text);
      continue;
    }
    const Flag* flag = nullptr;
    bool value = true;
    std::string typed;
    if (item.kind == ItemKind::longFlag) {
      typed = "--" + item.text;
      // The name as written is tried first, so a flag really called "no-x" wins over negating "x".
      // Only boolean flags can be negated; for a text flag the word is reported as unknown, in the
      // form typed.
      flag = findByName(grammar, reading.command, item.text);
      if (!flag && startsWith(item.text, "no-")) {
        flag = findByName(grammar, reading.command, std::string_view(item.text).substr(3));
        if (flag && flag->kind != FlagKind::boolean) flag = nullptr;
        value = false;
      }
      if (!flag) {
        reading.error = Error::of("unknown long flag '" + typed + "'");
        break;
      }
    } else {
      typed = "-" + item.text;
      flag = findByLetter(grammar, reading.command, item.text);
      if (!flag) {
        reading.error = Error::of("unknown short flag '" + typed + "'");
        break;
      }
    }
    reading.error = readFlag(grammar, lexer, reading, *flag, value, typed, item.source);
  }
  // After an error the reading still carries what came before it, which parse needs for completion
  // and for earlier endings.
  return reading;
}

std::string repeatedMessage(const Flag& flag) {
  return "flag '" + flag.name + "' cannot be repeated";
}

// With appName "app", message "unexpected x" and tryHelp set, the text is "app: error: unexpected
// x, try --help".
ParseResult errorEnding(const Grammar& grammar, const std::string& message, bool tryHelp) {
  ParseResult result;
  result.ending.err =
      grammar.appName + ": error: " + message + (tryHelp ? ", try --help" : "") + "\n";
  result.ending.status = 1;
  return result;
}

// The status keeps its default of 0, so these endings count as success on either stream.
ParseResult textEnding(std::string out, std::string err) {
  ParseResult result;
  result.ending.out = std::move(out);
  result.ending.err = std::move(err);
  return result;
}

// Shows the help screen for the command that the help command's words name.
ParseResult helpCommandEnding(const Grammar& grammar, const Reading& reading, FileReader readFile) {
  // The words are read as a command line of their own: "help list" reads "list" and shows its
  // screen, and an unknown command is an error. Endings found in them are ignored, so "help help"
  // shows the help command's own screen.
  Reading named = readWords(grammar, reading.helpWords, readFile);
  if (named.error) return errorEnding(grammar, named.error.message, false);
  if (named.repeated) return errorEnding(grammar, repeatedMessage(*named.repeated), false);
  return textEnding({}, helpScreen(grammar, named.command));
}

}  // namespace

// Global flags are searched first, so one of them hides a command's flag of the same name.
const Flag* findByName(const Grammar& grammar, const Command* command, std::string_view name) {
  for (const Flag& flag : grammar.globalFlags) {
    if (flag.name == name) return &flag;
  }
  if (command) {
    for (const Flag& flag : command->flags) {
      if (flag.name == name) return &flag;
    }
  }
  return nullptr;
}

const Flag* findByLetter(const Grammar& grammar, const Command* command, std::string_view letter) {
  // Refuses the empty letter of a lone "-" and characters of several bytes. The test against 0
  // below keeps a NUL byte from matching flags without a letter.
  if (letter.size() != 1) return nullptr;
  for (const Flag& flag : grammar.globalFlags) {
    if (flag.letter != 0 && flag.letter == letter[0]) return &flag;
  }
  if (command) {
    for (const Flag& flag : command->flags) {
      if (flag.letter != 0 && flag.letter == letter[0]) return &flag;
    }
  }
  return nullptr;
}

std::size_t ArgumentFileWords::bytesToRead() const {
  if (error_) return 0;
  // Cannot wrap, because feed counts no bytes past maxFileBytes. For a new file this is 16777217.
  return static_cast<std::size_t>(maxFileBytes + 1 - received_);
}

// Keeping the error makes it final: later calls of feed and finish return it again, and
// bytesToRead turns 0.
Error ArgumentFileWords::fail(std::string message) {
  error_ = Error::of(std::move(message));
  return error_;
}

Error ArgumentFileWords::feed(std::string_view bytes) {
  if (error_) return error_;
  // The limits apply before the bytes past them are looked at, so what a
  // file says after its limit never matters.
  bool tooLarge = bytes.size() > maxFileBytes - received_;
  // The part within the limit is still decoded, so a fault in it, such as an overlong line, is
  // reported instead of the size.
  if (tooLarge) bytes = bytes.substr(0, static_cast<std::size_t>(maxFileBytes - received_));
  received_ += bytes.size();
  if (encoding_ == Encoding::unknown) {
    pending_.append(bytes);
    TRY(settle(false));
  } else {
    TRY(encoding_ == Encoding::utf8 ? take(bytes) : takeUtf16(bytes));
  }
  return tooLarge ? fail("argument file '" + name_ + "' is too large") : Error{};
}

Error ArgumentFileWords::settle(bool atEnd) {
  std::string_view head = pending_;
  if (!atEnd) {
    // Wait while what came so far may still be the start of a mark.
    for (std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
      // A first byte EF may still become EF BB BF, so nothing is decided yet, while "a" begins no
      // mark and settles as UTF-8 at once. At the end of the file a partial mark is taken as text.
      if (head.size() < mark.size() && mark.starts_with(head)) return {};
    }
  }
  // Moved out because takeUtf16 gathers bytes in pending_ itself, while rest needs a buffer that
  // does not change.
  std::string held = std::move(pending_);
  pending_.clear();
  std::string_view rest = held;
  encoding_ = Encoding::utf8;
  if (rest.starts_with("\xEF\xBB\xBF")) {
    rest.remove_prefix(3);
    marked_ = true;
  } else if (rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF")) {
    encoding_ = rest[0] == '\xFF' ? Encoding::utf16le : Encoding::utf16be;
    return takeUtf16(rest.substr(2));
  }
  return take(rest);
}

// A line may arrive over several calls, with line_ holding its start. Its length is checked before
// appending, so line_ stays within maxLineLength + 1 bytes; endLine makes the exact check once the
// carriage return is gone.
Error ArgumentFileWords::take(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view piece = text.substr(0, end);
    // One byte more than the limit may be the carriage return of a line end.
    if (line_.size() + piece.size() > maxLineLength + 1)
      return fail("line too long in argument file '" + name_ + "'");
    line_.append(piece);
    // An empty piece does not open a line, so a file that ends in a line end yields no extra empty
    // word.
    if (!piece.empty()) lineOpen_ = true;
    if (end == std::string_view::npos) break;
    TRY(endLine());
    text.remove_prefix(end + 1);
  }
  return {};
}

Error ArgumentFileWords::takeUtf16(std::string_view bytes) {
  pending_.append(bytes);
  std::string text;
  std::size_t at = 0;
  bool bad = false;
  // An odd last byte stays in pending_ for the next call, just as highSurrogate_ carries the first
  // half of a pair over.
  for (; at + 2 <= pending_.size(); at += 2) {
    unsigned first = static_cast<unsigned char>(pending_[at]);
    unsigned second = static_cast<unsigned char>(pending_[at + 1]);
    // The bytes 41 00 in little-endian order and 00 41 in big-endian order both give 0x41.
    unsigned unit = encoding_ == Encoding::utf16le ? first | second << 8 : first << 8 | second;
    unsigned code = unit;
    if (highSurrogate_ != 0) {
      // A first half needs its second right behind it: D83D DE00 joins to U+1F600, while D83D 0041
      // is a fault.
      if (!isLowSurrogate(unit)) {
        bad = true;
        break;
      }
      code = joinSurrogates(highSurrogate_, unit);
      highSurrogate_ = 0;
    } else if (isHighSurrogate(unit)) {
      highSurrogate_ = unit;
      continue;
    } else if (isLowSurrogate(unit)) {
      bad = true;
      break;
    }
    appendUtf8(text, code);
  }
  pending_.erase(0, at);
  // What came before the fault is taken first: a limit it passes is told first.
  TRY(take(text));
  return bad ? fail("argument file '" + name_ + "' is not valid UTF-16") : Error{};
}

Error ArgumentFileWords::finish() {
  if (error_) return error_;
  // Still unknown when the file is empty or ends inside a possible mark.
  if (encoding_ == Encoding::unknown) TRY(settle(true));
  // A leftover byte or a first half without its second; for UTF-8 both are clear by now.
  if (!pending_.empty() || highSurrogate_ != 0)
    return fail("argument file '" + name_ + "' is not valid UTF-16");
  return lineOpen_ ? endLine() : Error{};
}

Error ArgumentFileWords::endLine() {
  std::string_view line = line_;
  // Drops one carriage return, so that CRLF files give the same words as LF files.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > maxLineLength) return fail("line too long in argument file '" + name_ + "'");
  // An empty line is not skipped; it yields an empty word.
  if (!startsWith(line, "#")) {
    // Comments use up no budget, so a file of comments alone passes even with none left. The
    // message names the limit for the files together, not this file's share.
    if (words_.size() == budget_)
      return fail("argument files hold more than " + std::to_string(maxFileWords) + " words");
    words_.emplace_back(line);
  } else if (commentsAreUtf8_ && !isGeneralizedUtf8(line)) {
    commentsAreUtf8_ = false;
  }
  line_.clear();
  lineOpen_ = false;
  return {};
}

ParseResult parse(Grammar& grammar, const std::vector<std::string>& words, FileReader readFile) {
  // Comes first, because sealing moves the command rows that the reading will point to.
  seal(grammar);
  Reading reading = readWords(grammar, words, readFile);

  if (reading.completion) {
    // The shell passes the words typed so far after the flag.
    std::size_t after = reading.completionSource + 1;
    // For "--completion-bash list --si" the flag is word 0, so count is 2, previous is "list" and
    // last is "--si". With nothing behind the flag both stay empty. An error of the reading is
    // ignored here, since a half-typed flag easily causes one.
    std::size_t count = words.size() > after ? words.size() - after : 0;
    std::string last = count >= 1 ? words[words.size() - 1] : std::string();
    std::string previous = count >= 2 ? words[words.size() - 2] : std::string();
    return textEnding(completionCandidates(grammar, reading.command, previous, last), {});
  }

  // Looked at before the error: reading stops there, so an ending kept came earlier, and
  // "--version --bogus" shows the version.
  for (const Flag* ending : reading.endings) {
    if (!ending) return helpCommandEnding(grammar, reading, readFile);
    switch (ending->action) {
      case FlagAction::version:
        return textEnding({}, (grammar.version ? grammar.version() : std::string()) + "\n");
      case FlagAction::helpLong:
        return textEnding(longHelp(grammar, reading.command), {});
      case FlagAction::helpMan:
        return textEnding(manPage(grammar), {});
      case FlagAction::scriptBash:
        return textEnding(bashCompletionScript(grammar), {});
      case FlagAction::scriptZsh:
        return textEnding(zshCompletionScript(grammar), {});
      default:
        break;  // the others are never kept as endings
    }
  }

  // The order from here picks the one message shown. Help comes before the checks for repeated and
  // missing flags, so it works without the required ones.
  if (reading.error) return errorEnding(grammar, reading.error.message, true);
  if (reading.helpFlag) return textEnding({}, helpScreen(grammar, reading.command));
  if (reading.repeated) return errorEnding(grammar, repeatedMessage(*reading.repeated), true);

  auto checkRequired = [&](const std::vector<Flag>& flags) -> const Flag* {
    for (const Flag& flag : flags) {
      if (flag.required && !given(reading, flag)) return &flag;
    }
    return nullptr;
  };
  const Flag* missing = checkRequired(grammar.globalFlags);
  // A command's required flags matter only once it is selected; a missing global one is reported
  // even without a command.
  if (!missing && reading.command) missing = checkRequired(reading.command->flags);
  if (missing)
    return errorEnding(grammar, "required flag --" + missing->name + " not provided", true);

  if (!reading.command) return textEnding({}, helpScreen(grammar, nullptr));
  ParseResult result;
  // The command in it points into grammar, which must outlive the result.
  result.invocation = std::move(reading.invocation);
  return result;
}

namespace {

// Code points that a terminal would not show as a glyph of their own:
// controls, format characters, separators other than the space, private use
// and noncharacters.
bool printable(char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0xA0) || code == 0xAD) return false;
  if (code == 0x061C || (code >= 0x0600 && code <= 0x0605) || code == 0x06DD || code == 0x070F ||
      code == 0x1680 || code == 0x180E) {
    return false;
  }
  if ((code >= 0x2000 && code <= 0x200F) || (code >= 0x2028 && code <= 0x202F) ||
      (code >= 0x205F && code <= 0x206F) || code == 0x3000) {
    return false;
  }
  // The mask matches the last two code points of a plane: 0x1FFFE and 0x1FFFF both leave 0xFFFE.
  if ((code >= 0xE000 && code <= 0xF8FF) || (code >= 0xFDD0 && code <= 0xFDEF) || code == 0xFEFF ||
      (code >= 0xFFF9 && code <= 0xFFFB) || (code & 0xFFFE) == 0xFFFE) {
    return false;
  }
  if (code == 0xE0001 || (code >= 0xE0020 && code <= 0xE007F) || code >= 0xF0000) return false;
  return true;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  // Fits the longest use here: two characters of prefix, eight digits and the terminator make 11
  // bytes.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
  out += buffer;
}

}  // namespace

std::string quote(const std::string& text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = 1;
    char32_t code = decodeUtf8(text, pos, length);
    unsigned char byte = static_cast<unsigned char>(text[pos]);
    // In valid UTF-8 a byte from 80 up is always part of a longer sequence, so a length of 1 marks
    // a broken one; only that byte is escaped.
    if (byte >= 0x80 && length == 1) {
      appendHex(out, "\\x", byte, 2);  // not valid UTF-8
    } else if (code == '"' || code == '\\') {
      // Handled before the printable test, which both characters would pass unescaped.
      out += '\\';
      out += static_cast<char>(code);
    } else if (printable(code)) {
      out.append(text, pos, length);
    } else if (code == '\a') {
      out += "\\a";
    } else if (code == '\b') {
      out += "\\b";
    } else if (code == '\f') {
      out += "\\f";
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code == '\v') {
      out += "\\v";
    } else if (code < 0x80) {
      appendHex(out, "\\x", static_cast<unsigned>(code), 2);
    } else if (code < 0x10000) {
      appendHex(out, "\\u", static_cast<unsigned>(code), 4);
    } else {
      appendHex(out, "\\U", static_cast<unsigned>(code), 8);
    }
    pos += length;
  }
  out += '"';
  return out;
}

}  // namespace picsift

// The command-line parser: reading words, scope, the parser's own endings
// and their messages, and the help and generator texts built from the grammar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"

namespace picsift {

enum class FlagKind { boolean, text };

// What the parser itself does when a flag is given (a negated flag does
// nothing). Of the flags that end the parse with a text, the first given
// wins; completion wins over them all, and help waits until the words have
// been read without error.
enum class FlagAction {
  none,        // the flag only sets its field, if it is kept
  help,        // the help screen of the scope
  complete,    // the completion candidates for the words that follow the flag
  version,     // the version text, on standard error
  helpLong,    // the long help of the scope
  helpMan,     // the manual page
  scriptBash,  // the completion script for bash
  scriptZsh,   // the completion script for zsh
};

// The values that a parse sets for one row of the grammar: the global
// flags' or one command's own. A row makes its options (an OptionsOf its
// own type) and binds its flags and arguments to their fields; the parser
// reaches a field only through such a binding.
struct Options {
  virtual ~Options() = default;
};
template <typename Own>
struct OptionsOf : Options, Own {};

using MakeOptions = std::shared_ptr<Options> (*)();
// Return new options of type Own, for a row's MakeOptions.
template <typename Own>
std::shared_ptr<Options> makeOptions() {
  return std::make_shared<OptionsOf<Own>>();
}
// Return the options a row made as its own type.
template <typename Own>
const Own& optionsAs(const Options& options) {
  return static_cast<const OptionsOf<Own>&>(options);
}

// Where a parsed value goes in the options of its row.
using BoolField = bool* (*)(Options&);
using TextField = std::string* (*)(Options&);

template <typename Member>
struct FieldOf;
template <typename Own, typename Value>
struct FieldOf<Value Own::*> {
  using Owner = Own;
  using Type = Value;
};
// Bind a flag or argument to member of its row's own options type:
// field<&ListOptions::size>.
template <auto member>
typename FieldOf<decltype(member)>::Type* field(Options& options) {
  using Own = typename FieldOf<decltype(member)>::Owner;
  return &(static_cast<OptionsOf<Own>&>(options).*member);
}

struct Invocation;
// Run a command as parsed; returns the error that ends the run with status 2.
using RunCommand = Error (*)(const Invocation& invocation);

struct Flag {
  std::string name{};
  char letter = 0;  // 0 when the flag has no short letter
  FlagKind kind = FlagKind::boolean;
  std::string help{};
  bool hidden = false;
  bool required = false;
  BoolField boolField = nullptr;  // a boolean flag's value, if it is kept
  TextField textField = nullptr;  // a text flag's value, if it is kept
  FlagAction action = FlagAction::none;
};

struct Argument {
  std::string name{};
  std::string help{};
  bool required = false;
  bool takesList = false;     // takes every remaining plain word
  TextField field = nullptr;  // where the word goes, if it is kept
};

struct Command {
  std::string name{};
  std::string alias{};  // empty when the command has none
  std::string help{};
  std::vector<Flag> flags{};
  std::vector<Argument> args{};
  MakeOptions options = nullptr;  // what the flags and arguments are bound to
  RunCommand run = nullptr;       // empty for the help command, which the parser runs
};

// Composes the version text. The parser calls it only when the version flag
// shows the text, since composing it may read the whole executable.
using VersionText = std::function<std::string()>;

// The whole grammar, in definition order (the order help shows).
struct Grammar {
  std::string appName;
  std::string help;
  std::string versionTitle;  // the version text's first line; empty until setVersion
  VersionText version;       // empty until setVersion
  std::vector<Flag> globalFlags;
  MakeOptions globalOptions = nullptr;  // what the global flags are bound to
  std::vector<Command> commands;        // without the help command until sealed
  bool sealed = false;                  // the help command leads commands
};

// The result of a successful parse: the selected command's row (never the
// help command), with the options of the global flags and its own, made by
// the rows and set by the parse.
struct Invocation {
  const Command* command = nullptr;  // a row of the grammar parsed
  std::shared_ptr<Options> global;
  std::shared_ptr<Options> own;
};

// How a parse ended when it did not return an Invocation: the texts for each
// stream and the exit status.
struct Ending {
  std::string out;
  std::string err;
  int status = 0;
};

struct ParseResult {
  std::optional<Invocation> invocation;  // set when a command was selected
  Ending ending;                         // used when invocation is empty
};

// Collects the words of one argument file from its bytes as they arrive: a
// word a line, lines starting with "#" skipped, a byte-order mark of UTF-8,
// UTF-16LE or UTF-16BE at the start honoured. It stops at the first limit
// passed, so that an endless or huge file costs a bounded amount of work.
class ArgumentFileWords {
 public:
  // Read the file called name (as its messages name it), accepting at most
  // wordBudget words.
  ArgumentFileWords(std::string name, std::size_t wordBudget)
      : name_(std::move(name)), budget_(wordBudget) {}

  // Return how many bytes more may come before the file is too large, one
  // more than the limit allows, so that reading that many tells; 0 once a
  // limit has been passed.
  std::size_t bytesToRead() const;
  // Take the next bytes; returns the error of the file, its message the
  // parse's ("argument file 'a' is too large"), once a limit is passed.
  Error feed(std::string_view bytes);
  // Take the end of the file; returns the error when a limit is passed.
  Error finish();

  // Return the error of the first limit passed, or none.
  const Error& error() const { return error_; }
  // Return whether the file began with no byte-order mark.
  bool unmarked() const { return encoding_ == Encoding::utf8 && !marked_; }
  // Return whether every comment line was (generalized) UTF-8: comments are
  // dropped, but what they hold tells how the whole file was saved.
  bool commentsAreUtf8() const { return commentsAreUtf8_; }
  std::vector<std::string>& words() { return words_; }

 private:
  enum class Encoding { unknown, utf8, utf16le, utf16be };
  Error fail(std::string message);
  Error settle(bool atEnd);
  Error take(std::string_view text);
  Error takeUtf16(std::string_view bytes);
  Error endLine();

  std::string name_;
  std::size_t budget_;
  std::uint64_t received_ = 0;
  Encoding encoding_ = Encoding::unknown;
  bool marked_ = false;         // a byte-order mark came first
  std::string pending_;         // bytes that do not make a whole character yet
  unsigned highSurrogate_ = 0;  // the first half of a UTF-16 pair, or 0
  std::string line_;
  bool lineOpen_ = false;  // bytes came after the last line end
  std::vector<std::string> words_;
  bool commentsAreUtf8_ = true;
  Error error_;
};

// Reads an argument file for "@name" words: feeds its bytes to into until
// the end or until into refuses more, and returns the error of opening or
// reading it, whose message goes into the parse error line.
using FileReader = Error (*)(const std::string& name, ArgumentFileWords& into);

// Return the parser's own global flags, in the order help lists them: help,
// then the hidden long help, manual page and completion flags. The version
// flag comes with setVersion.
std::vector<Flag> parserFlags();
// Store the version text's first line and its composer, and add the version
// flag after the others (once, however often it is called).
void setVersion(Grammar& grammar, std::string title, VersionText text);
// Give the global flags that do action the short letter.
void setLetter(Grammar& grammar, FlagAction action, char letter);

// Return the flag named name, or lettered letter (one character), among the
// global flags and then command's own (none where command is null); null
// where no flag has it.
const Flag* findByName(const Grammar& grammar, const Command* command, std::string_view name);
const Flag* findByLetter(const Grammar& grammar, const Command* command, std::string_view letter);

// Complete the grammar once: add the help command in front of the others.
// Calling it again changes nothing.
void seal(Grammar& grammar);

// Parse the words after the program's name. Seals the grammar first. Never
// writes anything itself.
ParseResult parse(Grammar& grammar, const std::vector<std::string>& words, FileReader readFile);

// Quote a text as a C-family string literal between double quotes.
std::string quote(const std::string& text);

// The texts of the help and generator endings. scope is the selected
// command, or nullptr for the top level; the grammar must be sealed.
std::string helpScreen(const Grammar& grammar, const Command* scope);
std::string longHelp(const Grammar& grammar, const Command* scope);
std::string manPage(const Grammar& grammar);
std::string bashCompletionScript(const Grammar& grammar);
std::string zshCompletionScript(const Grammar& grammar);
// The help screen and manual page of a program that takes no command: its
// flags are the grammar's global flags, its arguments args, and summary the
// manual's one line after the name. sections (troff) follow the options.
std::string programHelpScreen(const Grammar& grammar, const std::vector<Argument>& args);
std::string programManPage(const Grammar& grammar, const std::vector<Argument>& args,
                           const std::string& summary, const std::string& sections);
// Candidates for the words typed so far: selected is the command selected by
// them (or nullptr), last and previous the last two words (empty if absent).
std::string completionCandidates(const Grammar& grammar, const Command* selected,
                                 const std::string& previous, const std::string& last);

}  // namespace picsift

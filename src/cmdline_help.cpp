// The help screens, long help, manual page and shell completion, all
// generated from the grammar.
#include <algorithm>

#include "cmdline.h"
#include "text.h"

namespace picsift {
namespace {

// Every text is laid out for this width, whatever the console's.
constexpr std::size_t screenWidth = 80;
// Left cells this long or longer get a line of their own.
constexpr std::size_t longCell = 30;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    std::size_t start = pos;
    while (pos < text.size() && !isSpace(text[pos])) ++pos;
    if (pos > start) words.push_back(text.substr(start, pos - start));
  }
  return words;
}

// The lines of text filled to width; a word longer than the width gets a
// line of its own rather than being cut.
std::vector<std::string> wrapLines(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t lineLength = 0;
  for (const std::string& word : splitWords(text)) {
    std::size_t length = characterCount(word);
    if (!lines.empty() && lineLength + 1 + length <= width) {
      lines.back() += ' ';
      lines.back() += word;
      lineLength += 1 + length;
    } else {
      lines.push_back(word);
      lineLength = length;
    }
  }
  return lines;
}

std::string wrap(const std::string& text, std::size_t width, std::size_t indent) {
  std::string out;
  for (const std::string& line : wrapLines(text, width)) {
    out.append(indent, ' ');
    out += line;
    out += '\n';
  }
  return out;
}

struct Row {
  std::string left;
  std::string right;
};

std::string table(const std::vector<Row>& rows, std::size_t indent = 2, std::size_t padding = 2) {
  std::size_t column = 0;
  for (const Row& row : rows) {
    std::size_t length = characterCount(row.left);
    if (length < longCell) column = std::max(column, length);
  }
  std::size_t hanging = indent + column + padding;
  // The column is under 30, so the width left is never below a third of
  // the screen for the indents this file uses; the guard is for safety only.
  std::size_t helpWidth = screenWidth > hanging ? screenWidth - hanging : 1;

  std::string out;
  for (const Row& row : rows) {
    std::size_t length = characterCount(row.left);
    out.append(indent, ' ');
    out += row.left;
    std::vector<std::string> lines = wrapLines(row.right, helpWidth);
    if (lines.empty()) {
      out += '\n';
      continue;
    }
    if (length >= longCell) {
      out.append(padding, ' ');
      out += '\n';
      out.append(hanging, ' ');
    } else {
      out.append(column - length + padding, ' ');
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out.append(hanging, ' ');
      out += lines[i];
      out += '\n';
    }
  }
  return out;
}

std::string upper(std::string text) {
  for (char& c : text) c = asciiUpper(c);
  return text;
}

std::vector<const Flag*> visibleFlags(const std::vector<Flag>& flags) {
  std::vector<const Flag*> shown;
  for (const Flag& flag : flags) {
    if (!flag.hidden) shown.push_back(&flag);
  }
  return shown;
}

// "--name", with "=NAME" for a text flag.
std::string longForm(const Flag& flag) {
  std::string text = "--" + flag.name;
  if (flag.kind == FlagKind::text) text += "=" + upper(flag.name);
  return text;
}

// Flags without a letter are indented to line up with "-x, " when any flag
// of the same table has a letter.
std::vector<Row> flagRows(const std::vector<const Flag*>& flags) {
  bool anyLetter = std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return f->letter; });
  std::vector<Row> rows;
  for (const Flag* flag : flags) {
    std::string left;
    if (flag->letter) {
      left = std::string("-") + flag->letter + ", ";
    } else if (anyLetter) {
      left = "    ";
    }
    rows.push_back({left + longForm(*flag), flag->help});
  }
  return rows;
}

std::string argumentCell(const Argument& arg) {
  return arg.required ? "<" + arg.name + ">" : "[<" + arg.name + ">]";
}

std::string flagSummary(const std::vector<Flag>& flags) {
  std::vector<std::string> parts;
  bool more = false;
  for (const Flag& flag : flags) {
    if (flag.required) {
      parts.push_back(flag.kind == FlagKind::text ? longForm(flag) : "--[no-]" + flag.name);
    } else if (flag.action != FlagAction::help) {
      more = true;
    }
  }
  if (more) parts.push_back("[<flags>]");
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

std::string argumentSummary(const Command& command) {
  std::string text;
  for (const Argument& arg : command.args) {
    std::string cell = argumentCell(arg);
    if (arg.takesList) cell.insert(cell.find('>') + 1, "...");
    text += ' ' + cell;
  }
  return text;
}

std::string commandSummary(const Command& command) {
  std::string flags = flagSummary(command.flags);
  return (flags.empty() ? "" : " " + flags) + argumentSummary(command);
}

std::string topUsage(const Grammar& grammar) {
  std::string flags = flagSummary(grammar.globalFlags);
  return "usage: " + grammar.appName + (flags.empty() ? "" : " " + flags) +
         " <command> [<args> ...]\n\n";
}

// The "Flags:" block for the scope, then its "Args:" block when a command is
// selected.
std::string scopeBlocks(const Grammar& grammar, const Command* scope) {
  std::vector<const Flag*> flags = visibleFlags(grammar.globalFlags);
  if (scope) {
    std::vector<const Flag*> own = visibleFlags(scope->flags);
    flags.insert(flags.end(), own.begin(), own.end());
  }
  std::string out;
  if (!flags.empty()) out += "Flags:\n" + table(flagRows(flags)) + "\n";
  if (scope && !scope->args.empty()) {
    std::vector<Row> rows;
    for (const Argument& arg : scope->args) rows.push_back({argumentCell(arg), arg.help});
    out += "Args:\n" + table(rows) + "\n";
  }
  return out;
}

std::string commandHeading(const Command& command) {
  return "  " + command.name + commandSummary(command) + "\n" +
         wrap(command.help, screenWidth - 4, 4);
}

// Troff reads a backslash as an escape, "-" as a hyphen rather than the
// minus of an option, and a leading "." or "'" as a request.
std::string troffText(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

std::string troffBold(const std::string& text) { return "\\fB" + troffText(text) + "\\fR"; }

std::string manFlags(const std::vector<Flag>& flags) {
  std::string out;
  for (const Flag* flag : visibleFlags(flags)) {
    std::string name = flag->letter ? std::string("-") + flag->letter + ", " : "";
    out += ".TP\n" + troffBold(name + longForm(*flag)) + "\n" + troffText(flag->help) + "\n";
  }
  return out;
}

// The title line's version lands in the page footer, where the whole
// five-line version text would run over the footer's other parts; it gets
// the first line, the product and its version, as one quoted argument.
// Troff cannot carry a line break inside a request's argument, so nothing
// after one is kept.
std::string titleVersion(const std::string& title) {
  std::string out = "\"";
  for (char c : troffText(title.substr(0, title.find('\n')))) {
    out += c;
    if (c == '"') out += '"';  // a doubled quote stands for one inside the argument
  }
  return out + "\"";
}

std::string commandNames(const Grammar& grammar) {
  std::string out;
  for (const Command& command : grammar.commands) {
    if (!out.empty()) out += '\n';
    out += command.name;
  }
  return out;
}

bool hasFlag(const std::vector<Flag>& flags, const std::string& name) {
  return std::any_of(flags.begin(), flags.end(), [&](const Flag& f) { return f.name == name; });
}

bool startsWithDashes(const std::string& word) { return word.rfind("--", 0) == 0; }

std::string completionFunctionName(const Grammar& grammar) {
  return "_" + grammar.appName + "_bash_autocomplete";
}

std::string completionFunction(const Grammar& grammar) {
  const std::string function = completionFunctionName(grammar);
  // The same body runs in bash and in zsh's bash emulation, which cannot
  // parse a slice of an array with a named length, so a loop gathers the
  // words typed so far. With no candidate, -o default falls back to the
  // shell's own file-name completion, for the file pattern.
  return function +
         "() {\n"
         "    local cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
         "    local candidates i\n"
         "    local -a typed=()\n"
         "    for ((i = 1; i <= COMP_CWORD; i++)); do\n"
         "        typed+=(\"${COMP_WORDS[i]}\")\n"
         "    done\n"
         "    candidates=$(\"${COMP_WORDS[0]}\" --completion-bash \"${typed[@]}\")\n"
         "    COMPREPLY=($(compgen -W \"${candidates}\" -- \"${cur}\"))\n"
         "    return 0\n"
         "}\n"
         "complete -o default -F " +
         function + " " + grammar.appName + "\n";
}

}  // namespace

std::string helpScreen(const Grammar& grammar, const Command* scope) {
  std::string out;
  if (scope) {
    out += "usage: " + grammar.appName + " " + scope->name + commandSummary(*scope) + "\n\n";
    if (!scope->help.empty()) out += wrap(scope->help, screenWidth, 0) + "\n";
  } else {
    out += topUsage(grammar);
    out += wrap(grammar.help, screenWidth, 0);
    if (!grammar.help.empty()) out += "\n";
  }
  out += scopeBlocks(grammar, scope);
  if (!scope) {
    out += "Commands:\n";
    for (const Command& command : grammar.commands) out += commandHeading(command) + "\n";
    out += "\n";
  }
  return out;
}

std::string longHelp(const Grammar& grammar, const Command* scope) {
  std::string out = topUsage(grammar) + scopeBlocks(grammar, scope) + "Commands:\n";
  for (const Command& command : grammar.commands) {
    out +=
        commandHeading(command) + "\n" + table(flagRows(visibleFlags(command.flags)), 4, 2) + "\n";
  }
  return out + "\n";
}

std::string manPage(const Grammar& grammar) {
  std::string out =
      ".TH " + troffText(grammar.appName) + " 1 " + titleVersion(grammar.versionTitle) + " \"\"\n";
  out += ".SH \"NAME\"\n" + troffText(grammar.appName) + "\n";
  std::string flags = flagSummary(grammar.globalFlags);
  out +=
      ".SH \"SYNOPSIS\"\n.TP\n" +
      troffBold(grammar.appName + (flags.empty() ? "" : " " + flags) + " <command> [<args> ...]") +
      "\n";
  out += ".SH \"DESCRIPTION\"\n" + troffText(grammar.help) + "\n";
  out += ".SH \"OPTIONS\"\n" + manFlags(grammar.globalFlags);
  out += ".SH \"COMMANDS\"\n";
  for (const Command& command : grammar.commands) {
    out += ".SS\n" + troffBold(command.name + commandSummary(command)) + "\n.PP\n" +
           troffText(command.help) + "\n" + manFlags(command.flags);
  }
  return out;
}

namespace {

std::string programUsage(const Grammar& grammar, const std::vector<Argument>& args) {
  std::string flags = flagSummary(grammar.globalFlags);
  std::string text = grammar.appName + (flags.empty() ? "" : " " + flags);
  for (const Argument& arg : args) {
    text += ' ';
    text += argumentCell(arg);
  }
  return text;
}

}  // namespace

std::string programHelpScreen(const Grammar& grammar, const std::vector<Argument>& args) {
  std::string out = "usage: " + programUsage(grammar, args) + "\n\n";
  if (!grammar.help.empty()) out += wrap(grammar.help, screenWidth, 0) + "\n";
  std::vector<const Flag*> flags = visibleFlags(grammar.globalFlags);
  if (!flags.empty()) out += "Flags:\n" + table(flagRows(flags)) + "\n";
  if (!args.empty()) {
    std::vector<Row> rows;
    for (const Argument& arg : args) rows.push_back({argumentCell(arg), arg.help});
    out += "Args:\n" + table(rows) + "\n";
  }
  return out;
}

std::string programManPage(const Grammar& grammar, const std::vector<Argument>& args,
                           const std::string& summary, const std::string& sections) {
  std::string out =
      ".TH " + troffText(grammar.appName) + " 1 " + titleVersion(grammar.versionTitle) + " \"\"\n";
  out += ".SH \"NAME\"\n" + troffText(grammar.appName + " - " + summary) + "\n";
  out += ".SH \"SYNOPSIS\"\n.TP\n" + troffBold(programUsage(grammar, args)) + "\n";
  out += ".SH \"DESCRIPTION\"\n" + troffText(grammar.help) + "\n";
  out += ".SH \"OPTIONS\"\n" + manFlags(grammar.globalFlags);
  for (const Argument& arg : args) {
    out += ".TP\n" + troffBold(argumentCell(arg)) + "\n" + troffText(arg.help) + "\n";
  }
  return out + sections;
}

std::string bashCompletionScript(const Grammar& grammar) { return completionFunction(grammar); }

std::string zshCompletionScript(const Grammar& grammar) {
  // Autoloaded from fpath, the file first runs inside the completion of the
  // first Tab and must complete that Tab too; sourced, it only defines.
  return "#compdef " + grammar.appName +
         "\n"
         "autoload -U compinit && compinit\n"
         "autoload -U bashcompinit && bashcompinit\n"
         "\n" +
         completionFunction(grammar) +
         "if (( $+compstate )); then\n"
         "    _bash_complete -o default -F " +
         completionFunctionName(grammar) +
         "\n"
         "fi\n";
}

std::string completionCandidates(const Grammar& grammar, const Command* selected,
                                 const std::string& previous, const std::string& last) {
  std::string plain = selected ? std::string() : commandNames(grammar);
  std::string name;
  if (startsWithDashes(last)) {
    name = last.substr(2);
  } else if (startsWithDashes(previous)) {
    name = previous.substr(2);
  } else {
    return plain;
  }
  const std::vector<Flag>& level = selected ? selected->flags : grammar.globalFlags;
  if (hasFlag(level, name)) return plain;
  if (selected && hasFlag(grammar.globalFlags, name)) return plain;

  std::vector<const Flag*> offered = visibleFlags(level);
  if (selected) {
    std::vector<const Flag*> global = visibleFlags(grammar.globalFlags);
    offered.insert(offered.end(), global.begin(), global.end());
  }
  std::string out;
  for (const Flag* flag : offered) {
    if (!out.empty()) out += '\n';
    out += "--" + flag->name;
  }
  return out;
}

}  // namespace picsift

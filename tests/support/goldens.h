// The exact texts the tool prints that both the unit tests and the
// end-to-end tests compare against, kept in one place so the two cannot
// drift apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace goldens {

// Returns the ratio table, every line of it.
inline std::string ratioTable() {
  return "7680 x 4320 \t = 1.78\n"
         "5120 x 3200 \t = 1.60\n"
         "5120 x 2880 \t = 1.78\n"
         "3840 x 2160 \t = 1.78\n"
         "3440 x 1440 \t = 2.39\n"
         "2736 x 1824 \t = 1.50\n"
         "2560 x 2048 \t = 1.25\n"
         "2560 x 1600 \t = 1.60\n"
         "2560 x 1440 \t = 1.78\n"
         "2560 x 1080 \t = 2.37\n"
         "2160 x 1440 \t = 1.50\n"
         "2048 x 1536 \t = 1.33\n"
         "2048 x 1152 \t = 1.78\n"
         "2048 x 1080 \t = 1.90\n"
         "1920 x 1440 \t = 1.33\n"
         "1920 x 1280 \t = 1.50\n"
         "1920 x 1080 \t = 1.78\n"
         "1680 x 1050 \t = 1.60\n"
         "1600 x 1200 \t = 1.33\n"
         "1600 x 1024 \t = 1.56\n"
         "1600 x 900 \t = 1.78\n"
         "1440 x 1050 \t = 1.37\n"
         "1440 x 900 \t = 1.60\n"
         "1366 x 768 \t = 1.78\n"
         "1280 x 1024 \t = 1.25\n"
         "1280 x 960 \t = 1.33\n"
         "1280 x 800 \t = 1.60\n"
         "1280 x 720 \t = 1.78\n"
         "1152 x 864 \t = 1.33\n"
         "1024 x 768 \t = 1.33\n";
}

struct RatioCase {
  std::string text;     // the resolution as typed
  std::string printed;  // orientation word, ", ", ratio to two places
};

// Returns resolutions that any command line can carry (valid UTF-8, no
// control characters) with what the ratio calculation prints for them.
inline std::vector<RatioCase> ratioCases() {
  const std::string times = "\xC3\x97";  // the multiplication sign
  return {
      {"1920x1080", "landscape, 1.78"},
      {"1080x1920", "portraight, 1.78"},
      {"1920x1920", "landscape, 1.00"},
      {"1920*1080", "landscape, 1.78"},
      {"1920:1080", "landscape, 1.78"},
      {"1920X1080", "landscape, 1.78"},
      {"1920" + times + "1080", "landscape, 1.78"},
      {"9x8", "landscape, 1.12"},
      {"1920 x 1080", "landscape, +Inf"},
      {"1920x1080x2", "landscape, +Inf"},
      {"1920x", "landscape, +Inf"},
      {"x1080", "portraight, +Inf"},
      {"0x0", "landscape, NaN"},
      {"1920", "portraight, +Inf"},
      {"-1920x1080", "portraight, -0.56"},
  };
}

// Returns the line that a parse error ends with, for the application named
// app, with or without the hint.
inline std::string errorLine(const std::string& app, const std::string& message, bool hint = true) {
  return app + ": error: " + message + (hint ? ", try --help" : "") + "\n";
}

// The help texts. What help shows of each flag, argument and command is
// held here once, as the tool prints it; the help screens, the long help,
// the manual page and the completion candidates are laid out from it by the
// help rules: a table's column is its widest cell and two spaces, a wrapped
// text's further lines stand under its first.

// A flag or an argument as a help table shows it: its left cell and its
// help text, in the lines that the help screens wrap it into.
struct HelpRow {
  std::string cell;
  std::vector<std::string> lines;
};

// A command as help shows it.
struct HelpCommand {
  std::string name;
  std::string summary;  // what follows the name on its usage line
  std::string help;
  std::vector<HelpRow> flags;  // its own visible flags, in order
  HelpRow argument;
};

// Returns the visible global flags, in order.
inline std::vector<HelpRow> globalFlags() {
  return {
      {"-h, --help", {"Show context-sensitive help (also try --help-long and", "--help-man)."}},
      {"-a, --all", {"List All Files"}},
      {"-v, --version", {"Show application version."}},
  };
}

// Returns the visible commands, in the order help lists them.
inline std::vector<HelpCommand> commands() {
  const std::string withFiles = " [<flags>] [<File(s)>]";
  const HelpRow files{"[<File(s)>]", {"Pass file(s) for identification"}};
  return {
      {"help", " [<command>...]", "Show help.", {}, {"[<command>]", {"Show help on command."}}},
      {"list",
       withFiles,
       "Lists images with standard details",
       {{"-c, --compact", {"Compact List Style"}},
        {"-s, --size", {"Show Size"}},
        {"-o, --orientation", {"Show Orientation"}},
        {"-r, --ratio", {"Show Ratio"}},
        {"-t, --type", {"Show Type"}},
        {"-m, --mime", {"Show MIME"}}},
       {"[<File(s)>]", {"Pass fil(s) for listing"}}},
      {"identify", withFiles, "Identify Image Type", {{"-m, --mime", {"MIME Type"}}}, files},
      {"fixext", withFiles, "Fix file extensions", {{"-r, --rename", {"Rename File(s)"}}}, files},
      {"split",
       " --on=ON" + withFiles,
       "Show & Move files depending on ratio",
       {{"-o, --on=ON", {"Rule to split on (ex: Orientation or 1.77"}},
        {"-m, --move", {"Move files"}}},
       files},
      {"ratio",
       " [<calc>]",
       "Ratio Table",
       {},
       {"[<calc>]", {"Calculate Ratio for resolution (ex 1920x1980)"}}},
  };
}

// Returns the command of that name; a test fails on a name that is none.
inline HelpCommand command(const std::string& name) {
  for (const HelpCommand& c : commands()) {
    if (c.name == name) return c;
  }
  throw std::invalid_argument("no command " + name);
}

// Returns the rows as a table at the indent.
inline std::string table(const std::vector<HelpRow>& rows, std::size_t indent) {
  std::size_t width = 0;
  for (const HelpRow& row : rows) width = std::max(width, row.cell.size());
  std::string out;
  for (const HelpRow& row : rows) {
    out += std::string(indent, ' ') + row.cell + std::string(width - row.cell.size() + 2, ' ');
    for (std::size_t i = 0; i < row.lines.size(); ++i) {
      if (i > 0) out += std::string(indent + width + 2, ' ');
      out += row.lines[i] + "\n";
    }
  }
  return out;
}

// Returns the "Flags:" block of the top level (an empty name) or of the
// named command, and then a command's "Args:" block.
inline std::string scopeBlocks(const std::string& name) {
  std::vector<HelpRow> flags = globalFlags();
  if (name.empty()) return "Flags:\n" + table(flags, 2) + "\n";
  const HelpCommand c = command(name);
  flags.insert(flags.end(), c.flags.begin(), c.flags.end());
  return "Flags:\n" + table(flags, 2) + "\nArgs:\n" + table({c.argument}, 2) + "\n";
}

inline std::string topUsage(const std::string& app) {
  return "usage: " + app + " [<flags>] <command> [<args> ...]\n\n";
}

// Returns a command's line and its help text, as the lists of commands
// show them.
inline std::string heading(const HelpCommand& c) {
  return "  " + c.name + c.summary + "\n    " + c.help + "\n";
}

// Returns the help screen of the application named app: the top level's
// for an empty name, else the named command's.
inline std::string helpScreen(const std::string& app, const std::string& name = "") {
  if (!name.empty()) {
    const HelpCommand c = command(name);
    return "usage: " + app + " " + c.name + c.summary + "\n\n" + c.help + "\n\n" +
           scopeBlocks(name);
  }
  std::string out = topUsage(app) + scopeBlocks("") + "Commands:\n";
  for (const HelpCommand& c : commands()) out += heading(c) + "\n";
  return out + "\n";
}

// Returns the long help for the scope of the named command (empty for the
// top level).
inline std::string longHelp(const std::string& app, const std::string& name = "") {
  std::string out = topUsage(app) + scopeBlocks(name) + "Commands:\n";
  for (const HelpCommand& c : commands()) out += heading(c) + "\n" + table(c.flags, 4) + "\n";
  return out + "\n";
}

// Returns text as troff source: the tool's help texts hold no troff syntax
// but the "-" that troff must not take for a hyphen.
inline std::string troff(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

inline std::string manFlags(const std::vector<HelpRow>& flags) {
  std::string out;
  for (const HelpRow& flag : flags) {
    std::string help;
    for (const std::string& line : flag.lines) help += (help.empty() ? "" : " ") + line;
    out += ".TP\n\\fB" + troff(flag.cell) + "\\fR\n" + troff(help) + "\n";
  }
  return out;
}

// Returns the manual page of the application named app whose version text
// begins with the line title.
inline std::string manPage(const std::string& app, const std::string& title) {
  std::string out = ".TH " + app + " 1 \"" + troff(title) + "\" \"\"\n" + ".SH \"NAME\"\n" + app +
                    "\n" + ".SH \"SYNOPSIS\"\n.TP\n\\fB" + app +
                    " [<flags>] <command> [<args> ...]\\fR\n" + ".SH \"DESCRIPTION\"\n\n" +
                    ".SH \"OPTIONS\"\n" + manFlags(globalFlags()) + ".SH \"COMMANDS\"\n";
  for (const HelpCommand& c : commands()) {
    out += ".SS\n\\fB" + troff(c.name + c.summary) + "\\fR\n.PP\n" + troff(c.help) + "\n" +
           manFlags(c.flags);
  }
  return out;
}

// Returns the names of the commands, one a line, as completion offers them.
inline std::string commandWords() {
  std::string out;
  for (const HelpCommand& c : commands()) out += (out.empty() ? "" : "\n") + c.name;
  return out;
}

// Returns the flags that completion offers at the level of the named
// command (empty for the top level): "--" and each name, one a line, the
// command's own first, then the global ones.
inline std::string flagWords(const std::string& name = "") {
  std::vector<HelpRow> flags = name.empty() ? std::vector<HelpRow>{} : command(name).flags;
  for (const HelpRow& flag : globalFlags()) flags.push_back(flag);
  std::string out;
  for (const HelpRow& flag : flags) {
    std::string word = flag.cell.substr(flag.cell.find("--"));
    out += (out.empty() ? "" : "\n") + word.substr(0, word.find('='));
  }
  return out;
}

}  // namespace goldens

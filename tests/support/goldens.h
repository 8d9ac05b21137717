// The exact texts the tool prints that both the unit tests and the
// end-to-end tests compare against, kept in one place so the two cannot
// drift apart.
#pragma once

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

// Returns the rows of the flags every scope has, as the help screens lay
// them out.
inline std::string globalFlagRows() {
  return "  -h, --help     Show context-sensitive help (also try --help-long and\n"
         "                 --help-man).\n"
         "  -a, --all      List All Files\n"
         "  -v, --version  Show application version.\n";
}

// Returns the top-level help screen of the application named `app`.
inline std::string topHelpScreen(const std::string& app) {
  return "usage: " + app +
         " [<flags>] <command> [<args> ...]\n"
         "\n"
         "Flags:\n" +
         globalFlagRows() +
         "\n"
         "Commands:\n"
         "  help [<command>...]\n"
         "    Show help.\n"
         "\n"
         "  list [<flags>] [<File(s)>]\n"
         "    Lists images with standard details\n"
         "\n"
         "  identify [<flags>] [<File(s)>]\n"
         "    Identify Image Type\n"
         "\n"
         "  fixext [<flags>] [<File(s)>]\n"
         "    Fix file extensions\n"
         "\n"
         "  split --on=ON [<flags>] [<File(s)>]\n"
         "    Show & Move files depending on ratio\n"
         "\n"
         "  ratio [<calc>]\n"
         "    Ratio Table\n"
         "\n"
         "\n";
}

// Returns the list command's help screen of the application named `app`.
inline std::string listHelpScreen(const std::string& app) {
  return "usage: " + app +
         " list [<flags>] [<File(s)>]\n"
         "\n"
         "Lists images with standard details\n"
         "\n"
         "Flags:\n"
         "  -h, --help         Show context-sensitive help (also try --help-long and\n"
         "                     --help-man).\n"
         "  -a, --all          List All Files\n"
         "  -v, --version      Show application version.\n"
         "  -c, --compact      Compact List Style\n"
         "  -s, --size         Show Size\n"
         "  -o, --orientation  Show Orientation\n"
         "  -r, --ratio        Show Ratio\n"
         "  -t, --type         Show Type\n"
         "  -m, --mime         Show MIME\n"
         "\n"
         "Args:\n"
         "  [<File(s)>]  Pass fil(s) for listing\n"
         "\n";
}

// Returns the split command's help screen of the application named `app`.
inline std::string splitHelpScreen(const std::string& app) {
  return "usage: " + app +
         " split --on=ON [<flags>] [<File(s)>]\n"
         "\n"
         "Show & Move files depending on ratio\n"
         "\n"
         "Flags:\n" +
         globalFlagRows() +
         "  -o, --on=ON    Rule to split on (ex: Orientation or 1.77\n"
         "  -m, --move     Move files\n"
         "\n"
         "Args:\n"
         "  [<File(s)>]  Pass file(s) for identification\n"
         "\n";
}

}  // namespace goldens

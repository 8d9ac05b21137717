#include "variables.h"

namespace picsift {

const char* const appVersion = "0.1.6";
const char* const buildStamp = "2018-08-14-19:15";
const char* const gitCommit = "";

Grammar buildGrammar(std::string appName) {
  Grammar g;
  g.appName = std::move(appName);
  g.globalFlags = {
      {"help", 0, FlagKind::boolean,
       "Show context-sensitive help (also try --help-long and --help-man).", false, false},
      {"help-long", 0, FlagKind::boolean, "Generate long help.", true, false},
      {"help-man", 0, FlagKind::boolean, "Generate a man page.", true, false},
      {"completion-bash", 0, FlagKind::boolean, "Output possible completions for the given args.",
       true, false},
      {"completion-script-bash", 0, FlagKind::boolean, "Generate completion script for bash.",
       true, false},
      {"completion-script-zsh", 0, FlagKind::boolean, "Generate completion script for ZSH.", true,
       false},
      {"all", 'a', FlagKind::boolean, "List All Files", false, false},
  };
  const Argument files{"File(s)", "Pass file(s) for identification", false, false};
  g.commands = {
      {"list",
       "l",
       "Lists images with standard details",
       {
           {"compact", 'c', FlagKind::boolean, "Compact List Style", false, false},
           {"size", 's', FlagKind::boolean, "Show Size", false, false},
           {"orientation", 'o', FlagKind::boolean, "Show Orientation", false, false},
           {"ratio", 'r', FlagKind::boolean, "Show Ratio", false, false},
           {"type", 't', FlagKind::boolean, "Show Type", false, false},
           {"mime", 'm', FlagKind::boolean, "Show MIME", false, false},
       },
       {{"File(s)", "Pass fil(s) for listing", false, false}}},
      {"identify",
       "i",
       "Identify Image Type",
       {{"mime", 'm', FlagKind::boolean, "MIME Type", false, false}},
       {files}},
      {"fixext",
       "f",
       "Fix file extensions",
       {{"rename", 'r', FlagKind::boolean, "Rename File(s)", false, false}},
       {files}},
      {"split",
       "s",
       "Show & Move files depending on ratio",
       {
           {"on", 'o', FlagKind::text, "Rule to split on (ex: Orientation or 1.77", false, true},
           {"move", 'm', FlagKind::boolean, "Move files", false, false},
       },
       {files}},
      {"ratio",
       "r",
       "Ratio Table",
       {},
       {{"calc", "Calculate Ratio for resolution (ex 1920x1980)", false, false}}},
  };
  return g;
}

}  // namespace picsift

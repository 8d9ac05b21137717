// The command-line grammar and the build settings.
#pragma once

#include <string>

#include "cmdline.h"

namespace picsift {

extern const char* const appVersion;
extern const char* const buildStamp;
extern const char* const gitCommit;

// The options of the global flags that the tool keeps.
struct GlobalOptions {
  bool all = false;
};

// Return the tool's grammar for the application name, unsealed: the
// parser's own flags and the tool's global flag, all, then the commands list, identify, fixext,
// split and ratio, each flag and argument bound to a field of its row's options, each command with
// the function that runs it.
Grammar buildGrammar(std::string appName);

// Return the grammar as the tool runs it: buildGrammar's, with the version
// text's first line, its composer and its flag, the letters h and v for help
// and version, sealed.
Grammar toolGrammar(std::string appName, std::string versionTitle, VersionText version);

}  // namespace picsift

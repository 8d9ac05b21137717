// The command-line grammar and the build settings.
#pragma once

#include <string>

#include "cmdline.h"

namespace picsift {

extern const char* const appVersion;
extern const char* const buildStamp;
extern const char* const gitCommit;

// Return the grammar of the tool for the application name: the global flag
// all, then the commands list, identify, fixext, split and ratio.
Grammar buildGrammar(std::string appName);

}  // namespace picsift

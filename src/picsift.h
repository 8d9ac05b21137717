// Start-up and dispatch, and the identify and fixext loops.
#pragma once

#include <string>
#include <vector>

#include "cmdline.h"

namespace picsift {

// Run the tool on the command-line words (program name first); returns the
// exit status.
int run(const std::vector<std::string>& words);

// The identify and fixext commands.
void identifyFiles(const std::string& pattern, bool mime);
void fixExtensions(const std::string& pattern, bool rename, bool all);

}  // namespace picsift

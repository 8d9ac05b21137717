// Start-up and dispatch.
#pragma once

#include <string>
#include <vector>

namespace picsift {

// Run the tool on the command-line words (program name first); returns the
// exit status.
int run(const std::vector<std::string>& words);

}  // namespace picsift

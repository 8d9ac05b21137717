// Start-up and dispatch.
#pragma once

#include <string>
#include <vector>

namespace picsift {

// Run the tool on the command-line words (program name first); returns the
// exit status.
int run(const std::vector<std::string>& words);

// End the process for an exception that nothing caught, or a call of
// std::terminate: one error line ("out of memory" for a failed allocation,
// otherwise the exception's message) and status 1.
[[noreturn]] void endForUncaughtException() noexcept;

}  // namespace picsift

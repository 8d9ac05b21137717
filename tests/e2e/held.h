// Runs held by a pipe nobody reads while files change under them, and runs
// killed at a moment they do not choose: what the tests of changing files
// share. POSIX only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// Run args in box with standard output into a pipe of one page that nobody
// reads at first: the run stops at its first write that does not fit while
// its readers go on ahead. Then change, and then read the pipe to its end.
// Returns what the run printed.
Result heldRun(const Sandbox& box, const std::vector<std::string>& args, RunOptions options,
               const std::function<void()>& change);

// Write bytes over the start of file, as many as it holds, in place, and put
// its modification time back: the file is the same file, of the same size
// and (on a file system with whole-second times, within the same second)
// with the same times. Nothing but its content tells. A file gone already
// (renamed or moved) is left.
void rewriteInPlace(const std::filesystem::path& file, const std::string& bytes);

// Start the tool with args in folder, standard output into the file out,
// and kill it pause after out holds more than bytes (or after a minute).
// Returns whether the kill ended it; false where it ended first.
bool killedAfterItWrote(const std::vector<std::string>& args, const std::filesystem::path& folder,
                        const std::filesystem::path& out, long bytes,
                        std::chrono::milliseconds pause);

}  // namespace e2e

// Running the tool where permission bits take effect: as the user the
// tests run as, or, when that is root (which ignores them), as the user
// nobody in a child process that gives up root first.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// Return why permission tests cannot run here (the Windows build, or root
// without a user nobody to become), or an empty text when they can.
std::string permissionTestsUnavailable();

// Make every folder of the sandbox writable and every file readable and
// writable for everyone, so that another user meets only the restrictions a
// test adds afterwards.
void openToEveryone(const Sandbox& box);

// Run the tool like Sandbox::run, but as an unprivileged user.
Result runUnprivileged(const Sandbox& box, const std::vector<std::string>& args,
                       const std::string& cwd = ".");

}  // namespace e2e

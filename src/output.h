// The list command's output.
#pragma once

#include "cmdline.h"
#include "file.h"

namespace picsift {

// Print every image of paths (and, with all, every other path) with the
// details that the list flags of invocation select.
void listout(const PathList& paths, const Invocation& invocation);

}  // namespace picsift

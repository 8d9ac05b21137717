// The fixext command: extensions that fit the content.
#pragma once

#include <string>

#include "platform.h"

namespace picsift {

// The fixext command's options.
struct FixextOptions {
  std::string files;  // the pattern, as typed; none means every file
  bool rename = false;
};

// Report the images among the matches of the pattern whose extension names
// no type their content fits (with all, the fitting ones too) and, with
// rename, give them the extension of the type drawn for them; a rename never
// replaces a file. Returns the error of a malformed pattern.
Error fixExtensions(const FixextOptions& options, bool all);

}  // namespace picsift

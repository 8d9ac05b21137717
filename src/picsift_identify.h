// The identify command.
#pragma once

#include <string>

#include "platform.h"

namespace picsift {

// The identify command's options.
struct IdentifyOptions {
  std::string files;  // the pattern, as typed
  bool mime = false;
};

// Print the content type of every match of the pattern (with mime, its MIME
// string too). Returns the error of a malformed pattern.
Error identifyFiles(const IdentifyOptions& options);

}  // namespace picsift

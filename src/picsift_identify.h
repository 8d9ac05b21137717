// The identify command.
#pragma once

#include <string>

#include "platform.h"

namespace picsift {

// Print the content type of every match of the pattern (with mime, its MIME
// string too). Returns the error of a malformed pattern.
Error identifyFiles(const std::string& pattern, bool mime);

}  // namespace picsift

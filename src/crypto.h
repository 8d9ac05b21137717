// File digests.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform.h"

namespace picsift {

// Return the lower-case hex digest of the file at path: "512" and "sha512"
// choose SHA-512, "md5" MD5, anything else SHA-256 (names match with case).
// On failure the text is empty and the error is the open or read error.
platform::Result<std::string> hashFile(std::string_view path, std::string_view algorithm);

}  // namespace picsift

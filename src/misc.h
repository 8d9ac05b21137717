// The version text.
#pragma once

#include <string>

namespace picsift {

// Return the version text's first line, the product and its version.
std::string versionTitle();

// Return the five-line version text with the SHA-256 digest of the running
// executable (empty digest when it cannot be read), which it reads whole.
// Never fails.
std::string fullversion();

}  // namespace picsift

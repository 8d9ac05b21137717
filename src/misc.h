// The version text.
#pragma once

#include <string>

namespace picsift {

// Return the five-line version text with the SHA-256 digest of the running
// executable (empty digest when it cannot be read). Never fails.
std::string fullversion();

}  // namespace picsift

// Reading the argument files that "@name" words name.
#pragma once

#include <string>
#include <utility>

#include "platform.h"

namespace picsift {

// Return the whole content of the argument file, or the error of opening
// or reading it.
std::pair<std::string, Error> readArgumentFile(const std::string& name);

}  // namespace picsift

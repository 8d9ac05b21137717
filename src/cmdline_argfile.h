// Reading the argument files that "@name" words name.
#pragma once

#include <string>

#include "cmdline.h"
#include "platform.h"

namespace picsift {

// Feed the bytes of the argument file to into until its end or until into
// refuses more; returns the error of opening or reading it.
Error readArgumentFile(const std::string& name, ArgumentFileWords& into);

}  // namespace picsift

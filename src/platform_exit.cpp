#include "platform_exit.h"

#include <cstdlib>

#include "platform.h"
#include "text.h"

namespace picsift::platform {

bool ending = false;

namespace {
// Kept in place, since exitWithError serves when memory has run out.
char programName[256] = "picsift";
}  // namespace

void setProgramName(std::string_view name) {
  copyTerminated(name, programName, sizeof programName);
}

void exitWithError(std::string_view message) noexcept {
  if (!ending) {
    ending = true;
    writeEndingLine(programName, message);
  }
  std::_Exit(1);
}

}  // namespace picsift::platform

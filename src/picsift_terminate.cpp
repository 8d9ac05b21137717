// The C++ runtime's default terminate handler prints the exception's type
// through a demangler of some 40 KB, and every run reads the whole executable
// to digest it. The tool's own handler prints the one error line instead;
// linked only into the Linux executable.
#include "picsift.h"

namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() { picsift::endForUncaughtException(); }
}  // namespace __gnu_cxx

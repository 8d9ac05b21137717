// The C++ runtime's default terminate handler prints the exception's type
// through a demangler of some 40 KB, and every run reads the whole executable
// to digest it. The tool throws nothing it does not catch, so a plain abort
// serves; linked only into the Linux executable.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// stub: to be written
#include "file.h"
namespace picsift {
void splitFiles(const std::string&, const std::string&, bool) {}
}

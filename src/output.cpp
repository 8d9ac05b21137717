// stub: to be written
#include "output.h"
namespace picsift {
void listout(const PathList&, const Invocation&) {}
}

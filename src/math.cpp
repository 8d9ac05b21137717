// stub: to be written
#include "math.h"
namespace picsift {
std::int64_t round(double) { return 0; }
double toFixed(double x, int) { return x; }
}

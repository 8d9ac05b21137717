// stub: to be written
#include "media.h"
namespace picsift {
void showResolutions() {}
std::pair<std::string, double> calculateRatio(std::string_view) { return {"landscape", 0}; }
}

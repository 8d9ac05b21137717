// stub: to be written
#include "media.h"
namespace picsift {
ImageSize getImageDimension(std::string_view) { return {}; }
double divIntImgSize(std::int64_t, std::int64_t) { return 0; }
double imgRatio(std::int64_t, std::int64_t) { return 0; }
double divImgSize(double w, double h) { return w / h; }
}

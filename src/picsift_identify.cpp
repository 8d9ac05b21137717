#include "picsift_identify.h"

#include "file.h"
#include "media_types.h"

namespace picsift {

Error identifyFiles(const std::string& pattern, bool mime) {
  auto [paths, error] = getFiles(pattern);
  for (const std::string& path : paths) {
    std::string type = getImageType(path);
    std::string mimeType = getImageMIME(path);
    if (mime) {
      platform::writeOut(path + " is " + type + " (" + mimeType + ")\n");
    } else {
      platform::writeOut(path + " is " + type + "\n");
    }
  }
  return error;
}

}  // namespace picsift

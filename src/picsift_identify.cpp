#include "picsift_identify.h"

#include "file.h"
#include "media_probe.h"
#include "media_types.h"

namespace picsift {

Error identifyFiles(const std::string& pattern, bool mime) {
  auto [paths, error] = getFiles(pattern);
  Prober prober(paths, ProbeOptions{});
  for (std::string_view path : paths) {
    Head head = prober.next().head;
    std::string type(lookupKind(head, randomStart()).word);
    std::string mimeType(lookupKind(head, randomStart()).mime);
    if (mime) {
      platform::writeOut(std::string(path) + " is " + type + " (" + mimeType + ")\n");
    } else {
      platform::writeOut(std::string(path) + " is " + type + "\n");
    }
  }
  return error;
}

}  // namespace picsift

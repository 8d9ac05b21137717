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
    std::string_view type = lookupKind(head, randomStart()).word;
    std::string_view mimeType = lookupKind(head, randomStart()).mime;
    // Piece by piece into the output buffer: a line of its own first would
    // cost an allocation per file on the thread that everything waits for.
    platform::writeOut(path);
    platform::writeOut(" is ");
    platform::writeOut(type);
    if (mime) {
      platform::writeOut(" (");
      platform::writeOut(mimeType);
      platform::writeOut(")");
    }
    platform::writeOut("\n");
  }
  return error;
}

}  // namespace picsift

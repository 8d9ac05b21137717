/*
 * Prints one line per match, naming the type drawn from its probed content, and returns the
 * pattern's error after the loop.
 */
#include "picsift_identify.h"

#include <string>

#include "file.h"
#include "media_probe.h"
#include "media_types.h"
#include "text.h"

namespace picsift {

Error identifyFiles(const IdentifyOptions& options) {
  auto [paths, error] = getFilesReading(options.files, false);
  Prober prober(paths, ProbeOptions{});
  // One writer for every line: no allocation per file, and one write.
  LineWriter out;
  for (std::string_view path : paths) {
    // The prober runs over the same list, so one call per path keeps each result with its path.
    KindSet kinds = prober.next().kinds;
    std::string_view type = kinds.draw(randomStart()).word;
    std::string_view mimeType = kinds.draw(randomStart()).mime;
    out.clear();
    out << path << " is " << type;
    if (options.mime) out << " (" << mimeType << ")";
    out << "\n";
    platform::writeOut(out.line());
  }
  return error;
}

}  // namespace picsift

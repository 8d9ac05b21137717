#include "output_list.h"

#include <charconv>

#include "media_probe.h"
#include "media_ratio.h"
#include "media_types.h"
#include "platform.h"
#include "text.h"

namespace picsift {

namespace {

void appendNumber(std::string& line, std::int64_t n) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
  line.append(digits, end);
}

}  // namespace

std::string listEntry(const ListFacts& facts, const ListOptions& flags, bool all,
                      std::string& fieldEnd) {
  const std::string_view path = facts.path;
  // One text grown in place: pieces joined with + would cost an allocation
  // each, for every file of the list.
  std::string line;
  if (!facts.image) {
    if (!all) return line;
    line.reserve(path.size() + 2 * fieldEnd.size() + 14);
    line.append(path).append(fieldEnd).append(" Not an image\n").append(fieldEnd);
    return line;
  }

  const std::int64_t w = facts.size.width, h = facts.size.height;
  const bool portrait = isPortrait(w, h);
  const double ratio = portrait ? divIntImgSize(h, w) : divIntImgSize(w, h);
  const std::string_view orientation = portrait ? "Portrait" : "Landscape";
  // Non-images listed before the first image keep the long form.
  if (flags.compact) fieldEnd.clear();
  const std::string& s = fieldEnd;

  line.reserve(path.size() + facts.type.size() + facts.mime.size() + 6 * s.size() + 80);
  line.append(path).append(s).append(" ");
  if (flags.size) {
    line.append("Size: ");
    appendNumber(line, w);
    line.append("x");
    appendNumber(line, h);
    line.append(s);
  }
  line.append(" ");
  if (flags.ratio) line.append("Ratio: ").append(formatFixed(ratio, 2)).append(s);
  line.append(" ");
  if (flags.orientation) line.append("Orientation: ").append(orientation).append(s);
  line.append(" ");
  if (flags.type) line.append("Type: ").append(facts.type).append(s);
  line.append(" ");
  // Unlike the others, a missing MIME field still leaves its field end.
  if (flags.mime) line.append("MIME: ").append(facts.mime);
  line.append(s).append("\n");
  return line;
}

Error listFiles(const ListOptions& options, bool all) {
  auto [paths, error] = getFilesReading(patternOrAll(options.files), true);
  if (!error) listout(paths, options, all);
  return error;
}

void listout(const PathList& paths, const ListOptions& options, bool all) {
  std::string fieldEnd = "\n";
  Prober prober(paths, ProbeOptions{.measure = true});
  for (std::string_view path : paths) {
    FileProbe probe = prober.next();
    // Reported first, so an unreadable file reports even when it is then
    // listed as no image at all.
    if (probe.openError) platform::writeErr(openFailureLine(path, probe.openError));
    ListFacts facts;
    facts.path = path;
    facts.size = probe.size;
    facts.image = probe.kinds.isImage();
    if (facts.image) {
      facts.type = probe.kinds.draw(randomStart()).word;
      facts.mime = probe.kinds.draw(randomStart()).mime;
    }
    platform::writeOut(listEntry(facts, options, all, fieldEnd));
  }
}

}  // namespace picsift

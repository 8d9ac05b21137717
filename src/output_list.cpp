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

void appendEntry(std::string& line, const ListFacts& facts, const ListOptions& flags, bool all,
                 std::string& fieldEnd) {
  const std::string_view path = facts.path;
  if (!facts.image) {
    if (!all) return;
    line.append(path).append(fieldEnd).append(" Not an image\n").append(fieldEnd);
    return;
  }

  const std::int64_t w = facts.size.width, h = facts.size.height;
  const bool portrait = (flags.ratio || flags.orientation) && isPortrait(w, h);
  // Non-images listed before the first image keep the long form.
  if (flags.compact) fieldEnd.clear();
  const std::string& s = fieldEnd;

  line.append(path).append(s).append(" ");
  if (flags.size) {
    line.append("Size: ");
    appendNumber(line, w);
    line.append("x");
    appendNumber(line, h);
    line.append(s);
  }
  line.append(" ");
  if (flags.ratio) {
    const double ratio = portrait ? divIntImgSize(h, w) : divIntImgSize(w, h);
    line.append("Ratio: ").append(formatFixed(ratio, 2)).append(s);
  }
  line.append(" ");
  if (flags.orientation) {
    line.append("Orientation: ").append(portrait ? "Portrait" : "Landscape").append(s);
  }
  line.append(" ");
  if (flags.type) line.append("Type: ").append(facts.type).append(s);
  line.append(" ");
  // Unlike the others, a missing MIME field still leaves its field end.
  if (flags.mime) line.append("MIME: ").append(facts.mime);
  line.append(s).append("\n");
}

Error listFiles(const ListOptions& options, bool all) {
  auto [paths, error] = getFilesReading(patternOrAll(options.files), true);
  if (!error) listout(paths, options, all);
  return error;
}

void listout(const PathList& paths, const ListOptions& options, bool all) {
  std::string fieldEnd = "\n";
  // One text reused for every line: no allocation per file.
  std::string line;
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
    line.clear();
    appendEntry(line, facts, options, all, fieldEnd);
    platform::writeOut(line);
  }
}

}  // namespace picsift

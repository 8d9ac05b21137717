#include "output_list.h"

#include "media_probe.h"
#include "media_ratio.h"
#include "media_types.h"
#include "platform.h"
#include "text.h"

namespace picsift {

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
  const std::string_view s = fieldEnd;
  std::string ratio;
  if (flags.ratio) ratio = formatFixed(portrait ? divIntImgSize(h, w) : divIntImgSize(w, h), 2);

  // Room for the words, the numbers, the texts that vary and a field end
  // after each field.
  LineWriter out(line, path.size() + 80 + 2 * LineWriter::numberRoom + ratio.size() +
                           facts.type.size() + facts.mime.size() + 8 * s.size());
  out << path << s << " ";
  if (flags.size) out << "Size: " << w << "x" << h << s;
  out << " ";
  if (flags.ratio) out << "Ratio: " << ratio << s;
  out << " ";
  if (flags.orientation) out << "Orientation: " << (portrait ? "Portrait" : "Landscape") << s;
  out << " ";
  if (flags.type) out << "Type: " << facts.type << s;
  out << " ";
  // Unlike the others, a missing MIME field still leaves its field end.
  if (flags.mime) out << "MIME: " << facts.mime;
  out << s << "\n";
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

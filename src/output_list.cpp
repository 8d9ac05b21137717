#include "output_list.h"

#include "media_probe.h"
#include "media_ratio.h"
#include "media_types.h"
#include "platform.h"
#include "text.h"

namespace picsift {

std::string listEntry(const ListFacts& facts, const Invocation& invocation, std::string& fieldEnd) {
  const auto& flags = invocation.list;
  const std::string& path = facts.path;
  if (!facts.image) {
    if (!invocation.all) return {};
    return path + fieldEnd + " Not an image\n" + fieldEnd;
  }

  // The test is on the rounded value, so 999 x 1000 is a landscape of 1.
  std::int64_t w = facts.size.width, h = facts.size.height;
  double ratio = divIntImgSize(w, h);
  std::string orientation = "Landscape";
  if (ratio < 1) {
    ratio = divIntImgSize(h, w);
    orientation = "Portrait";
  }
  // Non-images listed before the first image keep the long form.
  if (flags.compact) fieldEnd.clear();
  const std::string& s = fieldEnd;

  std::string name = path + s;
  std::string size = flags.size ? "Size: " + std::to_string(w) + "x" + std::to_string(h) + s : "";
  std::string ratioField = flags.ratio ? "Ratio: " + formatFixed(ratio, 2) + s : "";
  std::string orientationField = flags.orientation ? "Orientation: " + orientation + s : "";
  std::string type = flags.type ? "Type: " + facts.type + s : "";
  // Unlike the others, a missing MIME field still leaves its field end.
  std::string mime = flags.mime ? "MIME: " + facts.mime + s : s;
  return name + " " + size + " " + ratioField + " " + orientationField + " " + type + " " + mime +
         "\n";
}

void listout(const PathList& paths, const Invocation& invocation) {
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
    facts.image = headIsImage(probe.head);
    if (facts.image) {
      facts.type = lookupKind(probe.head, randomStart()).word;
      facts.mime = lookupKind(probe.head, randomStart()).mime;
    }
    platform::writeOut(listEntry(facts, invocation, fieldEnd));
  }
}

}  // namespace picsift

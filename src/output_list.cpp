#include "output_list.h"

#include "media_probe.h"
#include "media_ratio.h"
#include "media_types.h"
#include "platform.h"
#include "text.h"

namespace picsift {

namespace {

// What the fields of one image's line are written from: what the list
// learnt of the file, and what is worked out from it for the fields shown.
struct FieldValues {
  const ListFacts& facts;
  bool portrait;
  std::string_view ratio;
};

// What a field that is not shown leaves in the line.
enum class Hidden {
  space,        // its leading space
  spaceAndEnd,  // its leading space and the field end
  nothing,      // nothing: a field added later leaves the lines without it as they were
};

// A field of the line: the flag that shows it, its label, how its value is
// written, and what it leaves when it is not shown. A shown field is a
// space, the label, the value and the field end.
struct ListField {
  bool ListOptions::*shown;
  std::string_view label;
  void (*write)(LineWriter& out, const FieldValues& values);
  Hidden hidden = Hidden::space;
};

// The fields in the order the line holds them.
constexpr ListField listFields[] = {
    {&ListOptions::size, "Size: ",
     [](LineWriter& out, const FieldValues& v) {
       out << v.facts.size.width << "x" << v.facts.size.height;
     }},
    {&ListOptions::ratio, "Ratio: ", [](LineWriter& out, const FieldValues& v) { out << v.ratio; }},
    {&ListOptions::orientation, "Orientation: ",
     [](LineWriter& out, const FieldValues& v) { out << (v.portrait ? "Portrait" : "Landscape"); }},
    {&ListOptions::type,
     "Type: ", [](LineWriter& out, const FieldValues& v) { out << v.facts.type; }},
    {&ListOptions::mime, "MIME: ",
     [](LineWriter& out, const FieldValues& v) { out << v.facts.mime; }, Hidden::spaceAndEnd},
};

}  // namespace

void appendEntry(LineWriter& out, const ListFacts& facts, const ListOptions& flags, bool all,
                 std::string& fieldEnd) {
  const std::string_view path = facts.path;
  if (!facts.image) {
    if (!all) return;
    out << path << fieldEnd << " Not an image\n" << fieldEnd;
    return;
  }

  const std::int64_t w = facts.size.width, h = facts.size.height;
  const bool portrait = (flags.ratio || flags.orientation) && isPortrait(w, h);
  std::string ratio;
  if (flags.ratio) ratio = formatFixed(portrait ? divIntImgSize(h, w) : divIntImgSize(w, h), 2);
  const FieldValues values{facts, portrait, ratio};
  // Non-images listed before the first image keep the long form.
  if (flags.compact) fieldEnd.clear();
  const std::string_view s = fieldEnd;

  out << path << s;
  for (const ListField& field : listFields) {
    if (flags.*field.shown) {
      out << " " << field.label;
      field.write(out, values);
      out << s;
    } else if (field.hidden != Hidden::nothing) {
      out << " ";
      if (field.hidden == Hidden::spaceAndEnd) out << s;
    }
  }
  out << "\n";
}

Error listFiles(const ListOptions& options, bool all) {
  auto [paths, error] = getFilesReading(patternOrAll(options.files), true);
  if (!error) listout(paths, options, all);
  return error;
}

void listout(const PathList& paths, const ListOptions& options, bool all) {
  std::string fieldEnd = "\n";
  // One writer for every line: no allocation per file.
  LineWriter out;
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
    out.clear();
    appendEntry(out, facts, options, all, fieldEnd);
    platform::writeOut(out.line());
  }
}

}  // namespace picsift

#include "output_list.h"

#include "media_probe.h"
#include "media_ratio.h"
#include "media_types.h"
#include "platform.h"
#include "text.h"

namespace picsift {

namespace {

// What the fields of one image's line are written from.
struct FieldValues {
  std::int64_t width = 0, height = 0;
  bool portrait = false;
  std::string_view ratio, type, mime;
};

enum class FieldValue { size, ratio, orientation, type, mime };

// A field of the line: the flag that shows it, its label, and the value it
// writes. Every field is led by a space, shown or not; a shown field ends
// with the field end, and so does a hidden one that keeps it.
struct ListField {
  bool ListOptions::*shown;
  std::string_view label;
  FieldValue value;
  bool keepsEndWhenHidden = false;
};

// The fields in the order the line holds them.
constexpr ListField listFields[] = {
    {&ListOptions::size, "Size: ", FieldValue::size},
    {&ListOptions::ratio, "Ratio: ", FieldValue::ratio},
    {&ListOptions::orientation, "Orientation: ", FieldValue::orientation},
    {&ListOptions::type, "Type: ", FieldValue::type},
    {&ListOptions::mime, "MIME: ", FieldValue::mime, true},
};

void writeValue(LineWriter& out, FieldValue value, const FieldValues& v) {
  switch (value) {
    case FieldValue::size:
      out << v.width << "x" << v.height;
      break;
    case FieldValue::ratio:
      out << v.ratio;
      break;
    case FieldValue::orientation:
      out << (v.portrait ? "Portrait" : "Landscape");
      break;
    case FieldValue::type:
      out << v.type;
      break;
    case FieldValue::mime:
      out << v.mime;
      break;
  }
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

  FieldValues values;
  values.width = facts.size.width;
  values.height = facts.size.height;
  values.type = facts.type;
  values.mime = facts.mime;
  values.portrait = (flags.ratio || flags.orientation) && isPortrait(values.width, values.height);
  std::string ratio;
  if (flags.ratio) {
    ratio = formatFixed(values.portrait ? divIntImgSize(values.height, values.width)
                                        : divIntImgSize(values.width, values.height),
                        2);
    values.ratio = ratio;
  }
  // Non-images listed before the first image keep the long form.
  if (flags.compact) fieldEnd.clear();
  const std::string_view s = fieldEnd;

  LineWriter out(line);
  out << path << s;
  for (const ListField& field : listFields) {
    out << " ";
    const bool shown = flags.*field.shown;
    if (shown) {
      out << field.label;
      writeValue(out, field.value, values);
    }
    if (shown || field.keepsEndWhenHidden) out << s;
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

#include "platform_path.h"

#include <optional>

#include "text.h"
#include "text_path.h"

namespace picsift::platform {
namespace {

constexpr std::u16string_view extendedPrefix = u"\\\\?\\";

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

struct Rooted {
  std::u16string root;  // extended form, without a separator after it
  std::u16string_view rest;
};

// Splits a full path, whose separators are all "\", into its root in the
// extended form and what follows; nullopt when the path is not full.
std::optional<Rooted> splitRoot(std::u16string_view path) {
  if (driveLength(path) == 2 && path.size() >= 3 && path[2] == u'\\') {
    return Rooted{std::u16string(extendedPrefix) + std::u16string(path.substr(0, 2)),
                  path.substr(2)};
  }
  std::size_t end = shareRootLength(path);
  if (end == 0) return std::nullopt;
  if ((path[2] == u'?' || path[2] == u'.') && path[3] == u'\\') {
    // "\\.\" paths would go through the system's cleaning, which drops
    // trailing dots and spaces; "\\?\" reaches the same objects (drives,
    // volumes, devices) by the same names and leaves the names alone.
    return Rooted{std::u16string(extendedPrefix) + std::u16string(path.substr(4, end - 4)),
                  path.substr(end)};
  }
  return Rooted{u"\\\\?\\UNC\\" + std::u16string(path.substr(2, end - 2)), path.substr(end)};
}

std::u16string withBackslashes(std::u16string_view path) {
  std::u16string out(path);
  for (char16_t& c : out) {
    if (c == u'/') c = u'\\';
  }
  return out;
}

// Joins the elements of rest to the root, resolving "." and ".." as any
// path of the tool is cleaned. A trailing separator, which only a folder
// satisfies, stays, as the system reads it.
std::u16string resolve(const Rooted& full) {
  std::u16string out = cleanPath(full.root + std::u16string(full.rest));
  if (!full.rest.empty() && full.rest.back() == u'\\' && out.back() != u'\\') out += u'\\';
  return out;
}

}  // namespace

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    // An invalid byte decodes as U+FFFD on its own.
    appendUtf16(out, decodeGeneralizedUtf8(text, i, length));
  }
  return out;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      code = joinSurrogates(code, text[i + 1]);
      ++i;
    }
    appendUtf8(out, code);
  }
  return out;
}

void replaceSurrogates(std::string& text) {
  for (std::size_t i = text.find('\xED'); i != std::string::npos; i = text.find('\xED', i + 1)) {
    if (i + 2 >= text.size()) break;
    auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < 0xA0 || second > 0xBF ||
        !isContinuation(static_cast<unsigned char>(text[i + 2]))) {
      continue;
    }
    text.replace(i, 3, "\xEF\xBF\xBD");
    i += 2;
  }
}

std::u16string extendedPath(std::u16string_view path,
                            const std::function<std::u16string()>& currentFolder,
                            const std::function<std::u16string(char16_t drive)>& driveFolder) {
  if (path.empty() || path.starts_with(extendedPrefix)) return std::u16string(path);
  const std::u16string p = withBackslashes(path);
  if (std::optional<Rooted> full = splitRoot(p)) return resolve(*full);
  // A server without a share names no file, as on Windows itself; taken as
  // rooted on the current drive, "\\tmp" would be the folder C:\tmp.
  if (p.size() > 2 && p[0] == u'\\' && p[1] == u'\\' && p[2] != u'\\') {
    return u"\\\\?\\UNC\\" + p.substr(2, elementEnd(p, 2) - 2);
  }

  std::u16string joined;
  if (driveLength(p) == 2) {
    std::u16string base = withBackslashes(driveFolder(p[0]));
    // A drive's current folder is a full path on that drive; anything else
    // means the drive has none, and its root serves.
    if (!splitRoot(base)) base = p.substr(0, 2) + u"\\";
    joined = p.size() == 2 ? base : base + u"\\" + p.substr(2);
  } else {
    std::u16string base = withBackslashes(currentFolder());
    std::optional<Rooted> current = splitRoot(base);
    if (!current) return std::u16string(path);
    if (p[0] == u'\\') {
      // Rooted on the current folder's drive or share.
      return resolve(Rooted{current->root, p});
    }
    joined = base + u"\\" + p;
  }
  std::optional<Rooted> full = splitRoot(joined);
  return full ? resolve(*full) : std::u16string(path);
}

}  // namespace picsift::platform

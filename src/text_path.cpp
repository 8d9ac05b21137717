/*
 * Splits, tests, cleans and joins paths by their text alone, without asking the file system.
 * Templates hold the grammar once, and the public overloads pass narrow or wide views to them. A
 * path is read as an optional root, either a share or device prefix or a drive, followed by
 * elements between separators of either kind. Cleaning builds on the same root and element scans,
 * so it agrees with the length functions on where a root ends.
 */
#include "text_path.h"

namespace picsift {
namespace {

// The grammar over code units: every character it looks at is ASCII, so
// UTF-8 bytes and UTF-16 units read alike.
template <typename Char>
bool separatorUnit(Char c) {
  return c == Char('\\') || c == Char('/');
}

// A drive is a letter and a colon at the very start; the rules are the same
// on every platform, so paths print the same everywhere.
template <typename Char>
std::size_t driveIn(std::basic_string_view<Char> path) {
  if (path.size() < 2 || path[1] != Char(':')) return 0;
  Char c = path[0];
  return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')) ? 2 : 0;
}

// Returns the index of the separator that ends the element, or path.size(); callers add 1 to step
// past that separator.
template <typename Char>
std::size_t elementEndIn(std::basic_string_view<Char> path, std::size_t from) {
  while (from < path.size() && !separatorUnit(path[from])) ++from;
  return from;
}

template <typename Char>
bool isUnc(std::basic_string_view<Char> element) {
  auto lower = [](Char c) { return c >= Char('A') && c <= Char('Z') ? c + ('a' - 'A') : c; };
  return element.size() == 3 && lower(element[0]) == Char('u') && lower(element[1]) == Char('n') &&
         lower(element[2]) == Char('c');
}

// Returns the length of a share or device prefix, without the separator after it, or 0 if there is
// none. "\\server\share\x" gives 14, "\\?\C:\x" gives 6 and "\\?\UNC\server\share\x" gives 20.
template <typename Char>
std::size_t shareRootIn(std::basic_string_view<Char> path) {
  if (path.size() < 4 || !separatorUnit(path[0]) || !separatorUnit(path[1])) return 0;
  if ((path[2] == Char('?') || path[2] == Char('.')) && separatorUnit(path[3])) {
    std::size_t end = elementEndIn(path, 4);
    if (isUnc(path.substr(4, end - 4))) {
      // After UNC the server and the share belong to the root too, so two more elements are taken,
      // or fewer if the path ends early.
      for (int i = 0; i < 2 && end < path.size(); ++i) end = elementEndIn(path, end + 1);
    }
    return end;
  }
  // Without both a server and a share the leading separators are only
  // repeated ones.
  std::size_t server = elementEndIn(path, 2);
  // server == 2 means a third separator follows at once, so there is no server name.
  if (server == 2 || server == path.size()) return 0;
  std::size_t share = elementEndIn(path, server + 1);
  return share == server + 1 ? 0 : share;
}

// The last element starts after the drive and the last separator.
template <typename Char>
std::size_t lastElementIn(std::basic_string_view<Char> path) {
  // Starting after the drive makes "C:name" give 2, though it has no separator. A trailing
  // separator gives path.size(), an empty last element.
  std::size_t start = driveIn(path);
  for (std::size_t i = path.size(); i > start; --i) {
    if (separatorUnit(path[i - 1])) return i;
  }
  return start;
}

}  // namespace

std::size_t driveLength(std::string_view path) { return driveIn(path); }
std::size_t driveLength(std::u16string_view path) { return driveIn(path); }

std::size_t elementEnd(std::string_view path, std::size_t from) { return elementEndIn(path, from); }
std::size_t elementEnd(std::u16string_view path, std::size_t from) {
  return elementEndIn(path, from);
}

std::size_t shareRootLength(std::string_view path) { return shareRootIn(path); }
std::size_t shareRootLength(std::u16string_view path) { return shareRootIn(path); }

std::size_t lastElementStart(std::string_view path) { return lastElementIn(path); }
std::size_t lastElementStart(std::wstring_view path) { return lastElementIn(path); }

std::size_t nameStart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) return i;
  }
  return 0;
}

// The separator after the root is not counted: "C:\x" gives 2, and "\x" gives 0 although hasRoot
// accepts it.
std::size_t rootLength(std::string_view path) {
  std::size_t share = shareRootLength(path);
  return share ? share : driveLength(path);
}

bool hasRoot(std::string_view path) {
  return driveLength(path) > 0 || (!path.empty() && isSeparator(path[0]));
}

bool isParentElement(std::string_view element) { return element == ".."; }
bool isParentElement(std::u16string_view element) { return element == u".."; }

bool holdsParentElement(std::string_view path) {
  // Whole elements are compared, so "a..b" does not match. When the last element ends at
  // path.size(), start moves one beyond it and the loop stops.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = elementEnd(path, start);
    if (isParentElement(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

std::string_view extensionOf(std::string_view path) {
  auto dot = path.find_last_of('.');
  // A dot in an earlier element does not count: "a.b\c" has no extension, while "x.tar.gz" gives
  // ".gz". The result is a view into path.
  return dot != std::string_view::npos && dot >= lastElementStart(path) ? path.substr(dot)
                                                                        : std::string_view();
}

namespace {

// Rebuilds the path in one pass, dropping empty and "." elements and letting ".." remove the
// element before it: "a/./b//../c" becomes "a\c". The root is copied as it stands, and the
// separators after it become backslashes.
template <typename Char>
std::basic_string<Char> cleanIn(std::basic_string_view<Char> path) {
  const std::size_t shareRoot = shareRootIn(path);
  const bool share = shareRoot > 0;
  const std::size_t drive = share ? shareRoot : driveIn(path);
  std::basic_string<Char> out(path.substr(0, drive));
  std::basic_string_view<Char> rest = path.substr(drive);
  // A share or device root is a folder by itself; a bare drive is not.
  if (rest.empty()) {
    if (!share) out += Char('.');
    return out;
  }
  // What follows a share root begins with a separator, so shares are always rooted here; "C:x" is
  // not, and stays relative to its drive.
  bool rooted = separatorUnit(rest[0]);
  if (rooted) out += Char('\\');
  const std::size_t start = out.size();  // where the first element goes
  std::size_t floor = start;             // ".." never removes what lies before
  std::size_t r = 0;
  while (r < rest.size()) {
    if (separatorUnit(rest[r])) {
      ++r;
      continue;
    }
    std::size_t end = elementEndIn(rest, r);
    std::basic_string_view<Char> element = rest.substr(r, end - r);
    r = end;
    if (element.size() == 1 && element[0] == Char('.')) continue;
    if (isParentElement(element)) {
      if (out.size() > floor) {
        // Cuts back to the separator before the last element and drops that too, but stops at
        // floor, so the root's own backslash survives: "\a\.." becomes "\".
        std::size_t w = out.size() - 1;
        while (w > floor && out[w] != Char('\\')) --w;
        out.resize(w);
      } else if (!rooted) {
        // A relative path may climb above its start; a root has no parent.
        if (out.size() > start) out += Char('\\');
        out.append(2, Char('.'));
        // Raising floor protects the ".." just written from the next one: "../../a" becomes
        // "..\..\a" instead of cancelling out.
        floor = out.size();
      }
      continue;
    }
    if (out.size() > start) out += Char('\\');
    out += element;
  }
  // Everything cancelled out, as in "a/.." or "C:a/..", which become "." and "C:.".
  if (out.size() == drive && !share) out += Char('.');
  return out;
}

}  // namespace

std::string cleanPath(std::string_view path) { return cleanIn(path); }
std::u16string cleanPath(std::u16string_view path) { return cleanIn(path); }

std::string joinPath(std::string_view folder, std::string_view name, char separator) {
  std::string out;
  joinPathInto(out, folder, name, separator);
  return out;
}

// Overwrites out but can reuse its capacity across calls. The returned view points into out and
// lasts only until out changes; folder and name must not view out themselves. The separator is
// added even when folder is empty or already ends in one.
std::string_view joinPathInto(std::string& out, std::string_view folder, std::string_view name,
                              char separator) {
  out.reserve(folder.size() + 1 + name.size());
  out.assign(folder).append(1, separator).append(name);
  return out;
}

void appendUtf16(std::u16string& out, char32_t code) {
  if (code >= 0x10000) {
    // U+1F600 leaves 0xF600, whose high and low ten bits give D83D and DE00. A lone surrogate is
    // below 0x10000 and goes out as a single unit.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  } else {
    out += static_cast<char16_t>(code);
  }
}

}  // namespace picsift

#include "file.h"

#include <algorithm>
#include <utility>

#include "platform.h"
#include "text.h"

namespace picsift {
namespace {

bool hasWildcard(std::string_view text) { return text.find_first_of("*?[") != text.npos; }

std::size_t elementEnd(std::string_view path, std::size_t from) {
  while (from < path.size() && !isSeparator(path[from])) ++from;
  return from;
}

// The length of a leading share (\\server\share) or device path (\\?\ or
// \\.\ and the element after it, with server and share after UNC), which
// cleaning keeps as typed; 0 when the path has none. Such a root is always
// absolute and always ends at a separator or at the end.
std::size_t uncRootLength(std::string_view path) {
  if (path.size() < 4 || !isSeparator(path[0]) || !isSeparator(path[1])) return 0;
  if ((path[2] == '?' || path[2] == '.') && isSeparator(path[3])) {
    std::size_t end = elementEnd(path, 4);
    std::string_view first = path.substr(4, end - 4);
    if (equalsIgnoringAsciiCase(first, "unc")) {
      for (int i = 0; i < 2 && end < path.size(); ++i) end = elementEnd(path, end + 1);
    }
    return end;
  }
  // Without both a server and a share the leading separators are only
  // repeated ones.
  std::size_t server = elementEnd(path, 2);
  if (server == 2 || server == path.size()) return 0;
  std::size_t share = elementEnd(path, server + 1);
  return share == server + 1 ? 0 : share;
}

// The length of the root that wildcards and ".." never reach into: a share
// or device root, or a drive.
std::size_t rootLength(std::string_view path) {
  std::size_t unc = uncRootLength(path);
  return unc ? unc : driveLength(path);
}

std::size_t characterLength(std::string_view text, std::size_t pos) {
  std::size_t length = 0;
  decodeUtf8(text, pos, length);
  return length;
}

enum class Fit { no, yes, malformed };

// Reads one class character at chunk[pos] into code. Fails when an element
// cannot begin there, or when nothing follows it, as the class then never
// closes.
bool readClassCharacter(std::string_view chunk, std::size_t& pos, char32_t& code) {
  if (pos >= chunk.size() || chunk[pos] == '-' || chunk[pos] == ']') return false;
  std::size_t length = 0;
  code = decodeUtf8(chunk, pos, length);
  pos += length;
  return pos < chunk.size();
}

// Matches a star-free chunk at the start of name; on a fit, name is left
// holding what follows. A class is parsed only when a character of the name
// meets it, which keeps malformed patterns harmless until then.
Fit matchChunk(std::string_view chunk, std::string_view& name) {
  std::string_view rest = name;
  std::size_t i = 0;
  while (i < chunk.size()) {
    if (rest.empty()) return Fit::no;
    char c = chunk[i];
    if (c == '[') {
      std::size_t length = 0;
      char32_t code = decodeUtf8(rest, 0, length);
      rest.remove_prefix(length);
      if (++i == chunk.size()) return Fit::malformed;
      bool negated = chunk[i] == '^';
      if (negated) ++i;
      bool inClass = false;
      for (std::size_t elements = 0;; ++elements) {
        if (elements > 0 && i < chunk.size() && chunk[i] == ']') {
          ++i;
          break;
        }
        char32_t lo = 0, hi = 0;
        if (!readClassCharacter(chunk, i, lo)) return Fit::malformed;
        hi = lo;
        if (chunk[i] == '-' && !readClassCharacter(chunk, ++i, hi)) return Fit::malformed;
        if (lo <= code && code <= hi) inClass = true;
      }
      if (inClass == negated) return Fit::no;
    } else if (c == '?') {
      if (isSeparator(rest[0])) return Fit::no;
      rest.remove_prefix(characterLength(rest, 0));
      ++i;
    } else {
      if (c != rest[0]) return Fit::no;
      rest.remove_prefix(1);
      ++i;
    }
  }
  name = rest;
  return Fit::yes;
}

// Returns where the chunk at the start of pattern ends: at the next star
// outside a class.
std::size_t chunkEnd(std::string_view pattern) {
  bool inClass = false;
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '[') {
      inClass = true;
    } else if (c == ']') {
      inClass = false;
    } else if (c == '*' && !inClass) {
      break;
    }
  }
  return i;
}

// Returns the cleaned folder part of a pattern and its name part.
std::pair<std::string, std::string> splitPatternAt(std::string_view pattern, std::size_t drive) {
  std::size_t cut = pattern.size();
  while (cut > drive && !isSeparator(pattern[cut - 1])) --cut;
  std::string_view folder = pattern.substr(0, cut);
  std::string name(pattern.substr(cut));
  if (folder.empty()) return {".", std::move(name)};
  // A root stays a root, and a bare drive means the drive's current folder.
  if (folder.size() == drive + 1 && isSeparator(folder.back())) {
    return {std::string(folder), std::move(name)};
  }
  if (folder.size() == drive) {
    return {std::string(folder) + (uncRootLength(folder) ? "" : "."), std::move(name)};
  }
  folder.remove_suffix(1);
  return {std::string(folder), std::move(name)};
}

bool isPlainName(std::string_view name) {
  return name != "." && name != ".." && name.find_first_of("\\/") == name.npos;
}

// Appends the sorted matches of namePattern in one folder. Returns false
// when a comparison reaches a malformed class.
bool searchFolder(const std::string& folder, std::string_view namePattern, PathList& out) {
  // A folder that cannot be listed, or only partly, gives what it gave.
  auto listing = platform::listFolder(folder);
  std::vector<std::string>& names = listing.first;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto [matched, malformed] = matchName(namePattern, names[i]);
    if (malformed) return false;
    if (!matched) continue;
    if (kept != i) names[kept] = std::move(names[i]);
    ++kept;
  }
  names.resize(kept);
  // Order only decides the output, not which names match or fail, so only
  // the matches are sorted.
  std::sort(names.begin(), names.end());
  // Cleaning folder\x keeps the folder's part of the result separate from
  // the last element, so a plain name can take the place of x.
  std::string prefix = cleanPath(folder + "\\x");
  prefix.pop_back();
  for (std::string& name : names) {
    out.push_back(isPlainName(name) ? prefix + name : cleanPath(folder + "\\" + name));
  }
  return true;
}

// Appends the matches of pattern to out. Returns false for a malformed
// pattern.
bool expandInto(std::string_view pattern, PathList& out) {
  // The "?" of "\\?\" is no wildcard.
  std::size_t drive = rootLength(pattern);
  if (!hasWildcard(pattern.substr(drive))) {
    if (!pattern.empty() && platform::exists(pattern)) out.emplace_back(pattern);
    return true;
  }
  // Peel off the name parts while the folder part before them holds a
  // wildcard. A loop rather than recursion: a pattern can hold thousands of
  // such parts, and each level would cost stack.
  std::vector<std::string_view> outer;  // the peeled name parts, last one first
  std::string_view folder = pattern;
  for (;;) {
    std::size_t cut = folder.size();
    while (cut > drive && !isSeparator(folder[cut - 1])) --cut;
    if (!hasWildcard(folder.substr(drive, cut - drive))) break;
    // A folder part with a wildcard is no root or drive: it only loses its
    // trailing separator.
    outer.push_back(folder.substr(cut));
    folder = folder.substr(0, cut - 1);
  }
  auto [base, name] = splitPatternAt(folder, drive);
  PathList level;
  if (!searchFolder(base, name, outer.empty() ? out : level)) return false;
  // Each result of one level is searched with the next name part.
  for (std::size_t i = outer.size(); i-- > 0;) {
    PathList next;
    for (const std::string& each : level) {
      if (!searchFolder(each, outer[i], i == 0 ? out : next)) return false;
    }
    level = std::move(next);
  }
  return true;
}

}  // namespace

std::pair<bool, Error> matchName(std::string_view pattern, std::string_view name) {
  const auto malformed = [] { return std::pair{false, Error::of("syntax error in pattern")}; };
  while (!pattern.empty()) {
    bool star = false;
    while (!pattern.empty() && pattern[0] == '*') {
      pattern.remove_prefix(1);
      star = true;
    }
    std::string_view chunk = pattern.substr(0, chunkEnd(pattern));
    pattern.remove_prefix(chunk.size());
    if (star && chunk.empty()) return {name.find_first_of("\\/") == name.npos, {}};

    // The last chunk has to use up the name; an earlier one takes the first
    // place where it fits, which is enough for the stars that follow.
    std::string_view rest = name;
    Fit fit = matchChunk(chunk, rest);
    if (fit == Fit::malformed) return malformed();
    if (fit == Fit::yes && (rest.empty() || !pattern.empty())) {
      name = rest;
      continue;
    }
    bool found = false;
    // A star covers whole characters and never a separator.
    for (std::size_t i = 0; star && !found && i < name.size() && !isSeparator(name[i]);) {
      i += characterLength(name, i);
      rest = name.substr(i);
      fit = matchChunk(chunk, rest);
      if (fit == Fit::malformed) return malformed();
      if (fit == Fit::yes && (rest.empty() || !pattern.empty())) found = true;
    }
    if (!found) return {false, {}};
    name = rest;
  }
  return {name.empty(), {}};
}

std::string cleanPath(std::string_view path) {
  const std::size_t unc = uncRootLength(path);
  std::size_t drive = unc ? unc : driveLength(path);
  std::string out(path.substr(0, drive));
  std::string_view rest = path.substr(drive);
  // A share or device root is a folder by itself; a bare drive is not.
  if (rest.empty()) return unc ? out : out + ".";
  bool rooted = isSeparator(rest[0]);
  if (rooted) out += '\\';
  const std::size_t start = out.size();  // where the first element goes
  std::size_t floor = start;             // ".." never removes what lies before
  std::size_t r = 0;
  while (r < rest.size()) {
    if (isSeparator(rest[r])) {
      ++r;
      continue;
    }
    std::size_t end = r;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view element = rest.substr(r, end - r);
    r = end;
    if (element == ".") continue;
    if (element == "..") {
      if (out.size() > floor) {
        std::size_t w = out.size() - 1;
        while (w > floor && out[w] != '\\') --w;
        out.resize(w);
      } else if (!rooted) {
        // A relative path may climb above its start; a root has no parent.
        if (out.size() > start) out += '\\';
        out += "..";
        floor = out.size();
      }
      continue;
    }
    if (out.size() > start) out += '\\';
    out += element;
  }
  if (out.size() == drive && !unc) out += '.';
  return out;
}

std::pair<std::string, std::string> splitPattern(std::string_view pattern) {
  return splitPatternAt(pattern, rootLength(pattern));
}

std::pair<PathList, Error> getFiles(std::string_view pattern) {
  PathList paths;
  if (!expandInto(pattern, paths)) return {PathList{}, Error::of("syntax error in pattern")};
  return {std::move(paths), {}};
}

const std::string& selfExecutable() {
  static const std::string path = cleanPath(platform::executablePath());
  return path;
}

}  // namespace picsift

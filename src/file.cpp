#include "file.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "platform.h"
#include "text.h"
#include "text_path.h"

namespace picsift {
namespace {

bool hasWildcard(std::string_view text) { return text.find_first_of("*?[") != text.npos; }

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

// Splits a pattern whose root (its rootLength) is root after its last
// separator into the folder to search and the name part. The folder is "."
// for none, a root kept whole, a bare drive with "." appended, any other
// without its trailing separator.
std::pair<std::string, std::string> splitPattern(std::string_view pattern, std::size_t root) {
  std::size_t cut = pattern.size();
  while (cut > root && !isSeparator(pattern[cut - 1])) --cut;
  std::string_view folder = pattern.substr(0, cut);
  std::string name(pattern.substr(cut));
  if (folder.empty()) return {".", std::move(name)};
  // A root stays a root, and a bare drive means the drive's current folder.
  if (folder.size() == root + 1 && isSeparator(folder.back())) {
    return {std::string(folder), std::move(name)};
  }
  // Only a drive ends a folder part without a separator: a share or device
  // root with nothing after it holds no wildcard, so it is never split.
  if (folder.size() == root) return {std::string(folder) + ".", std::move(name)};
  folder.remove_suffix(1);
  return {std::string(folder), std::move(name)};
}

// A plain loop: run for every name a folder lists, it is several times
// quicker than find_first_of on names of a few bytes.
bool holdsSeparator(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return isSeparator(c); });
}

bool isPlainName(std::string_view name) {
  return name != "." && name != ".." && !holdsSeparator(name);
}

// Appends the sorted matches of namePattern in one folder, which prints as
// folder and is handed to the system as systemFolder. Returns the error of
// a comparison that reaches a malformed class.
Error searchFolder(const std::string& folder, const std::string& systemFolder,
                   std::string_view namePattern, PathList& out, ListingReader* reader) {
  // Cleaning folder\x keeps the folder's part of the result separate from
  // the last element, so a plain name can take the place of x.
  std::string prefix = cleanPath(joinPath(folder, "x"));
  prefix.pop_back();
  std::string forNames = platform::folderForNames(systemFolder);
  if (reader) reader->beginFolder(forNames);
  out.beginFolder(prefix, std::move(forNames));
  const std::size_t first = out.size();
  bool oddNames = false;
  Error malformed;
  // A folder that cannot be listed, or only partly, gives what it gave.
  platform::listFolder(systemFolder, [&](std::string_view name, EntryType type) {
    auto [matched, error] = matchName(namePattern, name);
    if (error) {
      malformed = std::move(error);
      return false;
    }
    if (matched) {
      const bool plain = isPlainName(name);
      oddNames = oddNames || !plain;
      out.addEntry(name, type);
      if (reader && plain) reader->listed(out, out.size() - 1, name, type);
    }
    return true;
  });
  if (reader) reader->endFolder(out);
  if (malformed) return malformed;
  // Order only decides the output, not which names match or fail, so only
  // the matches are sorted; they share the folder's part, so they sort as
  // their names do.
  out.sortFrom(first);
  if (oddNames) {
    // A name that holds a separator is cleaned with its folder, after the
    // names have been put in order.
    for (std::size_t i = first; i < out.size(); ++i) {
      std::string_view name = out[i].substr(prefix.size());
      if (!isPlainName(name)) out.replace(i, cleanPath(joinPath(folder, name)));
    }
  }
  return {};
}

// Appends the matches of pattern to out, or returns the error of a
// malformed pattern.
Error expandInto(std::string_view pattern, PathList& out, ListingReader* reader) {
  // The "?" of "\\?\" is no wildcard.
  std::size_t drive = rootLength(pattern);
  if (!hasWildcard(pattern.substr(drive))) {
    if (!pattern.empty() && platform::exists(pattern)) out.add(pattern);
    return {};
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
  auto [base, name] = splitPattern(folder, drive);
  PathList level;
  if (Error error = searchFolder(base, base, name, outer.empty() ? out : level,
                                 outer.empty() ? reader : nullptr)) {
    return error;
  }
  // Each result of one level is searched with the next name part.
  for (std::size_t i = outer.size(); i-- > 0;) {
    PathList next;
    for (std::size_t j = 0; j < level.size(); ++j) {
      // What the listing calls a file or a device holds no entries: only a
      // folder, a link or what the listing cannot tell is listed.
      const EntryType type = level.type(j);
      if (type == EntryType::regular || type == EntryType::other) continue;
      Error error = searchFolder(std::string(level[j]), level.systemPath(j), outer[i],
                                 i == 0 ? out : next, i == 0 ? reader : nullptr);
      if (error) return error;
    }
    level = std::move(next);
  }
  return {};
}

}  // namespace

Result<bool> matchName(std::string_view pattern, std::string_view name) {
  const auto malformed = [] { return std::pair{false, Error::of("syntax error in pattern")}; };
  while (!pattern.empty()) {
    bool star = false;
    while (!pattern.empty() && pattern[0] == '*') {
      pattern.remove_prefix(1);
      star = true;
    }
    std::string_view chunk = pattern.substr(0, chunkEnd(pattern));
    pattern.remove_prefix(chunk.size());
    if (star && chunk.empty()) return {!holdsSeparator(name), {}};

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

Result<PathList> getFiles(std::string_view pattern, ListingReader* reader) {
  Result<PathList> result;
  if (Error error = expandInto(pattern, result.first, reader)) {
    result.first = PathList{};
    result.second = std::move(error);
  }
  return result;
}

PathList::PathList(PathList&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      entries_(std::move(other.entries_)),
      folders_(std::move(other.folders_)),
      longLengths_(std::move(other.longLengths_)),
      tagged_(std::exchange(other.tagged_, 0)) {}

PathList& PathList::operator=(PathList&& other) noexcept {
  std::swap(bytes_, other.bytes_);
  std::swap(used_, other.used_);
  std::swap(capacity_, other.capacity_);
  std::swap(entries_, other.entries_);
  std::swap(folders_, other.folders_);
  std::swap(longLengths_, other.longLengths_);
  std::swap(tagged_, other.tagged_);
  return *this;
}

PathList::~PathList() { std::free(bytes_); }

std::size_t PathList::lengthOf(const Entry& e) const {
  if (e.length != longLength) return e.length;
  auto at =
      std::lower_bound(longLengths_.begin(), longLengths_.end(), e.start,
                       [](const auto& kept, std::uint32_t start) { return kept.first < start; });
  return at->second;
}

std::string_view PathList::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return {bytes_ + e.start, lengthOf(e)};
}

bool PathList::bareName(std::size_t i) const {
  const Entry& e = entries_[i];
  return e.folder != typed && folders_[e.folder].printed.empty();
}

std::string_view PathList::systemPathInto(std::size_t i, std::string& out) const {
  const Entry& e = entries_[i];
  const std::string_view path = (*this)[i];
  if (e.folder == typed) return out.assign(path);
  const Folder& f = folders_[e.folder];
  return joinPathInto(out, f.system, path.substr(f.printed.size()));
}

std::string PathList::systemPathOf(std::size_t i, std::string_view path) const {
  const Entry& e = entries_[i];
  if (e.folder == typed) return std::string(path);
  const Folder& f = folders_[e.folder];
  return joinPath(f.system, path.substr(f.printed.size()));
}

void PathList::append(std::string_view a, std::string_view b, EntryType type,
                      std::uint32_t folder) {
  constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
  const std::size_t length = a.size() + b.size();
  if (length > most - used_) throw std::bad_alloc();
  if (used_ + length > capacity_) {
    std::size_t grown =
        std::min(most, std::max({used_ + length, 2 * capacity_, std::size_t{4096}}));
    void* bigger = std::realloc(bytes_, grown);
    if (!bigger) throw std::bad_alloc();
    bytes_ = static_cast<char*>(bigger);
    capacity_ = grown;
  }
  if (!a.empty()) std::memcpy(bytes_ + used_, a.data(), a.size());
  if (!b.empty()) std::memcpy(bytes_ + used_ + a.size(), b.data(), b.size());
  const auto start = static_cast<std::uint32_t>(used_);
  if (length >= longLength) longLengths_.emplace_back(start, static_cast<std::uint32_t>(length));
  entries_.push_back(Entry{
      start, folder, static_cast<std::uint16_t>(std::min<std::size_t>(length, longLength)), type});
  used_ += length;
}

void PathList::add(std::string_view path) { append(path, {}, EntryType::unknown, typed); }

void PathList::beginFolder(std::string printed, std::string systemFolder) {
  if (folders_.size() >= typed) throw std::bad_alloc();
  folders_.push_back(Folder{std::move(printed), std::move(systemFolder)});
}

void PathList::addEntry(std::string_view name, EntryType type) {
  const auto folder = static_cast<std::uint32_t>(folders_.size() - 1);
  append(folders_[folder].printed, name, type, folder);
}

namespace {

// A key holds this many bytes of a name and then how many of them the name
// has (one more where it goes on past them), in the room of the folder the
// entries being sorted share.
constexpr std::size_t keyBytes = 3;
constexpr unsigned keyPlaces = keyBytes + 1;

// How many entries ahead the bytes of a name are asked for.
constexpr std::ptrdiff_t prefetchAhead = 8;

// Below this many entries, a comparison sort is quicker than a pass per byte.
constexpr std::size_t fewToSort = 64;

// The most entries sorted through room of their own: twice as many bytes
// stay in a processor's own cache (512 KiB), and the room is small beside
// the entries of a large folder.
constexpr std::size_t sortRoom = 32 * 1024;

template <typename E>
std::uint32_t keyOf(const E& e) {
  return e.folder;
}

// Sorts the entries [begin, end), whose keys agree before byte place (top
// first), by their keys, through spare room for as many entries: a pass per byte
// from the last, each carrying the entries from one side to the other in
// order. Passes that read and write in sequence take a fraction of the
// time of putting entries in order in place.
template <typename E>
void sortThrough(E* begin, E* end, unsigned place, E* spare) {
  const auto n = static_cast<std::size_t>(end - begin);
  std::uint32_t count[keyPlaces][256] = {};
  for (E* e = begin; e != end; ++e) {
    const std::uint32_t key = keyOf(*e);
    for (unsigned p = place; p < keyPlaces; ++p) {
      ++count[p][(key >> (8 * (keyPlaces - 1 - p))) & 0xFF];
    }
  }
  E* from = begin;
  E* to = spare;
  for (unsigned p = keyPlaces; p-- > place;) {
    const unsigned shift = 8 * (keyPlaces - 1 - p);
    // A byte that all share orders nothing.
    if (count[p][(keyOf(*from) >> shift) & 0xFF] == n) continue;
    std::uint32_t next[256];
    for (std::uint32_t d = 0, at = 0; d < 256; at += count[p][d++]) next[d] = at;
    for (E* e = from; e != from + n; ++e) to[next[(keyOf(*e) >> shift) & 0xFF]++] = *e;
    std::swap(from, to);
  }
  if (from != begin) std::copy(from, from + n, begin);
}

// Sorts the entries [begin, end), whose keys agree before byte place (top
// first), by their keys: one byte at a time, counted in one pass and put in
// order in another, in the room the entries take, until a group fits the
// spare room (of spareSize entries), where it is sorted through it.
template <typename E>
void sortByKeys(E* begin, E* end, unsigned place, E* spare, std::size_t spareSize) {
  for (; place < keyPlaces; ++place) {
    const auto n = static_cast<std::size_t>(end - begin);
    if (n < fewToSort) {
      return std::sort(begin, end, [](const E& a, const E& b) { return keyOf(a) < keyOf(b); });
    }
    if (n <= spareSize) return sortThrough(begin, end, place, spare);
    const unsigned shift = 8 * (keyPlaces - 1 - place);
    const auto digit = [shift](const E& e) { return (keyOf(e) >> shift) & 0xFF; };
    std::size_t count[256] = {};
    for (E* e = begin; e != end; ++e) ++count[digit(*e)];
    // A byte that all share orders nothing.
    if (count[digit(*begin)] == n) continue;
    std::size_t next[256], stop[256];
    for (std::size_t d = 0, at = 0; d < 256; ++d) {
      next[d] = at;
      at += count[d];
      stop[d] = at;
    }
    // Each entry is carried to where the entries of its byte go, and the one
    // whose place it takes goes on from there.
    for (unsigned d = 0; d < 256; ++d) {
      while (next[d] < stop[d]) {
        E e = begin[next[d]];
        for (unsigned to = digit(e); to != d; to = digit(e)) std::swap(e, begin[next[to]++]);
        begin[next[d]++] = e;
      }
    }
    for (std::size_t d = 0, at = 0; d < 256; at += count[d++]) {
      if (count[d] > 1) sortByKeys(begin + at, begin + at + count[d], place + 1, spare, spareSize);
    }
    return;
  }
}

}  // namespace

void PathList::sortFrom(std::size_t first) {
  if (first >= entries_.size()) return;
  // The entries share their folder's part, and the names of a folder often
  // share their first bytes too ("IMG_", "holiday-0"); neither decides
  // anything, so the keys begin after both.
  const std::uint32_t folder = entries_[first].folder;
  const std::size_t skip = folder == typed ? 0 : folders_[folder].printed.size();
  const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(first);
  const std::string_view base(bytes_ + begin->start + skip, lengthOf(*begin) - skip);
  std::size_t common = base.size();
  for (auto e = begin + 1; e != entries_.end() && common > 0; ++e) {
    const char* name = bytes_ + e->start + skip;
    const std::size_t n = std::min<std::size_t>(common, lengthOf(*e) - skip);
    if (n == common && std::memcmp(name, base.data(), n) == 0) continue;
    common = static_cast<std::size_t>(std::mismatch(name, name + n, base.data()).first - name);
  }
  // Room to sort groups through, small beside the entries of a large folder.
  std::vector<Entry> spare(std::min<std::size_t>(entries_.size() - first, sortRoom));
  sortRange(first, entries_.size(), skip + common, spare);
  for (auto e = begin; e != entries_.end(); ++e) e->folder = folder;
}

// Sorts entries [from, to), which agree in their first depth bytes, by what
// follows. Each entry holds a key of the next bytes of its name, so the sort
// orders entries without reaching for their names; only entries whose keys
// tie and whose names go on are sorted again, a key further on.
void PathList::sortRange(std::size_t from, std::size_t to, std::size_t depth,
                         std::vector<Entry>& spare) {
  Entry* const begin = entries_.data() + from;
  Entry* const end = entries_.data() + to;
  for (Entry* e = begin; e != end; ++e) {
    // Past the first key, the names of a group lie all over the buffer: a
    // look ahead keeps many of them on their way from memory at once.
    if (end - e > prefetchAhead) __builtin_prefetch(bytes_ + e[prefetchAhead].start + depth);
    const std::size_t length = lengthOf(*e);
    const std::size_t n = length > depth ? length - depth : 0, at = e->start + depth;
    std::uint32_t v = 0;
    if (at + 4 <= used_) {
      std::memcpy(&v, bytes_ + at, 4);
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    } else {
      for (std::size_t j = 0; j < 4; ++j) {
        v = v << 8 | (j < n ? static_cast<unsigned char>(bytes_[at + j]) : 0u);
      }
    }
    // Bytes past the name count as none, and the count of bytes tells a name
    // from one that goes on with zero bytes, and sorts it first.
    if (n < keyBytes) v = n == 0 ? 0 : v & ~(~std::uint32_t{0} >> (8 * n));
    v &= ~std::uint32_t{0} << (32 - 8 * keyBytes);
    e->folder = v | static_cast<std::uint32_t>(std::min(n, keyBytes + 1));
  }
  sortByKeys(begin, end, 0, spare.data(), spare.size());
  for (Entry* i = begin; i != end;) {
    Entry* j = i + 1;
    while (j != end && keyOf(*j) == keyOf(*i)) ++j;
    if (j - i > 1 && (keyOf(*i) & 0xFF) > keyBytes) {
      sortRange(static_cast<std::size_t>(i - entries_.data()),
                static_cast<std::size_t>(j - entries_.data()), depth + keyBytes, spare);
    }
    i = j;
  }
}

void PathList::replace(std::size_t i, std::string_view path) {
  const EntryType type = entries_[i].type;
  setTag(i, 0);  // a tag was of what the old text named
  append(path, {}, type, typed);
  entries_[i] = entries_.back();
  entries_.pop_back();
}

void PathList::addFrom(const PathList& other, std::size_t i) {
  const Entry& e = other.entries_[i];
  if (e.folder == typed) return append(other[i], {}, e.type, typed);
  const Folder& f = other.folders_[e.folder];
  // Entries of one folder usually follow one another.
  if (folders_.empty() || folders_.back().system != f.system ||
      folders_.back().printed != f.printed) {
    beginFolder(f.printed, f.system);
  }
  append(other[i], {}, e.type, static_cast<std::uint32_t>(folders_.size() - 1));
}

const std::string& selfExecutable() {
  static const std::string path = cleanPath(platform::executablePath());
  return path;
}

}  // namespace picsift

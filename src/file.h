// Pattern matching and expansion into a list of paths, and the executable
// path. Paths are taken apart, joined and cleaned by text_path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"

namespace picsift {

using platform::EntryType;

// A value of up to 40 bits that whoever reads an entry while its folder is
// listed keeps with the entry (0: nothing kept); it moves with the entry as
// the list is put in order, and what it means is the reader's.
using EntryTag = std::uint64_t;
constexpr EntryTag mostEntryTag = (EntryTag{1} << 40) - 1;

class PathList;

// Whoever reads the entries of a folder while the folder is still being
// listed. getFiles calls it on its own thread, in listing order, for every
// entry that matches (its name alone, no separator in it), and lets it
// tag the entries of the list before they are put in order.
class ListingReader {
 public:
  // A folder's entries follow, named for the system by systemFolder, a
  // separator and the name.
  virtual void beginFolder(std::string_view systemFolder) = 0;
  // Entry index of list, named name in the folder, was listed as type;
  // tags may go into list already.
  virtual void listed(PathList& list, std::size_t index, std::string_view name, EntryType type) = 0;
  // The folder is listed: what was read of its entries is to be tagged in
  // list now.
  virtual void endFolder(PathList& list) = 0;

 protected:
  ~ListingReader() = default;
};

// The matches of a pattern, in order: each path as it prints, with what the
// folder listing told of it and how the system is to be handed it. All
// paths share one buffer, since a folder may hold a million entries and a
// text of its own each would cost more than the names.
class PathList {
 public:
  PathList() = default;
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;
  PathList(PathList&&) noexcept;
  PathList& operator=(PathList&&) noexcept;
  ~PathList();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Return path i as it prints.
  std::string_view operator[](std::size_t i) const;
  // Return what the listing said path i is; unknown for a path as typed.
  EntryType type(std::size_t i) const { return entries_[i].type; }
  // Return the tag that a read made while the list was made left on path i.
  EntryTag tag(std::size_t i) const {
    const Entry& e = entries_[i];
    return EntryTag{e.tagLow} | EntryTag{e.tagHigh} << 8;
  }
  // Tag path i; tag is at most mostEntryTag.
  void setTag(std::size_t i, EntryTag tag) {
    Entry& e = entries_[i];
    if (this->tag(i) != 0) --tagged_;
    if (tag != 0) ++tagged_;
    e.tagLow = static_cast<std::uint8_t>(tag);
    e.tagHigh = static_cast<std::uint32_t>(tag >> 8);
  }
  // Return how many paths carry a tag.
  std::size_t taggedCount() const { return tagged_; }
  // Return whether path i is an entry's name alone, listed in the current
  // folder: such a name is that entry whatever it looks like, never a drive
  // and a path after it ("Z:b.png").
  bool bareName(std::size_t i) const;
  // Return the text that names path i for the system.
  std::string systemPath(std::size_t i) const { return systemPathOf(i, (*this)[i]); }
  // Return the text that names, for the system, path, which is path i or
  // another name in the same folder (path i's folder part, a new last
  // element).
  std::string systemPathOf(std::size_t i, std::string_view path) const;
  // Put the text that names path i for the system into out, in the room it
  // has, and return it.
  std::string_view systemPathInto(std::size_t i, std::string& out) const;

  // Append a path as typed.
  void add(std::string_view path);
  // Begin the entries of a listed folder whose paths print with the folder
  // part printed and are named for the system by systemFolder, a separator
  // and the entry's name.
  void beginFolder(std::string printed, std::string systemFolder);
  // Append the entry name of the folder begun last. Both fail only as
  // allocation does.
  void addEntry(std::string_view name, EntryType type);
  // Put the paths from first on, entries of the folder begun last, in
  // ascending order of their bytes.
  void sortFrom(std::size_t first);
  // Replace the text of path i by one that is named for the system as typed.
  void replace(std::size_t i, std::string_view path);
  // Append path i of other, with what its listing told.
  void addFrom(const PathList& other, std::size_t i);

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(const PathList& list, std::size_t i) : list_(&list), i_(i) {}
    std::string_view operator*() const { return (*list_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const Iterator& other) const { return i_ == other.i_; }

   private:
    const PathList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

 private:
  static constexpr std::uint32_t typed = 0xFFFFFFFF;  // the folder of a path as typed
  // The length of a path of this many bytes or more is kept in longLengths_.
  static constexpr std::uint16_t longLength = 0xFFFF;

  // Sixteen bytes, what a listing told and a read noted included: a million
  // entries cost no more than their names.
  struct Entry {
    std::uint32_t start;
    // Index into folders_, or typed. While the entries of a folder are
    // sorted, the folder they share makes room for a key of their names.
    std::uint32_t folder;
    std::uint16_t length;  // or longLength
    EntryType type;
    std::uint8_t tagLow = 0;  // the EntryTag, in two parts
    std::uint32_t tagHigh = 0;
  };
  static_assert(sizeof(Entry) == 16);
  struct Folder {
    std::string printed;
    std::string system;
  };

  void append(std::string_view a, std::string_view b, EntryType type, std::uint32_t folder);
  std::size_t lengthOf(const Entry& e) const;
  void sortRange(std::size_t from, std::size_t to, std::size_t depth, std::vector<Entry>& spare);

  // The bytes grow with realloc, which can extend a large block in place
  // where new and a copy would hold both for a moment.
  char* bytes_ = nullptr;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
  // The start and length of every path of longLength bytes or more, in the
  // order of their starts.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> longLengths_;
  std::size_t tagged_ = 0;
};

// Return whether a name matches a pattern element ("*", "?", classes), or
// an error when the comparison reaches a malformed class.
Result<bool> matchName(std::string_view pattern, std::string_view name);

// Return every match of the pattern, in order, or the error "syntax error in
// pattern" (and no matches) for a malformed one. With reader, the matches
// listed in a folder are handed to it as the folder is listed.
Result<PathList> getFiles(std::string_view pattern, ListingReader* reader = nullptr);
// Return the pattern a command matches: the one given, or "*" for none.
inline std::string_view patternOrAll(std::string_view pattern) {
  return pattern.empty() ? "*" : pattern;
}

// Return the path of the running executable, cleaned, as determined once at
// start ("." when the system cannot tell).
const std::string& selfExecutable();

}  // namespace picsift

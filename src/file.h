// Pattern matching and expansion, lexical path cleaning, and the executable
// path.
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
  EntryType type(std::size_t i) const { return entries_[i].type(); }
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

  struct Entry {
    std::uint32_t start;
    std::uint32_t length;
    // The folder (index into folders_, or typed) above the type's byte.
    // While the entries of a folder are sorted, the folder they share makes
    // room for a key of their names.
    std::uint64_t tail;

    std::uint32_t folder() const { return static_cast<std::uint32_t>(tail >> 8); }
    EntryType type() const { return static_cast<EntryType>(tail & 0xFF); }
  };
  struct Folder {
    std::string printed;
    std::string system;
  };

  void append(std::string_view a, std::string_view b, EntryType type, std::uint32_t folder);
  void sortRange(std::size_t from, std::size_t to, std::size_t depth);

  // The bytes grow with realloc, which can extend a large block in place
  // where new and a copy would hold both for a moment.
  char* bytes_ = nullptr;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::vector<Entry> entries_;
  std::vector<Folder> folders_;
};

// Return whether a name matches a pattern element ("*", "?", classes), or
// an error when the comparison reaches a malformed class.
std::pair<bool, Error> matchName(std::string_view pattern, std::string_view name);

// Return every match of the pattern, in order, or the error "syntax error in
// pattern" (and no matches) for a malformed one.
std::pair<PathList, Error> getFiles(std::string_view pattern);
// Return the pattern a command matches: the one given, or "*" for none.
inline std::string_view patternOrAll(std::string_view pattern) {
  return pattern.empty() ? "*" : pattern;
}

// Return the path of the running executable, cleaned, as determined once at
// start ("." when the system cannot tell).
const std::string& selfExecutable();

}  // namespace picsift

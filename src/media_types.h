// Content types by leading bytes, and the image test built on them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace picsift {

struct FileKind {
  std::string_view word;  // "unknown" for the unknown kind
  std::string_view mime;  // empty for the unknown kind
};

constexpr std::size_t headSize = 262;
using Head = std::array<unsigned char, headSize>;

// Return whether the head fits one of the image entries of the type table.
bool headIsImage(const Head& head);
// Return the first fitting entry of a walk over the type table that starts
// at entry start (taken modulo the table size) and wraps around, or the
// unknown kind.
FileKind lookupKind(const Head& head, std::size_t start);
// Return whether an entry of the type table with that word fits the head,
// whatever its category: the one content of a raw camera file fits both cr2
// and tif, and an icon can hold an archive's signature further on.
bool wordFits(const Head& head, std::string_view word);
// Return a start for lookupKind drawn at random, as every lookup takes one.
std::size_t randomStart();
// Return the number of entries in the type table.
std::size_t kindCount();
// Return whether entry index (below kindCount()) of the type table fits the
// head, tried on its own, the entry's kind, and whether it is an image
// entry; for checking lookupKind and headIsImage against a plain walk of the
// table.
bool entryFits(const Head& head, std::size_t index);
FileKind entryKind(std::size_t index);
bool entryIsImage(std::size_t index);

}  // namespace picsift

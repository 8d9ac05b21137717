// Content types by leading bytes, the image test built on them, and the
// size reader each image type names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "media_dimension.h"

namespace picsift {

struct FileKind {
  std::string_view word;  // "unknown" for the unknown kind
  std::string_view mime;  // empty for the unknown kind
};

constexpr std::size_t headSize = 262;
using Head = std::array<unsigned char, headSize>;

// The entries of the type table that a head fits: tested once, where the
// file is read, and asked on the caller's thread, which alone draws.
class KindSet {
 public:
  KindSet() = default;  // fits no entry: the unknown kind
  explicit KindSet(const Head& head);

  // Return whether one of the image entries fits.
  bool isImage() const;
  // Return the first fitting entry of a walk over the type table that
  // starts at entry start (taken modulo the table size) and wraps around, or
  // the unknown kind.
  FileKind draw(std::size_t start) const;
  // Return whether an entry with that word fits, whatever its category: the
  // one content of a raw camera file fits both cr2 and tif, and an icon can
  // hold an archive's signature further on.
  bool fits(std::string_view word) const;

  friend bool operator==(const KindSet&, const KindSet&) = default;

 private:
  std::uint64_t fitting_ = 0;  // bit i: entry i
};

// Return the size readers of the image entries, in table order.
SizeReaders sizeReaders();

// Return a start for KindSet::draw drawn at random, as every lookup takes one.
std::size_t randomStart();
// Return the number of entries in the type table.
std::size_t kindCount();
// Return whether entry index (below kindCount()) of the type table fits the
// head, tried on its own, the entry's kind, and whether it is an image
// entry; for checking KindSet against a plain walk of the table.
bool entryFits(const Head& head, std::size_t index);
FileKind entryKind(std::size_t index);
bool entryIsImage(std::size_t index);

}  // namespace picsift

// Pixel sizes from image headers: one reader per format, which the type
// table's rows name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform.h"

namespace picsift {

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The bytes a size reader walks: a file's first bytes in memory and, where
// the file is open, the rest of it as the walk asks for more.
struct ByteSource;

// A format's size reader: the size from the header of its format at the
// start of the bytes (0 by 0 when that header is cut short or malformed),
// or nothing when the bytes begin with no header of its format.
using SizeReader = std::optional<ImageSize> (*)(ByteSource& bytes);
std::optional<ImageSize> gifSize(ByteSource& bytes);
std::optional<ImageSize> jpegSize(ByteSource& bytes);
std::optional<ImageSize> pngSize(ByteSource& bytes);

// The size readers of the image types, in the order they are tried.
using SizeReaders = std::span<const SizeReader>;

// Return width and height from the header at the start of bytes, by the
// first of readers that knows it; 0 by 0 for any other content, or when the
// header is cut short.
ImageSize imageSizeOf(std::span<const unsigned char> bytes, SizeReaders readers);

// The size of a file's first read: it holds the header of nearly every GIF,
// PNG and JPEG file, so only metadata that runs past it costs further reads.
constexpr std::size_t firstReadSize = 4096;

// Return width and height from the header of an open file whose first read
// put its first have bytes into block (room for firstReadSize bytes, which
// the reader may overwrite); reads on where the header runs past them. 0 by
// 0 as imageSizeOf, and when a later read fails. With reach, tell there how
// many of the file's first bytes the header took to read.
ImageSize imageSizeOfOpenFile(platform::File file, unsigned char* block, std::size_t have,
                              SizeReaders readers, std::uint64_t* reach = nullptr);
// Where a walk reads on past a file's first block without an open file:
// read puts up to size bytes from offset on into buffer and returns how many
// it put there, 0 at the end of the file or where the read fails.
struct MoreBytes {
  std::size_t (*read)(void* context, unsigned char* buffer, std::size_t size,
                      std::uint64_t offset) = nullptr;
  void* context = nullptr;
};
// Return the size as imageSizeOfOpenFile does, reading on through more.
ImageSize imageSizeReadingOn(MoreBytes more, const unsigned char* block, std::size_t have,
                             SizeReaders readers);
// Return the size as imageSizeOf does from the first bytes of a file, or
// nothing when the header runs past them.
std::optional<ImageSize> imageSizeOfStart(std::span<const unsigned char> start,
                                          SizeReaders readers);

}  // namespace picsift

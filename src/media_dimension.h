// Pixel sizes from GIF, JPEG and PNG headers.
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

// Return width and height from the GIF, JPEG or PNG header at the start of
// bytes; 0 by 0 for any other content, or when the header is cut short.
ImageSize imageSizeOf(std::span<const unsigned char> bytes);

// The size of a file's first read: it holds the header of nearly every GIF,
// PNG and JPEG file, so only metadata that runs past it costs further reads.
constexpr std::size_t firstReadSize = 4096;

// Return width and height from the header of an open file whose first read
// put its first have bytes into block (room for firstReadSize bytes, which
// the reader may overwrite); reads on where the header runs past them. 0 by
// 0 as imageSizeOf, and when a later read fails. With reach, tell there how
// many of the file's first bytes the header took to read.
ImageSize imageSizeOfOpenFile(platform::File file, unsigned char* block, std::size_t have,
                              std::uint64_t* reach = nullptr);
// Return the size as imageSizeOf does from the first bytes of a file, or
// nothing when the header runs past them.
std::optional<ImageSize> imageSizeOfStart(std::span<const unsigned char> start);

}  // namespace picsift

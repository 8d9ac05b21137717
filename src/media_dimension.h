// Pixel sizes from GIF, JPEG and PNG headers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace picsift {

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Return width and height from the GIF, JPEG or PNG header at the start of
// bytes; 0 by 0 for any other content, or when the header is cut short.
ImageSize imageSizeOf(std::span<const unsigned char> bytes);

// Return width and height from the header of the file at path, reading
// only what the header needs; 0 by 0 otherwise. A file that cannot be opened
// writes "open P: <message>" on standard error.
ImageSize getImageDimension(std::string_view path);

}  // namespace picsift

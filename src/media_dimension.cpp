#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "math.h"
#include "media.h"
#include "platform.h"

namespace picsift {
namespace {

using Byte = unsigned char;

// Fill buffer[0, size) completely; a short file or a read error fails.
bool readExact(platform::File file, Byte* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    auto [n, err] = platform::read(file, buffer + done, size - done);
    if (err || n == 0) return false;
    done += n;
  }
  return true;
}

std::uint32_t be16(const Byte* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t le16(const Byte* p) { return static_cast<std::uint32_t>(p[1] << 8 | p[0]); }
std::uint32_t be32(const Byte* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

ImageSize sizeOf(std::uint32_t width, std::uint32_t height) {
  return ImageSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
}

// The GIF signature has been read; the logical screen size follows it.
ImageSize gifSize(platform::File file, const Byte* signature) {
  if (signature[4] != '7' && signature[4] != '9') return {};
  Byte screen[4];
  if (!readExact(file, screen, sizeof screen)) return {};
  return sizeOf(le16(screen), le16(screen + 2));
}

// The PNG signature has been read; the first chunk must be the image header.
ImageSize pngSize(platform::File file) {
  Byte chunk[16];  // length, type, width, height
  if (!readExact(file, chunk, sizeof chunk)) return {};
  if (be32(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return {};
  return sizeOf(be32(chunk + 8), be32(chunk + 12));
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool standalone(Byte marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// Frame headers of the coding processes other than baseline, extended
// sequential and progressive Huffman; 0xC4, 0xC8 and 0xCC are not frames.
bool unsupportedFrame(Byte marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The start-of-image marker has been read. Walks the segments to the first
// frame header. Each step reads a marker with its length in one small read
// and skips the segment's body, so metadata blocks are never read.
ImageSize jpegSize(platform::File file) {
  Byte window[4];  // 0xFF, marker, length high, length low
  std::size_t have = 0;
  for (;;) {
    if (!readExact(file, window + have, sizeof window - have)) return {};
    if (window[0] != 0xFF) return {};
    Byte marker = window[1];
    if (marker == 0xFF || standalone(marker)) {
      // A fill byte moves the window on by one; a marker without a length
      // by two, the rest already being the start of the next marker.
      std::size_t used = marker == 0xFF ? 1 : 2;
      std::memmove(window, window + used, sizeof window - used);
      have = sizeof window - used;
      continue;
    }
    // A stuffed zero, a second start of image, the end of the image or a scan
    // before any frame header: this is no image whose size can be told.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return {};
    if (unsupportedFrame(marker)) return {};
    std::uint32_t length = be16(window + 2);
    if (length < 2) return {};
    if (marker >= 0xC0 && marker <= 0xC2) {
      Byte frame[6];  // precision, height, width, component count
      if (length < 2 + sizeof frame || !readExact(file, frame, sizeof frame)) return {};
      return sizeOf(be16(frame + 3), be16(frame + 1));
    }
    if (length > 2 && platform::skip(file, length - 2)) return {};
    have = 0;
  }
}

ImageSize readSize(platform::File file) {
  Byte head[8];
  if (!readExact(file, head, 2)) return {};
  if (head[0] == 0xFF && head[1] == 0xD8) return jpegSize(file);
  if (!readExact(file, head + 2, 4)) return {};
  if (std::memcmp(head, "GIF8", 4) == 0 && head[5] == 'a') return gifSize(file, head);
  if (!readExact(file, head + 6, 2)) return {};
  if (std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) == 0) return pngSize(file);
  return {};
}

}  // namespace

ImageSize getImageDimension(std::string_view path) {
  auto [file, err] = platform::openRead(path);
  if (err) {
    platform::writeErr("open " + std::string(path) + ": " + err.message + "\n");
    return {};
  }
  ImageSize size = readSize(file);
  platform::close(file);
  return size;
}

double divIntImgSize(std::int64_t a, std::int64_t b) {
  return toFixed(static_cast<double>(a) / static_cast<double>(b), 2);
}

double imgRatio(std::int64_t w, std::int64_t h) {
  return h > w ? divIntImgSize(h, w) : divIntImgSize(w, h);
}

double divImgSize(double w, double h) { return w / h; }

}  // namespace picsift

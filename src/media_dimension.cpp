// Pixel sizes from GIF, JPEG and PNG headers. The readers walk a byte
// source that is either memory or an open file, so the same code serves the
// tool and the fuzzer.
#include "media_dimension.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform.h"

namespace picsift {
namespace {

using Byte = unsigned char;

constexpr std::size_t blockSize = firstReadSize;

// A JPEG marker with its length and, for a frame header, the precision,
// height, width and component count. The ten bytes from a marker on are
// always header bytes, never entropy-coded data, since a scan header alone is
// that long; so fetching them in one go reads no pixel data.
constexpr std::size_t markerWindow = 10;

// The bytes [start, start + have) of an open file; the file's read position
// is just after them.
struct FileWindow {
  platform::File file;
  std::uint64_t start = 0;
  std::size_t have = 0;
  Byte* data = nullptr;  // room for blockSize bytes
};

// Return the file's bytes [pos, pos + count) for a pos at or after w.start
// and a count of at most blockSize, or null when the file ends first or a read
// fails. Beyond what the window holds, only the bytes up to pos + count are
// read.
const Byte* bytesAt(FileWindow& w, std::uint64_t pos, std::size_t count) {
  std::uint64_t end = w.start + w.have;
  if (pos + count > w.start + blockSize) {
    if (pos < end) {
      // The bytes begin in the window: keep those and read the rest.
      std::size_t kept = static_cast<std::size_t>(end - pos);
      std::memmove(w.data, w.data + (pos - w.start), kept);
      w.start = pos;
      w.have = kept;
    } else if (pos - end + count <= blockSize) {
      // A short gap holds only segment bodies: reading through it costs
      // less than a seek.
      w.start = end;
      w.have = 0;
    } else {
      if (platform::skip(w.file, pos - end)) return nullptr;
      w.start = pos;
      w.have = 0;
    }
  }
  std::size_t need = static_cast<std::size_t>(pos - w.start) + count;
  while (w.have < need) {
    auto [n, err] = platform::read(w.file, w.data + w.have, need - w.have);
    if (err || n == 0) return nullptr;
    w.have += n;
  }
  return w.data + (pos - w.start);
}

// Bytes in memory: the whole input is at hand.
struct MemoryBytes {
  std::span<const Byte> bytes;
};

const Byte* bytesAt(MemoryBytes& m, std::uint64_t pos, std::size_t count) {
  if (pos > m.bytes.size() || count > m.bytes.size() - pos) return nullptr;
  return m.bytes.data() + pos;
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

// The signature "GIF8?a" is in place; the logical screen size follows it.
template <typename Source>
ImageSize gifSize(Source& w, Byte version) {
  if (version != '7' && version != '9') return {};
  const Byte* p = bytesAt(w, 0, 10);
  if (p == nullptr) return {};
  return sizeOf(le16(p + 6), le16(p + 8));
}

// The PNG signature is in place; the first chunk must be the image header.
template <typename Source>
ImageSize pngSize(Source& w) {
  const Byte* p = bytesAt(w, 0, 24);  // signature, length, type, width, height
  if (p == nullptr) return {};
  if (be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return {};
  return sizeOf(be32(p + 16), be32(p + 20));
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool standalone(Byte marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// Frame headers of the coding processes other than baseline, extended
// sequential and progressive Huffman; 0xC4, 0xC8 and 0xCC are not frames.
bool unsupportedFrame(Byte marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The start-of-image marker is in place. Walks the segments to the first
// frame header, stepping over each segment's body, so metadata past the first
// block is skipped rather than read.
template <typename Source>
ImageSize jpegSize(Source& w) {
  std::uint64_t pos = 2;
  for (;;) {
    // The markers on the way to a frame header all lie at or before it, so
    // asking for ten bytes at each needs no byte past the frame header's end.
    const Byte* m = bytesAt(w, pos, markerWindow);
    if (m == nullptr || m[0] != 0xFF) return {};
    Byte marker = m[1];
    if (marker == 0xFF) {  // a fill byte
      pos += 1;
      continue;
    }
    if (standalone(marker)) {
      pos += 2;
      continue;
    }
    // A stuffed zero, a second start of image, the end of the image or a scan
    // before any frame header: this is no image whose size can be told.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return {};
    if (unsupportedFrame(marker)) return {};
    std::uint32_t length = be16(m + 2);
    if (length < 2) return {};
    if (marker >= 0xC0 && marker <= 0xC2) {
      if (length < 8) return {};
      return sizeOf(be16(m + 7), be16(m + 5));
    }
    pos += 2 + length;
  }
}

template <typename Source>
ImageSize readSize(Source& w) {
  const Byte* p = bytesAt(w, 0, 2);
  if (p == nullptr) return {};
  if (p[0] == 0xFF && p[1] == 0xD8) return jpegSize(w);
  p = bytesAt(w, 0, 6);
  if (p == nullptr) return {};
  if (std::memcmp(p, "GIF8", 4) == 0 && p[5] == 'a') return gifSize(w, p[4]);
  p = bytesAt(w, 0, 8);
  if (p == nullptr) return {};
  if (std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0) return pngSize(w);
  return {};
}

}  // namespace

ImageSize imageSizeOf(std::span<const unsigned char> bytes) {
  MemoryBytes source{bytes};
  return readSize(source);
}

ImageSize imageSizeOfOpenFile(platform::File file, unsigned char* block, std::size_t have) {
  // An empty file or a failed first read has no header to parse.
  if (have == 0) return {};
  FileWindow w{file, 0, have, block};
  return readSize(w);
}

}  // namespace picsift

// Pixel sizes from GIF, JPEG and PNG headers. The readers walk a byte
// source that is either memory or an open file, so the same code serves the
// tool and the fuzzer.
#include "media_dimension.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform.h"

namespace picsift {
namespace {

using Byte = unsigned char;

constexpr std::size_t blockSize = firstReadSize;

// The most bytes asked for at one position: a PNG's signature and header.
constexpr std::size_t mostAsked = 24;

}  // namespace

// The bytes [start, start + have): in memory, or of an open file, where they
// sit in the caller's first block until more are needed, then in spare.
struct ByteSource {
  platform::File file;  // invalid where the bytes in memory are all there is
  MoreBytes more;       // or where these read on
  std::uint64_t start = 0;
  std::size_t have = 0;
  const Byte* data = nullptr;
  Byte* spare = nullptr;    // room for blockSize + mostAsked bytes
  std::uint64_t reach = 0;  // the end of the bytes looked at
  bool short_ = false;      // a byte past the bytes in memory was wanted
};

namespace {

// Move the window to the bytes from pos on (pos at or after w.start) and
// read the next block of the file into it. Returns false at the end of the
// file or when a read or seek fails, and where there is no file to read.
// Every read asks for a whole block, so a walk over the file costs one read
// per block whatever the bytes are.
bool readBlock(ByteSource& w, std::uint64_t pos) {
  if (!w.file.valid() && w.more.read == nullptr) {
    w.short_ = true;
    return false;
  }
  std::uint64_t end = w.start + w.have;
  std::size_t kept = 0;
  if (pos < end) {
    // The few bytes of a marker cut by the window's end stay.
    kept = static_cast<std::size_t>(end - pos);
    std::memmove(w.spare, w.data + (pos - w.start), kept);
    w.start = pos;
  } else if (pos - end < blockSize) {
    // Reading through a gap shorter than a block costs no more read than
    // reading from its end, and it may hold what comes next.
    w.start = end;
  } else {
    w.start = pos;
  }
  w.data = w.spare;
  w.have = kept;
  std::size_t n = 0;
  if (w.file.valid()) {
    auto [got, err] = platform::readAt(w.file, w.spare + kept, blockSize, w.start + kept);
    if (!err) n = got;
  } else {
    n = w.more.read(w.more.context, w.spare + kept, blockSize, w.start + kept);
  }
  if (n == 0) return false;
  w.have += n;
  return true;
}

// Return the bytes [pos, pos + count) for a pos at or after w.start and a
// count of at most mostAsked, or null when the bytes end first or a read
// fails.
const Byte* bytesAt(ByteSource& w, std::uint64_t pos, std::size_t count) {
  w.reach = std::max(w.reach, pos + count);
  while (pos + count > w.start + w.have) {
    if (!readBlock(w, pos)) return nullptr;
  }
  return w.data + (pos - w.start);
}

// Return the position of the first 0xFF byte at or after pos and true, or
// false when the bytes end first or a read fails. The search goes a block at
// a time, as a scan over junk may cross many.
std::pair<std::uint64_t, bool> nextFF(ByteSource& w, std::uint64_t pos) {
  for (;;) {
    std::uint64_t end = w.start + w.have;
    if (pos < end) {
      const Byte* from = w.data + (pos - w.start);
      if (*from == 0xFF) return {pos, true};  // the usual case, cheaper than a call
      const void* hit = std::memchr(from, 0xFF, static_cast<std::size_t>(end - pos));
      if (hit != nullptr) {
        std::uint64_t at = pos + static_cast<std::size_t>(static_cast<const Byte*>(hit) - from);
        w.reach = std::max(w.reach, at + 1);
        return {at, true};
      }
      pos = end;
      w.reach = std::max(w.reach, end);
    }
    if (!readBlock(w, pos)) return {0, false};
  }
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

// Markers that carry no length: TEM, the restart markers, and a stuffed zero
// where a marker belongs, which decoders pass over as well.
bool standalone(Byte marker) {
  return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Frame headers of the coding processes other than baseline, extended
// sequential and progressive Huffman; 0xC4, 0xC8 and 0xCC are not frames.
bool unsupportedFrame(Byte marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The start-of-image marker is in place. Walks the segments to the first
// frame header, stepping over each segment's body, so metadata past the first
// block is skipped rather than read. The walk forgives what decoders forgive:
// bytes other than 0xFF where a marker belongs (junk, or the body of a
// segment whose length is wrong) are passed over up to the next 0xFF.
ImageSize jpegFrameSize(ByteSource& w) {
  std::uint64_t pos = 2;
  for (;;) {
    auto [at, found] = nextFF(w, pos);
    if (!found) return {};
    pos = at;
    const Byte* m = bytesAt(w, pos, 2);
    if (m == nullptr) return {};
    Byte marker = m[1];
    if (marker == 0xFF) {  // a fill byte
      pos += 1;
      continue;
    }
    if (standalone(marker)) {
      pos += 2;
      continue;
    }
    // A second start of image, the end of the image or a scan before any
    // frame header: decoders stop here, with no size to tell.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return {};
    if (unsupportedFrame(marker)) return {};
    if (marker >= 0xC0 && marker <= 0xC2) {
      // The size stands after the length and the precision, whatever the
      // length says.
      m = bytesAt(w, pos, 9);
      if (m == nullptr) return {};
      return sizeOf(be16(m + 7), be16(m + 5));
    }
    m = bytesAt(w, pos, 4);
    if (m == nullptr) return {};
    // A length below 2 does not even cover itself; decoders go on after it.
    pos += 2 + std::max<std::uint32_t>(be16(m + 2), 2);
  }
}

// Return the size by the first of readers that knows the header.
ImageSize readSize(ByteSource& w, SizeReaders readers) {
  for (SizeReader reader : readers) {
    if (std::optional<ImageSize> size = reader(w)) return *size;
  }
  return {};
}

}  // namespace

std::optional<ImageSize> jpegSize(ByteSource& w) {
  const Byte* p = bytesAt(w, 0, 2);
  if (p == nullptr || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  return jpegFrameSize(w);
}

// The logical screen size follows the signature "GIF87a" or "GIF89a"; other
// versions have no size to tell.
std::optional<ImageSize> gifSize(ByteSource& w) {
  const Byte* p = bytesAt(w, 0, 6);
  if (p == nullptr || std::memcmp(p, "GIF8", 4) != 0 || p[5] != 'a') return std::nullopt;
  if (p[4] != '7' && p[4] != '9') return ImageSize{};
  p = bytesAt(w, 0, 10);
  if (p == nullptr) return ImageSize{};
  return sizeOf(le16(p + 6), le16(p + 8));
}

// The first chunk after the signature must be the image header.
std::optional<ImageSize> pngSize(ByteSource& w) {
  const Byte* p = bytesAt(w, 0, 8);
  if (p == nullptr || std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) != 0) return std::nullopt;
  p = bytesAt(w, 0, 24);  // signature, length, type, width, height
  if (p == nullptr) return ImageSize{};
  if (be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) return ImageSize{};
  return sizeOf(be32(p + 16), be32(p + 20));
}

ImageSize imageSizeOf(std::span<const unsigned char> bytes, SizeReaders readers) {
  ByteSource source{platform::File{}, {}, 0, bytes.size(), bytes.data()};
  return readSize(source, readers);
}

std::optional<ImageSize> imageSizeOfStart(std::span<const unsigned char> start,
                                          SizeReaders readers) {
  ByteSource source{platform::File{}, {}, 0, start.size(), start.data()};
  ImageSize size = readSize(source, readers);
  if (source.short_) return std::nullopt;
  return size;
}

ImageSize imageSizeOfOpenFile(platform::File file, unsigned char* block, std::size_t have,
                              SizeReaders readers, std::uint64_t* reach) {
  // An empty file or a failed first read has no header to parse.
  if (have == 0) return {};
  Byte spare[blockSize + mostAsked];  // not zeroed: only read bytes are looked at
  ByteSource w{file, {}, 0, have, block, spare};
  ImageSize size = readSize(w, readers);
  if (reach != nullptr) *reach = w.reach;
  return size;
}

ImageSize imageSizeReadingOn(MoreBytes more, const unsigned char* block, std::size_t have,
                             SizeReaders readers) {
  if (have == 0) return {};
  Byte spare[blockSize + mostAsked];  // not zeroed: only read bytes are looked at
  ByteSource w{platform::File{}, more, 0, have, block, spare};
  return readSize(w, readers);
}

}  // namespace picsift

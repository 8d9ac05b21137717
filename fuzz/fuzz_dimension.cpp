// The GIF, JPEG and PNG header readers over arbitrary file contents, fed
// from memory.
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz.h"
#include "media_dimension.h"
#include "media_types.h"

namespace {

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// The reader's segment walk done the plain way, over the bytes in memory, so
// that mistakes in its buffering, seeking and bounds show as a wrong size.
// Bytes other than 0xFF where a marker belongs are passed over one by one.
picsift::ImageSize referenceJpeg(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 2;
  for (;;) {
    while (pos < size && data[pos] != 0xFF) ++pos;
    if (size < 2 || pos > size - 2) return {};
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      pos += 1;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return {};
    const bool frame = marker >= 0xC0 && marker <= 0xC2;
    const bool otherFrame =
        marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (otherFrame) return {};
    if (frame) {
      // Height and width must be there; the length does not matter.
      if (pos + 9 > size) return {};
      return {be16(data + pos + 7), be16(data + pos + 5)};
    }
    if (pos + 4 > size) return {};
    const std::uint32_t length = be16(data + pos + 2);
    pos += 2 + (length < 2 ? 2 : length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  picsift::ImageSize got = picsift::imageSizeOf(std::span(data, size), picsift::sizeReaders());
  fuzz::check(got.width >= 0 && got.height >= 0, "negative side");

  const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
  const bool gif = size >= 6 && std::memcmp(data, "GIF8", 4) == 0 && data[5] == 'a';
  const bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0;
  if (!jpeg && !gif && !png) fuzz::check(got.width == 0 && got.height == 0, "size of no format");
  if (jpeg) {
    picsift::ImageSize expected = referenceJpeg(data, size);
    fuzz::check(got.width == expected.width && got.height == expected.height, "JPEG frame size");
  }
  if (gif) {
    const bool known = data[4] == '7' || data[4] == '9';
    std::int64_t w = 0, h = 0;
    if (known && size >= 10) {
      w = data[6] | data[7] << 8;
      h = data[8] | data[9] << 8;
    }
    fuzz::check(got.width == w && got.height == h, "GIF screen size");
  }
  if (png) {
    std::int64_t w = 0, h = 0;
    if (size >= 24 && std::memcmp(data + 8, "\0\0\0\x0DIHDR", 8) == 0) {
      w = be32(data + 16);
      h = be32(data + 20);
    }
    fuzz::check(got.width == w && got.height == h, "PNG header size");
  }

  // A start of the input either holds the whole header, and then the same
  // size, or says that it does not.
  for (std::size_t length : {size / 3, size / 2, size > 0 ? size - 1 : 0, size}) {
    auto start = picsift::imageSizeOfStart(std::span(data, length), picsift::sizeReaders());
    if (start) {
      fuzz::check(start->width == got.width && start->height == got.height,
                  "size from a start of the input");
    }
  }

  return 0;
}

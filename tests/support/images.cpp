/*
 * Builds small image files in memory, header field by header field, so that a test can pick the
 * dimensions and distort chosen parts. The put helpers fix the byte order whatever the host's: PNG
 * and JPEG use the big-endian ones, GIF and BMP the little-endian ones. No pixel data is written.
 */
#include "images.h"

namespace fixtures {

void put16be(std::string& s, std::uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void put16le(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32be(std::string& s, std::uint32_t v) {
  put16be(s, v >> 16);
  put16be(s, v & 0xFFFF);
}
void put32le(std::string& s, std::uint32_t v) {
  put16le(s, v & 0xFFFF);
  put16le(s, v >> 16);
}

std::string png(std::uint32_t width, std::uint32_t height, std::uint32_t length,
                const std::string& type) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  // Written as given, though 13 data bytes always follow, so another value misstates the chunk's
  // size.
  put32be(s, length);
  s += type;
  put32be(s, width);
  put32be(s, height);
  s += std::string("\x08\x02\x00\x00\x00", 5);
  put32be(s, 0);  // CRC: readers of the size need not check it
  put32be(s, 0);
  s += "IEND";
  put32be(s, 0xAE426082);
  return s;
}

std::string jpeg(std::uint16_t width, std::uint16_t height, int sof, std::size_t exifBytes,
                 const std::string& beforeFrame) {
  std::string s("\xFF\xD8", 2);
  // APP0 (JFIF)
  s += std::string("\xFF\xE0", 2);
  put16be(s, 16);
  s += std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14);
  if (exifBytes > 0) {
    s += std::string("\xFF\xE1", 2);
    // The stored length counts its own two bytes (100 gives 102), so exifBytes must not exceed
    // 65533 to fit 16 bits.
    put16be(s, static_cast<std::uint32_t>(exifBytes + 2));
    std::string body = std::string("Exif\0\0", 6);
    body.resize(exifBytes, 'x');
    s += body;
  }
  s += beforeFrame;
  s += '\xFF';
  s += static_cast<char>(0xC0 + sof);
  // 2 length bytes, 1 precision, 4 dimensions and 10 component bytes.
  put16be(s, 17);
  s += '\x08';
  put16be(s, height);
  put16be(s, width);
  s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  s += std::string("\xFF\xD9", 2);
  return s;
}

std::string gif(std::uint16_t width, std::uint16_t height, char version) {
  std::string s = std::string("GIF8") + version + "a";
  put16le(s, width);
  put16le(s, height);
  s += std::string("\x00\x00\x00", 3);
  s += ';';
  return s;
}

std::string bmp(std::int32_t width, std::int32_t height) {
  std::string s = "BM";
  put32le(s, 54);
  put32le(s, 0);
  put32le(s, 54);
  put32le(s, 40);
  put32le(s, static_cast<std::uint32_t>(width));
  // The cast keeps a negative height's bits: -2 is stored as FE FF FF FF.
  put32le(s, static_cast<std::uint32_t>(height));
  put16le(s, 1);
  put16le(s, 24);
  // Zeroes the last 24 of the 54 header bytes.
  s.resize(54, '\0');
  return s;
}

}  // namespace fixtures

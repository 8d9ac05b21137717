// Image files as bytes, built from their header layouts, for every test that
// needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fixtures {

// Append v in big- or little-endian byte order.
void put16be(std::string& s, std::uint32_t v);
void put16le(std::string& s, std::uint32_t v);
void put32be(std::string& s, std::uint32_t v);
void put32le(std::string& s, std::uint32_t v);

// A PNG whose first chunk has the given length and type (a real header by
// default), followed by an empty image end.
std::string png(std::uint32_t width, std::uint32_t height, std::uint32_t length = 13,
                const std::string& type = "IHDR");
// A JPEG whose frame header (marker 0xFFC0 + sof) follows an APP1 block of
// exifBytes bytes (none when 0) and then the bytes beforeFrame as they are
// (junk, fill bytes or a broken segment, say).
std::string jpeg(std::uint16_t width, std::uint16_t height, int sof = 0, std::size_t exifBytes = 0,
                 const std::string& beforeFrame = "");
// A GIF of the version ('7' or '9') with that logical screen and no image.
std::string gif(std::uint16_t width, std::uint16_t height, char version = '9');
std::string bmp(std::int32_t width, std::int32_t height);

}  // namespace fixtures

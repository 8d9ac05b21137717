#include "text.h"

#include <charconv>
#include <cmath>

namespace picsift {

std::string formatFixed(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  if (decimals < 0) decimals = 0;
  // The largest double has 309 integer digits.
  char buffer[400];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  if (result.ec == std::errc()) return std::string(buffer, result.ptr);
  // Many decimals: room for the sign, every integer digit, the point and
  // the decimals.
  std::string text(312 + static_cast<std::size_t>(decimals), '\0');
  result =
      std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "NaN";  // no double needs more room
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  return text;
}

namespace {

char32_t decode(std::string_view text, std::size_t pos, std::size_t& length, bool surrogates) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  length = 1;
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t code;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, code = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, code = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, code = b0 & 0x07u, min = 0x10000;
  } else {
    return 0xFFFD;
  }
  if (pos + need >= text.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (b & 0x3Fu);
  }
  if (code < min || code > 0x10FFFF || (!surrogates && code >= 0xD800 && code <= 0xDFFF)) {
    return 0xFFFD;
  }
  length = need + 1;
  return code;
}

}  // namespace

char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length) {
  return decode(text, pos, length, false);
}

char32_t decodeGeneralizedUtf8(std::string_view text, std::size_t pos, std::size_t& length) {
  return decode(text, pos, length, true);
}

}  // namespace picsift

namespace picsift {

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    decodeUtf8(text, pos, length);
    ++count;
  }
  return count;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// A drive is a letter and a colon at the very start; the rules are the same
// on every platform, so paths print the same everywhere.
std::size_t driveLength(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  char c = asciiLower(path[0]);
  return c >= 'a' && c <= 'z' ? 2 : 0;
}

std::size_t lastElementStart(std::string_view path) {
  std::size_t start = driveLength(path);
  for (std::size_t i = path.size(); i > start; --i) {
    if (isSeparator(path[i - 1])) return i;
  }
  return start;
}

}  // namespace picsift

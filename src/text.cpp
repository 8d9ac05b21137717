/*
 * Formats numbers, converts between code points and UTF-8, compares and copies text, and grows the
 * storage behind LineWriter. Both public decoders share one routine and differ only in whether
 * surrogates are accepted. Character counting and the validity check step through a text by the
 * length that routine reports, which is at least 1 even for a bad byte, so their loops always
 * advance.
 */
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace picsift {

std::string formatFixed(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  if (decimals < 0) decimals = 0;
  // The C library's conversion is exact, and its code lives in the shared C
  // library rather than in the executable, which every run digests. The
  // tool never sets a locale, so the point is always ".".
  char buffer[400];
  int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
  if (length < 0) return "NaN";  // more than an int of text
  const auto size = static_cast<std::size_t>(length);
  // The returned length leaves out the terminator, so a length of exactly 400 was already cut and
  // needs the second pass, whose extra byte pop_back removes.
  if (size < sizeof buffer) return std::string(buffer, size);
  std::string text(size + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, x);
  text.pop_back();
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
  // C0 and C1 could only begin overlong forms, so they fall through to U+FFFD like stray
  // continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, code = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, code = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, code = b0 & 0x07u, min = 0x10000;
  } else {
    return 0xFFFD;
  }
  // pos + need is the index of the last continuation byte; a character cut off by the end of text
  // is invalid.
  if (pos + need >= text.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (b & 0x3Fu);
  }
  // E0 80 80 has the right shape but yields 0, below its min of 0x800, so it is refused.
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

void copyTerminated(std::string_view text, char* buffer, std::size_t size) {
  // The terminator takes one byte: "abcdef" with size 4 becomes "abc". A size of 0 would wrap size
  // - 1.
  std::size_t length = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t code) {
  auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC.
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

void LineWriter::grow(std::size_t bytes) {
  // A list line with every field fits in the first room.
  constexpr std::size_t first = 256;
  // Taken as an offset because resize may move the bytes. With 250 of 256 used and 400 wanted, the
  // new size is max(256, 512, 650) = 650.
  const std::size_t used = static_cast<std::size_t>(at_ - begin_);
  memory_.resize(std::max({first, 2 * memory_.size(), used + bytes}));
  begin_ = memory_.data();
  at_ = begin_ + used;
  end_ = begin_ + memory_.size();
}

bool isGeneralizedUtf8(std::string_view text) {
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    // A genuine U+FFFD (EF BF BD) decodes to the same value with length 3, so the length tells it
    // from a bad byte.
    if (decodeGeneralizedUtf8(text, at, length) == 0xFFFD && length == 1) return false;
  }
  return true;
}

}  // namespace picsift

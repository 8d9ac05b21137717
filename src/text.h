// Small text helpers shared by the modules.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace picsift {

// Format x with the given count of decimals, correctly rounded from its exact
// value (ties to even); infinities give "+Inf" and "-Inf", not-a-number "NaN".
// Any count of decimals fits; a negative count means none.
std::string formatFixed(double x, int decimals);

// Decode one UTF-8 character at text[pos]; sets length to the bytes used
// (1 for an invalid byte) and returns the code point, U+FFFD when invalid.
char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length);
// The same for generalized UTF-8, which also encodes a lone surrogate (ED A0
// to ED BF and one more byte) as the way a name that is not valid UTF-16
// travels through the program.
char32_t decodeGeneralizedUtf8(std::string_view text, std::size_t pos, std::size_t& length);
// Return the number of characters of text, an invalid byte counting as one.
std::size_t characterCount(std::string_view text);
// Append the UTF-8 bytes of code (at most U+10FFFF) to out; a surrogate gets
// its own three bytes, as generalized UTF-8 carries it.
void appendUtf8(std::string& out, char32_t code);
// Return whether text is generalized UTF-8 throughout (see
// decodeGeneralizedUtf8): nothing in it is a byte that no character explains.
bool isGeneralizedUtf8(std::string_view text);

// Copy text into buffer as a zero-terminated text of at most size - 1 bytes
// (size above 0), cut to fit. Takes no memory, so that what it keeps serves
// when memory has run out.
void copyTerminated(std::string_view text, char* buffer, std::size_t size);

// Return whether c is an ASCII decimal digit.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Return c in ASCII lower (or upper) case; other bytes are kept.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// Return whether a and b are equal once ASCII letters are lower-cased.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Writes an output line of texts and numbers into memory of its own, kept
// from line to line: a dozen appends to a std::string cost more than the
// bytes they copy, and output goes out a line per file. Each piece is
// checked against the room left and the memory grows when it does not fit,
// so no caller counts bytes and nothing is written past the end; once the
// longest line has been written, writing allocates nothing.
class LineWriter {
 public:
  LineWriter() { grow(0); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Start a new line.
  void clear() { at_ = begin_; }
  // Return the line written since the last clear.
  std::string_view line() const { return {begin_, static_cast<std::size_t>(at_ - begin_)}; }

  LineWriter& operator<<(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(end_ - at_)) [[unlikely]]
      grow(text.size());
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  LineWriter& operator<<(std::int64_t n) {
    if (maxNumberBytes > static_cast<std::size_t>(end_ - at_)) [[unlikely]]
      grow(maxNumberBytes);
    at_ = std::to_chars(at_, at_ + maxNumberBytes, n).ptr;
    return *this;
  }

 private:
  // The most bytes a number takes: a sign and 19 digits.
  static constexpr std::size_t maxNumberBytes = 20;

  // Make room for bytes more after what was written, at least doubling.
  void grow(std::size_t bytes);

  std::string memory_;
  char* begin_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace picsift

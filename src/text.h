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

// Appends texts and numbers to the end of a line. A dozen appends to a
// std::string cost more than the bytes they copy, and output goes out a
// line per file, so the writer gathers the pieces in a buffer of its own
// and appends them to the line in one go: when the buffer is full, and when
// the writer ends. No count of what a line may need is asked for, and a
// piece larger than the buffer goes to the line directly, so nothing can
// be written past either.
class LineWriter {
 public:
  explicit LineWriter(std::string& line) : line_(line) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { flush(); }

  LineWriter& operator<<(std::string_view text) {
    if (text.size() > sizeof buffer_ - used_) [[unlikely]] {
      flush();
      if (text.size() > sizeof buffer_) {
        line_.append(text);
        return *this;
      }
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  LineWriter& operator<<(std::int64_t n) {
    if (maxNumberBytes > sizeof buffer_ - used_) [[unlikely]]
      flush();
    used_ = static_cast<std::size_t>(
        std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, n).ptr - buffer_);
    return *this;
  }

 private:
  // The most bytes a number takes: a sign and 19 digits.
  static constexpr std::size_t maxNumberBytes = 20;

  void flush() {
    line_.append(buffer_, used_);
    used_ = 0;
  }

  std::string& line_;
  std::size_t used_ = 0;
  char buffer_[256];  // a list line with every field fits
};

}  // namespace picsift

// Small text helpers shared by the modules.
#pragma once

#include <cassert>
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

// Appends texts and numbers to a line in room taken once, of at most the
// bytes the writer is made with: a dozen appends of a few bytes each cost
// more than the bytes they copy, and output goes out a line per file.
class LineWriter {
 public:
  // The room a number takes at most.
  static constexpr std::size_t numberRoom = 20;

  LineWriter(std::string& line, std::size_t most) : line_(line) {
    const std::size_t start = line_.size();
    line_.resize(start + most);
    at_ = line_.data() + start;
    end_ = at_ + most;
  }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  ~LineWriter() { line_.resize(static_cast<std::size_t>(at_ - line_.data())); }

  LineWriter& operator<<(std::string_view text) {
    assert(text.size() <= static_cast<std::size_t>(end_ - at_));
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  LineWriter& operator<<(std::int64_t n) {
    assert(numberRoom <= static_cast<std::size_t>(end_ - at_));
    at_ = std::to_chars(at_, at_ + numberRoom, n).ptr;
    return *this;
  }

 private:
  std::string& line_;
  char* at_;
  char* end_;
};

}  // namespace picsift

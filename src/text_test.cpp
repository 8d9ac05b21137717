#include "text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace picsift {
namespace {

TEST(FormatFixed, AnyCountOfDecimals) {
  struct Row {
    double x;
    int decimals;
    std::string expected;
  };
  const std::string zeros(400, '0');
  const std::vector<Row> rows = {
      {1.5, 2, "1.50"},
      {0.125, 2, "0.12"},  // ties to even, from the exact value
      {2.5, 0, "2"},
      {2.5, -3, "2"},
      {0.5, 400, "0.5" + zeros.substr(1)},
      {-4.0, 400, "-4." + zeros},
      // 2^-1074, the smallest double: 323 zeros, then its digits.
      {5e-324, 400,
       "0." + zeros.substr(0, 323) +
           "49406564584124654417656879286822137236505980261432476442558568250067550727021"},
      {1e300, 400,
       "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375"
       "0804478640437044438328838781769425232353604305756447921847867069828483872009265758037378302"
       "3379478809005936895323497079994508111903896764088007465274278014249457925878882005684283811"
       "5669472196386865459400540160." +
           zeros},
  };
  // The largest double, negated: the longest text there is.
  const std::string longest = formatFixed(-1.7976931348623157e308, 400);
  EXPECT_EQ(longest.size(), 1u + 309 + 1 + 400);
  EXPECT_EQ(longest.substr(0, 6), "-17976");
  EXPECT_EQ(longest.substr(310), "." + zeros);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.decimals);
    EXPECT_EQ(formatFixed(row.x, row.decimals), row.expected);
  }
}

// The standard library's exact conversion, to hold formatFixed against.
std::string exactFixed(double x, int decimals) {
  std::string text(2000, '\0');
  auto result =
      std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals);
  text.resize(static_cast<std::size_t>(result.ptr - text.data()));
  return text;
}

TEST(FormatFixed, AgreesWithTheExactConversion) {
  std::mt19937_64 random(20240612);
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1.005, 1e22, 1e23};
  // Any bit pattern that is a finite double, and halves of small integers,
  // whose ties show the rounding.
  while (values.size() < 20000) {
    double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) values.push_back(x);
    values.push_back(static_cast<double>(random() % 100000) / 1024);
  }
  for (double x : values) {
    for (int decimals : {0, 1, 2, 3, 9, 17, 30}) {
      ASSERT_EQ(formatFixed(x, decimals), exactFixed(x, decimals)) << x << ", " << decimals;
    }
  }
}

TEST(AppendUtf8, BytesOfEveryLength) {
  const std::vector<std::pair<char32_t, std::string>> rows = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},  // a lone surrogate, as generalized UTF-8 has it
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [code, bytes] : rows) {
    SCOPED_TRACE(static_cast<unsigned>(code));
    std::string out = "x";
    appendUtf8(out, code);
    EXPECT_EQ(out, "x" + bytes);
  }
  // Every code point reads back as itself, from as many bytes as it took.
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    std::string out;
    appendUtf8(out, code);
    std::size_t length = 0;
    ASSERT_EQ(decodeGeneralizedUtf8(out, 0, length), code);
    ASSERT_EQ(length, out.size());
  }
}

TEST(CopyTerminated, CutsToTheBuffer) {
  const std::vector<std::tuple<std::string, std::size_t, std::string>> rows = {
      {"picsift", 256, "picsift"},
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {"abc", 1, ""},
      {"", 8, ""},
  };
  for (const auto& [text, size, expected] : rows) {
    std::string buffer(size + 1, '#');  // one byte past the buffer, to see it kept
    copyTerminated(text, buffer.data(), size);
    EXPECT_EQ(std::string(buffer.c_str()), expected) << text << " in " << size;
    EXPECT_EQ(buffer.back(), '#') << text << " in " << size;
  }
}

// Nothing tells the writer how long a line gets, so it must make room
// wherever what it has runs out: in a text, just before a number, in a long
// run of small pieces, in a line after a longer one.
TEST(LineWriter, WritesLinesLongerThanAnyRoomItHad) {
  const std::string longText(100'000, 'p');
  LineWriter out;
  out << "a" << longText << std::int64_t{-9'223'372'036'854'775'807 - 1} << "|";
  for (int i = 0; i < 1000; ++i) out << "x";
  EXPECT_EQ(out.line(), "a" + longText + "-9223372036854775808|" + std::string(1000, 'x'));

  // A number at every place the first room can end, each line reusing the
  // memory of the one before, and one after the long line above.
  LineWriter fresh;
  for (std::size_t filler = 0; filler < 600; ++filler) {
    SCOPED_TRACE(filler);
    for (LineWriter* writer : {&fresh, &out}) {
      writer->clear();
      *writer << std::string(filler, 'f') << std::int64_t{1234567890123456789} << "\n";
      EXPECT_EQ(writer->line(), std::string(filler, 'f') + "1234567890123456789\n");
    }
  }
}

}  // namespace
}  // namespace picsift

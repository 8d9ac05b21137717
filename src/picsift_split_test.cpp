#include "picsift_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace picsift {
namespace {

TEST(IsOrientationRule, OnlyTheSevenWordsByteForByte) {
  for (const char* word : {"O", "o", "OR", "or", "Orientation", "orientation", "ORIENTATION"}) {
    EXPECT_TRUE(isOrientationRule(word)) << word;
  }
  for (const char* word :
       {"", "Or", "oR", "ORIENT", "orientations", " o", "o ", "ORientation", "Orientation\n"}) {
    EXPECT_FALSE(isOrientationRule(word)) << '"' << word << '"';
  }
}

TEST(ParseRuleValue, AcceptsPlainDecimalNumbers) {
  struct Row {
    std::string text;
    double value;
  };
  const std::vector<Row> rows = {
      {"1.78", 1.78},
      {"+1.78", 1.78},
      {"1.780", 1.78},
      {"-2", -2},
      {"1", 1},
      {"1.", 1},
      {".5", 0.5},
      {"-.5", -0.5},
      {"00012.5", 12.5},
      {"178e-2", 1.78},
      {"0.0178E+2", 1.78},
      {"1e0", 1},
      {"-92233720368547760", -92233720368547760.0},
      {"-9223372036854775808e-2", -92233720368547760.0},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      // Below the smallest subnormal rounds to zero rather than failing.
      {"1e-400", 0},
      {"0.000001e-99999999999999999999", 0},
      {"0e99999999999999999999", 0},
      {"inf", std::numeric_limits<double>::infinity()},
      {"-Infinity", -std::numeric_limits<double>::infinity()},
      {"+INF", std::numeric_limits<double>::infinity()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::optional<double> value = parseRuleValue(row.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, row.value);
  }
  EXPECT_TRUE(std::signbit(*parseRuleValue("-1e-400")));
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    std::optional<double> value = parseRuleValue(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_TRUE(std::isnan(*value)) << text;
  }
}

TEST(ParseRuleValue, RefusesEverythingElse) {
  for (const char* text : {"",
                           "+",
                           "-",
                           ".",
                           "+.",
                           "e5",
                           ".e5",
                           "1e",
                           "1e+",
                           "1E-",
                           "1.2.3",
                           "1..2",
                           " 1.78",
                           "1.78 ",
                           "1,78",
                           "0x10",
                           "0x1p3",
                           "1_000",
                           "1e5.0",
                           "++1",
                           "+-1",
                           "nan(1)",
                           "nan()",
                           "infin",
                           "infinityx",
                           "in",
                           "Or",
                           "1.78f",
                           "١",
                           "1e400",
                           "-1e400",
                           "1.7976931348623159e308",
                           "1e99999999999999999999"}) {
    EXPECT_FALSE(parseRuleValue(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace picsift

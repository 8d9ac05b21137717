#include "text.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace picsift

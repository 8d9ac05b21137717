#include "math_round.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "text.h"

namespace picsift {
namespace {

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Round, AddsASignedHalfAndTruncates) {
  struct Row {
    double x;
    std::int64_t expected;
  };
  const std::vector<Row> rows = {
      {0.0, 0},
      {-0.0, 0},  // -0.0 - 0.5 truncates to zero
      {0.4, 0},
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {2.5, 3},
      {-2.5, -3},
      {-2.4, -2},
      // The sum is rounded to double before truncation.
      {0.49999999999999994, 1},
      {4503599627370497.0, 4503599627370498},
      // The largest double below 2^63 still fits.
      {9223372036854774784.0, 9223372036854774784},
      // -2^63 - 0.5 rounds back to -2^63, which fits.
      {-9223372036854775808.0, int64Min},
      {9223372036854775808.0, int64Min},
      {-9223372036854777856.0, int64Min},
      {1e300, int64Min},
      {-1e300, int64Min},
      {inf, int64Min},
      {-inf, int64Min},
      {nan, int64Min},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(round(row.x), row.expected) << "x = " << row.x;
  }
}

TEST(ToFixed, RoundsTheStoredDoubleHalfAwayFromZero) {
  constexpr double unreadable = -92233720368547760.0;
  struct Row {
    double x;
    double expected;
  };
  const std::vector<Row> rows = {
      {1920.0 / 1080, 1.78},
      {1080.0 / 1920, 0.56},
      // Exact halves go away from zero.
      {0.125, 0.13},
      {-0.125, -0.13},
      {0.375, 0.38},
      {-0.375, -0.38},
      {0.999, 1.0},
      {3.0 / 8, 0.38},
      // 1.005 and 201 / 200 are the same double, just below the half, and
      // stay below it when multiplied by 100.
      {1.005, 1.0},
      {201.0 / 200, 1.0},
      // 2.675 is stored below the half too, but times 100 it rounds to 267.5.
      {2.675, 2.68},
      {-0.0, 0.0},
      {inf, unreadable},
      {-inf, unreadable},
      {nan, unreadable},
      // 1e19 hundredths do not fit in 64 bits.
      {1e17, unreadable},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(toFixed(row.x, 2), row.expected) << "x = " << row.x;
  }
  EXPECT_EQ(formatFixed(toFixed(nan, 2), 2), "-92233720368547760.00");
}

TEST(ToFixed, OtherCountsOfDecimals) {
  EXPECT_EQ(toFixed(2.5, 0), 3.0);
  EXPECT_EQ(toFixed(-2.5, 0), -3.0);
  EXPECT_EQ(toFixed(0.0625, 3), 0.063);
  EXPECT_EQ(toFixed(1250.0, -2), 1300.0);
  EXPECT_EQ(toFixed(-1250.0, -2), -1300.0);
}

}  // namespace
}  // namespace picsift

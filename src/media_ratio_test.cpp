#include "media_ratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media_dimension.h"
#include "media_types.h"
#include "platform.h"
#include "support/goldens.h"
#include "text.h"

namespace picsift {
namespace {

TEST(CalculateRatio, ResolutionTexts) {
  const std::string times = "\xC3\x97";  // the multiplication sign
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string invalid = "\xFF";
  const std::string loneLead = "\xC3";
  const std::string loneTail = "\x97";  // the last byte of the multiplication sign
  // Besides the cases any command line can carry, those only a direct call
  // can pass.
  const std::vector<goldens::RatioCase> direct = {
      {"007x7", "landscape, 1.00"},
      // The last non-digit is the second "+", first found at the start.
      {"+1920x+1080", "landscape, NaN"},
      {"1920x-1080", "portraight, +Inf"},
      {"99999999999999999999x1", "landscape, 9223372036854775808.00"},
      {"-99999999999999999999x1", "portraight, -0.00"},
      // An invalid byte separates as itself.
      {"1920" + invalid + "1080", "landscape, 1.78"},
      {"1920" + loneLead + "1080", "landscape, 1.78"},
      // ... and is not the replacement character, nor part of a valid one.
      {"1920" + replacement + "1080", "landscape, 1.78"},
      {"1920" + replacement + "1080" + invalid, "landscape, NaN"},
      {"7" + times + "1920" + loneTail + "1080", "portraight, +Inf"},
  };
  std::vector<goldens::RatioCase> rows = goldens::ratioCases();
  rows.insert(rows.end(), direct.begin(), direct.end());
  for (const goldens::RatioCase& row : rows) {
    auto [word, ratio] = calculateRatio(row.text);
    EXPECT_EQ(word + ", " + formatFixed(ratio, 2), row.printed) << row.text;
  }
}

TEST(CalculateRatio, RatioIsNotRounded) {
  EXPECT_EQ(calculateRatio("1920x1080").second, 1920.0 / 1080.0);
  EXPECT_EQ(calculateRatio("1080x1920").second, 1920.0 / 1080.0);
  EXPECT_EQ(calculateRatio("9x8").second, 1.125);
}

TEST(ShowResolutions, WritesTheTable) {
#ifdef _WIN32
  GTEST_SKIP() << "standard output of the Windows build cannot be captured in-process";
#endif
  testing::internal::CaptureStdout();
  showResolutions();
  platform::flushAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), goldens::ratioTable());
}

constexpr double unreadable = -92233720368547760.0;

TEST(ImageRatio, WorkedValues) {
  struct Row {
    std::int64_t w, h;
    double wOverH, hOverW, ratio;
    bool portrait;
  };
  const std::vector<Row> rows = {
      {1920, 1080, 1.78, 0.56, 1.78, false},
      {1080, 1920, 0.56, 1.78, 1.78, true},
      {1024, 768, 1.33, 0.75, 1.33, false},
      {1280, 1024, 1.25, 0.8, 1.25, false},
      {1000, 1000, 1, 1, 1, false},
      {999, 1000, 1, 1, 1, false},  // rounds to 1: a landscape
      {3, 8, 0.38, 2.67, 2.67, true},
      {0, 0, unreadable, unreadable, unreadable, true},  // unmeasured images are portraits
      {100, 0, unreadable, 0, unreadable, true},
      {0, 100, 0, unreadable, unreadable, true},
      {201, 200, 1, 1, 1, false},  // 1.005 is stored just below the half
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.w) + " x " + std::to_string(row.h));
    EXPECT_EQ(divIntImgSize(row.w, row.h), row.wOverH);
    EXPECT_EQ(divIntImgSize(row.h, row.w), row.hOverW);
    EXPECT_EQ(imgRatio(row.w, row.h), row.ratio);
    EXPECT_EQ(isPortrait(row.w, row.h), row.portrait);
  }
  EXPECT_EQ(formatFixed(divIntImgSize(0, 0), 2), "-92233720368547760.00");
}

TEST(ImageRatio, DivImgSizeIsNotRounded) {
  EXPECT_EQ(divImgSize(9, 8), 1.125);
  EXPECT_EQ(divImgSize(3, 8), 0.375);
  EXPECT_EQ(formatFixed(divImgSize(1920, 1080), 6), "1.777778");
  EXPECT_EQ(formatFixed(divImgSize(2560, 1080), 4), "2.3704");
  EXPECT_TRUE(std::isinf(divImgSize(1, 0)));
  EXPECT_TRUE(std::isnan(divImgSize(0, 0)));
}

}  // namespace
}  // namespace picsift

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media.h"
#include "platform.h"
#include "text.h"

namespace picsift {
namespace {

TEST(CalculateRatio, ResolutionTexts) {
  const std::string times = "\xC3\x97";  // the multiplication sign
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string invalid = "\xFF";
  const std::string loneLead = "\xC3";
  const std::string loneTail = "\x97";  // the last byte of the multiplication sign
  struct Row {
    std::string text;
    std::string printed;
  };
  const std::vector<Row> rows = {
      {"1920x1080", "landscape, 1.78"},
      {"1080x1920", "portraight, 1.78"},
      {"1920x1920", "landscape, 1.00"},
      {"1920*1080", "landscape, 1.78"},
      {"1920:1080", "landscape, 1.78"},
      {"1920X1080", "landscape, 1.78"},
      {"1920" + times + "1080", "landscape, 1.78"},
      {"9x8", "landscape, 1.12"},
      {"1920 x 1080", "landscape, +Inf"},
      {"1920x1080x2", "landscape, +Inf"},
      {"1920x", "landscape, +Inf"},
      {"x1080", "portraight, +Inf"},
      {"0x0", "landscape, NaN"},
      {"1920", "portraight, +Inf"},
      {"-1920x1080", "portraight, -0.56"},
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
  for (const Row& row : rows) {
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
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "7680 x 4320 \t = 1.78\n"
            "5120 x 3200 \t = 1.60\n"
            "5120 x 2880 \t = 1.78\n"
            "3840 x 2160 \t = 1.78\n"
            "3440 x 1440 \t = 2.39\n"
            "2736 x 1824 \t = 1.50\n"
            "2560 x 2048 \t = 1.25\n"
            "2560 x 1600 \t = 1.60\n"
            "2560 x 1440 \t = 1.78\n"
            "2560 x 1080 \t = 2.37\n"
            "2160 x 1440 \t = 1.50\n"
            "2048 x 1536 \t = 1.33\n"
            "2048 x 1152 \t = 1.78\n"
            "2048 x 1080 \t = 1.90\n"
            "1920 x 1440 \t = 1.33\n"
            "1920 x 1280 \t = 1.50\n"
            "1920 x 1080 \t = 1.78\n"
            "1680 x 1050 \t = 1.60\n"
            "1600 x 1200 \t = 1.33\n"
            "1600 x 1024 \t = 1.56\n"
            "1600 x 900 \t = 1.78\n"
            "1440 x 1050 \t = 1.37\n"
            "1440 x 900 \t = 1.60\n"
            "1366 x 768 \t = 1.78\n"
            "1280 x 1024 \t = 1.25\n"
            "1280 x 960 \t = 1.33\n"
            "1280 x 800 \t = 1.60\n"
            "1280 x 720 \t = 1.78\n"
            "1152 x 864 \t = 1.33\n"
            "1024 x 768 \t = 1.33\n");
}

}  // namespace
}  // namespace picsift

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string table =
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
    "1024 x 768 \t = 1.33\n";

TEST(Ratio, PrintsTheTable) {
  e2e::Sandbox box;
  // Images in the folder make no difference: the command reads no files.
  box.write("a.png", e2e::png(10, 10));
  const std::vector<std::vector<std::string>> commands = {{"ratio"}, {"r"}, {"ratio", ""}};
  for (const auto& words : commands) {
    auto r = box.run(words);
    SCOPED_TRACE(words.size() == 1 ? words[0] : words[0] + " \"\"");
    EXPECT_EQ(r.out, table);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Ratio, CalculatesOneResolution) {
  const std::string times = "\xC3\x97";  // the multiplication sign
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
  };
  e2e::Sandbox box;
  for (const Row& row : rows) {
    // "--" keeps a text that begins with "-" from reading as a flag.
    auto r = box.run({"ratio", "--", row.text});
    EXPECT_EQ(r.out, row.printed) << row.text;
    EXPECT_EQ(r.err, "") << row.text;
    EXPECT_EQ(r.status, 0) << row.text;
  }
  auto r = box.run({"r", "1920x1080"});
  EXPECT_EQ(r.out, "landscape, 1.78");
}

TEST(Ratio, InvalidUtf8SeparatesAtTheByte) {
  if (e2e::windowsTarget()) {
    GTEST_SKIP() << "the Windows command line is always valid UTF-8";
  }
  e2e::Sandbox box;
  const std::string invalid = "\xFF";
  auto r = box.run({"ratio", "1920" + invalid + "1080"});
  EXPECT_EQ(r.out, "landscape, 1.78");
  EXPECT_EQ(r.status, 0);
}

}  // namespace

/*
 * Runs the ratio command in a sandbox and compares what it prints with the expected texts of
 * support/goldens.h. Without a resolution it must print the whole table, with one just the verdict
 * for it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "support/goldens.h"

namespace {

TEST(Ratio, PrintsTheTable) {
  e2e::Sandbox box;
  // Images in the folder make no difference: the command reads no files.
  box.write("a.png", e2e::png(10, 10));
  const std::vector<std::vector<std::string>> commands = {{"ratio"}, {"r"}, {"ratio", ""}};
  for (const auto& words : commands) {
    auto r = box.run(words);
    SCOPED_TRACE(words.size() == 1 ? words[0] : words[0] + " \"\"");
    EXPECT_EQ(r.out, goldens::ratioTable());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Ratio, CalculatesOneResolution) {
  e2e::Sandbox box;
  for (const goldens::RatioCase& row : goldens::ratioCases()) {
    // "--" keeps a text that begins with "-" from reading as a flag.
    auto r = box.run({"ratio", "--", row.text});
    EXPECT_EQ(r.out, row.printed) << row.text;
    EXPECT_EQ(r.err, "") << row.text;
    EXPECT_EQ(r.status, 0) << row.text;
  }
  // The output is compared whole, so no newline may follow the verdict; 1920 / 1080 = 1.777...
  // rounds to 1.78.
  auto r = box.run({"r", "1920x1080"});
  EXPECT_EQ(r.out, "landscape, 1.78");
}

TEST(Ratio, InvalidUtf8SeparatesAtTheByte) {
  if (e2e::windowsTarget()) {
    GTEST_SKIP() << "the Windows command line is always valid UTF-8";
  }
  e2e::Sandbox box;
  // The byte 0xFF occurs in no valid UTF-8 text, and must part the two numbers as the "x" does.
  const std::string invalid = "\xFF";
  auto r = box.run({"ratio", "1920" + invalid + "1080"});
  EXPECT_EQ(r.out, "landscape, 1.78");
  EXPECT_EQ(r.status, 0);
}

}  // namespace

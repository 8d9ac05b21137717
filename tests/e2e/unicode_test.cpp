// Non-ASCII command-line words and file names reach the tool as UTF-8 and
// come back as the same bytes on a pipe, with lines that end in LF alone.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

const std::string cafe = "caf\xC3\xA9.png";                    // Latin
const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC.gif";      // CJK
const std::string smile = "\xF0\x9F\x98\x80.jpg";              // beyond the basic plane
const std::string photo = "\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE";  // Cyrillic, no extension

TEST(Unicode, CommandLineWordsArriveAsUtf8) {
  e2e::Sandbox box;
  auto r = box.run({"--n\xC3\xA4hte"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, e2e::appName() + ": error: unknown long flag '--n\xC3\xA4hte', try --help\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Unicode, FileNamesListAndOpenAsUtf8) {
  e2e::Sandbox box;
  box.write(cafe, e2e::png(10, 20));
  box.write(nihon, e2e::gif(30, 10));
  box.write(smile, e2e::jpeg(640, 480));

  // Sorted by their UTF-8 bytes.
  auto all = box.run({"identify", "*"});
  EXPECT_EQ(all.out, cafe + " is png\n" + nihon + " is gif\n" + smile + " is jpg\n");
  EXPECT_EQ(all.err, "");
  EXPECT_EQ(all.status, 0);

  // A name typed on the command line opens the same file.
  auto one = box.run({"identify", smile, "--mime"});
  EXPECT_EQ(one.out, smile + " is jpg (image/jpeg)\n");
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.status, 0);
}

TEST(Unicode, RenamesKeepTheName) {
  e2e::Sandbox box;
  box.write(photo + ".jpeg", e2e::jpeg(100, 100));
  auto r = box.run({"fixext", "--rename"});
  EXPECT_EQ(r.out, photo + ".jpeg should have a jpg extension\n" + photo + ".jpeg renamed to " +
                       photo + ".jpg\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box.tree(), std::vector<std::string>{photo + ".jpg"});
}

}  // namespace

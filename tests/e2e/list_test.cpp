/*
 * Runs the list command on small sandbox folders and compares its text exactly, down to the
 * trailing spaces. The tests cover the block layout and the compact one of -c, which takes effect
 * only from the first image on, and what -a adds for entries that are no images. Several tests
 * share one four-file folder; the others build their own around a single edge case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// a.jpg 1920 x 1080, b.png 1080 x 1920, c.bmp (no size reader), notes.txt.
void writeMixedFolder(const e2e::Sandbox& box) {
  // The two measurable images have swapped sides, so both give 1920 / 1080 = 1.78 and differ only
  // in orientation.
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  box.write("b.png", e2e::png(1080, 1920));
  box.write("c.bmp", e2e::bmp(640, 480));
  box.write("notes.txt", "just some notes\n");
}

TEST(List, AllDetailsOnePerLine) {
  e2e::Sandbox box;
  writeMixedFolder(box);
  // Without -a, notes.txt is left out with no message.
  e2e::expectRun(box, {"list", "-s", "-r", "-o", "-t", "-m"},
                 "a.jpg\n"
                 " Size: 1920x1080\n"
                 " Ratio: 1.78\n"
                 " Orientation: Landscape\n"
                 " Type: jpg\n"
                 " MIME: image/jpeg\n"
                 "\n"
                 "b.png\n"
                 " Size: 1080x1920\n"
                 " Ratio: 1.78\n"
                 " Orientation: Portrait\n"
                 " Type: png\n"
                 " MIME: image/png\n"
                 "\n"
                 "c.bmp\n"
                 " Size: 0x0\n"
                 " Ratio: -92233720368547760.00\n"
                 " Orientation: Portrait\n"
                 " Type: bmp\n"
                 " MIME: image/bmp\n"
                 "\n");
}

TEST(List, CompactWithAllListsNonImagesToo) {
  e2e::Sandbox box;
  writeMixedFolder(box);
  e2e::expectRun(
      box, {"list", "-c", "-a", "-s", "-r", "-o", "-t", "-m"},
      "a.jpg Size: 1920x1080 Ratio: 1.78 Orientation: Landscape Type: jpg MIME: image/jpeg\n"
      "b.png Size: 1080x1920 Ratio: 1.78 Orientation: Portrait Type: png MIME: image/png\n"
      "c.bmp Size: 0x0 Ratio: -92233720368547760.00 Orientation: Portrait Type: bmp MIME: "
      "image/bmp\n"
      "notes.txt Not an image\n");
}

TEST(List, CompactStartsAtTheFirstImage) {
  e2e::Sandbox box;
  // The capital N sorts before a, which puts a file that is no image ahead of the first image. It
  // keeps the block form in spite of -c, while z.txt gets the compact one.
  box.write("Notes.txt", "upper case sorts first\n");
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  box.write("z.txt", "after the image\n");
  // Each of the five details has a space in front of it even when it is not asked for, so -s alone
  // leaves four spaces after the size.
  e2e::expectRun(box, {"list", "-c", "-a", "-s"},
                 "Notes.txt\n"
                 " Not an image\n"
                 "\n"
                 "a.jpg Size: 1920x1080    \n"
                 "z.txt Not an image\n");
}

TEST(List, FlagsAndPatterns) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  // With no detail asked for, the five separators remain as a line of spaces. Unlike identify,
  // list without a pattern takes the whole folder.
  const std::vector<Row> rows = {
      {{"list"}, "a.jpg\n     \n\nb.png\n     \n\nc.bmp\n     \n\n"},
      {{"list", "a.jpg"}, "a.jpg\n     \n\n"},
      {{"list", "-c", "a.jpg"}, "a.jpg     \n"},
      {{"l", "-cm", "*.png"}, "b.png     MIME: image/png\n"},
      {{"list", "-m", "b.png"}, "b.png\n     MIME: image/png\n\n"},
      {{"list", "-c", "--orientation", "--ratio", "[ab]*"},
       "a.jpg  Ratio: 1.78 Orientation: Landscape  \n"
       "b.png  Ratio: 1.78 Orientation: Portrait  \n"},
      {{"list", "notes.txt"}, ""},
      {{"list", "-a", "notes.txt"}, "notes.txt\n Not an image\n\n"},
      {{"list", "-s", "nothing.jpg"}, ""},
  };
  e2e::Sandbox box;
  writeMixedFolder(box);
  for (const Row& row : rows) e2e::expectRun(box, row.args, row.out);
}

TEST(List, EmptyFolderPrintsNothing) {
  e2e::Sandbox box;
  e2e::expectRun(box, {"list", "-a", "-s"}, "");
}

TEST(List, FoldersAreNotImages) {
  e2e::Sandbox box;
  box.mkdir("sub");
  box.write("sub/x.png", e2e::png(10, 20));
  EXPECT_EQ(box.run({"list", "-s"}).out, "");
  auto r = box.run({"list", "-a", "-c", "-s"});
  // No image comes before the folder, so it is printed in block form although -c is given.
  EXPECT_EQ(r.out, "sub\n Not an image\n\n");
  // A folder opens but cannot be read, so nothing is reported for it.
  EXPECT_EQ(r.err, "");
  // The folder part of the pattern shows in the path as selection gives it.
  EXPECT_EQ(box.run({"list", "-c", "-s", "sub/*"}).out, "sub\\x.png Size: 10x20    \n");
}

TEST(List, ZeroSidesAreTakenAsPortrait) {
  e2e::Sandbox box;
  // In portrait the ratio is height over width: 0 / 100 gives 0.00 for wide.png, while 100 / 0 has
  // no finite value and shows as the large negative number.
  box.write("tall.png", e2e::png(0, 100));
  box.write("wide.png", e2e::png(100, 0));
  auto r = box.run({"list", "-c", "-s", "-r", "-o"});
  EXPECT_EQ(r.out,
            "tall.png Size: 0x100 Ratio: -92233720368547760.00 Orientation: Portrait  \n"
            "wide.png Size: 100x0 Ratio: 0.00 Orientation: Portrait  \n");
  EXPECT_EQ(r.err, "");
}

// Damage that decoders pass over leaves the size readable: junk before a
// marker, and an APP segment whose length ends it inside its body.
TEST(List, DamagedButReadableJpegsAreMeasured) {
  e2e::Sandbox box;
  box.write("junk.jpg", e2e::jpeg(1024, 768, 0, 0, "junk"));
  // The length 4 counts its own two bytes, so the segment ends after "se" and the other ten
  // characters lie before the next marker.
  box.write("short-app.jpg",
            e2e::jpeg(300, 200, 0, 0, std::string("\xFF\xE1\x00\x04", 4) + "segment body"));
  e2e::expectRun(box, {"list", "-c", "-s", "-o"},
                 "junk.jpg Size: 1024x768  Orientation: Landscape  \n"
                 "short-app.jpg Size: 300x200  Orientation: Landscape  \n");
}

TEST(List, UnopenableFileReportsAndCountsAsNoImage) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "a dangling link needs POSIX links";
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  std::filesystem::create_symlink("missing.jpg", box.dir() / "b.jpg");
  // The open error is reported even without -a, though the file itself is then missing from the
  // listing.
  auto r = box.run({"list", "-c", "-s"});
  EXPECT_EQ(r.out, "a.jpg Size: 1920x1080    \n");
  EXPECT_EQ(r.err, "open b.jpg: No such file or directory\n");
  r = box.run({"list", "-c", "-a", "-s"});
  EXPECT_EQ(r.out, "a.jpg Size: 1920x1080    \nb.jpg Not an image\n");
  EXPECT_EQ(r.err, "open b.jpg: No such file or directory\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "held.h"

namespace {

using Tree = std::vector<std::string>;

// Runs the words and expects `out` on standard output, nothing on standard
// error, success, and the folder as `tree` afterwards.
void expectSplit(const e2e::Sandbox& box, const std::vector<std::string>& args,
                 const std::string& out, const Tree& tree) {
  e2e::expectRun(box, args, out);
  // The trees are compared by position, so an expected tree has to be in the order that box.tree()
  // gives.
  EXPECT_EQ(box.tree(), tree) << "after " << args.front() << " " << args.back();
}

// Both folders are made even without -m and without an image to sort.
TEST(Split, OrientationInAnEmptyFolderMakesBothFolders) {
  e2e::Sandbox box;
  expectSplit(box, {"split", "-o", "o"}, "Splitting on Orientation\n", {"landscape/", "portrait/"});
}

// Unlike the folders, the images need -m to change place; notes.txt is no image and gets no line.
TEST(Split, OrientationReportsWithoutMoving) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  box.write("b.png", e2e::png(1080, 1920));
  box.write("notes.txt", "not an image\n");
  expectSplit(box, {"split", "--on", "orientation"},
              "Splitting on Orientation\n"
              "Moving a.jpg to landscape\n"
              "Moving b.png to portrait\n",
              {"a.jpg", "b.png", "landscape/", "notes.txt", "portrait/"});
}

TEST(Split, OrientationMovesAndASecondRunSkipsTheFolders) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  box.write("b.png", e2e::png(1080, 1920));
  box.write("c.bmp", e2e::bmp(640, 480));    // unmeasurable: portrait
  box.write("d.gif", e2e::gif(1000, 1000));  // square: landscape
  box.write("e.png", e2e::png(999, 1000));   // rounds to 1: landscape
  box.write("notes.txt", "not an image\n");
  const Tree sorted = {"landscape/", "landscape/a.jpg", "landscape/d.gif", "landscape/e.png",
                       "notes.txt",  "portrait/",       "portrait/b.png",  "portrait/c.bmp"};
  expectSplit(box, {"s", "-m", "-o", "O"},
              "Splitting on Orientation\n"
              "Moving a.jpg to landscape\n"
              "Moving b.png to portrait\n"
              "Moving c.bmp to portrait\n"
              "Moving d.gif to landscape\n"
              "Moving e.png to landscape\n",
              sorted);
  EXPECT_EQ(box.read("landscape/a.jpg"), e2e::jpeg(1920, 1080));

  // Only notes.txt and the two folders are left at the top, so the heading stands alone.
  expectSplit(box, {"split", "-m", "-o", "O"}, "Splitting on Orientation\n", sorted);
}

// An image that already lies in the folder it would go to stays, with no
// line, as after an earlier run; one in the other folder moves on.
TEST(Split, ImagesAlreadySortedStaySilently) {
  e2e::Sandbox box;
  box.write("landscape/a.jpg", e2e::jpeg(16, 9));
  box.write("landscape/b.png", e2e::png(9, 16));
  box.write("portrait/c.png", e2e::png(9, 16));
  // This one lies in neither orientation folder, so the first run reports it, while the ratio runs
  // below find it already in place.
  box.write("1.78/d.jpg", e2e::jpeg(16, 9));
  const Tree before = {"1.78/",           "1.78/d.jpg", "landscape/",    "landscape/a.jpg",
                       "landscape/b.png", "portrait/",  "portrait/c.png"};
  expectSplit(box, {"split", "-o", "o", "*/*"},
              "Splitting on Orientation\n"
              "Moving 1.78\\d.jpg to landscape\n"
              "Moving landscape\\b.png to portrait\n",
              before);
  // 16 / 9 is 1.777..., which rounds to 1.78, and the 9x16 images match too, as the longer side is
  // divided by the shorter.
  const std::string toRatio =
      "landscape\\a.jpg moved to 1.78\n"
      "landscape\\b.png moved to 1.78\n"
      "portrait\\c.png moved to 1.78\n";
  expectSplit(box, {"split", "-o", "1.78", "*/*"}, toRatio, before);
  const Tree after = {"1.78/",
                      "1.78/d.jpg",
                      "1.78/landscape/",
                      "1.78/landscape/a.jpg",
                      "1.78/landscape/b.png",
                      "1.78/portrait/",
                      "1.78/portrait/c.png",
                      "landscape/",
                      "portrait/"};
  expectSplit(box, {"split", "-m", "-o", "1.78", "*/*"}, toRatio, after);
  expectSplit(box, {"split", "-m", "-o", "1.78", "*/*"}, "", after);
}

// A folder named in other letters is the same folder where the file system
// ignores letter case (always on Windows): its images stay where they are.
TEST(Split, TheSortedFolderInOtherLettersIsTheSameFolder) {
  e2e::Sandbox box;
  box.write("portrait/p.jpg", e2e::jpeg(30, 40));
  box.write("landscape/l.jpg", e2e::jpeg(40, 30));
  const Tree before = {"landscape/", "landscape/l.jpg", "portrait/", "portrait/p.jpg"};
  for (const char* pattern : {"Portrait/*", "LANDSCAPE\\*", "PORTRAIT/*.JPG"}) {
    expectSplit(box, {"split", "-o", "o", "-m", pattern}, "Splitting on Orientation\n", before);
  }
}

// A folder that split makes has the name Windows' own folder-making gives
// the rule (no trailing dot there), and an image already in it stays.
TEST(Split, AFolderMadeForARuleHasTheNameTheSystemGives) {
  e2e::Sandbox box;
  box.write("s.jpg", e2e::jpeg(10, 10));
  // 10 / 10 is 1, which the rule "1." equals. The printed line keeps the rule as typed even where
  // the folder is named "1".
  const std::string folder = e2e::windowsTarget() ? "1" : "1.";
  expectSplit(box, {"split", "-m", "-o", "1."}, "s.jpg moved to 1.\n",
              {folder + "/", folder + "/s.jpg"});
  expectSplit(box, {"split", "-m", "-o", "1.", "*/*"}, "", {folder + "/", folder + "/s.jpg"});
}

TEST(Split, MoveNeverReplacesAFileAlreadyThere) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  box.write("b.png", e2e::png(1080, 1920));
  box.write("landscape/a.jpg", "the older a.jpg");
  auto r = box.run({"split", "-m", "-o", "o"});
  EXPECT_EQ(r.out,
            "Splitting on Orientation\n"
            "Moving a.jpg to landscape\n"
            "Moving b.png to portrait\n");
  // The Moving line is printed even for the move that fails. The failure goes to standard error,
  // b.png is still moved, and the status stays 0.
  EXPECT_TRUE(e2e::isFailureLine(r.err, "move a.jpg landscape/a.jpg: ", "File exists")) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box.tree(),
            (Tree{"a.jpg", "landscape/", "landscape/a.jpg", "portrait/", "portrait/b.png"}));
  EXPECT_EQ(box.read("a.jpg"), e2e::jpeg(1920, 1080));
  EXPECT_EQ(box.read("landscape/a.jpg"), "the older a.jpg");
}

// The folder part of a path is kept below the target, so pics/a.jpg ends as landscape/pics/a.jpg;
// the emptied pics stays behind.
TEST(Split, PathWithAFolderPartMovesIntoTheSameSubFolderOfTheTarget) {
  e2e::Sandbox box;
  box.write("pics/a.jpg", e2e::jpeg(1920, 1080));
  box.write("pics/b.png", e2e::png(1080, 1920));
  box.mkdir("portrait/pics");
  // landscape\pics is made on the way; portrait\pics is there already.
  expectSplit(box, {"split", "-m", "-o", "o", "pics/*"},
              "Splitting on Orientation\n"
              "Moving pics\\a.jpg to landscape\n"
              "Moving pics\\b.png to portrait\n",
              {"landscape/", "landscape/pics/", "landscape/pics/a.jpg", "pics/", "portrait/",
               "portrait/pics/", "portrait/pics/b.png"});
}

// Over many folders a move can change what a later path holds, as one
// folder may be named twice (here through a link): the images are those of
// the paths before the first move, and b\x.jpg, gone with a\x.jpg, is still
// one, unreadable at its turn, so portrait under the orientation rule.
TEST(Split, AFolderNamedTwiceKeepsTheImagesTakenBeforeTheFirstMove) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "symbolic links are a POSIX fixture";
  e2e::Sandbox box;
  box.write("a/x.jpg", e2e::jpeg(40, 30));
  std::filesystem::create_directory_symlink("a", box.dir() / "b");
  const e2e::Result r = box.run({"split", "-o", "o", "-m", "*/*"});
  EXPECT_EQ(r.out,
            "Splitting on Orientation\n"
            "Moving a\\x.jpg to landscape\n"
            "Moving b\\x.jpg to portrait\n");
  EXPECT_NE(r.err.find("open b\\x.jpg: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("move b\\x.jpg portrait\\b\\x.jpg: "), std::string::npos) << r.err;
  EXPECT_EQ(box.read("landscape/a/x.jpg"), e2e::jpeg(40, 30));
}

TEST(Split, RatioRuleReportsWithoutMaking) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  box.write("b.png", e2e::png(768, 1366));  // 1.78 too, either way up
  box.write("c.gif", e2e::gif(1024, 768));
  box.write("d.bmp", e2e::bmp(1920, 1080));  // unmeasurable
  const Tree untouched = {"a.jpg", "b.png", "c.gif", "d.bmp"};
  struct Row {
    std::string rule;
    std::string out;
  };
  // Rules are compared by value and reported as typed: +1.780 and 178e-2 both equal 1.78. 1920 /
  // 1080 is 1.777..., so 1.77 finds nothing because ratios are rounded, not cut off, and 0.56
  // finds nothing because b.png counts as 1366 / 768, not 768 / 1366. nan and Inf pass as numbers
  // but match no image here. Of these rules, the unmeasurable d.bmp matches just the large
  // negative one.
  const std::vector<Row> rows = {
      {"1.78", "a.jpg moved to 1.78\nb.png moved to 1.78\n"},
      {"+1.780", "a.jpg moved to +1.780\nb.png moved to +1.780\n"},
      {"178e-2", "a.jpg moved to 178e-2\nb.png moved to 178e-2\n"},
      {"1.33", "c.gif moved to 1.33\n"},
      {"-92233720368547760", "d.bmp moved to -92233720368547760\n"},
      {"1.77", ""},
      {"0.56", ""},
      {"nan", ""},
      {"Inf", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // The = form lets a rule begin with "-".
    expectSplit(box, {"split", "--on=" + row.rule}, row.out, untouched);
  }
}

TEST(Split, RatioRuleMovesIntoTheFolderNamedAsTyped) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  box.write("b.png", e2e::png(1366, 768));
  box.write("c.gif", e2e::gif(1024, 768));
  box.write("1.780/b.png", "already here");
  auto r = box.run({"split", "-m", "-o", "1.780"});
  EXPECT_EQ(r.out, "a.jpg moved to 1.780\nb.png moved to 1.780\n");
  EXPECT_TRUE(e2e::isFailureLine(r.err, "move b.png 1.780/b.png: ", "File exists")) << r.err;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box.tree(), (Tree{"1.780/", "1.780/a.jpg", "1.780/b.png", "b.png", "c.gif"}));
  EXPECT_EQ(box.read("1.780/b.png"), "already here");

  // Nothing left to match: nothing printed, no new folder.
  r = box.run({"split", "-m", "-o", "1.78", "*.jpg"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(box.exists("1.78"));
}

// A refused rule is reported on standard output, without a line end and with status 0, and nothing
// is made or moved. Spaces are not trimmed, "Or" is no short form of orientation, and 1e400 is
// beyond the range of a double.
TEST(Split, RuleThatIsNotANumber) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(1920, 1080));
  // A malformed pattern goes unnoticed, as the rule is refused first.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"split", "-o", "Or"},
                                             {"split", "-m", "-o", "Or", "a["},
                                             {"split", "-o", " o"},
                                             {"split", "-o", "1.78 "},
                                             {"split", "-o", "nan(1)"},
                                             {"split", "-o", "1e400"},
                                             {"split", "-o", ""}}) {
    // The rule is the third word in the rows of three words, and the fourth in the row that puts
    // -m before -o.
    const std::string& rule = args[args.size() == 3 ? 2 : 3];
    SCOPED_TRACE("rule \"" + rule + "\"");
    expectSplit(box, args, rule + " is not a proper value.", {"a.jpg"});
  }
}

// The printed lines are the record of a run's moves, the one a user has to
// undo it: each reaches standard output before its move, so a run killed at
// any moment has named every move it made, and at most one more.
TEST(Split, AKilledRunHasNamedEveryMoveItMade) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "killing a run at a moment is a POSIX fixture";
  e2e::Sandbox box;
  const int count = 20000;
  const std::string image = e2e::jpeg(40, 30);
  for (int i = 0; i < count; ++i) box.write("f" + std::to_string(100000 + i) + ".jpg", image);
  const std::string record = (box.dir() / "moves.txt").string();
  // Killed a while after the first moves are on record, long before the
  // last, at no moment of its own choosing.
  ASSERT_TRUE(e2e::killedAfterItWrote({"split", "-o", "o", "-m", "*.jpg"}, box.dir(), record, 0,
                                      std::chrono::milliseconds(30)))
      << "the run ended before it was killed";

  std::set<std::string> named;
  std::istringstream lines(box.read("moves.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Moving ")) named.insert(line.substr(7, line.find(' ', 7) - 7));
  }
  std::set<std::string> moved;
  for (const std::string& path : box.tree("landscape")) moved.insert(path);
  EXPECT_GT(moved.size(), 0u);
  EXPECT_LT(moved.size(), static_cast<std::size_t>(count));
  std::size_t unnamed = 0;
  for (const std::string& name : moved) unnamed += named.count(name) == 0;
  EXPECT_EQ(unnamed, 0u) << "of " << moved.size() << " moves";
  std::size_t notMoved = 0;
  for (const std::string& name : named) notMoved += moved.count(name) == 0;
  EXPECT_LE(notMoved, 1u);
}

}  // namespace

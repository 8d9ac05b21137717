/*
 * Checks the split rules as text and the Splitter as a sequence of disk calls. The parsing tests
 * call isOrientationRule and parseRuleValue directly; the others build a path list, seed a fake
 * disk and run target and then act per image. The fake disk records questions, output, flushes,
 * folder making and renames in one list, so an expected list fixes their order too. Pattern
 * matching and probing are not run here: paths and sizes come from the tables.
 */
#include "picsift_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_disk.h"

namespace picsift {
namespace {

TEST(IsOrientationRule, OnlyTheSevenWordsByteForByte) {
  for (const char* word : {"O", "o", "OR", "or", "Orientation", "orientation", "ORIENTATION"}) {
    EXPECT_TRUE(isOrientationRule(word)) << word;
  }
  // Near misses in letter case, length and white space: "Or" mixes the cases of two accepted
  // words, and a trailing newline is not trimmed.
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
  // Several spellings must give the very double of the literal beside them: 178e-2 and 0.0178E+2
  // both equal 1.78. In -9223372036854775808e-2 the exact value ends in 758.08, and doubles of
  // that size lie 16 apart, so it rounds to the one written as -92233720368547760.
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
  // Minus zero compares equal to zero, so a table row could not see the sign: the parser sets the
  // minus aside, converts 1e-400 to 0 and negates that.
  EXPECT_TRUE(std::signbit(*parseRuleValue("-1e-400")));
  // Kept out of the table because NaN equals nothing, itself included.
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    std::optional<double> value = parseRuleValue(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_TRUE(std::isnan(*value)) << text;
  }
}

TEST(ParseRuleValue, RefusesEverythingElse) {
  // The texts fail in two ways. Some have the wrong shape: "1e+" has no exponent digits, "1e5.0"
  // leaves ".0" unread, and "++1" still has a sign after the one that is taken off. Others, such
  // as 1e400, have a good shape and fail when the conversion gives infinity;
  // 1.7976931348623159e308 does so just above the largest double.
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

// An image as split's loop reaches it: its path as listed and its size.
struct Image {
  std::string path;
  ImageSize size;
};

// Return the paths as a listing gives them, each folder part begun once.
PathList listed(const std::vector<Image>& images) {
  PathList paths;
  // No folder part equals "none", since a part is empty or ends in "/"; so the first image begins
  // a folder even when its part is empty.
  std::string folder = "none";
  for (const Image& image : images) {
    // For "../up/a.png" the last slash is at 5 and the cut at 6; without a slash npos plus 1 wraps
    // to 0.
    const std::size_t cut = image.path.rfind('/') + 1;  // 0 for none
    const std::string part = image.path.substr(0, cut);
    if (part != folder) {
      folder = part;
      paths.beginFolder(part, part.empty() ? "." : part.substr(0, part.size() - 1));
    }
    paths.addEntry(image.path.substr(cut), EntryType::regular);
  }
  return paths;
}

// Run split's decisions over images as its loop would, on disk; returns
// whether the rule was taken.
bool splitOn(const std::string& rule, bool move, const std::vector<Image>& images,
             fixtures::FakeDisk& disk) {
  std::optional<Splitter> splitter = Splitter::begin(rule, move, disk);
  if (!splitter) return false;
  const PathList paths = listed(images);
  for (std::size_t k = 0; k < paths.size(); ++k) {
    // listed adds one entry per image in order, so k picks the path and its size alike. No folder
    // means the image stays, and act must not be called then: it prints and moves without asking
    // again.
    if (auto folder = splitter->target(paths[k], images[k].size)) {
      splitter->act(paths, k, *folder);
    }
  }
  return true;
}

constexpr ImageSize wide{640, 480};
constexpr ImageSize tall{480, 640};
// Equal sides are not portrait, so this one goes to landscape; as a ratio it is 1.
constexpr ImageSize square{500, 500};

using Calls = std::vector<std::string>;
// What begin asks when neither folder is there. Where one exists, its makeFolder fails and an
// exists call follows, so such rows spell out their own start.
const Calls orientationFolders = {"makeFolder portrait", "makeFolder landscape",
                                  "out Splitting on Orientation\n"};

Calls orientationThen(const Calls& more) {
  Calls calls = orientationFolders;
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

struct SplitRow {
  std::string name;
  std::string rule;
  bool move;
  std::vector<Image> images;
  std::function<void(fixtures::FakeDisk&)> setUp;
  Calls calls;
};

void expectCalls(const std::vector<SplitRow>& rows) {
  for (const SplitRow& row : rows) {
    SCOPED_TRACE(row.name);
    fixtures::FakeDisk disk;
    // A path's folder goes in with it. For "landscape/a.png" this puts landscape on the disk, so
    // begin finds it there and asks exists.
    for (const Image& image : row.images) {
      disk.files.insert(image.path);
      if (auto cut = image.path.rfind('/'); cut != std::string::npos) {
        disk.folders.insert(image.path.substr(0, cut));
      }
    }
    // Calling an empty std::function would throw.
    if (row.setUp) row.setUp(disk);
    EXPECT_TRUE(splitOn(row.rule, row.move, row.images, disk));
    EXPECT_EQ(disk.calls, row.calls);
  }
}

TEST(Splitter, MovesEachImageAfterFlushingTheLineThatNamesIt) {
  // A bare name has no folder element, so liesIn answers no without asking the disk, while
  // "photos" is asked about. It is asked about again for the second image, because making
  // landscape/photos cleared the kept answers. In the ratio row 300x200 and 3x2 both give 1.5 and
  // 640x480 does not; the folder is made per match, so the second makeFolder fails and exists
  // confirms that it is there.
  expectCalls({
      {"the current folder",
       "o",
       true,
       {{"a.png", wide}, {"b.png", tall}, {"c.png", square}},
       {},
       orientationThen({"out Moving a.png to landscape\n", "flush", "rename a.png landscape/a.png",
                        "out Moving b.png to portrait\n", "flush", "rename b.png portrait/b.png",
                        "out Moving c.png to landscape\n", "flush",
                        "rename c.png landscape/c.png"})},
      // The folder the path brings along is made inside the target, once.
      {"another folder",
       "orientation",
       true,
       {{"photos/a.png", wide}, {"photos/b.png", wide}},
       {},
       orientationThen({"sameFolder photos landscape", "out Moving photos/a.png to landscape\n",
                        "flush", "exists landscape/photos", "makeFolder landscape/photos",
                        "rename photos/a.png landscape/photos/a.png", "sameFolder photos landscape",
                        "out Moving photos/b.png to landscape\n", "flush",
                        "exists landscape/photos", "rename photos/b.png landscape/photos/b.png"})},
      {"without -m only the lines",
       "O",
       false,
       {{"a.png", wide}, {"sub/b.png", tall}},
       {},
       orientationThen({"out Moving a.png to landscape\n", "sameFolder sub portrait",
                        "out Moving sub/b.png to portrait\n"})},
      {"a ratio",
       "1.5",
       true,
       {{"a.png", {300, 200}}, {"b.png", wide}, {"c.png", {3, 2}}},
       {},
       {"out a.png moved to 1.5\n", "makeFolder 1.5", "flush", "rename a.png 1.5/a.png",
        "out c.png moved to 1.5\n", "makeFolder 1.5", "exists 1.5", "flush",
        "rename c.png 1.5/c.png"}},
  });
}

TEST(Splitter, LeavesImagesInTheirFolderInEverySpellingTheDiskCallsOne) {
  // A FUSE mount of a FAT or exFAT card gives each spelling a number of its
  // own: the disk's answer alone says they are one folder, asked once per
  // spelling. Nothing is printed or flushed for an image that stays.
  const auto oneFolder = [](fixtures::FakeDisk& disk) {
    for (const char* spelling : {"Portrait", "PORTRAIT", "pOrTrAiT"}) {
      // The spelling from the path comes first and the folder split makes second, the order in
      // which liesIn asks.
      disk.oneFolder.insert({spelling, "portrait"});
    }
    for (const char* spelling : {"Landscape", "LANDSCAPE"}) {
      disk.oneFolder.insert({spelling, "landscape"});
    }
    // The folder is named by the rule as typed, not by its value, so the letter case of the
    // exponent counts.
    disk.oneFolder.insert({"1.78E0", "1.78e0"});
  };
  // An equal spelling needs no question, so the first row has none. The second has seven images
  // but five questions, one per spelling: no folder is made in between, so the kept answers hold.
  // In the ratio row the question itself shows that the ratio matched, since target compares that
  // first; 1920x1080 is 1.777... and counts as 1.78.
  expectCalls({
      {"the folders' own spelling",
       "o",
       true,
       {{"landscape/a.png", wide}, {"portrait/b.png", tall}, {"portrait/c.png", tall}},
       {},
       {"makeFolder portrait", "exists portrait", "makeFolder landscape", "exists landscape",
        "out Splitting on Orientation\n"}},
      {"other letter cases",
       "o",
       true,
       {{"LANDSCAPE/a.png", wide},
        {"LANDSCAPE/b.png", wide},
        {"Landscape/c.png", wide},
        {"PORTRAIT/d.png", tall},
        {"Portrait/e.png", tall},
        {"Portrait/f.png", tall},
        {"pOrTrAiT/g.png", tall}},
       oneFolder,
       orientationThen({"sameFolder LANDSCAPE landscape", "sameFolder Landscape landscape",
                        "sameFolder PORTRAIT portrait", "sameFolder Portrait portrait",
                        "sameFolder pOrTrAiT portrait"})},
      {"a ratio folder",
       "1.78e0",
       true,
       {{"1.78E0/a.png", {1920, 1080}}, {"1.78E0/b.png", {1280, 720}}},
       oneFolder,
       {"sameFolder 1.78E0 1.78e0"}},
      // The same spelling in the wrong folder still moves: landscape is no
      // portrait folder, whatever its letters.
      {"the other orientation's folder",
       "o",
       true,
       {{"Landscape/a.png", tall}},
       oneFolder,
       orientationThen({"sameFolder Landscape portrait", "out Moving Landscape/a.png to portrait\n",
                        "flush", "exists portrait/Landscape", "makeFolder portrait/Landscape",
                        "rename Landscape/a.png portrait/Landscape/a.png"})},
  });
}

TEST(Splitter, ReportsEveryRefusalAndGoesOn) {
  const auto failsToMake = [](std::string path, std::string reason) {
    return [=](fixtures::FakeDisk& disk) { disk.makeFolderFails[path] = reason; };
  };
  // A folder that could not be made does not stop the attempt: the rename is still tried, and when
  // it fails the line gives the earlier reason, here "Permission denied", in place of the rename's
  // own. exists appears twice for landscape/sub, once before making it and once after that failed.
  // A refused path gets neither folder nor rename, and "/abs/b.png" has an empty first element,
  // hence the two spaces after sameFolder.
  expectCalls({
      {"a file in the way",
       "o",
       true,
       {{"a.png", wide}, {"b.png", wide}},
       [](fixtures::FakeDisk& disk) { disk.files.insert("landscape/a.png"); },
       orientationThen({"out Moving a.png to landscape\n", "flush", "rename a.png landscape/a.png",
                        "err move a.png landscape/a.png: File exists\n",
                        "out Moving b.png to landscape\n", "flush",
                        "rename b.png landscape/b.png"})},
      // A folder already there is no failure; one that cannot be made is the
      // reason its moves give.
      {"a target folder there already",
       "o",
       true,
       {{"a.png", wide}},
       [](fixtures::FakeDisk& disk) { disk.folders.insert("landscape"); },
       {"makeFolder portrait", "makeFolder landscape", "exists landscape",
        "out Splitting on Orientation\n", "out Moving a.png to landscape\n", "flush",
        "rename a.png landscape/a.png"}},
      {"a target folder that cannot be made",
       "o",
       true,
       {{"a.png", tall}},
       failsToMake("portrait", "Permission denied"),
       {"makeFolder portrait", "exists portrait", "makeFolder landscape",
        "out Splitting on Orientation\n", "out Moving a.png to portrait\n", "flush",
        "rename a.png portrait/a.png", "err move a.png portrait/a.png: Permission denied\n"}},
      {"a folder on the way that cannot be made",
       "o",
       true,
       {{"sub/a.png", wide}},
       failsToMake("landscape/sub", "Read-only file system"),
       orientationThen({"sameFolder sub landscape", "out Moving sub/a.png to landscape\n", "flush",
                        "exists landscape/sub", "makeFolder landscape/sub", "exists landscape/sub",
                        "rename sub/a.png landscape/sub/a.png",
                        "err move sub/a.png landscape/sub/a.png: Read-only file system\n"})},
      {"a ratio folder that cannot be made",
       "1",
       true,
       {{"a.png", square}},
       failsToMake("1", "No space left on device"),
       {"out a.png moved to 1\n", "makeFolder 1", "exists 1", "flush", "rename a.png 1/a.png",
        "err move a.png 1/a.png: No space left on device\n"}},
      // A path that would leave the current folder is refused before any
      // folder is made for it.
      {"paths that climb out or have a root",
       "o",
       true,
       {{"../up/a.png", wide}, {"/abs/b.png", wide}},
       {},
       orientationThen({"sameFolder .. landscape", "out Moving ../up/a.png to landscape\n", "flush",
                        "err move ../up/a.png landscape/../up/a.png: refused: the path holds a "
                        "\"..\" element\n",
                        "sameFolder  landscape", "out Moving /abs/b.png to landscape\n", "flush",
                        "err move /abs/b.png landscape//abs/b.png: refused: the path has a root "
                        "or a drive\n"})},
  });
}

TEST(Splitter, ReportsEachRefusalOfTheRename) {
  for (const char* reason :
       {"Operation not permitted", "Invalid argument", "Invalid cross-device link",
        "Permission denied", "No space left on device", "Read-only file system"}) {
    SCOPED_TRACE(reason);
    fixtures::FakeDisk disk;
    disk.files = {"a.png", "b.png"};
    // Keyed by the source path, so the rename of b.png is left to succeed and shows that the run
    // went on.
    disk.renameFails["a.png"] = reason;
    ASSERT_TRUE(splitOn("o", true, {{"a.png", tall}, {"b.png", tall}}, disk));
    EXPECT_EQ(disk.calls,
              orientationThen(
                  {"out Moving a.png to portrait\n", "flush", "rename a.png portrait/a.png",
                   "err move a.png portrait/a.png: " + std::string(reason) + "\n",
                   "out Moving b.png to portrait\n", "flush", "rename b.png portrait/b.png"}));
    EXPECT_EQ(disk.files, (std::set<std::string>{"a.png", "portrait/b.png"}));
  }
}

TEST(Splitter, AsksAgainOnceAFolderIsMade) {
  // Before the ratio's folder exists, another spelling can only be compared
  // by name; the folder made by the first move may be what it names.
  fixtures::FakeDisk disk;
  disk.files = {"x/a.png", "x/b.png"};
  disk.folders = {"x"};
  ASSERT_TRUE(splitOn("1", true, {{"x/a.png", square}, {"x/b.png", square}}, disk));
  // The first answer is kept until makeFolder 1 succeeds and drops it, and making 1/x drops
  // answers once more, so x is asked about anew for b.png. The second makeFolder 1 fails on the
  // folder already there, and a failure drops nothing.
  EXPECT_EQ(disk.calls, (Calls{"sameFolder x 1", "out x/a.png moved to 1\n", "makeFolder 1",
                               "flush", "exists 1/x", "makeFolder 1/x", "rename x/a.png 1/x/a.png",
                               "sameFolder x 1", "out x/b.png moved to 1\n", "makeFolder 1",
                               "exists 1", "flush", "exists 1/x", "rename x/b.png 1/x/b.png"}));
}

TEST(Splitter, PrintsARuleThatIsNoValueAndNothingElse) {
  fixtures::FakeDisk disk;
  EXPECT_FALSE(splitOn("1,5", true, {{"a.png", wide}}, disk));
  // The value is judged before a folder is made or an image looked at, so one output call is all
  // there is.
  EXPECT_EQ(disk.calls, Calls{"out 1,5 is not a proper value."});
}

}  // namespace
}  // namespace picsift

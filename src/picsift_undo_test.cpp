/*
 * Checks how the printed lines of a run are read back as acts. parseActLine takes one line and
 * gives a RecordAct or nothing, recordLines cuts raw bytes into UTF-8 lines, and readRecord
 * gathers the acts of many lines and marks those that a failure line belongs to. The inputs are
 * texts written here, with expected acts built by moved and renamed.
 */
#include "picsift_undo.h"

#include <gtest/gtest.h>

namespace picsift {
namespace {

using Kind = RecordAct::Kind;

// Takes the target in full instead of joining folder and name, so that the cases also pin the
// separator: icon.bmp goes to portrait/icon.bmp, but pics\a.jpg to landscape\pics\a.jpg.
RecordAct moved(std::string from, std::string to, std::string folder) {
  return {.kind = Kind::move, .from = std::move(from), .to = std::move(to), .folder = folder};
}
RecordAct renamed(std::string from, std::string to) {
  return {.kind = Kind::rename, .from = std::move(from), .to = std::move(to), .folder = {}};
}

TEST(UndoLine, ActsAreReadFromTheirKnownEnds) {
  struct Case {
    std::string line;
    // Empty for a line that must not be taken for an act.
    std::optional<RecordAct> act;
  };
  // A name may itself hold " to ", " moved to " or " renamed to ", so the first such words need
  // not be the place to cut. A rename is told by names that differ in their extension alone: "x
  // renamed to y.png renamed to x renamed to y.jpg" cuts at the middle one, where both sides have
  // the stem "x renamed to y", while a.png and b.jpg make no act.
  const Case cases[] = {
      {"Moving icon.bmp to portrait", moved("icon.bmp", "portrait/icon.bmp", "portrait")},
      {"Moving pics\\a.jpg to landscape",
       moved("pics\\a.jpg", "landscape\\pics\\a.jpg", "landscape")},
      {"Moving 2024/trip/a.jpg to landscape",
       moved("2024/trip/a.jpg", "landscape/2024/trip/a.jpg", "landscape")},
      // Names that hold the words of the lines.
      {"Moving a to landscape to landscape",
       moved("a to landscape", "landscape/a to landscape", "landscape")},
      {"Moving x moved to 1.78 to portrait",
       moved("x moved to 1.78", "portrait/x moved to 1.78", "portrait")},
      {"Moving a.png renamed to a.jpg to portrait",
       moved("a.png renamed to a.jpg", "portrait/a.png renamed to a.jpg", "portrait")},
      {"landscape.jpg moved to 1.78", moved("landscape.jpg", "1.78/landscape.jpg", "1.78")},
      {"a moved to b.jpg moved to 1.5", moved("a moved to b.jpg", "1.5/a moved to b.jpg", "1.5")},
      {"Moving a.jpg to portrait moved to 1.78",
       moved("Moving a.jpg to portrait", "1.78/Moving a.jpg to portrait", "1.78")},
      {"vacation.png renamed to vacation.jpg", renamed("vacation.png", "vacation.jpg")},
      {"pics\\a b.jpeg renamed to pics\\a b.jpg", renamed("pics\\a b.jpeg", "pics\\a b.jpg")},
      {"README renamed to README.jpg", renamed("README", "README.jpg")},
      {"x renamed to y.png renamed to x renamed to y.jpg",
       renamed("x renamed to y.png", "x renamed to y.jpg")},
      {"Moving a.png renamed to Moving a.jpg", renamed("Moving a.png", "Moving a.jpg")},
      {"dir.v2/file renamed to dir.v2/file.png", renamed("dir.v2/file", "dir.v2/file.png")},
      // Windows forms: extended-length and share paths keep their roots.
      {"\\\\?\\C:\\pics\\a.png renamed to \\\\?\\C:\\pics\\a.jpg",
       renamed("\\\\?\\C:\\pics\\a.png", "\\\\?\\C:\\pics\\a.jpg")},
      {"\\\\server\\share\\a.png renamed to \\\\server\\share\\a.tif",
       renamed("\\\\server\\share\\a.png", "\\\\server\\share\\a.tif")},
      {"con.png renamed to con.jpg", renamed("con.png", "con.jpg")},
      // Lines that name no act.
      {"Splitting on Orientation", std::nullopt},
      {"vacation.png should have a jpg extension", std::nullopt},
      {"vacation.jpg has the correct jpg extension", std::nullopt},
      {"rename a.png a.jpg: File exists", std::nullopt},
      {"move a.jpg portrait/a.jpg: File exists", std::nullopt},
      {"move a moved to b.jpg 1.5/a moved to b.jpg: File exists", std::nullopt},
      {"a.png renamed to b.jpg", std::nullopt},
      {"a.png renamed to a.tar.gz", std::nullopt},
      {"a.jpg moved to portrait", std::nullopt},
      {"a.jpg moved to 1.78x", std::nullopt},
      {"Moving  to portrait", std::nullopt},
      {"Moving to portrait", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parseActLine(c.line), c.act);
  }
}

TEST(UndoLine, CarriageReturnsGoOnlyWhenEveryLineHasOne) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(recordLines("a\r\nb\r\n"), (Lines{"a", "b"}));
  // The last line has no end at all, which does not count against the others: a and b still lose
  // their CR.
  EXPECT_EQ(recordLines("a\r\nb\r\nc"), (Lines{"a", "b", "c"}));
  // A name ending in CR in a record of LF ends keeps it.
  EXPECT_EQ(recordLines("a\r\nb\n"), (Lines{"a\r", "b"}));
  EXPECT_EQ(recordLines("a\nb"), (Lines{"a", "b"}));
  // No bytes give no lines, not one empty line.
  EXPECT_EQ(recordLines(""), Lines{});
  // The marks of UTF-8 and of UTF-16, as Windows shells save what they
  // redirect.
  EXPECT_EQ(recordLines("\xEF\xBB\xBF\xC3\xA9.jpg\n"), (Lines{"\xC3\xA9.jpg"}));
  // The length is given because the text holds zero bytes, at which a plain literal would end: 2
  // bytes of mark and 4 units of 2 make 10. The literal is split after \xFE since the "a" would
  // otherwise be read as a further hex digit.
  EXPECT_EQ(recordLines(std::string("\xFF\xFE"
                                    "a\0\xE9\0\r\0\n\0",
                                    10)),
            (Lines{"a\xC3\xA9"}));
  EXPECT_EQ(recordLines(std::string("\xFE\xFF\0a\0\n", 6)), (Lines{"a"}));
}

TEST(UndoRecord, FailureLinesMarkTheActTheyFollowOrTheFirstLeft) {
  // Five of these nine lines are acts. The first failure marks act 0, right before it, and leaves
  // the same move at act 2 alone. The last one follows act 4 but names the move of act 1, whose
  // file name holds a ": " of its own.
  const std::vector<std::string> lines = {
      "Splitting on Orientation",
      "Moving a.jpg to portrait",
      "move a.jpg portrait/a.jpg: File exists",
      "Moving b: c.jpg to landscape",
      "Moving a.jpg to portrait",
      "Moving d.jpg to portrait",
      "x.png renamed to x.jpg",
      "rename x.png x.jpg: Permission denied",
      // Given after the record, as split's standard error kept apart.
      "move b: c.jpg landscape/b: c.jpg: Permission denied",
  };
  const Record record = readRecord(lines);
  EXPECT_TRUE(record.orientation);
  // Stops the test here on a wrong count, since acts[4] is read below.
  ASSERT_EQ(record.acts.size(), 5u);
  std::vector<bool> failed;
  for (const RecordAct& act : record.acts) failed.push_back(act.failed);
  EXPECT_EQ(failed, (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(failurePrefix(record.acts[4]), "rename x.png x.jpg: ");
}

TEST(UndoRecord, AFileNamedLikeAFailureLineIsAnAct) {
  // The second line begins with the very text a failure of the first act would, yet it is a whole
  // rename line, and that reading must win.
  const Record record = readRecord(
      {"a.png renamed to a.jpg", "rename a.png a.jpg: x.png renamed to rename a.png a.jpg: x.jpg"});
  ASSERT_EQ(record.acts.size(), 2u);
  EXPECT_FALSE(record.acts[0].failed);
  EXPECT_EQ(record.acts[1], renamed("rename a.png a.jpg: x.png", "rename a.png a.jpg: x.jpg"));
}

}  // namespace
}  // namespace picsift

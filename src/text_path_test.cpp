/*
 * Holds the path and UTF-16 functions against tables and single values with the answers they must
 * give. The loops feed a row to the UTF-8 function and, where the test covers one, to its UTF-16
 * or wide overload, so that both forms meet one set of expectations. The wide text is made by
 * copying char for char, which is right only while the rows stay ASCII; lengths and offsets then
 * agree in both forms. The checks are EXPECTs under a trace of the row's input, so one bad row
 * does not hide those after it. The tests share no state.
 */
#include "text_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace picsift {
namespace {

// The root grammar answers alike for a UTF-8 path and for the same path in
// UTF-16.
TEST(PathRoots, DrivesSharesAndDevices) {
  // Both numbers are lengths counted from the start of path, and they are separate answers:
  // \\?\C:\a has a share root of 6 and a drive of 0, because the path does not begin with the
  // letter.
  struct Row {
    std::string path;
    std::size_t drive, share;
  };
  // In \\?\UNC\srv\share\x the root is 4 for the prefix, 3 for UNC, then 1 + 3 for the server and
  // 1 + 5 for the share, 17 in all. UNC counts in either case and even when the share is absent (4
  // + 3 + 1 + 3 = 11), but uncx is an ordinary element, so the root ends after it at 8.
  const std::vector<Row> rows = {
      {"", 0, 0},
      {"C:", 2, 0},
      {"z:\\x", 2, 0},
      {"1:x", 0, 0},
      {"C", 0, 0},
      {"\\\\srv\\share", 0, 11},
      {"\\\\srv\\share\\a\\b", 0, 11},
      {"//srv/share/a", 0, 11},
      {"\\\\srv", 0, 0},
      {"\\\\srv\\", 0, 0},
      {"\\\\srv\\\\share", 0, 0},
      {"\\\\\\srv\\share", 0, 0},
      {"\\\\?\\C:\\a", 0, 6},
      {"\\\\.\\COM1", 0, 8},
      {"//./Z:/b", 0, 6},
      {"\\\\?\\", 0, 4},
      {"\\\\?", 0, 0},
      {"\\\\?x\\share\\a", 0, 10},  // a server named "?x"
      {"\\\\?\\UNC\\srv\\share\\x", 0, 17},
      {"\\\\?\\unc\\srv", 0, 11},
      {"\\\\?\\uncx\\srv\\share", 0, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::u16string wide(row.path.begin(), row.path.end());
    EXPECT_EQ(driveLength(row.path), row.drive);
    EXPECT_EQ(driveLength(wide), row.drive);
    EXPECT_EQ(shareRootLength(row.path), row.share);
    EXPECT_EQ(shareRootLength(wide), row.share);
  }
  // The result is an offset into the whole path, not a length from the start point: the element cd
  // begins at 3 and ends at 5. Without a further separator it is the size of the path.
  EXPECT_EQ(elementEnd(std::string_view("ab/cd\\e"), 0), 2u);
  EXPECT_EQ(elementEnd(std::u16string_view(u"ab/cd\\e"), 3), 5u);
  EXPECT_EQ(elementEnd(std::string_view("abc"), 1), 3u);
}

// The last element, the name as typed and the extension of a path.
TEST(PathElements, LastElementNameAndExtension) {
  // lastElement and name differ only where a drive has no separator after it: for C:a.png the last
  // element begins at 2, but the name as typed begins at 0.
  struct Row {
    std::string path;
    std::size_t lastElement, name;
    std::string extension;
  };
  // The extension is sought in the last element alone, so the dot of the folder in d.x/a does not
  // count. A dot at the very end gives "." and a leading dot gives the whole name.
  const std::vector<Row> rows = {
      {"", 0, 0, ""},
      {"a.jpg", 0, 0, ".jpg"},
      {"d/a.jpg", 2, 2, ".jpg"},
      {"d\\e/a.tar.gz", 4, 4, ".gz"},
      {"d.x/a", 4, 4, ""},
      {"d/", 2, 2, ""},
      {"C:a.png", 2, 0, ".png"},
      {"C:.png", 2, 0, ".png"},
      {"C:\\x\\b.", 5, 5, "."},
      {".hidden", 0, 0, ".hidden"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(lastElementStart(row.path), row.lastElement);
    EXPECT_EQ(lastElementStart(std::wstring(row.path.begin(), row.path.end())), row.lastElement);
    EXPECT_EQ(nameStart(row.path), row.name);
    EXPECT_EQ(extensionOf(row.path), row.extension);
  }
}

// What keeps a path inside the folder it is read in: no root, no drive and
// no ".." element.
TEST(PathElements, RootsAndParentElements) {
  struct Row {
    std::string path;
    bool root, parent;
  };
  // C:a counts as rooted although no separator follows the drive. An element must be exactly ".."
  // to be a parent, so ..b and ... are plain names.
  const std::vector<Row> rows = {
      {"a/b", false, false},   {"/a", true, false},       {"\\a", true, false},
      {"C:a", true, false},    {"../a", false, true},     {"a\\..", false, true},
      {"a/../b", false, true}, {"a/..b/c", false, false}, {"...", false, false},
      {"", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(hasRoot(row.path), row.root);
    EXPECT_EQ(holdsParentElement(row.path), row.parent);
  }
  // holdsParentElement takes UTF-8 only, so the UTF-16 overload of isParentElement is not reached
  // by the rows above and is called here directly.
  EXPECT_TRUE(isParentElement(std::u16string_view(u"..")));
  EXPECT_FALSE(isParentElement(std::u16string_view(u"...")));
}

TEST(Surrogates, PairsJoinAndSplit) {
  EXPECT_TRUE(isHighSurrogate(0xD83D));
  EXPECT_FALSE(isHighSurrogate(0xDE00));
  EXPECT_TRUE(isLowSurrogate(0xDE00));
  EXPECT_FALSE(isLowSurrogate(0xD83D));
  // 0xD83D gives 0x3D << 10 = 0xF400 and 0xDE00 gives 0x200; with 0x10000 added that is 0x1F600.
  // The next line joins the last unit of each range, which must land on the highest code point.
  EXPECT_EQ(joinSurrogates(0xD83D, 0xDE00), U'\U0001F600');
  EXPECT_EQ(joinSurrogates(0xDBFF, 0xDFFF), U'\U0010FFFF');
  std::u16string out;
  // U+FFFF is the last character that fits one unit and U+10000 the first that needs a pair. All
  // five go into the same string, which also shows that earlier text is kept: 3 single units and 2
  // pairs, 7 units.
  for (char32_t code : {U'a', U'\u00e9', U'\uFFFF', U'\U00010000', U'\U0001F600'}) {
    appendUtf16(out, code);
  }
  EXPECT_EQ(out, u"a\u00e9\uFFFF\U00010000\U0001F600");
  out.clear();
  appendUtf16(out, 0xD800);  // a lone surrogate keeps its unit
  EXPECT_EQ(out, std::u16string(1, char16_t{0xD800}));
}

// Checks the cleaning of path, and of its UTF-16 form, which the Windows
// layer cleans by the same rules.
void expectCleaned(const std::string& path, const std::string& expected) {
  SCOPED_TRACE("path \"" + path + "\"");
  EXPECT_EQ(cleanPath(path), expected);
  const std::u16string wide(path.begin(), path.end());
  EXPECT_EQ(cleanPath(std::u16string_view(wide)), std::u16string(expected.begin(), expected.end()));
}

TEST(CleanPath, Cases) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"a", "a"},
      {"a/b", "a\\b"},
      {"a\\b/c", "a\\b\\c"},
      {"a//b\\\\c", "a\\b\\c"},
      {"a/", "a"},
      {"./a/./b/.", "a\\b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"a/b/../..", "."},
      {"../a", "..\\a"},
      {"a/../../b", "..\\b"},
      {"../../a/..", "..\\.."},
      {"...", "..."},
      {".hidden/..", "."},
      {"/", "\\"},
      {"//a//", "\\a"},
      {"/..", "\\"},
      {"/a/../../b", "\\b"},
      {"/usr/bin/picsift", "\\usr\\bin\\picsift"},
      {"C:", "C:."},
      {"c:a", "c:a"},
      {"C:a/..", "C:."},
      {"C:a/../..", "C:.."},
      {"C:/", "C:\\"},
      {"C:\\..", "C:\\"},
      {"C:/x/./y/", "C:\\x\\y"},
      {"C:.\\x", "C:x"},
      {"1:a", "1:a"},
      {"a:b:c", "a:b:c"},
  };
  for (const auto& [path, expected] : rows) expectCleaned(path, expected);
}

TEST(CleanPath, KeepsShareAndDeviceRoots) {
  // The root keeps its separators as typed, so //srv/share/a/./b changes only after the share. A
  // separator that follows the root survives even when nothing is left behind it: \\srv\share\x\..
  // keeps its final one, while \\srv\share gains none.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"\\\\srv\\share\\", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\a//b\\", "\\\\srv\\share\\a\\b"},
      {"//srv/share/a/./b", "//srv/share\\a\\b"},
      {"\\\\srv\\share\\..\\..\\a", "\\\\srv\\share\\a"},
      {"\\\\srv\\share\\x\\..", "\\\\srv\\share\\"},
      {"\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b"},
      {"\\\\?\\C:\\..", "\\\\?\\C:\\"},
      {"\\\\?\\C:", "\\\\?\\C:"},
      {"\\\\?\\UNC\\srv\\share\\..\\x", "\\\\?\\UNC\\srv\\share\\x"},
      {"\\\\?\\unc\\srv\\share\\..", "\\\\?\\unc\\srv\\share\\"},
      {"\\\\.\\Z:\\photos\\..\\..", "\\\\.\\Z:\\"},
      {"//./Z:/photos/b.", "//./Z:\\photos\\b."},
      {"\\\\.\\COM1", "\\\\.\\COM1"},
      {"\\\\?\\", "\\\\?\\"},
      // Without both server and share the separators only repeat.
      {"\\\\srv", "\\srv"},
      {"\\\\srv\\", "\\srv"},
      {"\\\\srv\\\\share", "\\srv\\share"},
      {"\\\\\\srv\\share", "\\srv\\share"},
      {"\\\\.", "\\"},
      {"\\\\?", "\\?"},
  };
  for (const auto& [path, expected] : rows) expectCleaned(path, expected);
}

TEST(JoinPath, FolderSeparatorAndNameAsTheyAre) {
  struct Row {
    std::string folder, name;
    char separator;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {".", "a.png", '\\', ".\\a.png"}, {"photos/2020", "b.gif", '/', "photos/2020/b.gif"},
      {"C:", "x", '\\', "C:\\x"},       {"\\\\srv\\share", "a\\b", '\\', "\\\\srv\\share\\a\\b"},
      {"a/", "b", '\\', "a/\\b"},       {"", "b", '/', "/b"},
      {"a", "", '\\', "a\\"},
  };
  // Starts with text and is carried from row to row, so a joinPathInto that appended, or left the
  // tail of a longer result behind, would fail.
  std::string reused = "held before";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder + " + " + row.name);
    EXPECT_EQ(joinPath(row.folder, row.name, row.separator), row.expected);
    // Two checks are needed: this one reads the returned view, the next the string itself, and
    // both must hold the same path.
    EXPECT_EQ(joinPathInto(reused, row.folder, row.name, row.separator), row.expected);
    EXPECT_EQ(reused, row.expected);
  }
  // Leaves out the separator to pin the default, a backslash.
  EXPECT_EQ(joinPath("a", "b"), "a\\b");
}

}  // namespace
}  // namespace picsift

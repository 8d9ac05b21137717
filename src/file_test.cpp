#include "file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "text_path.h"

namespace picsift {
namespace {

// The matcher's and the expansion's results with a malformed pattern as no
// value, the way the cases below state them.
std::optional<bool> matched(std::string_view pattern, std::string_view name) {
  auto [yes, malformed] = matchName(pattern, name);
  if (malformed) return std::nullopt;
  return yes;
}

// Paths as the cases below state them.
using Paths = std::vector<std::string>;

std::optional<Paths> expandPattern(std::string_view pattern) {
  auto [paths, malformed] = getFiles(pattern);
  if (malformed) return std::nullopt;
  return Paths(paths.begin(), paths.end());
}

namespace fs = std::filesystem;

// A matcher outcome: nullopt stands for a malformed pattern.
constexpr std::optional<bool> yes = true, no = false, bad = std::nullopt;

std::string show(std::optional<bool> r) { return !r ? "malformed" : *r ? "match" : "no match"; }

TEST(MatchName, Cases) {
  struct Row {
    std::string pattern, name;
    std::optional<bool> expected;
  };
  const std::vector<Row> rows = {
      // Stars stay within one name.
      {"*", "", yes},
      {"*", "abc", yes},
      {"*", "a\\b", no},
      {"*", "a/b", no},
      {"a*", "a", yes},
      {"*.jpg", "a.jpg", yes},
      {"*.jpg", "a.jpg.png", no},
      {"*.jpg", "B.JPG", no},
      {"*a", "aaa", yes},
      {"a*b*c", "aXbYc", yes},
      {"a*b*c", "aXbYcZ", no},
      {"a**c", "abc", yes},
      {"*x*", "a/x", no},
      // "?" takes one character, however many bytes encode it.
      {"?", "", no},
      {"?", "\xC3\xA9", yes},
      {"??", "\xC3\xA9", no},
      {"a?c", "abc", yes},
      {"a?c", "a/c", no},
      {"a?c", "a\\c", no},
      {"img?.png", "img10.png", no},
      // A star never stops inside a character.
      {"*[^\xC3\xA9]", "\xC3\xA9", no},
      {"*?", "\xC3\xA9", yes},
      // Classes, ranges by code point, negation with "^" only.
      {"[ab]x", "bx", yes},
      {"[ab]x", "cx", no},
      {"[^ab]x", "cx", yes},
      {"[^ab]x", "ax", no},
      {"[!a]", "!", yes},
      {"[!a]", "b", no},
      {"[a-c]", "b", yes},
      {"[a-c]", "d", no},
      {"[a-cx-z]", "y", yes},
      {"[z-a]", "m", no},
      {"[\xC3\xA9-\xC3\xAB]", "\xC3\xAA", yes},
      {"[\xC3\xA9-\xC3\xAB]", "e", no},
      {"[a^]", "^", yes},
      {"[*]", "*", yes},
      {"[*]", "a", no},
      {"]", "]", yes},
      {"-", "-", yes},
      // Comparison is by bytes: letter case counts, a leading dot is plain.
      {"A.JPG", "a.jpg", no},
      {".*", ".hidden", yes},
      {"*", ".hidden", yes},
      // Malformed classes, found only when a character of the name meets them.
      {"[]", "", no},
      {"[]", "x", bad},
      {"[]a]", "a", bad},
      {"[^]", "a", bad},
      {"[^]a]", "a", bad},
      {"[-a]", "a", bad},
      {"[a-]", "a", bad},
      {"[a--]", "a", bad},
      {"[a-]]", "]", bad},
      {"[a-c-e]", "b", bad},
      {"[", "a", bad},
      {"[a", "a", bad},
      {"[a-b", "a", bad},
      {"[^", "a", bad},
      {"x[", "x", no},
      {"x[", "y", no},
      {"x[", "xy", bad},
      {"*[", "x", bad},
      {"x*[", "x", no},
      {"x*[", "xy", bad},
      {"a*b[", "acb", no},
      {"a*b[", "abc", bad},
      {"[ab]x[", "cxy", no},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(matched(row.pattern, row.name)), show(row.expected))
        << "pattern \"" << row.pattern << "\" name \"" << row.name << "\"";
  }
}

// Compares the matcher with a plain recursive reading of the rules on
// random well-formed patterns and names within one folder, to catch a wrong
// choice among star positions.
bool referenceMatch(std::string_view p, std::string_view n) {
  if (p.empty()) return n.empty();
  if (p[0] == '*') {
    for (std::size_t i = 0;; ++i) {
      if (referenceMatch(p.substr(1), n.substr(i))) return true;
      if (i == n.size()) return false;
    }
  }
  if (n.empty()) return false;
  if (p[0] == '?') return referenceMatch(p.substr(1), n.substr(1));
  if (p[0] == '[') {  // only "[xy]" occurs here
    return (n[0] == p[1] || n[0] == p[2]) && referenceMatch(p.substr(4), n.substr(1));
  }
  return p[0] == n[0] && referenceMatch(p.substr(1), n.substr(1));
}

TEST(MatchName, AgreesWithReferenceOnRandomPatterns) {
  std::mt19937 random(12345);
  auto pick = [&](const std::string& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, name;
    auto patternLength = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < patternLength; ++i) {
      char c = pick("ab*?[");
      if (c == '[') {
        pattern += std::string("[") + pick("ab") + pick("bc") + "]";
      } else {
        pattern += c;
      }
    }
    auto nameLength = std::uniform_int_distribution<int>(0, 7)(random);
    for (int i = 0; i < nameLength; ++i) name += pick("aabc");
    std::optional<bool> got = matched(pattern, name);
    ASSERT_TRUE(got.has_value()) << pattern;
    ASSERT_EQ(*got, referenceMatch(pattern, name))
        << "pattern \"" << pattern << "\" name \"" << name << "\"";
  }
}

// Names of a folder sort by their bytes whatever their lengths and however
// many leading bytes they share: short names, names alike in their first
// eight bytes, bytes above 0x7F, the last name of the buffer.
TEST(PathListOrder, AgreesWithSortedTexts) {
  std::mt19937 random(7);
  const std::string alphabet = std::string("ab.\x7F\x80\xC3\xFF") + '\x01';
  for (int round = 0; round < 200; ++round) {
    const std::string printed = round % 2 ? "photos\\" : "";
    PathList list;
    list.add("typed first");
    list.beginFolder(printed, "photos");
    std::vector<std::string> expected;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int n = 0; n < count; ++n) {
      std::string name;
      for (std::size_t length = 1 + random() % 12; name.size() < length;) {
        name += alphabet[random() % alphabet.size()];
      }
      list.addEntry(name, EntryType::regular);
      expected.push_back(printed + name);
    }
    list.sortFrom(1);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got(std::next(list.begin()), list.end());
    ASSERT_EQ(got, expected) << "round " << round;
    EXPECT_EQ(list[0], "typed first");
  }
}

// Sorts names as one folder's entries after a typed path, each with a type
// of its own, and checks the order against sorted texts and that every name
// kept its type, and the path before the folder its place.
void expectSortedAsTexts(const std::vector<std::string>& names, const std::string& printed,
                         const std::string& label) {
  PathList list;
  list.add("typed first");
  list.beginFolder(printed, "photos");
  const EntryType types[] = {EntryType::regular, EntryType::folder, EntryType::other,
                             EntryType::unknown};
  const auto typeOf = [&](const std::string& name) {
    return types[std::hash<std::string>{}(name) % std::size(types)];
  };
  for (const std::string& name : names) list.addEntry(name, typeOf(name));
  list.sortFrom(1);
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(printed + name);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(std::vector<std::string>(std::next(list.begin()), list.end()), expected) << label;
  EXPECT_EQ(list[0], "typed first") << label;
  EXPECT_EQ(list.type(0), EntryType::unknown) << label;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const std::string name(list[i].substr(printed.size()));
    EXPECT_EQ(list.type(i), typeOf(name)) << label << ": " << name;
    EXPECT_EQ(list.systemPath(i), "photos\\" + name) << label;
  }
}

// What the names of a folder share decides nothing: names alike up to where
// they end or far past the first bytes, a name that is all they share, bytes
// of zero that are not the end of a name.
TEST(PathListOrder, SharedPartsAndTies) {
  using namespace std::string_literals;
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"a single name", {"holiday-0000001.jpg"}},
      {"one name, many times", {"IMG_0001.JPG", "IMG_0001.JPG", "IMG_0001.JPG"}},
      {"the shared part is a name itself",
       {"IMG_12.JPG", "IMG_1", "IMG_10.JPG", "IMG_", "IMG_1.JPG", "IMG_"}},
      {"alike up to one byte", {"DSC0001b", "DSC0001a", "DSC0001", "DSC0001c"}},
      {"alike far past a key",
       {"holiday-2024-summer-beach-0002.jpg", "holiday-2024-summer-beach-0001.jpg",
        "holiday-2024-summer-beach-0001.jpeg", "holiday-2024-summer-beach-0001.jp",
        "holiday-2024-summer-beach-000", "holiday-2024-summer-beach-0001.jpg.bak"}},
      {"groups that share their own parts",
       {"birthday-0002.jpg", "holiday-0002.jpg", "birthday-0001.jpg", "holiday-0001.jpg",
        "holiday-0001.png", "birthday-0001.png", "b", "holiday"}},
      {"bytes above 0x7F",
       {"\xC3\xA9t\xC3\xA9-01.jpg", "\xC3\xA9t\xC3\xA9-1.jpg", "\xC3\xA9t\xC3\xA9-\xFF.jpg",
        "\xC3\xA9t\xC3\xA9-\x7F.jpg", "\xC3\xA9t\xC3\xA9-\x80.jpg", "\xC3\xA9t\xC3\xA9"}},
      {"zero bytes are bytes",
       {"ab"s, "ab\0"s, "ab\0\0\0\0\0\0\0"s, "ab\0\0\0\0\0\0"s, "ab\0\0\0\0\0\0\0\x01"s,
        "ab\x01"s}},
  };
  for (const auto& [label, names] : rows) {
    expectSortedAsTexts(names, "", label);
    expectSortedAsTexts(names, "photos\\", label + " in a folder");
  }
}

// Numbered files of a few cameras, in the thousands and out of order, as
// large folders hold them: series that share bytes after differing ones.
TEST(PathListOrder, NumberedSeries) {
  std::vector<std::string> names;
  for (const char* series : {"IMG_", "IMG_E", "DSC0", "DSCF", "holiday-"}) {
    for (int i = 0; i < 700; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%04d", i * 7 % 1000);
      for (const char* extension : {".JPG", ".CR2"})
        names.push_back(series + (number + std::string(extension)));
    }
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(5));
  expectSortedAsTexts(names, "", "series");
  expectSortedAsTexts(names, "photos\\", "series in a folder");
}

// A folder of tens of thousands: its first bytes are put in order in place,
// and only then groups small enough for room of their own.
TEST(PathListOrder, LargeFolder) {
  std::vector<std::string> names;
  for (int i = 0; i < 60000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i % 5 ? "holiday-%06d.jpg" : "IMG_%05d.JPG", i * 7919 % 60000);
    names.push_back(name);
  }
  std::shuffle(names.begin(), names.end(), std::mt19937(3));
  expectSortedAsTexts(names, "", "large");
}

// Many names that share long parts at several depths, as numbered files of
// a few series do.
TEST(PathListOrder, AgreesWithSortedTextsOnLongSharedParts) {
  std::mt19937 random(11);
  const std::vector<std::string> pieces = {"holiday-", "IMG_", "0", "00",   "1",
                                           "9",        ".jpg", ".", "\x80", std::string(1, '\0')};
  for (int round = 0; round < 100; ++round) {
    std::vector<std::string> names;
    const std::string series = round % 3 ? "holiday-2024-" : "";
    for (int n = 1 + static_cast<int>(random() % 300); n > 0; --n) {
      std::string name = series;
      for (std::size_t count = 1 + random() % 8; count > 0; --count) {
        name += pieces[random() % pieces.size()];
      }
      names.push_back(name);
    }
    expectSortedAsTexts(names, round % 2 ? "photos\\" : "", "round " + std::to_string(round));
  }
}

// Works in a fresh temporary folder as the current directory, since
// expansion resolves relative patterns there.
class ExpandPattern : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(previous_); }

  // Makes each entry: a name ending in "/" is a folder, anything else an
  // empty file (its folders made on the way). Names are UTF-8.
  static void make(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      fs::path path(std::u8string(entry.begin(), entry.end()));
      if (entry.back() == '/') {
        fs::create_directories(path);
      } else {
        if (path.has_parent_path()) fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "text";
      }
    }
  }

  static std::string joined(const std::optional<Paths>& paths) {
    if (!paths) return "malformed";
    std::string text;
    for (const std::string& p : *paths) text += "[" + p + "]";
    return text;
  }

  fixtures::ScratchFolder scratch_{"file"};
  fs::path previous_, dir_ = scratch_.path();
};

struct ExpandRow {
  std::string label;
  std::vector<std::string> entries;
  std::string pattern;
  std::optional<Paths> expected;
};

constexpr bool caseInsensitiveFiles =
#ifdef _WIN32
    true;
#else
    false;
#endif

TEST_F(ExpandPattern, Cases) {
  const std::vector<ExpandRow> rows = {
      // The examples of how selection behaves.
      {"all, folders too, by bytes",
       {"b.png", "a.jpg", "Z.gif", "sub/"},
       "*",
       Paths{"Z.gif", "a.jpg", "b.png", "sub"}},
      {"case-sensitive match", {"a.jpg", "B.JPG", "c.jpeg"}, "*.jpg", Paths{"a.jpg"}},
      {"no wildcard: the file system decides",
       {"a.jpg"},
       "A.JPG",
       caseInsensitiveFiles ? Paths{"A.JPG"} : Paths{}},
      {"question mark",
       {"img1.png", "img10.png", "img2.png"},
       "img?.png",
       Paths{"img1.png", "img2.png"}},
      {"class", {"a.jpg", "b.png", "c.gif"}, "[ab]*", Paths{"a.jpg", "b.png"}},
      {"sub-folder", {"sub/x.jpg", "sub/y.jpg"}, "sub/*.jpg", Paths{"sub\\x.jpg", "sub\\y.jpg"}},
      {"wildcard folder part",
       {"p/2.jpg", "q/1.jpg", "r.jpg"},
       "*/*.jpg",
       Paths{"p\\2.jpg", "q\\1.jpg"}},
      {"nothing there", {}, "nothing.jpg", Paths{}},

      // Patterns without wildcards come back as typed.
      {"empty pattern", {"a"}, "", Paths{}},
      {"folder by name", {"sub/"}, "sub", Paths{"sub"}},
      {"not cleaned", {"sub/x.txt"}, "./sub//x.txt", Paths{"./sub//x.txt"}},
      {"trailing separator kept", {"sub/"}, "sub/", Paths{"sub/"}},

      // Order and names.
      {"byte order",
       {"b", "C", "_", "1", "10", "2", "\xC3\xA9", "z"},
       "*",
       Paths{"1", "10", "2", "C", "_", "b", "z", "\xC3\xA9"}},
      {"dot names like others", {".hidden", "a", ".git/"}, "*", Paths{".git", ".hidden", "a"}},
      {"empty folder", {}, "*", Paths{}},
      {"one UTF-8 character", {"\xC3\xA9.txt", "ab.txt"}, "?.txt", Paths{"\xC3\xA9.txt"}},

      // Folder parts: cleaned, searched once, no descent.
      {"dot folder gives bare names", {"a.txt", "sub/b.txt"}, "./*.txt", Paths{"a.txt"}},
      {"dot-dot folder", {"a.txt", "sub/b.txt"}, "sub/../*.txt", Paths{"a.txt"}},
      {"repeated separators", {"sub/b.txt"}, "sub//*", Paths{"sub\\b.txt"}},
      {"backslash separates", {"sub/in/c.txt"}, "sub\\in/*", Paths{"sub\\in\\c.txt"}},
      {"no descent", {"sub/in/c.txt", "sub/d.txt"}, "sub/*", Paths{"sub\\d.txt", "sub\\in"}},
      {"missing folder", {"a.txt"}, "nosuch/*", Paths{}},
      {"file as folder", {"a.txt"}, "a.txt/*", Paths{}},
      {"wildcards at two levels",
       {"p/x/1", "p/y/2", "q/x/3", "q/z"},
       "?/*/*",
       Paths{"p\\x\\1", "p\\y\\2", "q\\x\\3"}},
      {"folder expansion order", {"b/1", "a/2", "c/"}, "[ab]/*", Paths{"a\\2", "b\\1"}},
      {"wildcard folder after dot-dot", {"p/1", "q/2"}, "p/../[q]/*", Paths{"q\\2"}},

      // Malformed classes matter only once a name reaches them.
      {"unclosed class, empty folder", {}, "a[", Paths{}},
      {"unclosed class, names differ earlier", {"b", "c.txt"}, "a[", Paths{}},
      {"unclosed class, name ends first", {"a"}, "a[", Paths{}},
      {"unclosed class reached", {"a.txt", "ab"}, "a[", std::nullopt},
      {"empty class reached", {"x"}, "[]", std::nullopt},
      {"malformed after other folders matched", {"p/a", "q/ab"}, "*/a[", std::nullopt},
      {"malformed folder part", {"sub/a"}, "[/*", std::nullopt},
      {"malformed folder part, no folders", {}, "s[/*", Paths{}},
  };
  for (const ExpandRow& row : rows) {
    SCOPED_TRACE(row.label + ": pattern \"" + row.pattern + "\"");
    fs::current_path(dir_);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    make(row.entries);
    EXPECT_EQ(joined(expandPattern(row.pattern)), joined(row.expected));
  }
}

TEST_F(ExpandPattern, PatternsReachingOutside) {
  make({"in/a.txt", "in/b.png"});
  std::string folder = (dir_ / "in").string();
  std::string expected = folder + "/a.txt";
  for (char& c : expected) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(joined(expandPattern(folder + "/*.txt")), joined(Paths{expected}));
  // A folder without wildcards comes back as typed, separators untouched.
  EXPECT_EQ(joined(expandPattern(folder)), joined(Paths{folder}));

  // Leading ".." elements stay, as the path is relative.
  std::string up = "../" + dir_.filename().string();
  EXPECT_EQ(joined(expandPattern(up + "/in/../in/*.txt")),
            joined(Paths{"..\\" + dir_.filename().string() + "\\in\\a.txt"}));
}

// The root of the current drive is a folder of its own, however many
// separators spell it, and its entries print below it: they are what the
// standard library lists there.
TEST_F(ExpandPattern, RootIsSearchedAsAFolderOfItsOwn) {
  Paths expected;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_.root_path())) {
    const std::u8string name = entry.path().filename().u8string();
    expected.push_back("\\" + std::string(name.begin(), name.end()));
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_FALSE(expected.empty());
  for (const char* root : {"/*", "\\*", "//*"}) {
    EXPECT_EQ(joined(expandPattern(root)), joined(expected)) << root;
  }
}

#ifndef _WIN32
// Elsewhere a drive is only a name, so a folder called "C:." shows how a
// bare drive is searched and how its paths print.
TEST_F(ExpandPattern, BareDriveSearchesItsCurrentFolder) {
  make({"C:./x.txt", "C:./y.png", "C:/z.txt", "C:x/w.txt", "1:a"});
  EXPECT_EQ(joined(expandPattern("C:*.txt")), joined(Paths{"C:x.txt"}));
  EXPECT_EQ(joined(expandPattern("C:/*.txt")), joined(Paths{"C:\\z.txt"}));
  EXPECT_EQ(joined(expandPattern("C:[xy]*")), joined(Paths{"C:x.txt", "C:y.png"}));
  EXPECT_EQ(joined(expandPattern("C:x\\*")), joined(Paths{"C:x\\w.txt"}));
  // No letter, no drive: "1:" is part of a name.
  EXPECT_EQ(joined(expandPattern("1:*")), joined(Paths{"1:a"}));
}
#endif

std::string backslashed(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

#ifdef _WIN32
// The "?" of "\\?\" is part of the root, not a wildcard, and a device
// path's matches keep the root as typed.
TEST_F(ExpandPattern, DevicePathsKeepTheirRoot) {
  make({"in/a.txt", "in/b.png", "in/sub/c.txt"});
  const std::string full = backslashed(dir_.string());
  for (const std::string& root : {"\\\\?\\" + full, "\\\\.\\" + full, "//?/" + full}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(joined(expandPattern(root + "\\in\\*.txt")), joined(Paths{root + "\\in\\a.txt"}));
    EXPECT_EQ(joined(expandPattern(root + "\\in\\a.txt")), joined(Paths{root + "\\in\\a.txt"}));
    EXPECT_EQ(joined(expandPattern(root + "\\*\\*")),
              joined(Paths{root + "\\in\\a.txt", root + "\\in\\b.png", root + "\\in\\sub"}));
  }
}
#else
// Here "//first/second" is the folder "/first/second", so the full path of
// the test folder spelled as a share shows how shares expand.
TEST_F(ExpandPattern, SharesKeepTheirRootAsTyped) {
  make({"in/a.txt", "in/b.png", "in/sub/c.txt"});
  const std::string share = "\\" + backslashed(dir_.string());
  const std::string slashed = "/" + dir_.string();
  struct Row {
    std::string pattern;
    Paths expected;
  };
  const std::vector<Row> rows = {
      {share + "\\in\\*.txt", {share + "\\in\\a.txt"}},
      {share + "\\in\\..\\in\\*.txt", {share + "\\in\\a.txt"}},
      {share + "\\*\\*", {share + "\\in\\a.txt", share + "\\in\\b.png", share + "\\in\\sub"}},
      {share + "\\in\\sub\\[c]*", {share + "\\in\\sub\\c.txt"}},
      {slashed + "/in/*.png", {slashed + "\\in\\b.png"}},
      {share + "\\in\\b.png", {share + "\\in\\b.png"}},
      // The share is a folder of its own, kept as typed.
      {share + "\\*", {share + "\\in"}},
      {slashed + "/*", {slashed + "\\in"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(joined(expandPattern(row.pattern)), joined(row.expected)) << row.pattern;
  }
}
#endif

TEST(SelfExecutable, Cleaned) {
  const std::string& path = selfExecutable();
  EXPECT_NE(path, ".");
  EXPECT_EQ(path.find('/'), path.npos) << path;
  EXPECT_EQ(path, cleanPath(path));
}

}  // namespace
}  // namespace picsift

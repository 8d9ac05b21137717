#include "platform_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace platform = picsift::platform;

namespace {

// Shows UTF-16 units and bytes readably in failure messages.
std::string show(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%04X>", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

std::string showBytes(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// A drive's current folder as the system would give it: D: has one, E: none.
std::u16string driveFolder(char16_t drive) {
  if (drive == u'D' || drive == u'd') return u"D:\\photos\\2019";
  if (drive == u'E') return u"";
  return std::u16string(1, drive) + u":\\";
}

TEST(ExtendedPath, Cases) {
  struct Row {
    std::string path, current, expected;
  };
  const std::string cwd = "C:\\work\\dir";
  const std::vector<Row> rows = {
      // Relative paths join the current folder; "." and ".." resolve.
      {"a.jpg", cwd, "\\\\?\\C:\\work\\dir\\a.jpg"},
      {"sub/a.jpg", cwd, "\\\\?\\C:\\work\\dir\\sub\\a.jpg"},
      {"sub\\\\a.jpg", cwd, "\\\\?\\C:\\work\\dir\\sub\\a.jpg"},
      {".\\a.jpg", cwd, "\\\\?\\C:\\work\\dir\\a.jpg"},
      {".", cwd, "\\\\?\\C:\\work\\dir"},
      {"..\\a.jpg", cwd, "\\\\?\\C:\\work\\a.jpg"},
      {"../../../../a.jpg", cwd, "\\\\?\\C:\\a.jpg"},
      {"../..", cwd, "\\\\?\\C:\\"},
      {"sub\\", cwd, "\\\\?\\C:\\work\\dir\\sub\\"},
      {"sub/./..", cwd, "\\\\?\\C:\\work\\dir"},
      {"a.jpg", "C:\\", "\\\\?\\C:\\a.jpg"},
      {"a.jpg", "C:/work/", "\\\\?\\C:\\work\\a.jpg"},
      // Names the system would otherwise change or take for a device.
      {"con.jpg", cwd, "\\\\?\\C:\\work\\dir\\con.jpg"},
      {"sub\\NUL", cwd, "\\\\?\\C:\\work\\dir\\sub\\NUL"},
      {"com1.png", cwd, "\\\\?\\C:\\work\\dir\\com1.png"},
      {"conin$.gif", cwd, "\\\\?\\C:\\work\\dir\\conin$.gif"},
      {"b.jpg.", cwd, "\\\\?\\C:\\work\\dir\\b.jpg."},
      {"c.png ", cwd, "\\\\?\\C:\\work\\dir\\c.png "},
      {"dots.../x", cwd, "\\\\?\\C:\\work\\dir\\dots...\\x"},
      {"...", cwd, "\\\\?\\C:\\work\\dir\\..."},
      // Rooted on the current drive.
      {"\\x\\y", cwd, "\\\\?\\C:\\x\\y"},
      {"/x/../../y", cwd, "\\\\?\\C:\\y"},
      {"\\", cwd, "\\\\?\\C:\\"},
      {"\\\\\\x", cwd, "\\\\?\\C:\\x"},  // no server: repeated separators
      // Drives.
      {"D:\\x\\..\\y", cwd, "\\\\?\\D:\\y"},
      {"d:/", cwd, "\\\\?\\d:\\"},
      {"C:\\..", cwd, "\\\\?\\C:\\"},
      {"D:a.jpg", cwd, "\\\\?\\D:\\photos\\2019\\a.jpg"},
      {"D:", cwd, "\\\\?\\D:\\photos\\2019"},
      {"D:..\\..\\..\\x", cwd, "\\\\?\\D:\\x"},
      {"d:a", cwd, "\\\\?\\D:\\photos\\2019\\a"},
      {"E:a", cwd, "\\\\?\\E:\\a"},
      {"Z:a", cwd, "\\\\?\\Z:\\a"},
      // Shares.
      {"\\\\srv\\share\\a.jpg", cwd, "\\\\?\\UNC\\srv\\share\\a.jpg"},
      {"//srv/share/x/../a", cwd, "\\\\?\\UNC\\srv\\share\\a"},
      {"\\\\srv\\share\\..\\..\\a", cwd, "\\\\?\\UNC\\srv\\share\\a"},
      {"\\\\srv\\share", cwd, "\\\\?\\UNC\\srv\\share"},
      {"\\\\srv\\share\\", cwd, "\\\\?\\UNC\\srv\\share\\"},
      {"\\\\srv\\share\\aux.jpg", cwd, "\\\\?\\UNC\\srv\\share\\aux.jpg"},
      // A "?" or "." not followed by a separator begins a server's name.
      {"\\\\?x\\share\\a", cwd, "\\\\?\\UNC\\?x\\share\\a"},
      {"\\\\.x\\.\\b", cwd, "\\\\?\\UNC\\.x\\.\\b"},
      // A server without a share names no file.
      {"\\\\srv", cwd, "\\\\?\\UNC\\srv"},
      {"//tmp/", cwd, "\\\\?\\UNC\\tmp"},
      {"\\\\srv\\\\x\\..", cwd, "\\\\?\\UNC\\srv"},
      // Extended paths stay exactly as they are; device paths become them.
      {"\\\\?\\C:\\a\\..\\b.", cwd, "\\\\?\\C:\\a\\..\\b."},
      {"\\\\?\\UNC\\srv\\share\\x", cwd, "\\\\?\\UNC\\srv\\share\\x"},
      {"\\\\.\\Z:\\photos\\a.jpg", cwd, "\\\\?\\Z:\\photos\\a.jpg"},
      {"\\\\.\\Z:\\photos\\..\\..\\b.", cwd, "\\\\?\\Z:\\b."},
      {"//./Z:/photos", cwd, "\\\\?\\Z:\\photos"},
      {"//?/C:/x/", cwd, "\\\\?\\C:\\x\\"},
      {"\\\\.\\UNC\\srv\\share\\..\\a", cwd, "\\\\?\\UNC\\srv\\share\\a"},
      {"\\\\.\\COM1", cwd, "\\\\?\\COM1"},
      {"\\\\.\\C:", cwd, "\\\\?\\C:"},
      // Other current folders.
      {"a", "\\\\srv\\share\\dir", "\\\\?\\UNC\\srv\\share\\dir\\a"},
      {"..\\..\\a", "\\\\srv\\share\\dir", "\\\\?\\UNC\\srv\\share\\a"},
      {"\\x", "\\\\srv\\share\\dir", "\\\\?\\UNC\\srv\\share\\x"},
      {"a", "\\\\?\\C:\\deep", "\\\\?\\C:\\deep\\a"},
      {"a", "\\\\?\\UNC\\srv\\share", "\\\\?\\UNC\\srv\\share\\a"},
      // Nothing to make full with: the path goes as it came.
      {"", cwd, ""},
      {"a\\b", "", "a\\b"},
      {"\\x", "relative", "\\x"},
  };
  for (const Row& row : rows) {
    const std::u16string current = ascii(row.current);
    EXPECT_EQ(show(platform::extendedPath(
                  ascii(row.path), [&] { return current; }, driveFolder)),
              row.expected)
        << "path \"" << row.path << "\" in \"" << row.current << "\"";
  }
}

TEST(ExtendedPath, AsksForNoFolderWhenThePathIsFull) {
  // Every path of a listing is full; asking for the current folder takes a
  // lock that the reader threads share.
  int asked = 0;
  const auto current = [&] {
    ++asked;
    return std::u16string(u"C:\\work");
  };
  const auto drive = [&](char16_t) {
    ++asked;
    return std::u16string(u"D:\\");
  };
  for (const char* path : {"\\\\?\\C:\\work\\a.jpg", "C:\\x\\..\\a.jpg", "\\\\srv\\share\\a.jpg"}) {
    EXPECT_EQ(show(platform::extendedPath(ascii(path), current, drive)).substr(0, 4), "\\\\?\\")
        << path;
  }
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(show(platform::extendedPath(u"a.jpg", current, drive)), "\\\\?\\C:\\work\\a.jpg");
  EXPECT_EQ(asked, 1);
}

TEST(ExtendedPath, KeepsEveryUnitOfLongAndUnusualNames) {
  // Past 260 and past 1,000 characters, with a lone surrogate and a name
  // outside the basic plane on the way.
  std::u16string path, expected = u"\\\\?\\C:\\work";
  for (int i = 0; i < 40; ++i) {
    std::u16string element = u"folder-" + ascii(std::to_string(i)) + u"-\xD800-\xD83D\xDE00-";
    element += std::u16string(20, u'x');
    path += element + u"/";
    expected += u"\\" + element;
    if (i == 7) {
      EXPECT_GT(expected.size(), 260u);
    }
  }
  path += u"last.";
  expected += u"\\last.";
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(show(platform::extendedPath(
                path, [] { return std::u16string(u"C:\\work"); }, driveFolder)),
            show(expected));
}

TEST(Utf16, ConvertsBothWaysExactly) {
  struct Row {
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Row> rows = {
      {"", u""},
      {"a.jpg", u"a.jpg"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE6\x97\xA5", u"\u65E5"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      // Lone surrogates, alone, at either end, and a low one before a high
      // one (no pair).
      {"\xED\xA0\x80", u"\xD800"},
      {"\xED\xAF\xBF", u"\xDBFF"},
      {"\xED\xB0\x80", u"\xDC00"},
      {"\xED\xBF\xBF", u"\xDFFF"},
      {"a\xED\xA0\x80", u"a\xD800"},
      {"\xED\xB0\x80z", u"\xDC00z"},
      {"\xED\xB0\x80\xED\xA0\x80", u"\xDC00\xD800"},
      {"x\xED\xA0\x80"
       "a\xED\xB0\x80.jpg",
       u"x\xD800"
       u"a\xDC00.jpg"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(platform::toUtf16(row.utf8)), show(row.utf16)) << showBytes(row.utf8);
    EXPECT_EQ(showBytes(platform::toUtf8(row.utf16)), showBytes(row.utf8)) << show(row.utf16);
  }
}

TEST(Utf16, BytesThatAreNoCharacterBecomeReplacements) {
  struct Row {
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Row> rows = {
      {"\xFF", u"\uFFFD"},
      {"\x80", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},
      {"\xE6\x97", u"\uFFFD\uFFFD"},
      {"\xE6\x97"
       "a",
       u"\uFFFD\uFFFD"
       u"a"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"bad\xFF.jpeg", u"bad\uFFFD.jpeg"},
      // Two encoded halves of a pair arrive as the pair they make.
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(show(platform::toUtf16(row.utf8)), show(row.utf16)) << showBytes(row.utf8);
  }
}

TEST(Utf16, AnySequenceOfUnitsRoundTrips) {
  std::mt19937 random(2024);
  // Surrogates of both kinds are drawn often, so that pairs, lone halves and
  // halves in the wrong order all occur.
  const std::u16string pool = u"a.\u00E9\u65E5\uFFFD\xD800\xDBFF\xDC00\xDFFF\xD83D\xDE00";
  for (int round = 0; round < 5000; ++round) {
    std::u16string units;
    auto length = std::uniform_int_distribution<int>(0, 8)(random);
    for (int i = 0; i < length; ++i) {
      units += pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    }
    ASSERT_EQ(show(platform::toUtf16(platform::toUtf8(units))), show(units));
  }
}

TEST(Utf16, SurrogatesReplacedForUtf8Readers) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"plain", "plain"},
      {"a\xED\xA0\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xED\xBF\xBF\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // U+D7FF is a character
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a pair, as one character
      {"\xED\xA0", "\xED\xA0"},                  // cut short: left alone
      {"\xED\xED\xA0\x80", "\xED\xEF\xBF\xBD"},
  };
  for (const auto& [in, expected] : rows) {
    std::string text = in;
    platform::replaceSurrogates(text);
    EXPECT_EQ(showBytes(text), showBytes(expected)) << showBytes(in);
  }
}

}  // namespace

#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>

#include "support/pinned.h"
#endif

namespace fs = std::filesystem;
namespace platform = picsift::platform;
using picsift::Error;

namespace {

// UTF-8 text to a path and back, independent of the platform layer, so the
// tests check its conversions against the standard library's.
fs::path u8path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}
std::string u8text(const fs::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// Each test works in a fresh folder that is also the working directory, so
// relative paths are exercised the way the tool uses them.
class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override { fs::current_path(previous_); }

  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(u8path(name), std::ios::binary) << bytes;
  }
  static std::string get(const std::string& name) {
    std::ifstream in(u8path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The names of a folder's entries, sorted, each with "/" after it when
  // the listing says it is a folder.
  static std::vector<std::string> sortedList(const std::string& folder) {
    std::vector<std::string> names;
    Error error =
        platform::listFolder(folder, [&](std::string_view name, platform::EntryType type) {
          names.push_back(std::string(name) + (type == platform::EntryType::folder ? "/" : ""));
          return true;
        });
    EXPECT_FALSE(error) << folder << ": " << error.message;
    std::sort(names.begin(), names.end());
    return names;
  }
  // Read what remains of the file, in small pieces to cross read boundaries.
  static std::string readRest(platform::File file) {
    std::string all;
    char buffer[3];
    for (;;) {
      auto [count, error] = platform::read(file, buffer, sizeof buffer);
      EXPECT_FALSE(error) << error.message;
      if (error || count == 0) return all;
      all.append(buffer, count);
    }
  }

  fixtures::ScratchFolder scratch_{"platform"};
  fs::path dir_ = scratch_.path();
  fs::path previous_;
};

TEST_F(PlatformTest, ReadsSkipsAndReachesTheEnd) {
  put("digits.txt", "0123456789");
  auto [file, error] = platform::openRead("digits.txt");
  ASSERT_FALSE(error) << error.message;
  ASSERT_TRUE(file.valid());

  char head[4];
  auto [count, readError] = platform::read(file, head, sizeof head);
  EXPECT_FALSE(readError);
  EXPECT_EQ(std::string(head, count), "0123");
  auto [at, atError] = platform::readAt(file, head, 3, 7);
  EXPECT_FALSE(atError);
  EXPECT_EQ(std::string(head, at), "789");
  EXPECT_EQ(std::string(head, platform::readAt(file, head, 4, 2).first), "2345");
  EXPECT_EQ(std::string(head, platform::readAt(file, head, 4, 0).first), "0123");

  // Reading at or beyond the end is allowed and finds nothing.
  char byte;
  for (std::uint64_t offset : {10u, 1000u}) {
    auto [none, noneError] = platform::readAt(file, &byte, 1, offset);
    EXPECT_FALSE(noneError);
    EXPECT_EQ(none, 0u);
  }
  platform::close(file);
}

TEST_F(PlatformTest, OpenFailsWithTheSystemsMessage) {
  auto [file, error] = platform::openRead("missing.txt");
  EXPECT_FALSE(file.valid());
  ASSERT_TRUE(error);
  if (windows) {
    // The words vary between systems; the line break they end with must go.
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(error.message.find_first_of("\r\n"), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find("system error"), std::string::npos) << error.message;
  } else {
    EXPECT_EQ(error.message, "No such file or directory");
  }

  // A folder either refuses the open or the first read.
  fs::create_directory("folder");
  auto [folder, openError] = platform::openRead("folder");
  if (!openError) {
    char byte;
    EXPECT_TRUE(platform::read(folder, &byte, 1).second);
    platform::close(folder);
  }
}

TEST_F(PlatformTest, ExistsForFilesAndFolders) {
  put("a.txt", "x");
  fs::create_directories("sub/deeper");
  put("sub/deeper/b.txt", "y");
  struct Row {
    const char* path;
    bool found;
  };
  const std::vector<Row> rows = {
      {"a.txt", true},
      {"sub", true},
      {"sub\\deeper\\b.txt", true},
      {"sub/deeper/b.txt", true},
      {"sub/deeper\\b.txt", true},
      {"sub\\", true},
      {"missing.txt", false},
      {"sub/missing", false},
      {"missing/a.txt", false},
      {"", false},
      // Windows file systems ignore letter case.
      {"A.TXT", windows},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::exists(row.path), row.found) << row.path;
  }
}

TEST_F(PlatformTest, ListsEntriesWithoutDotEntries) {
  put("b.png", "");
  put(".hidden", "");
  fs::create_directories("sub/inner");
  put("sub/x.jpg", "");
  const std::vector<std::string> top = {".hidden", "b.png", "sub/"};
  const std::vector<std::string> sub = {"inner/", "x.jpg"};
  EXPECT_EQ(sortedList("."), top);
  EXPECT_EQ(sortedList("sub"), sub);
  EXPECT_EQ(sortedList("sub/"), sub);
  EXPECT_EQ(sortedList("sub\\"), sub);
  EXPECT_EQ(sortedList("./sub"), sub);
  EXPECT_EQ(sortedList(u8text(dir_ / "sub")), sub);
  EXPECT_EQ(sortedList("sub/inner"), std::vector<std::string>{});

  for (const char* bad : {"missing", "b.png", ""}) {
    bool called = false;
    Error error = platform::listFolder(bad, [&](std::string_view, platform::EntryType) {
      called = true;
      return true;
    });
    EXPECT_TRUE(error) << bad;
    EXPECT_FALSE(error.message.empty()) << bad;
    EXPECT_FALSE(called) << bad;
  }

  // The listing stops when asked to.
  int seen = 0;
  EXPECT_FALSE(platform::listFolder(".", [&](std::string_view, platform::EntryType) {
    ++seen;
    return false;
  }));
  EXPECT_EQ(seen, 1);
}

// A look tells what a path is, links followed; an open for content opens
// only a regular file, and with identify tells what it opened, as the look
// does.
TEST_F(PlatformTest, LooksAndContentOpens) {
  put("a.txt", "abc");
  fs::create_directory("sub");
  auto [file, fileError] = platform::statusOf("a.txt");
  ASSERT_FALSE(fileError) << fileError.message;
  EXPECT_EQ(file.type, platform::EntryType::regular);
  EXPECT_EQ(platform::statusOf("sub").first.type, platform::EntryType::folder);
  EXPECT_TRUE(platform::statusOf("missing").second);

  for (auto known : {platform::EntryType::regular, platform::EntryType::unknown}) {
    auto [content, error] = platform::openContent("a.txt", known, true);
    ASSERT_FALSE(error) << error.message;
    ASSERT_TRUE(content.file.valid());
    EXPECT_TRUE(content.status.same(file));
    EXPECT_EQ(readRest(content.file), "abc");
    platform::close(content.file);
  }
  auto [folder, folderError] = platform::openContent("sub", platform::EntryType::unknown, false);
  EXPECT_FALSE(folderError);
  EXPECT_FALSE(folder.file.valid());
  EXPECT_EQ(folder.status.type, platform::EntryType::folder);
  // What the listing said is not looked at again.
  auto [other, otherError] = platform::openContent("a.txt", platform::EntryType::other, false);
  EXPECT_FALSE(otherError);
  EXPECT_FALSE(other.file.valid());
  EXPECT_TRUE(platform::openContent("missing", platform::EntryType::unknown, false).second);

  // A file replaced under the same name is another file.
  put("b.txt", "abc");
  fs::rename("b.txt", "a.txt");
  EXPECT_FALSE(platform::statusOf("a.txt").first.same(file));
}

TEST_F(PlatformTest, MakesFoldersOnce) {
  EXPECT_FALSE(platform::makeFolder("portrait", 0755));
  EXPECT_TRUE(fs::is_directory("portrait"));
  EXPECT_FALSE(platform::makeFolder("portrait\\inner", 0755));
  EXPECT_TRUE(fs::is_directory("portrait/inner"));

  for (const char* bad : {"portrait", "missing/inner"}) {
    auto error = platform::makeFolder(bad, 0755);
    EXPECT_TRUE(error) << bad;
    EXPECT_FALSE(error.message.empty()) << bad;
  }
}

// Folders the tool makes are named as the system's own folder-making names
// them: on Windows without trailing dots and spaces, which Explorer could
// not open.
TEST(Platform, MadeFolderNames) {
  struct Row {
    const char* path;
    const char* windows;
  };
  const std::vector<Row> rows = {
      {"1.", "1"},    {"1.78", "1.78"}, {"a. \\b ", "a\\b"}, {"a./b.", "a/b"},
      {"...", "..."}, {".", "."},       {"x\\..", "x\\.."},  {"landscape\\", "landscape\\"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::madeFolderName(row.path), windows ? row.windows : row.path) << row.path;
  }
}

TEST_F(PlatformTest, TellsWhetherTwoPathsAreOneFolder) {
  fs::create_directory("portrait");
  fs::create_directory("landscape");
  put("file.jpg", "");
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Row> rows = {
      {"portrait", "portrait", true},   {"portrait", "./portrait", true},
      {"portrait", "landscape", false}, {"file.jpg", "file.jpg", false},
      {"portrait", "file.jpg", false},
  };
  for (const Row& row : rows) {
    auto [same, error] = platform::sameFolder(row.a, row.b);
    EXPECT_FALSE(error) << row.a << " " << row.b << ": " << error.message;
    EXPECT_EQ(same, row.same) << row.a << " " << row.b;
  }
  EXPECT_TRUE(platform::sameFolder("missing", "portrait").second);
  EXPECT_TRUE(platform::sameFolder("portrait", "missing").second);
  if (!windows) {
    // Two spellings that are two folders, and a link that is the folder.
    fs::create_directory("Portrait");
    fs::create_directory_symlink("portrait", "link");
    EXPECT_FALSE(platform::sameFolder("Portrait", "portrait").first);
    EXPECT_TRUE(platform::sameFolder("link", "portrait").first);
  }
}

TEST_F(PlatformTest, RenamesWithoutReplacing) {
  put("from.jpg", "moved");
  put("taken.jpg", "kept");
  fs::create_directory("sub");

  EXPECT_FALSE(platform::renameNoReplace("from.jpg", "to.jpg"));
  EXPECT_FALSE(fs::exists("from.jpg"));
  EXPECT_EQ(get("to.jpg"), "moved");

  // Into and out of a folder, with either separator.
  EXPECT_FALSE(platform::renameNoReplace("to.jpg", "sub\\to.jpg"));
  EXPECT_FALSE(platform::renameNoReplace("sub/to.jpg", "back.jpg"));
  EXPECT_EQ(get("back.jpg"), "moved");

  auto refused = platform::renameNoReplace("back.jpg", "taken.jpg");
  EXPECT_TRUE(refused);
  EXPECT_FALSE(refused.message.empty());
  EXPECT_EQ(get("back.jpg"), "moved");
  EXPECT_EQ(get("taken.jpg"), "kept");

  EXPECT_TRUE(platform::renameNoReplace("missing.jpg", "new.jpg"));
  EXPECT_FALSE(fs::exists("new.jpg"));
}

TEST_F(PlatformTest, RenamesToOtherLetterCase) {
  // On Windows the new name is the file itself; where letter case tells
  // names apart it is a free name.
  put("photo.JPG", "image");
  EXPECT_FALSE(platform::renameNoReplace("photo.JPG", "photo.jpg"));
  EXPECT_EQ(sortedList("."), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(get("photo.jpg"), "image");
}

TEST_F(PlatformTest, NonAsciiNamesRoundTripAsUtf8) {
  // Latin, CJK, and a character outside the basic plane (a surrogate pair in
  // UTF-16).
  const std::vector<std::string> names = {"caf\xC3\xA9.png", "\xE6\x97\xA5\xE6\x9C\xAC.gif",
                                          "\xF0\x9F\x98\x80 smile.jpg"};
  for (const auto& name : names) put(name, name);
  EXPECT_EQ(sortedList("."), names);

  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(platform::exists(name));
    auto [file, error] = platform::openRead(name);
    ASSERT_FALSE(error) << error.message;
    EXPECT_EQ(readRest(file), name);
    platform::close(file);
  }

  const std::string folder = "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Cyrillic
  EXPECT_FALSE(platform::makeFolder(folder, 0755));
  EXPECT_TRUE(fs::is_directory(u8path(folder)));
  EXPECT_FALSE(platform::renameNoReplace(names[0], folder + "/" + names[1]));
  EXPECT_EQ(sortedList(folder), std::vector<std::string>{names[1]});
  EXPECT_EQ(get(folder + "/" + names[1]), names[0]);
}

TEST_F(PlatformTest, PathsBeyondTheOldLengthLimit) {
  // Deep enough that the relative and the full path pass 260 characters.
  std::string path = ".";
  for (int i = 0; i < 8; ++i) {
    path += "/folder-with-a-rather-long-name-" + std::to_string(i);
    ASSERT_FALSE(platform::makeFolder(path, 0755)) << path;
  }
  ASSERT_GT(path.size(), 260u);
  put("short.txt", "deep");
  const std::string file = path + "\\short.txt";
  ASSERT_FALSE(platform::renameNoReplace("short.txt", file));
  EXPECT_TRUE(platform::exists(file));
  EXPECT_EQ(sortedList(path), std::vector<std::string>{"short.txt"});
  auto [handle, error] = platform::openRead(file);
  ASSERT_FALSE(error) << error.message;
  EXPECT_EQ(readRest(handle), "deep");
  platform::close(handle);
}

// Readers take rings and grow only for reads that waited for a device: a
// file just written reads from the cache, and counts no block.
TEST_F(PlatformTest, ReadsFromTheCacheCountNoBlocks) {
  put("warm.bin", std::string(64 * 1024, 'w'));
  const std::uint64_t before = platform::threadBlockReads();
  for (int round = 0; round < 8; ++round) {
    auto [file, error] = platform::openRead("warm.bin");
    ASSERT_FALSE(error) << error.message;
    char block[4096];
    EXPECT_EQ(platform::readAt(file, block, sizeof block, 0).first, sizeof block);
    platform::close(file);
  }
  if (windows) {
    EXPECT_EQ(before, UINT64_MAX);
  } else {
    EXPECT_NE(before, UINT64_MAX);
    EXPECT_EQ(platform::threadBlockReads(), before);
  }
}

TEST(Platform, ExecutablePathIsFullAndExists) {
  const std::string path = platform::executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(u8path(path).is_absolute()) << path;
  EXPECT_TRUE(platform::exists(path)) << path;
  EXPECT_EQ(u8path(path).filename(), windows ? "unit_tests.exe" : "unit_tests") << path;
  EXPECT_EQ(path.find("\\\\?\\"), std::string::npos) << path;
}

// The readers are counted against the processors the process may use: the
// count follows the affinity, not the machine.
TEST(Platform, UsableProcessorsFollowTheAffinity) {
#ifdef _WIN32
  HANDLE self = GetCurrentProcess();
  DWORD_PTR before = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(self, &before, &system));
  const unsigned all = platform::usableProcessors();
  ASSERT_TRUE(SetProcessAffinityMask(self, before & (~before + 1)));
  EXPECT_EQ(platform::usableProcessors(), 1u);
  ASSERT_TRUE(SetProcessAffinityMask(self, before));
#else
  const unsigned all = platform::usableProcessors();
  {
    fixtures::PinnedToOneProcessor pin;
    ASSERT_TRUE(pin.pinned());
    EXPECT_EQ(platform::usableProcessors(), 1u);
    EXPECT_EQ(all, static_cast<unsigned>(CPU_COUNT(&pin.before())));
  }
#endif
  EXPECT_EQ(platform::usableProcessors(), all);
}

TEST(Platform, CommandLineStartsWithTheProgram) {
  char program[] = "unit_tests";
  char word[] = "caf\xC3\xA9";
  char* argv[] = {program, word, nullptr};
  auto words = platform::commandLine(2, argv);
  ASSERT_FALSE(words.empty());
  if (windows) {
    // The arguments given are ignored for the process's own wide command line.
    EXPECT_NE(words[0].find("unit_tests"), std::string::npos) << words[0];
  } else {
    EXPECT_EQ(words, (std::vector<std::string>{"unit_tests", "caf\xC3\xA9"}));
  }
}

}  // namespace

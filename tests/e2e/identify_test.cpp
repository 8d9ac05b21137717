#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Images under their own names and under wrong ones, heads of other types,
// files too short or empty, and a folder.
const Files& mixedFolder() {
  // Built once, on the first call, then handed out by reference. This is not the output order:
  // clip.mp4 comes after photo.jpg here but is expected before d.bmp. The length 4 keeps zero
  // bytes that would end a plain C string.
  static const Files files = {
      {"a.jpg", e2e::jpeg(1920, 1080)},
      {"b.png", e2e::png(1080, 1920)},
      {"c.gif", e2e::gif(10, 10)},
      {"d.bmp", e2e::bmp(640, 480)},
      {"photo.jpg", e2e::png(4, 3)},
      {"clip.mp4", std::string("\x00\x00\x00\x18", 4) + "ftypisom" + std::string(12, '\0')},
      {"doc.pdf", "%PDF-1.4\n"},
      {"empty.jpg", ""},
      {"notes.txt", "just some notes\n"},
      {"sub/inner.jpg", e2e::jpeg(2, 2)},
  };
  return files;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string out;
};

TEST(Identify, LinesForEveryMatch) {
  // photo.jpg holds PNG bytes, so the content decides and not the extension. The star also matches
  // the folder sub, but does not reach sub/inner.jpg.
  const std::string plain =
      "a.jpg is jpg\n"
      "b.png is png\n"
      "c.gif is gif\n"
      "clip.mp4 is mp4\n"
      "d.bmp is bmp\n"
      "doc.pdf is pdf\n"
      "empty.jpg is unknown\n"
      "notes.txt is unknown\n"
      "photo.jpg is png\n"
      "sub is unknown\n";
  const std::string withMime =
      "a.jpg is jpg (image/jpeg)\n"
      "b.png is png (image/png)\n"
      "c.gif is gif (image/gif)\n"
      "clip.mp4 is mp4 (video/mp4)\n"
      "d.bmp is bmp (image/bmp)\n"
      "doc.pdf is pdf (application/pdf)\n"
      "empty.jpg is unknown ()\n"
      "notes.txt is unknown ()\n"
      "photo.jpg is png (image/png)\n"
      "sub is unknown ()\n";
  const std::vector<Case> cases = {
      {"all matches", {"identify", "*"}, plain},
      {"with --mime", {"identify", "--mime", "*"}, withMime},
      {"alias and short flag", {"i", "-m", "*"}, withMime},
      {"flag after the pattern", {"identify", "*", "-m"}, withMime},
      {"by name, not content",
       {"identify", "*.jpg"},
       "a.jpg is jpg\nempty.jpg is unknown\nphoto.jpg is png\n"},
      {"one named file", {"identify", "-m", "photo.jpg"}, "photo.jpg is png (image/png)\n"},
      {"sub-folder path form", {"identify", "sub/*.jpg"}, "sub\\inner.jpg is jpg\n"},
      {"no argument matches nothing", {"identify"}, ""},
      {"empty argument matches nothing", {"identify", ""}, ""},
      {"missing file", {"identify", "nothing.jpg"}, ""},
  };
  // One sandbox serves all the cases, so identify has to leave the files as they were.
  e2e::Sandbox box;
  for (const auto& [name, bytes] : mixedFolder()) box.write(name, bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = box.run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Identify, APatternGoesIntoFoldersAndLinksToThemOnly) {
  // A file of the first level holds no entries, and a link may lead to a
  // folder: only the listing's files are passed over.
  e2e::Sandbox box;
  box.write("a.png", e2e::png(2, 2));
  box.write("real/x.png", e2e::png(2, 2));
  std::filesystem::create_directory_symlink("real", box.dir() / "ln");
  std::filesystem::create_symlink("nowhere", box.dir() / "gone");
  e2e::expectRun(box, {"identify", "*/*"}, "ln\\x.png is png\nreal\\x.png is png\n");
}

// The word and the MIME string are separate lookups, each free to pick any
// entry that fits, so only the set of possible lines is fixed.
TEST(Identify, AmbiguousHeadGivesOneOfItsTypes) {
  e2e::Sandbox box;
  box.write("report", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // Three words times three MIME strings give nine allowed lines, mixed pairs such as doc with
  // application/vnd.ms-excel among them.
  std::set<std::string> allowed;
  for (const char* word : {"doc", "xls", "ppt"}) {
    for (const char* mime :
         {"application/msword", "application/vnd.ms-excel", "application/vnd.ms-powerpoint"}) {
      allowed.insert(std::string("report is ") + word + " (" + mime + ")\n");
    }
  }
  // One run shows only one choice, so several are made.
  for (int i = 0; i < 5; ++i) {
    auto r = box.run({"identify", "-m", "report"});
    EXPECT_TRUE(allowed.count(r.out)) << r.out;
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace

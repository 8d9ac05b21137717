// Paths as a Windows user types and meets them: shares, extended and device
// paths, files named like devices, names that end in a dot or a space beside
// their namesakes, paths past 260 and 1,000 characters, and where split may
// put a file. The cases run natively and against picsift.exe under Wine;
// they assert which file changed and that the set of contents did not. Every
// run has a time limit, as a name that reaches a device can wait forever.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.h"
#include "support/words.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;
using Tree = std::vector<std::string>;

using e2e::expectRun;

// What a terminal shows: without carriage returns, the control sequences of
// Wine's console (cursor, title) and the spaces at line ends, which Wine's
// console does not send.
std::string shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      continue;
    }
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == ']') {
      while (i < text.size() && text[i] != '\a') ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Every file's content, sorted: the multiset that every run must keep.
std::vector<std::string> contents(const e2e::Sandbox& box) {
  std::vector<std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(box.dir())) {
    if (entry.is_regular_file()) all.push_back(box.read(fs::relative(entry.path(), box.dir())));
  }
  std::sort(all.begin(), all.end());
  return all;
}

// Each file carries its name after its bytes, so a file that took another's
// place shows by its content.
std::string tagged(const std::string& name, const std::string& bytes) {
  return bytes + "<" + name + ">";
}

void writeAll(const e2e::Sandbox& box, const Files& files) {
  for (const auto& [name, bytes] : files) box.write(name, tagged(name, bytes));
}

using e2e::compactSize;

std::string backslashed(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// The sandbox as a path rooted on the current drive ("\tmp\picsift-e2e-...");
// under Wine the drive Z: is the Unix root, so this is the same folder.
std::string rootedDir(const e2e::Sandbox& box) { return backslashed(box.dir().string()); }

const std::string wide = e2e::jpeg(4, 3);
const std::string tall = e2e::png(3, 4);

const std::vector<std::string> deviceNames = {"con",  "prn",  "aux",  "nul",  "com1",   "com2",
                                              "com3", "com4", "com5", "com6", "com7",   "com8",
                                              "com9", "lpt1", "lpt2", "lpt3", "lpt4",   "lpt5",
                                              "lpt6", "lpt7", "lpt8", "lpt9", "conin$", "conout$"};

// The sandbox reached as a share. Under Wine a link in the prefix's
// dosdevices\unc makes \\picsift\<name> that folder; natively "//tmp/x" is
// the folder "/tmp/x", so the sandbox's own path spelled as a share serves
// (its first two elements as server and share).
class Share {
 public:
  explicit Share(const e2e::Sandbox& box) {
    if (!e2e::windowsTarget()) {
      root_ = "\\" + rootedDir(box);
      return;
    }
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix) {
      missing_ = "WINEPREFIX is not set, so the share cannot be mapped";
      return;
    }
    static int count = 0;
    const std::string name = "e2e-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    fs::path servers = fs::path(prefix) / "dosdevices" / "unc" / "picsift";
    fs::create_directories(servers);
    link_ = servers / name;
    fs::create_directory_symlink(box.dir(), link_);
    root_ = "\\\\picsift\\" + name;
  }
  ~Share() {
    std::error_code ec;
    if (!link_.empty()) fs::remove(link_, ec);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  // "\\server\share", backslashed, as a pattern would begin.
  const std::string& root() const { return root_; }
  // Why no share could be made, or an empty text.
  const std::string& missing() const { return missing_; }

 private:
  fs::path link_;
  std::string root_, missing_;
};

TEST(WinPath, FilesNamedLikeDevicesAreReadAsFiles) {
  e2e::Sandbox box;
  std::vector<std::string> top = {"dev"};
  std::vector<std::string> inDev;
  for (const std::string& d : deviceNames) {
    box.write(d + ".jpg", tagged(d, wide));
    box.write("dev/" + d + ".png", tagged(d, tall));
    top.push_back(d + ".jpg");
    inDev.push_back("dev\\" + d + ".png");
  }
  std::sort(top.begin(), top.end());
  std::sort(inDev.begin(), inDev.end());
  const std::vector<std::string> before = contents(box);

  std::string identified, listed;
  for (const std::string& name : top) {
    identified += name + (name == "dev" ? " is unknown\n" : " is jpg\n");
  }
  for (const std::string& path : inDev) listed += compactSize(path, "3x4");
  expectRun(box, {"identify", "*"}, identified);
  expectRun(box, {"list", "-c", "-s", "dev/*"}, listed);
  // Typed as bare patterns, which are tested for existence and opened: each
  // name alone, and one of each kind in the folder.
  for (const std::string& d : deviceNames) {
    expectRun(box, {"identify", d + ".jpg"}, d + ".jpg is jpg\n");
  }
  for (const std::string d : {"con", "prn", "aux", "nul", "com1", "lpt9", "conout$"}) {
    expectRun(box, {"list", "-c", "-s", "dev\\" + d + ".png"},
              compactSize("dev\\" + d + ".png", "3x4"));
  }
  EXPECT_EQ(contents(box), before);
}

TEST(WinPath, FilesNamedLikeDevicesInAConsole) {
  // From a console, con is the keyboard: reading it would wait for a key.
  e2e::Sandbox box;
  for (const std::string d : {"con", "conin$", "conout$", "aux", "com1"}) {
    box.write(d + ".jpg", tagged(d, wide));
  }
  const e2e::RunOptions console{.console = true};
  for (const std::string d : {"con", "conin$", "conout$"}) {
    SCOPED_TRACE(d);
    e2e::Result r = box.run({"identify", d + ".jpg"}, console);
    EXPECT_EQ(shown(r.out), d + ".jpg is jpg\n");
    EXPECT_EQ(r.status, 0);
  }
  e2e::Result r = box.run({"list", "-c", "-s"}, console);
  EXPECT_EQ(shown(r.out),
            "aux.jpg Size: 4x3\ncom1.jpg Size: 4x3\ncon.jpg Size: 4x3\n"
            "conin$.jpg Size: 4x3\nconout$.jpg Size: 4x3\n");
  EXPECT_EQ(r.status, 0);
}

TEST(WinPath, FilesNamedLikeDevicesAreRenamedAndMoved) {
  e2e::Sandbox box;
  writeAll(box, {{"aux.png", wide},
                 {"com1.gif", tall},
                 {"con.jpg", tall},
                 {"conin$.bmp", e2e::gif(2, 1)},
                 {"lpt1", wide},
                 {"nul.jpg", wide}});
  const std::vector<std::string> before = contents(box);
  expectRun(box, {"fixext", "-r"},
            "aux.png should have a jpg extension\naux.png renamed to aux.jpg\n"
            "com1.gif should have a png extension\ncom1.gif renamed to com1.png\n"
            "con.jpg should have a png extension\ncon.jpg renamed to con.png\n"
            "conin$.bmp should have a gif extension\nconin$.bmp renamed to conin$.gif\n"
            "lpt1 should have a jpg extension\nlpt1 renamed to lpt1.jpg\n");
  EXPECT_EQ(box.tree(),
            (Tree{"aux.jpg", "com1.png", "con.png", "conin$.gif", "lpt1.jpg", "nul.jpg"}));
  EXPECT_EQ(box.read("con.png"), tagged("con.jpg", tall));
  EXPECT_EQ(contents(box), before);

  expectRun(box, {"split", "-m", "-o", "o"},
            "Splitting on Orientation\n"
            "Moving aux.jpg to landscape\nMoving com1.png to portrait\n"
            "Moving con.png to portrait\nMoving conin$.gif to landscape\n"
            "Moving lpt1.jpg to landscape\nMoving nul.jpg to landscape\n");
  EXPECT_EQ(box.tree(),
            (Tree{"landscape/", "landscape/aux.jpg", "landscape/conin$.gif", "landscape/lpt1.jpg",
                  "landscape/nul.jpg", "portrait/", "portrait/com1.png", "portrait/con.png"}));
  EXPECT_EQ(box.read("landscape/nul.jpg"), tagged("nul.jpg", wide));
  EXPECT_EQ(contents(box), before);
}

TEST(WinPath, NamesEndingInADotOrASpaceBesideTheirNamesakes) {
  const Files files = {{"b.jpg", e2e::jpeg(4, 3)},
                       {"b.jpg.", e2e::png(3, 4)},
                       {"d.gif", e2e::gif(2, 1)},
                       {"d.gif ", e2e::jpeg(1, 2)}};
  const Tree untouched = {"b.jpg", "b.jpg.", "d.gif", "d.gif "};
  struct Row {
    std::vector<std::string> args;
    std::string out;
    Tree tree;
    std::map<std::string, std::string> moved;  // where a file is now, its name before
  };
  const std::vector<Row> rows = {
      {{"identify", "*"},
       "b.jpg is jpg\nb.jpg. is png\nd.gif is gif\nd.gif  is jpg\n",
       untouched,
       {}},
      {{"identify", "b.jpg."}, "b.jpg. is png\n", untouched, {}},
      {{"identify", "d.gif "}, "d.gif  is jpg\n", untouched, {}},
      {{"list", "-c", "-s"},
       compactSize("b.jpg", "4x3") + compactSize("b.jpg.", "3x4") + compactSize("d.gif", "2x1") +
           compactSize("d.gif ", "1x2"),
       untouched,
       {}},
      {{"list", "-c", "-s", "d.gif "}, compactSize("d.gif ", "1x2"), untouched, {}},
      {{"fixext", "-r"},
       "b.jpg. should have a png extension\nb.jpg. renamed to b.jpg.png\n"
       "d.gif  should have a jpg extension\nd.gif  renamed to d.jpg\n",
       {"b.jpg", "b.jpg.png", "d.gif", "d.jpg"},
       {{"b.jpg", "b.jpg"}, {"b.jpg.png", "b.jpg."}, {"d.gif", "d.gif"}, {"d.jpg", "d.gif "}}},
      {{"fixext", "-r", "b.jpg."},
       "b.jpg. should have a png extension\nb.jpg. renamed to b.jpg.png\n",
       {"b.jpg", "b.jpg.png", "d.gif", "d.gif "},
       {{"b.jpg", "b.jpg"}, {"b.jpg.png", "b.jpg."}}},
      {{"split", "-m", "-o", "o", "*."},
       "Splitting on Orientation\nMoving b.jpg. to portrait\n",
       {"b.jpg", "d.gif", "d.gif ", "landscape/", "portrait/", "portrait/b.jpg."},
       {{"b.jpg", "b.jpg"}, {"portrait/b.jpg.", "b.jpg."}}},
      {{"split", "-m", "-o", "o", "* "},
       "Splitting on Orientation\nMoving d.gif  to portrait\n",
       {"b.jpg", "b.jpg.", "d.gif", "landscape/", "portrait/", "portrait/d.gif "},
       {{"d.gif", "d.gif"}, {"portrait/d.gif ", "d.gif "}}},
      {{"split", "-m", "-o", "o"},
       "Splitting on Orientation\nMoving b.jpg to landscape\nMoving b.jpg. to portrait\n"
       "Moving d.gif to landscape\nMoving d.gif  to portrait\n",
       {"landscape/", "landscape/b.jpg", "landscape/d.gif", "portrait/", "portrait/b.jpg.",
        "portrait/d.gif "},
       {{"landscape/b.jpg", "b.jpg"}, {"portrait/b.jpg.", "b.jpg."}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(fixtures::bracketed(row.args));
    e2e::Sandbox box;
    writeAll(box, files);
    const std::vector<std::string> before = contents(box);
    expectRun(box, row.args, row.out);
    EXPECT_EQ(box.tree(), row.tree);
    for (const auto& [now, was] : row.moved) {
      auto bytes =
          std::find_if(files.begin(), files.end(), [&](auto& f) { return f.first == was; });
      EXPECT_EQ(box.read(now), tagged(was, bytes->second)) << now;
    }
    EXPECT_EQ(contents(box), before);
  }
}

TEST(WinPath, RelativePathsPastTheOldLengthLimits) {
  std::vector<std::string> elements;
  for (int i = 0; i < 22; ++i) {
    elements.push_back("level-" + std::to_string(10 + i) + "-" + std::string(40, 'x'));
  }
  auto path = [&](std::size_t levels, char separator) {
    std::string text = elements[0];
    for (std::size_t i = 1; i < levels; ++i) text += separator + elements[i];
    return text;
  };
  // mid alone passes 260 characters, deep 1,000.
  const std::string mid = path(6, '\\'), deep = path(22, '\\');
  ASSERT_GT(mid.size(), 260u);
  ASSERT_GT(deep.size(), 1000u);
  e2e::Sandbox box;
  box.write(path(6, '/') + "/a.png", tagged("a", wide));
  box.write(path(22, '/') + "/b.gif", tagged("b", tall));
  const std::vector<std::string> before = contents(box);

  expectRun(box, {"identify", mid + "\\*"},
            mid + "\\a.png is jpg\n" + mid + "\\" + elements[6] + " is unknown\n");
  expectRun(box, {"identify", deep + "\\*"}, deep + "\\b.gif is png\n");
  expectRun(box, {"list", "-c", "-s", deep + "\\b.gif"}, compactSize(deep + "\\b.gif", "3x4"));
  expectRun(box, {"fixext", "-r", mid + "\\*.png"},
            mid + "\\a.png should have a jpg extension\n" + mid + "\\a.png renamed to " + mid +
                "\\a.jpg\n");
  expectRun(box, {"fixext", "-r", deep + "\\*"},
            deep + "\\b.gif should have a png extension\n" + deep + "\\b.gif renamed to " + deep +
                "\\b.png\n");
  // The destination, all of deep inside portrait, is made on the way.
  expectRun(box, {"split", "-m", "-o", "o", deep + "\\*"},
            "Splitting on Orientation\nMoving " + deep + "\\b.png to portrait\n");
  EXPECT_EQ(box.read(path(6, '/') + "/a.jpg"), tagged("a", wide));
  EXPECT_EQ(box.read("portrait/" + path(22, '/') + "/b.png"), tagged("b", tall));
  EXPECT_FALSE(box.exists(path(22, '/') + "/b.png"));
  EXPECT_EQ(contents(box), before);
}

TEST(WinPath, PatternsOnAShareKeepTheShareAsTyped) {
  e2e::Sandbox box;
  Share share(box);
  if (!share.missing().empty()) GTEST_SKIP() << share.missing();
  const std::string& s = share.root();
  writeAll(box, {{"a.png", tall}, {"c.png", wide}, {"con.jpg", wide}, {"e.jpg.", e2e::png(1, 2)}});
  const std::vector<std::string> before = contents(box);

  expectRun(box, {"identify", s + "\\*"},
            s + "\\a.png is png\n" + s + "\\c.png is jpg\n" + s + "\\con.jpg is jpg\n" + s +
                "\\e.jpg. is png\n");
  // Typed with slashes, the share stays so; what the tool adds uses "\".
  std::string slashed = s;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  expectRun(box, {"identify", slashed + "/a*"}, slashed + "\\a.png is png\n");
  expectRun(box, {"list", "-c", "-s", s + "\\*.png"},
            compactSize(s + "\\a.png", "3x4") + compactSize(s + "\\c.png", "4x3"));
  expectRun(box, {"list", "-c", "-s", s + "\\e.jpg."}, compactSize(s + "\\e.jpg.", "1x2"));
  expectRun(
      box, {"fixext", "-r", s + "\\*.png"},
      s + "\\c.png should have a jpg extension\n" + s + "\\c.png renamed to " + s + "\\c.jpg\n");
  EXPECT_EQ(box.read("c.jpg"), tagged("c.png", wide));

  // A path on a share names a place of its own, which split never moves
  // into a folder.
  e2e::Result r = box.run({"split", "-m", "-o", "o", s + "\\a.png"});
  EXPECT_EQ(r.out, "Splitting on Orientation\nMoving " + s + "\\a.png to portrait\n");
  EXPECT_EQ(r.err, "move " + s + "\\a.png portrait\\" + s +
                       "\\a.png: refused: the path has a root or a drive\n");
  EXPECT_EQ(box.tree(), (Tree{"a.png", "c.jpg", "con.jpg", "e.jpg.", "landscape/", "portrait/"}));
  EXPECT_EQ(contents(box), before);
}

TEST(WinPath, RunFromAShareTheVersionDigestsTheExecutable) {
  if (!e2e::windowsTarget()) GTEST_SKIP() << "a program started from a share is a Windows case";
  e2e::Sandbox box;
  Share share(box);
  if (!share.missing().empty()) GTEST_SKIP() << share.missing();
  fs::copy_file(e2e::binaryPath(), box.dir() / "picsift.exe");
  auto digestLine = [](const std::string& text) {
    auto at = text.find(" SHA256: ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  const std::string expected = digestLine(box.run({"--version"}).err);
  ASSERT_EQ(expected.size(), 9u + 64u) << expected;
  for (const std::string& program :
       {share.root() + "\\picsift.exe", "Z:" + rootedDir(box) + "\\picsift.exe"}) {
    e2e::Result r = box.run({"--version"}, e2e::RunOptions{.program = program});
    EXPECT_EQ(digestLine(r.err), expected) << program << ": " << r.err;
    EXPECT_EQ(r.status, 0);
  }
}

TEST(WinPath, ExtendedAndDevicePathPatterns) {
  if (!e2e::windowsTarget()) GTEST_SKIP() << "\\\\?\\ and \\\\.\\ paths exist only on Windows";
  e2e::Sandbox box;
  writeAll(box, {{"a.png", tall}, {"b.jpg", wide}, {"b.jpg.", e2e::png(1, 2)}, {"con.jpg", wide}});
  const std::vector<std::string> before = contents(box);
  const std::string full = "Z:" + rootedDir(box);
  for (const std::string& root : {"\\\\?\\" + full, "\\\\.\\" + full}) {
    SCOPED_TRACE(root);
    expectRun(box, {"identify", root + "\\*"},
              root + "\\a.png is png\n" + root + "\\b.jpg is jpg\n" + root + "\\b.jpg. is png\n" +
                  root + "\\con.jpg is jpg\n");
    expectRun(box, {"identify", root + "\\b.jpg."}, root + "\\b.jpg. is png\n");
    expectRun(box, {"list", "-c", "-s", root + "\\con.jpg"},
              compactSize(root + "\\con.jpg", "4x3"));
  }
  const std::string device = "\\\\.\\" + full;
  expectRun(box, {"fixext", "-r", device + "\\b.*"},
            device + "\\b.jpg. should have a png extension\n" + device + "\\b.jpg. renamed to " +
                device + "\\b.jpg.png\n");
  EXPECT_EQ(box.read("b.jpg"), tagged("b.jpg", wide));
  EXPECT_EQ(box.read("b.jpg.png"), tagged("b.jpg.", e2e::png(1, 2)));
  EXPECT_EQ(contents(box), before);
}

// Replaces "{root}" by the sandbox rooted on the current drive and
// "{share}" by the sandbox as a share.
std::string placed(std::string text, const std::string& root, const std::string& share) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{root}", root},
                                    std::pair<std::string, std::string>{"{share}", share}}) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  return text;
}

TEST(WinPath, SplitKeepsEveryFileInsideItsTargetFolder) {
  const std::string up = "refused: the path holds a \"..\" element\n";
  const std::string rooted = "refused: the path has a root or a drive\n";
  struct Row {
    const char* label;
    Files files;
    std::string cwd;
    std::vector<std::string> args;
    std::string out, err;
    Tree tree;
  };
  const std::vector<Row> rows = {
      {"the folders of the path are made inside the target",
       {{"pics/2019/a.jpg", wide}, {"pics/2019/b.png", tall}},
       ".",
       {"split", "-m", "-o", "o", "pics\\2019\\*"},
       "Splitting on Orientation\nMoving pics\\2019\\a.jpg to landscape\n"
       "Moving pics\\2019\\b.png to portrait\n",
       "",
       {"landscape/", "landscape/pics/", "landscape/pics/2019/", "landscape/pics/2019/a.jpg",
        "pics/", "pics/2019/", "portrait/", "portrait/pics/", "portrait/pics/2019/",
        "portrait/pics/2019/b.png"}},
      {"a path that climbs out, where landscape\\..\\2019 is a folder",
       {{"2019/a.jpg", wide}, {"work/2019/.keep", ""}},
       "work",
       {"split", "-m", "-o", "o", "..\\2019\\*.jpg"},
       "Splitting on Orientation\nMoving ..\\2019\\a.jpg to landscape\n",
       "move ..\\2019\\a.jpg landscape\\..\\2019\\a.jpg: " + up,
       {"2019/", "2019/a.jpg", "work/", "work/2019/", "work/2019/.keep", "work/landscape/",
        "work/portrait/"}},
      {"a \"..\" typed without wildcards, under a ratio rule",
       {{"a.jpg", wide}, {"sub/.keep", ""}},
       ".",
       {"split", "-m", "-o", "1.33", "sub\\..\\a.jpg"},
       "sub\\..\\a.jpg moved to 1.33\n",
       "move sub\\..\\a.jpg 1.33\\sub\\..\\a.jpg: " + up,
       {"1.33/", "a.jpg", "sub/", "sub/.keep"}},
      {"a path from the root",
       {{"a.jpg", wide}},
       ".",
       {"split", "-m", "-o", "o", "{root}\\*.jpg"},
       "Splitting on Orientation\nMoving {root}\\a.jpg to landscape\n",
       "move {root}\\a.jpg landscape\\{root}\\a.jpg: " + rooted,
       {"a.jpg", "landscape/", "portrait/"}},
      {"a path on a share",
       {{"a.jpg", wide}, {"b.png", tall}},
       ".",
       {"split", "-m", "-o", "o", "{share}\\*"},
       "Splitting on Orientation\nMoving {share}\\a.jpg to landscape\n"
       "Moving {share}\\b.png to portrait\n",
       "move {share}\\a.jpg landscape\\{share}\\a.jpg: " + rooted +
           "move {share}\\b.png portrait\\{share}\\b.png: " + rooted,
       {"a.jpg", "b.png", "landscape/", "portrait/"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    e2e::Sandbox box;
    Share share(box);
    if (!share.missing().empty()) GTEST_SKIP() << share.missing();
    writeAll(box, row.files);
    const std::vector<std::string> before = contents(box);
    std::vector<std::string> args;
    for (const std::string& word : row.args) {
      args.push_back(placed(word, rootedDir(box), share.root()));
    }
    e2e::Result r = box.run(args, e2e::RunOptions{.cwd = row.cwd});
    EXPECT_EQ(r.out, placed(row.out, rootedDir(box), share.root()));
    EXPECT_EQ(r.err, placed(row.err, rootedDir(box), share.root()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(box.tree(), row.tree);
    EXPECT_EQ(contents(box), before);
  }
}

TEST(WinPath, SplitRefusesPathsWithADrive) {
  // Z: alone is the drive's current folder: under Wine the working folder.
  // Natively a drive is only a name: the folder "Z:." is searched, and the
  // path Z:a.jpg it gives is its entry a.jpg, not the file "Z:a.jpg".
  e2e::Sandbox box;
  if (e2e::windowsTarget()) {
    writeAll(box, {{"a.jpg", wide}});
  } else {
    writeAll(box, {{"Z:./a.jpg", wide}, {"Z:a.jpg", "not listed"}});
  }
  const std::vector<std::string> before = contents(box);
  e2e::Result r = box.run({"split", "-m", "-o", "o", "Z:*"});
  EXPECT_EQ(r.out, "Splitting on Orientation\nMoving Z:a.jpg to landscape\n");
  EXPECT_EQ(r.err, "move Z:a.jpg landscape/Z:a.jpg: refused: the path has a root or a drive\n");
  EXPECT_EQ(r.status, 0);
  const Tree after = e2e::windowsTarget()
                         ? Tree{"a.jpg", "landscape/", "portrait/"}
                         : Tree{"Z:./", "Z:./a.jpg", "Z:a.jpg", "landscape/", "portrait/"};
  EXPECT_EQ(box.tree(), after);
  EXPECT_EQ(contents(box), before);
}

// A name that a folder listing gives is that folder's entry, even when it
// reads like a drive and a path (Wine lists the Linux file "Z:b.png" as
// such): it is neither taken as b.png on drive Z: nor refused as a path
// with a drive.
TEST(WinPath, ListedNamesAreTheFoldersOwnEntries) {
  e2e::Sandbox box;
  writeAll(box, {{"Z:b.png", wide}, {"Z:c.jpg", wide}, {"b.png", tall}});
  expectRun(box, {"identify", "Z*"}, "Z:b.png is jpg\nZ:c.jpg is jpg\n");
  expectRun(box, {"fixext", "-r", "Z*"},
            "Z:b.png should have a jpg extension\nZ:b.png renamed to Z:b.jpg\n");
  EXPECT_EQ(box.tree(), (Tree{"Z:b.jpg", "Z:c.jpg", "b.png"}));
  expectRun(box, {"split", "-m", "-o", "o", "Z*"},
            "Splitting on Orientation\nMoving Z:b.jpg to landscape\nMoving Z:c.jpg to landscape\n");
  EXPECT_EQ(box.tree(),
            (Tree{"b.png", "landscape/", "landscape/Z:b.jpg", "landscape/Z:c.jpg", "portrait/"}));
  EXPECT_EQ(box.read("b.png"), tagged("b.png", tall));
}

// A server without a share names nothing; taken as rooted on the current
// drive, "\\tmp" would be the folder \tmp there.
TEST(WinPath, AServerWithoutAShareNamesNothing) {
  if (!e2e::windowsTarget()) GTEST_SKIP() << "here //tmp is the folder /tmp";
  e2e::Sandbox box;
  for (const char* pattern : {"\\\\tmp", "\\\\tmp\\*", "//tmp/", "\\\\tmp\\..\\*"}) {
    expectRun(box, {"identify", pattern}, "");
  }
}

TEST(WinPath, SplitNeverReplacesInAFolderItMade) {
  e2e::Sandbox box;
  writeAll(box, {{"pics/a.jpg", wide}, {"pics/b.jpg", wide}, {"landscape/pics/a.jpg", tall}});
  const std::vector<std::string> before = contents(box);
  e2e::Result r = box.run({"split", "-m", "-o", "o", "pics\\*"});
  EXPECT_EQ(r.out,
            "Splitting on Orientation\nMoving pics\\a.jpg to landscape\n"
            "Moving pics\\b.jpg to landscape\n");
  if (e2e::windowsTarget()) {
    EXPECT_TRUE(r.err.starts_with("move pics\\a.jpg landscape\\pics\\a.jpg: ")) << r.err;
  } else {
    EXPECT_EQ(r.err, "move pics\\a.jpg landscape\\pics\\a.jpg: File exists\n");
  }
  EXPECT_EQ(box.tree(), (Tree{"landscape/", "landscape/pics/", "landscape/pics/a.jpg",
                              "landscape/pics/b.jpg", "pics/", "pics/a.jpg", "portrait/"}));
  EXPECT_EQ(box.read("landscape/pics/a.jpg"), tagged("landscape/pics/a.jpg", tall));
  EXPECT_EQ(contents(box), before);
}

TEST(WinPath, SplitNamesWhyAFolderCouldNotBeMade) {
  std::string why = e2e::permissionTestsUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct Row {
    const char* label;
    Files files;
    std::string locked, cwd;
    std::vector<std::string> args;
    std::string out, err;
  };
  const std::vector<Row> rows = {
      {"the target folder",
       {{"ro/a.jpg", wide}},
       "ro",
       "ro",
       {"split", "-m", "-o", "o"},
       "Splitting on Orientation\nMoving a.jpg to landscape\n",
       "move a.jpg landscape/a.jpg: Permission denied\n"},
      {"the ratio folder",
       {{"ro/a.jpg", wide}},
       "ro",
       "ro",
       {"split", "-m", "-o", "1.33"},
       "a.jpg moved to 1.33\n",
       "move a.jpg 1.33/a.jpg: Permission denied\n"},
      {"a folder inside the target",
       {{"pics/a.jpg", wide}, {"landscape/.keep", ""}},
       "landscape",
       ".",
       {"split", "-m", "-o", "o", "pics\\*"},
       "Splitting on Orientation\nMoving pics\\a.jpg to landscape\n",
       "move pics\\a.jpg landscape\\pics\\a.jpg: Permission denied\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    e2e::Sandbox box;
    writeAll(box, row.files);
    e2e::openToEveryone(box);
    fs::permissions(box.dir() / row.locked, readOnly);
    const std::vector<std::string> before = contents(box);
    e2e::Result r = e2e::runUnprivileged(box, row.args, row.cwd);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(contents(box), before);
  }
}

TEST(WinPath, TextsThatAreNotUtf16ReachAPipeAsReplacementCharacters) {
  // Wine can neither make nor list a file whose name is not valid UTF-16 (it
  // refuses to create one, and shows a Unix name holding such bytes as
  // U+FFFD), so the unit tests of the conversions cover names; an argument
  // file still carries such a text, a lone surrogate, to the output.
  e2e::Sandbox box;
  box.write("args.txt", "--n\xED\xA0\x80hte\n");
  e2e::Result r = box.run({"@args.txt"});
  const std::string shownAs = e2e::windowsTarget() ? "\xEF\xBF\xBD" : "\xED\xA0\x80";
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            e2e::appName() + ": error: unknown long flag '--n" + shownAs + "hte', try --help\n");
  EXPECT_EQ(r.status, 1);
}

// Returns the value of a version resource string: the key and the value are
// NUL-terminated UTF-16LE texts with zero padding between them.
std::string versionValue(const std::string& exe, const std::string& key) {
  std::string wideKey;
  for (char c : key) wideKey += std::string{c, '\0'};
  wideKey += std::string(2, '\0');
  auto at = exe.find(wideKey);
  if (at == std::string::npos) return "<no " + key + ">";
  at += wideKey.size();
  while (at + 1 < exe.size() && exe[at] == '\0' && exe[at + 1] == '\0') at += 2;
  std::string value;
  for (; at + 1 < exe.size() && (exe[at] != '\0' || exe[at + 1] != '\0'); at += 2) {
    value += exe[at + 1] == '\0' ? exe[at] : '?';
  }
  return value;
}

TEST(WinPath, ExecutableCarriesItsManifestAndVersion) {
  if (!e2e::windowsTarget()) GTEST_SKIP() << "resources are part of the Windows executable";
  e2e::Sandbox box;
  const std::string exe = [] {
    std::ifstream in(e2e::binaryPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  auto has = [&](const std::string& text) { return exe.find(text) != std::string::npos; };
  EXPECT_TRUE(has(">true</longPathAware>"));
  for (const char* os : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a",   // 7
                         "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",   // 8
                         "1f676c76-80e1-4239-95bb-83d0f6d0da78",   // 8.1
                         "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})  // 10 and 11
  {
    EXPECT_TRUE(has(std::string("<supportedOS Id=\"{") + os + "}\"/>")) << os;
  }
  // The version the tool reports is the one Explorer shows.
  const std::string versionText = box.run({"--version"}).err;
  const std::string prefix = "picsift v";
  ASSERT_TRUE(versionText.starts_with(prefix)) << versionText;
  const std::string version =
      versionText.substr(prefix.size(), versionText.find('\n') - prefix.size());
  EXPECT_EQ(versionValue(exe, "ProductName"), "picsift");
  EXPECT_EQ(versionValue(exe, "ProductVersion"), version);
  EXPECT_EQ(versionValue(exe, "FileVersion"), version);
  EXPECT_EQ(versionValue(exe, "OriginalFilename"), "picsift.exe");
  EXPECT_NE(versionValue(exe, "FileDescription").find("image files"), std::string::npos);
  // Explorer's copyright is the version text's fifth line, the notice after
  // its leading space.
  std::istringstream lines(versionText);
  std::string line;
  for (int i = 0; i < 5; ++i) std::getline(lines, line);
  EXPECT_EQ(versionValue(exe, "LegalCopyright"), line.substr(line.empty() ? 0 : 1));
}

}  // namespace

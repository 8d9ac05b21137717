// Moves and renames never lose or duplicate a file: whatever split -m and
// fixext -r meet (names taken, folders that are files, folders that cannot
// be written, two files bound for one name, runs repeated), the contents in
// the folder afterwards are exactly the contents before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;
using Tree = std::vector<std::string>;
using Runs = std::vector<std::vector<std::string>>;

// Every file's content, sorted: the multiset that must survive every run.
std::vector<std::string> contents(const e2e::Sandbox& box) {
  std::vector<std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(box.dir())) {
    // is_regular_file follows links, so without the second test a link to a file would add its
    // target's content once more.
    if (entry.is_regular_file() && !entry.is_symlink()) {
      all.push_back(box.read(fs::relative(entry.path(), box.dir()).string()));
    }
  }
  // The iterator promises no order, and a move changes a file's place in the walk; sorted, the
  // lists are equal whenever the same contents exist, wherever they lie.
  std::sort(all.begin(), all.end());
  return all;
}

std::string joined(const Tree& tree) {
  std::string text;
  for (const std::string& name : tree) text += name + " ";
  return text;
}

// Each fixture file carries its own name after the image bytes, so two
// files never share a content and a copy would show as a duplicate.
void writeAll(const e2e::Sandbox& box, const Files& files) {
  // The name includes the folder: a.jpg and landscape/a.jpg may hold the same image but end in
  // <a.jpg> and <landscape/a.jpg>, so one overwriting the other changes the contents.
  for (const auto& [name, bytes] : files) box.write(name, bytes + "<" + name + ">");
}

// One scenario: the files are written first, the runs follow in turn in the same sandbox, and the
// tree lists folders with a trailing "/".
struct Case {
  const char* name;
  Files files;
  Runs runs;
  Tree tree;  // afterwards
};

// The contents are compared with the first snapshot after each run, so a loss shows at the run
// that caused it; the tree is compared once, after the last. Status 0 is required throughout,
// because a refused move or rename does not make the run a failed one.
void check(const Case& c, const e2e::Sandbox& box, bool unprivileged = false,
           const std::string& cwd = ".") {
  const std::vector<std::string> before = contents(box);
  for (const auto& args : c.runs) {
    SCOPED_TRACE(args.front() + " " + args.back());
    auto r = unprivileged ? e2e::runUnprivileged(box, args, cwd) : box.run(args, cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(box), before) << "folder now: " << joined(box.tree());
  }
  EXPECT_EQ(box.tree(), c.tree);
}

// Checks every case in a fresh sandbox of its own.
void checkEach(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Sandbox box;
    writeAll(box, c.files);
    check(c, box);
  }
}

// The two images differ in orientation but share a ratio: the ratio split puts the longer side
// over the shorter, 1920 / 1080 = 1.78 for both, so tall goes to the folder 1.78 as well.
const std::string wide = e2e::jpeg(1920, 1080);
const std::string tall = e2e::png(1080, 1920);

TEST(Safety, SplitMovesLoseNothing) {
  const Runs orientation = {{"split", "-m", "-o", "o"}};
  // An orientation split makes both folders even if one stays empty, unless a file holds the name;
  // images bound for such a name stay put. A move keeps the image's path below the destination:
  // sub/b.jpg becomes 1.78/sub/b.jpg and leaves sub/ empty. An image already in its right folder
  // stays, while portrait/a.jpg, which is landscape, ends as landscape/portrait/a.jpg.
  const std::vector<Case> cases = {
      {"a file of that name is already in the folder",
       {{"a.jpg", wide}, {"b.png", tall}, {"landscape/a.jpg", wide}},
       orientation,
       {"a.jpg", "landscape/", "landscape/a.jpg", "portrait/", "portrait/b.png"}},
      {"the destination folder is a file",
       {{"a.jpg", wide}, {"landscape", "not a folder"}},
       orientation,
       {"a.jpg", "landscape", "portrait/"}},
      {"the image is named like its destination folder",
       {{"landscape", wide}, {"portrait", tall}},
       orientation,
       {"landscape", "portrait"}},
      {"the image is named like its ratio folder",
       {{"1.78", wide}},
       {{"split", "-m", "-o", "1.78"}},
       {"1.78"}},
      {"a ratio folder that is a file",
       {{"a.jpg", wide}, {"1.780", "not a folder"}},
       {{"split", "-m", "-o", "1.780"}},
       {"1.780", "a.jpg"}},
      {"run twice, then over the folders it made, which leaves each image where it lies",
       {{"a.jpg", wide}, {"b.png", tall}},
       {{"split", "-m", "-o", "o"}, {"split", "-m", "-o", "o"}, {"split", "-m", "-o", "o", "*/*"}},
       {"landscape/", "landscape/a.jpg", "portrait/", "portrait/b.png"}},
      {"an image in the other orientation's folder moves on, into a sub-folder",
       {{"landscape/b.png", tall}, {"portrait/a.jpg", wide}},
       {{"split", "-m", "-o", "o", "*/*"}},
       {"landscape/", "landscape/portrait/", "landscape/portrait/a.jpg", "portrait/",
        "portrait/landscape/", "portrait/landscape/b.png"}},
      {"a ratio run over its own folder",
       {{"a.jpg", wide}, {"sub/b.jpg", wide}},
       {{"split", "-m", "-o", "1.78"}, {"split", "-m", "-o", "1.78", "*/*"}},
       {"1.78/", "1.78/a.jpg", "1.78/sub/", "1.78/sub/b.jpg", "sub/"}},
      {"a ratio run twice",
       {{"a.jpg", wide}, {"b.jpg", wide}, {"c.png", tall}},
       {{"split", "-m", "-o", "1.78"}, {"split", "-m", "-o", "1.78"}},
       {"1.78/", "1.78/a.jpg", "1.78/b.jpg", "1.78/c.png"}},
      {"images of like names in sub-folders, whose destinations are made",
       {{"p/a.jpg", wide}, {"q/a.jpg", wide}},
       {{"split", "-m", "-o", "o", "*/*.jpg"}},
       {"landscape/", "landscape/p/", "landscape/p/a.jpg", "landscape/q/", "landscape/q/a.jpg",
        "p/", "portrait/", "q/"}},
  };
  checkEach(cases);
}

TEST(Safety, ExtensionRenamesLoseNothing) {
  const std::string jpegAsPng = e2e::jpeg(4, 3);
  const Runs rename = {{"fixext", "-r"}};
  // Files are taken in sorted order, so x.gif becomes x.jpg first, and x.png, bound for the same
  // name, is refused and stays, in a second run too. x.jpeg keeps its name because jpeg is
  // accepted for a JPEG, and y, which has no extension, becomes y.gif.
  const std::vector<Case> cases = {
      {"the new name is taken by a file",
       {{"a.jpg", e2e::png(4, 3)}, {"a.png", e2e::png(4, 3)}},
       rename,
       {"a.jpg", "a.png"}},
      {"the new name is taken by a folder",
       {{"a.jpg", e2e::png(4, 3)}, {"a.png/inside", "x"}},
       rename,
       {"a.jpg", "a.png/", "a.png/inside"}},
      {"two files bound for one name",
       {{"x.gif", jpegAsPng}, {"x.png", jpegAsPng}, {"x.jpeg", jpegAsPng}},
       rename,
       {"x.jpeg", "x.jpg", "x.png"}},
      {"run twice",
       {{"x.gif", jpegAsPng}, {"x.png", jpegAsPng}, {"y", e2e::gif(1, 1)}},
       {{"fixext", "-r"}, {"fixext", "-r"}},
       {"x.jpg", "x.png", "y.gif"}},
      {"in a sub-folder, the new name is taken",
       {{"pics/a.png", jpegAsPng}, {"pics/a.jpg", e2e::jpeg(1, 1)}},
       {{"fixext", "-r", "pics/*"}},
       {"pics/", "pics/a.jpg", "pics/a.png"}},
  };
  checkEach(cases);
}

TEST(Safety, RefusalsAreReported) {
  e2e::Sandbox box;
  writeAll(box, {{"a.jpg", e2e::png(4, 3)}, {"a.png", e2e::png(4, 3)}});
  auto r = box.run({"fixext", "-r"});
  // Both lines appear even though the rename is refused; only the failure line after them tells
  // the outcome.
  const std::string report = "a.jpg should have a png extension\na.jpg renamed to a.png\n";
  EXPECT_TRUE(e2e::isFailureLine(r.out, report + "rename a.jpg a.png: ", "File exists")) << r.out;
  // fixext puts its failure line on standard output, among its reports, whereas split below uses
  // standard error.
  EXPECT_EQ(r.err, "");

  box.write("b.jpg", e2e::jpeg(4, 3));
  box.write("landscape", "not a folder");
  // Naming b.jpg keeps a.jpg and a.png, still in the folder, out of the output.
  r = box.run({"split", "-m", "-o", "o", "b.jpg"});
  EXPECT_EQ(r.out, "Splitting on Orientation\nMoving b.jpg to landscape\n");
  if (e2e::windowsTarget()) {
    EXPECT_TRUE(r.err.starts_with("move b.jpg landscape/b.jpg: ")) << r.err;
  } else {
    EXPECT_EQ(r.err, "move b.jpg landscape/b.jpg: Not a directory\n");
  }
}

TEST(Safety, DanglingLinkInTheWay) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "symbolic links are a POSIX fixture";
  // A link to nothing still takes its name: a rename onto it must fail.
  e2e::Sandbox box;
  writeAll(box, {{"a", e2e::jpeg(4, 3)}, {"b.jpg", e2e::jpeg(4, 3)}});
  // POSIX rename replaces an existing link silently, and an existence check that follows links
  // finds nothing here, so neither alone would keep the link.
  fs::create_symlink("nowhere", box.dir() / "a.jpg");
  box.mkdir("landscape");
  fs::create_symlink("nowhere", box.dir() / "landscape" / "b.jpg");
  const std::vector<std::string> before = contents(box);
  for (const auto& args : Runs{{"fixext", "-r"}, {"split", "-m", "-o", "o", "b.jpg"}}) {
    auto r = box.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(contents(box), before);
  }
  // contents skips links, so the comparison above would not notice that one had been replaced.
  EXPECT_TRUE(fs::is_symlink(box.dir() / "a.jpg"));
  EXPECT_TRUE(fs::is_symlink(box.dir() / "landscape" / "b.jpg"));
  EXPECT_TRUE(box.exists("a"));
  EXPECT_TRUE(box.exists("b.jpg"));
}

TEST(Safety, FoldersThatCannotBeWritten) {
  std::string why = e2e::permissionTestsUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  // Read and search without write: files inside can be listed and opened, but no name can be added
  // to the folder or taken out of it.
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  struct Row {
    Case c;
    std::vector<std::string> locked;  // folders made read-only
    std::string cwd;
    std::string out;  // of the first run
  };
  // A rename needs write permission on the folder it leaves as well as the one it enters: ro/1.78
  // is not locked, yet a.jpg cannot go there because ro is. The .keep files only make their
  // folders exist. Split's failures go to standard error, so out shows none of them, while
  // fixext's appears in it.
  const std::vector<Row> rows = {
      {{"split into a read-only folder",
        {{"a.jpg", wide}, {"b.png", tall}, {"landscape/.keep", ""}},
        {{"split", "-m", "-o", "o"}},
        {"a.jpg", "landscape/", "landscape/.keep", "portrait/", "portrait/b.png"}},
       {"landscape"},
       ".",
       "Splitting on Orientation\nMoving a.jpg to landscape\nMoving b.png to portrait\n"},
      {{"split in a read-only working folder",
        {{"ro/a.jpg", wide}, {"ro/1.78/.keep", ""}},
        {{"split", "-m", "-o", "o"}, {"split", "-m", "-o", "1.78"}},
        {"ro/", "ro/1.78/", "ro/1.78/.keep", "ro/a.jpg"}},
       {"ro"},
       "ro",
       "Splitting on Orientation\nMoving a.jpg to landscape\n"},
      {{"rename in a read-only working folder",
        {{"ro/a.jpg", e2e::png(4, 3)}},
        {{"fixext", "-r"}, {"fixext", "-r"}},
        {"ro/", "ro/a.jpg"}},
       {"ro"},
       "ro",
       "a.jpg should have a png extension\na.jpg renamed to a.png\n"
       "rename a.jpg a.png: Permission denied\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.c.name);
    e2e::Sandbox box;
    writeAll(box, row.c.files);
    e2e::openToEveryone(box);
    for (const std::string& folder : row.locked) fs::permissions(box.dir() / folder, readOnly);
    // check does this run again, so the expected tree must also hold for a repeat: in the first
    // row b.png already lies in portrait by then, and a.jpg is refused once more.
    auto r = e2e::runUnprivileged(box, row.c.runs.front(), row.cwd);
    EXPECT_EQ(r.out, row.out);
    check(row.c, box, true, row.cwd);
  }
}

}  // namespace

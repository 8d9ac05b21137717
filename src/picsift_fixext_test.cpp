/*
 * Drives fixExtension through a table of names, contents and flags, and compares everything it
 * asks of a fake disk with an expected list. Output, flushes and renames land in that one list in
 * the order they happen, so a rename ahead of its printed line or its flush fails the row. The
 * content reaches the code only as a KindSet made from its first bytes; the disk holds just names.
 */
#include "picsift_fixext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fake_disk.h"
#include "images.h"

namespace picsift {
namespace {

// What a head of those first bytes, zero beyond them, fits.
KindSet kindsOf(const std::string& bytes) {
  Head head{};
  // Content longer than the head is cut to its size; without the smaller of the two sizes the copy
  // would run past the array.
  std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
  return KindSet(head);
}

using Calls = std::vector<std::string>;

struct FixRow {
  std::string name;
  std::string path;  // as listed, a folder part with "/"
  std::string content;
  bool rename;
  bool all;
  // Runs after the path and its folder are on the disk, so it can take them away again or put
  // something at the new name; empty leaves the disk as built.
  std::function<void(fixtures::FakeDisk&)> setUp;
  Calls calls;
};

TEST(FixExtension, JudgesTheNameAndRenamesThroughTheDisk) {
  const std::string png = fixtures::png(2, 1);
  // The length is passed because the literal holds zero bytes: without it the string would stop
  // after "II*".
  const std::string tiff("II*\0\x08\0\0\0", 8);
  // The returned set-up copies the reason, which is gone once this call returns. It suits rows
  // whose path is a.jpg, since the failure is keyed by that name.
  const auto fails = [](std::string reason) {
    return [=](fixtures::FakeDisk& disk) { disk.renameFails["a.jpg"] = reason; };
  };
  // In the failing rows the "renamed to" line is expected all the same, since it goes out before
  // the attempt; the reason follows as a further line on standard output.
  const std::vector<FixRow> rows = {
      {"a right name", "a.png", png, true, false, {}, {}},
      {"a right name, with -a",
       "a.png",
       png,
       true,
       true,
       {},
       {"out a.png has the correct png extension\n"}},
      {"a right name in capitals",
       "a.PNG",
       png,
       false,
       true,
       {},
       {"out a.PNG has the correct png extension\n"}},
      {"a raw camera word for TIFF content",
       "d/x.NEF",
       tiff,
       true,
       true,
       {},
       {"out d/x.NEF has the correct nef extension\n"}},
      {"no image", "a.txt", "plain text", true, true, {}, {}},
      {"a wrong name, without -r",
       "a.jpg",
       png,
       false,
       false,
       {},
       {"out a.jpg should have a png extension\n"}},
      {"a wrong name",
       "a.jpg",
       png,
       true,
       false,
       {},
       {"out a.jpg should have a png extension\n", "out a.jpg renamed to a.png\n", "flush",
        "rename a.jpg a.png"}},
      {"no extension",
       "a",
       png,
       true,
       false,
       {},
       {"out a should have a png extension\n", "out a renamed to a.png\n", "flush",
        "rename a a.png"}},
      {"in a folder",
       "d/a.jpg",
       png,
       true,
       false,
       {},
       {"out d/a.jpg should have a png extension\n", "out d/a.jpg renamed to d/a.png\n", "flush",
        "rename d/a.jpg d/a.png"}},
      {"the new name taken",
       "a.jpg",
       png,
       true,
       false,
       [](fixtures::FakeDisk& disk) { disk.files.insert("a.png"); },
       {"out a.jpg should have a png extension\n", "out a.jpg renamed to a.png\n", "flush",
        "rename a.jpg a.png", "out rename a.jpg a.png: File exists\n"}},
      {"the new name taken by a folder",
       "a.jpg",
       png,
       true,
       false,
       [](fixtures::FakeDisk& disk) { disk.folders.insert("a.png"); },
       {"out a.jpg should have a png extension\n", "out a.jpg renamed to a.png\n", "flush",
        "rename a.jpg a.png", "out rename a.jpg a.png: File exists\n"}},
      {"a FUSE mount that refuses",
       "a.jpg",
       png,
       true,
       false,
       fails("Operation not permitted"),
       {"out a.jpg should have a png extension\n", "out a.jpg renamed to a.png\n", "flush",
        "rename a.jpg a.png", "out rename a.jpg a.png: Operation not permitted\n"}},
      {"a read-only mount",
       "a.jpg",
       png,
       true,
       false,
       fails("Read-only file system"),
       {"out a.jpg should have a png extension\n", "out a.jpg renamed to a.png\n", "flush",
        "rename a.jpg a.png", "out rename a.jpg a.png: Read-only file system\n"}},
      {"the file gone meanwhile",
       "a.jpg",
       png,
       true,
       false,
       [](fixtures::FakeDisk& disk) { disk.files.clear(); },
       {"out a.jpg should have a png extension\n", "out a.jpg renamed to a.png\n", "flush",
        "rename a.jpg a.png", "out rename a.jpg a.png: No such file or directory\n"}},
  };
  for (const FixRow& row : rows) {
    SCOPED_TRACE(row.name);
    PathList paths;
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the folder part is empty;
    // "d/a.jpg" gives 2, hence "d/" and "a.jpg".
    const std::size_t cut = row.path.rfind('/') + 1;
    paths.beginFolder(row.path.substr(0, cut), cut == 0 ? "." : row.path.substr(0, cut - 1));
    paths.addEntry(row.path.substr(cut), EntryType::regular);
    // These contents fit one type each: every draw gives it.
    for (std::size_t start : {std::size_t{0}, std::size_t{7}}) {
      // Each draw gets a disk of its own, as the first rename would leave the second call a file
      // already moved.
      fixtures::FakeDisk disk;
      disk.files.insert(row.path);
      if (cut > 0) disk.folders.insert(row.path.substr(0, cut - 1));
      if (row.setUp) row.setUp(disk);
      fixExtension(paths, 0, kindsOf(row.content), start, row.rename, row.all, disk);
      EXPECT_EQ(disk.calls, row.calls) << "draw from " << start;
    }
  }
}

}  // namespace
}  // namespace picsift

// Reading ahead on several threads must not change a byte of what the tool
// prints or does: a folder of 10,000 files gives the same output, errors,
// renames and moves as the build that reads every file on its main thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "held.h"
#include "support/pinned.h"

namespace {

namespace fs = std::filesystem;

// Under Wine every file costs far more, and 2,000 still keep the readers
// many windows ahead of the main thread.
int fileCount() { return e2e::windowsTarget() ? 2000 : 10000; }

// Fill folder with a mix that exercises every path of a read: images whose
// header is in the first block or lies past it, wrong extensions (some whose
// repaired name is taken), non-images, empty files, and entries that cannot
// be opened or read. No file fits two types, so nothing is left to chance.
void fill(const e2e::Sandbox& box, const std::string& folder, int count = fileCount()) {
  for (int i = 0; i < count; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "f%05d", i);
    std::string name = folder + "/" + stem;
    auto w = static_cast<std::uint16_t>(90 + i % 37), h = static_cast<std::uint16_t>(60 + i % 53);
    switch (i % 10) {
      case 0:
        box.write(name + ".jpg", e2e::jpeg(w, h));
        break;
      case 1:
        // Past the first block: one more block, more than one (fill bytes
        // across a seam), or the file's end.
        if (i % 30 == 11) {
          box.write(name + ".jpeg", e2e::jpeg(w, h, 0, 6000, std::string(5000, '\xFF')));
        } else if (i % 30 == 21) {
          box.write(name + ".jpeg", e2e::jpeg(w, h, 0, 6000).substr(0, 5000));
        } else {
          box.write(name + ".jpeg", e2e::jpeg(w, h, 0, 6000));
        }
        break;
      case 2:
        box.write(name + ".png", e2e::png(w, h));
        break;
      case 3:
        box.write(name + ".jpg", e2e::png(h, w));
        if (i % 100 == 3) box.write(name + ".png", "taken\n");
        break;
      case 4:
        box.write(name + ".gif", e2e::gif(w, h));
        break;
      case 5:
        box.write(name + ".txt", e2e::bmp(w, h));
        break;
      case 6:
        box.write(name + ".txt", "plain text " + std::to_string(i) + "\n");
        break;
      case 7:
        box.write(name + ".zip", std::string("PK\x03\x04", 4) + std::string(60, '\0'));
        break;
      case 8:
        box.write(name + ".png", "");
        break;
      default:
        if (e2e::windowsTarget()) {
          box.mkdir(name + ".jpg");
        } else {
          fs::create_symlink("nowhere.jpg", box.dir() / (name + ".jpg"));
        }
    }
  }
}

// Drop the cached pages of the regular files in folder, and of no other
// file: what is written is put on disk first, as dirty pages stay.
void dropCachedPages(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::error_code error;
    if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
    int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

class ReadAhead : public testing::Test {
 protected:
  void SetUp() override {
    if (e2e::oneThreadBinaryPath().empty()) GTEST_SKIP() << "no one-thread build given";
  }

  // Run the words with the tool in folder a and the one-thread build in
  // folder b, both with the options, and expect the same results.
  void expectSame(const std::vector<std::string>& args, e2e::RunOptions options = {}) const {
    options.cwd = "a";
    e2e::Result tool = box_.run(args, options);
    options.cwd = "b";
    options.program = e2e::oneThreadBinaryPath();
    e2e::Result oneThread = box_.run(args, options);
    std::string words;
    for (const std::string& arg : args) words += " " + arg;
    EXPECT_EQ(tool.status, oneThread.status) << words;
    EXPECT_TRUE(tool.out == oneThread.out) << words << ": standard output differs";
    EXPECT_TRUE(tool.err == oneThread.err) << words << ": standard error differs";
    EXPECT_TRUE(box_.tree("a") == box_.tree("b")) << words << ": the folders differ afterwards";
  }

  // Make folders a and b afresh, each filled by fill.
  void refill(const std::function<void(const std::string& folder)>& fill) const {
    for (const char* folder : {"a", "b"}) {
      fs::remove_all(box_.dir() / folder);
      box_.mkdir(folder);
      fill(folder);
    }
  }

  void link(const std::string& target, const std::string& name) const {
    fs::create_symlink(target, box_.dir() / name);
  }

  e2e::Sandbox box_;
};

TEST_F(ReadAhead, SameResultsAsOneThread) {
  fill(box_, "a");
  fill(box_, "b");
  // A check that the run does the work: every entry (one file in a hundred
  // has a second one named as its repair) has its line.
  e2e::Result identify = box_.run({"identify", "-m", "*"}, "a");
  EXPECT_EQ(std::count(identify.out.begin(), identify.out.end(), '\n'),
            fileCount() + fileCount() / 100);

  expectSame({"identify", "-m", "*"});
  expectSame({"list", "-a", "-s", "-r", "-o", "-t", "-m", "*"});
  expectSame({"list", "-c", "-a", "-s"});
  expectSame({"fixext", "-a", "-r"});
  expectSame({"split", "-o", "o", "-m"});
}

// A rename or a move changes what a later path of the list holds when that
// path is a link to the file (or to the name it takes), which the readers
// may have read long before: the run acts on what each path holds when its
// turn comes, as the one that reads each path then.
TEST_F(ReadAhead, LinksToWhatTheRunRenamesMovesOrCreates) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "links of the Linux side are Wine's to follow";
  constexpr int count = 300;
  auto name = [](char letter, int i, const char* extension) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%03d.%s", letter, i, extension);
    return std::string(text);
  };
  struct Case {
    std::string what;
    std::function<void(const std::string& folder, int i)> make;  // file i in folder
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"links to files that fixext renames",
       [&](const std::string& f, int i) {
         box_.write(f + "/" + name('a', i, "jpg"), e2e::png(10, 20));
         link(name('a', i, "jpg"), f + "/" + name('b', i, "jpg"));
       },
       {"fixext", "-r"}},
      {"links to the names that fixext creates",
       [&](const std::string& f, int i) {
         box_.write(f + "/" + name('a', i, "jpg"), e2e::png(10, 20));
         link(name('a', i, "png"), f + "/" + name('b', i, "jpg"));
       },
       {"fixext", "-a", "-r"}},
      {"hard links renamed one name after the other",
       [&](const std::string& f, int i) {
         box_.write(f + "/" + name('a', i, "jpg"), e2e::png(10, 20));
         fs::create_hard_link(box_.dir() / f / name('a', i, "jpg"),
                              box_.dir() / f / name('b', i, "jpg"));
       },
       {"fixext", "-a", "-r"}},
      {"links to images that split moves",
       [&](const std::string& f, int i) {
         box_.write(f + "/" + name('a', i, "jpg"), e2e::jpeg(30, 20));
         link(name('a', i, "jpg"), f + "/" + name('b', i, "jpg"));
       },
       {"split", "-o", "o", "-m"}},
      {"links to images that a ratio split moves",
       [&](const std::string& f, int i) {
         box_.write(f + "/" + name('a', i, "jpg"), e2e::jpeg(30, 20));
         link(name('a', i, "jpg"), f + "/" + name('b', i, "jpg"));
       },
       {"split", "-o", "1.5", "-m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    refill([&](const std::string& folder) {
      for (int i = 0; i < count; ++i) c.make(folder, i);
    });
    expectSame(c.args);
  }
  // The links of the last case, dangling once their images moved, were
  // measured then: unreadable, so portrait under the orientation rule.
  refill([&](const std::string& folder) {
    for (int i = 0; i < count; ++i) cases[3].make(folder, i);
  });
  e2e::Result r = box_.run({"split", "-o", "o", "-m"}, "a");
  EXPECT_NE(r.out.find("Moving b000.jpg to portrait\n"), std::string::npos);
  EXPECT_NE(r.err.find("open b000.jpg: No such file or directory\n"), std::string::npos);
}

// Wait until a second has just begun: files written then, read by the run
// and written over again all within that second keep the same whole-second
// times, and a time truncated to its second looks older than any read.
void startOfASecond() {
  using namespace std::chrono;
  std::this_thread::sleep_until(ceil<seconds>(system_clock::now()) + milliseconds(2));
}

// A file system whose times are whole seconds (ext4 with small inodes),
// made in a file and mounted on folder mnt of the sandbox for the life of
// the object, where the test may (as root, with the tools and a loop
// device); why not otherwise.
class WholeSecondMount {
 public:
  explicit WholeSecondMount(const e2e::Sandbox& box) : mount_(box.dir() / "mnt") {
    if (::geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return;
    }
    const fs::path image = box.dir() / "whole-seconds.img";
    fs::create_directory(mount_);
    const std::string make = "truncate -s 64M '" + image.string() +
                             "' && mkfs.ext4 -q -F -I 128 '" + image.string() +
                             "' >/dev/null 2>&1 && mount -o loop '" + image.string() + "' '" +
                             mount_.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      why_ = "cannot make and mount an ext4 image with 128-byte inodes";
      return;
    }
    mounted_ = true;
  }
  ~WholeSecondMount() {
    if (mounted_) (void)std::system(("umount '" + mount_.string() + "'").c_str());
  }
  WholeSecondMount(const WholeSecondMount&) = delete;
  WholeSecondMount& operator=(const WholeSecondMount&) = delete;

  const std::string& whyNot() const { return why_; }

 private:
  fs::path mount_;
  std::string why_;
  bool mounted_ = false;
};

// Files written over in place while the run is held: a rename or move rests
// on what each path holds when the loop comes to it, as in the run that
// reads each path then, also where times cannot tell (whole seconds, the
// same size, the old modification time put back).
void expectSameWhenRewritten(const e2e::Sandbox& box, const std::string& root) {
  const int count = e2e::windowsTarget() ? 1000 : 3000;
  // As many bytes in either content, and each fits one type only.
  auto sized = [](std::string bytes) {
    bytes.resize(300, '\0');
    return bytes;
  };
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "f%04d.jpg", i % 10000);
    return std::string(text);
  };
  struct Case {
    std::string what;
    std::string before, after;  // the content first, and written over it
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"fixext", sized(e2e::png(40, 30)), sized(e2e::jpeg(40, 30)), {"fixext", "-r"}},
      {"split", sized(e2e::jpeg(40, 30)), sized(e2e::jpeg(30, 40)), {"split", "-o", "o", "-m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<e2e::Result> results;
    for (const char* folder : {"a", "b"}) {
      const std::string here = root + folder;
      fs::remove_all(box.dir() / here);
      startOfASecond();
      for (int i = 0; i < count; ++i) box.write(here + "/" + name(i), c.before);
      e2e::RunOptions options;
      options.cwd = here;
      if (*folder == 'b') options.program = e2e::oneThreadBinaryPath();
      // Past the first few hundred, where the loop is held, every file
      // is written over.
      results.push_back(e2e::heldRun(box, c.args, options, [&] {
        for (int i = 200; i < count; ++i) e2e::rewriteInPlace(box.dir() / here / name(i), c.after);
      }));
    }
    EXPECT_EQ(results[0].status, results[1].status);
    EXPECT_TRUE(results[0].out == results[1].out) << "standard output differs";
    EXPECT_TRUE(results[0].err == results[1].err) << "standard error differs";
    EXPECT_TRUE(box.tree(root + "a") == box.tree(root + "b")) << "the folders differ afterwards";
    // The one-thread run itself read the new content: none of it renamed
    // to png, or moved to landscape.
    EXPECT_EQ(results[1].out.find(name(count - 1) + " renamed"), std::string::npos);
    EXPECT_EQ(results[1].out.find("Moving " + name(count - 1) + " to landscape"),
              std::string::npos);
  }
}

TEST_F(ReadAhead, FilesWrittenOverInPlaceWhileTheRunIsHeld) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "a pipe held shut is a POSIX fixture";
  expectSameWhenRewritten(box_, "");
}

TEST_F(ReadAhead, FilesWrittenOverInPlaceOnAFileSystemOfWholeSeconds) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "a loop-mounted file system is a Linux fixture";
  WholeSecondMount mount(box_);
  if (!mount.whyNot().empty()) GTEST_SKIP() << mount.whyNot();
  expectSameWhenRewritten(box_, "mnt/");
}

// A name listed as a regular file and replaced by a FIFO with a writer
// before a reader opens it: the FIFO's data is its reader's, so nothing of
// it is read, and the name's line is what a read at the loop gives. Folders
// of a hundred are read after the listing, ahead of the held loop, and the
// last lies past what the readers read before the loop is held.
TEST_F(ReadAhead, AFifoPutInPlaceOfAListedFileKeepsItsData) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "a FIFO is a POSIX fixture";
  const std::string head = e2e::jpeg(40, 30).substr(0, 65);
  std::vector<e2e::Result> results;
  for (const char* root : {"a", "b"}) {
    for (int f = 0; f < 60; ++f) {
      char folder[16];
      std::snprintf(folder, sizeof folder, "%s/f%02d", root, f);
      for (int i = 0; i < 99; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s/i%03d.jpg", folder, i);
        box_.write(name, e2e::jpeg(static_cast<std::uint16_t>(20 + i), 10));
      }
      box_.write(std::string(folder) + "/zz.jpg", e2e::jpeg(40, 30));
    }
    const fs::path swapped = box_.dir() / root / "f59" / "zz.jpg";
    int writer = -1;
    e2e::RunOptions options;
    options.cwd = root;
    if (*root == 'b') options.program = e2e::oneThreadBinaryPath();
    results.push_back(e2e::heldRun(box_, {"identify", "-m", "*/*"}, options, [&] {
      fs::remove(swapped);
      ASSERT_EQ(::mkfifo(swapped.c_str(), 0644), 0);
      // Open for both ends, so that neither this open nor the run's waits.
      writer = ::open(swapped.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    }));
    int left = -1;
    EXPECT_EQ(ioctl(writer, FIONREAD, &left), 0);
    EXPECT_EQ(left, static_cast<int>(head.size())) << root << ": the FIFO lost data";
    ::close(writer);
  }
  EXPECT_EQ(results[0].status, results[1].status);
  EXPECT_TRUE(results[0].out == results[1].out) << "standard output differs";
  EXPECT_TRUE(results[0].err == results[1].err) << "standard error differs";
  EXPECT_NE(results[1].out.find("f59\\zz.jpg is unknown ()\n"), std::string::npos);
}

// Pinned to one processor, the run reads from the cache on its main thread
// alone, and on a cold cache starts readers once reads wait: either way the
// results are those of the one-thread build.
TEST_F(ReadAhead, OnOneProcessorWarmOrCold) {
  fill(box_, "a");
  fill(box_, "b");
  // Runs started from this thread take its affinity.
  fixtures::PinnedToOneProcessor pin;
  ASSERT_TRUE(pin.pinned());
  for (bool cold : {false, true}) {
    SCOPED_TRACE(cold ? "cold" : "warm");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"identify", "-m", "*"},
          std::vector<std::string>{"list", "-a", "-s", "-r", "-o", "-t", "-m", "*"},
          std::vector<std::string>{"fixext", "-a"}}) {
      if (cold) {
        dropCachedPages(box_.dir() / "a");
        dropCachedPages(box_.dir() / "b");
      }
      expectSame(args);
    }
  }
}

// The readers' own descriptors count against the process's limit, which is
// not the files' fault: under a tight limit the run reads what the one that
// reads one file at a time reads.
TEST_F(ReadAhead, TheRunsOwnDescriptorsAreNoFilesFault) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "a limit of descriptors is a POSIX fixture";
  fill(box_, "a");
  fill(box_, "b");
  for (unsigned limit : {16u, 8u}) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors");
    e2e::RunOptions options;
    options.openFiles = limit;
    expectSame({"identify", "-m", "*"}, options);
    expectSame({"list", "-a", "-s", "-r", "*"}, options);
    expectSame({"fixext", "-a"}, options);
  }
  e2e::RunOptions options;
  options.openFiles = 16;
  e2e::Result r = box_.run({"identify", "*"}, options);
  EXPECT_EQ(r.out.find("Too many"), std::string::npos);
}

// Standard error that takes nothing loses its lines, but the work goes on:
// all of standard output, every move, and status 1 at the end.
TEST_F(ReadAhead, AFailedStandardErrorStopsNoWork) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  refill([&](const std::string& folder) {
    for (int i = 0; i < 400; ++i) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "%s/f%03d", folder.c_str(), i);
      box_.write(std::string(stem) + ".jpg", e2e::jpeg(30, 20));
      // Every tenth image finds its place taken, which gets a failure line.
      if (i % 10 == 0) box_.write("b/landscape/" + std::string(stem + 2) + ".jpg", "taken");
      if (i % 10 == 0) box_.write("a/landscape/" + std::string(stem + 2) + ".jpg", "taken");
    }
  });
  e2e::RunOptions full;
  full.errorTo = "/dev/full";
  e2e::Result expected = box_.run({"split", "-o", "o", "-m"}, e2e::RunOptions{.cwd = "b"});
  ASSERT_FALSE(expected.err.empty());
  full.cwd = "a";
  e2e::Result r = box_.run({"split", "-o", "o", "-m"}, full);
  EXPECT_TRUE(r.out == expected.out);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(box_.tree("a") == box_.tree("b"));
}

// An address-space limit can fail an allocation anywhere: on a reader as on
// the main thread. Every run then ends with one error line and status 1
// after output that the complete run starts with; nothing tears.
TEST(ReadAheadUnderPressure, RunningOutOfMemoryOnAnyThreadEndsWithOneLine) {
  std::string why = e2e::addressSpaceLimitUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  e2e::Sandbox box;
  for (int i = 0; i < 20000; ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "f%05d", i);
    // Links that lead nowhere make each read allocate its failure's text.
    if (i % 2) {
      fs::create_symlink("nowhere-to-be-found", box.dir() / (std::string(stem) + ".jpg"));
    } else {
      box.write(std::string(stem) + ".jpg", e2e::jpeg(static_cast<std::uint16_t>(i % 90 + 1), 9));
    }
  }
  const std::string oom = "picsift: error: out of memory\n";
  // fixext -r keeps files open for its main thread to read again; every
  // name there is right already, so no run changes the folder.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "-a", "-s", "*"},
                                               std::vector<std::string>{"fixext", "-a", "-r"}}) {
    SCOPED_TRACE(args.front());
    const e2e::Result whole = box.run(args);
    ASSERT_EQ(whole.status, 0);
    int ended = 0, completed = 0;
    // Finer steps at the low end, where a run needs only a little more
    // than it takes to start.
    for (std::uint64_t kib = 2048; kib <= 40 << 10; kib += kib < 4096 ? 256 : 1024) {
      e2e::RunOptions options;
      options.addressSpace = kib << 10;
      e2e::Result r = box.run(args, options);
      SCOPED_TRACE(std::to_string(kib) + " KiB");
      EXPECT_TRUE(whole.out.starts_with(r.out));
      if (r.status == 0) {
        ++completed;
        EXPECT_TRUE(r.out == whole.out);
        EXPECT_TRUE(r.err == whole.err);
        continue;
      }
      ++ended;
      EXPECT_EQ(r.status, 1);
      ASSERT_TRUE(r.err.ends_with(oom))
          << r.err.substr(r.err.size() < 200 ? 0 : r.err.size() - 200);
      EXPECT_TRUE(whole.err.starts_with(r.err.substr(0, r.err.size() - oom.size())));
    }
    // The range spans runs that cannot start and runs that complete.
    EXPECT_GT(ended, 0);
    EXPECT_GT(completed, 0);
  }
}

// On a cold cache readers take rings, whose memory, with the readers' own,
// would leave the main thread short where a run on one thread has enough.
// Under every address-space limit at which the one-thread build prints its
// whole output, the run prints it too.
TEST(ReadAheadUnderPressure, ColdReadsCompleteWhereOneThreadCompletes) {
  std::string why = e2e::addressSpaceLimitUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  if (e2e::oneThreadBinaryPath().empty()) GTEST_SKIP() << "no one-thread build given";
  e2e::Sandbox box;
  fill(box, ".", 4000);
  const std::vector<std::string> args = {"list", "-a", "-s", "-r", "-o", "-t", "-m", "*"};
  const e2e::Result whole = box.run(args);
  ASSERT_EQ(whole.status, 0);
  int compared = 0;
  for (std::uint64_t kilobytes = 4096; kilobytes <= 14336; kilobytes += 640) {
    SCOPED_TRACE(std::to_string(kilobytes) + " KiB");
    e2e::RunOptions options;
    options.addressSpace = kilobytes << 10;
    options.program = e2e::oneThreadBinaryPath();
    dropCachedPages(box.dir());
    const e2e::Result oneThread = box.run(args, options);
    if (oneThread.status != 0 || oneThread.out != whole.out) continue;
    ++compared;
    options.program.clear();
    dropCachedPages(box.dir());
    const e2e::Result r = box.run(args, options);
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() < 200 ? 0 : r.err.size() - 200);
    EXPECT_TRUE(r.out == whole.out) << "standard output differs";
    EXPECT_TRUE(r.err == whole.err) << "standard error differs";
  }
  EXPECT_GT(compared, 8);
}

}  // namespace

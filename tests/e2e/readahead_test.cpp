// Reading ahead on several threads must not change a byte of what the tool
// prints or does: a folder of 10,000 files gives the same output, errors,
// renames and moves as the build that reads every file on its main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

// Under Wine every file costs far more, and 2,000 still keep the readers
// many windows ahead of the main thread.
int fileCount() { return e2e::windowsTarget() ? 2000 : 10000; }

// Fill folder with a mix that exercises every path of a read: images whose
// header is in the first block or lies past it, wrong extensions (some whose
// repaired name is taken), non-images, empty files, and entries that cannot
// be opened or read. No file fits two types, so nothing is left to chance.
void fill(const e2e::Sandbox& box, const std::string& folder) {
  for (int i = 0; i < fileCount(); ++i) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "f%05d", i);
    std::string name = folder + "/" + stem;
    auto w = static_cast<std::uint16_t>(90 + i % 37), h = static_cast<std::uint16_t>(60 + i % 53);
    switch (i % 10) {
      case 0:
        box.write(name + ".jpg", e2e::jpeg(w, h));
        break;
      case 1:
        box.write(name + ".jpeg", e2e::jpeg(w, h, 0, 6000));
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
  const std::vector<std::string> args = {"list", "-a", "-s", "*"};
  const e2e::Result whole = box.run(args);
  ASSERT_EQ(whole.status, 0);
  const std::string oom = "picsift: error: out of memory\n";
  int ended = 0, completed = 0;
  for (std::uint64_t megabytes = 6; megabytes <= 40; megabytes += 1) {
    e2e::RunOptions options;
    options.addressSpace = megabytes << 20;
    e2e::Result r = box.run(args, options);
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    EXPECT_TRUE(whole.out.starts_with(r.out));
    if (r.status == 0) {
      ++completed;
      EXPECT_TRUE(r.out == whole.out);
      EXPECT_TRUE(r.err == whole.err);
      continue;
    }
    ++ended;
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.err.ends_with(oom)) << r.err.substr(r.err.size() < 200 ? 0 : r.err.size() - 200);
    EXPECT_TRUE(whole.err.starts_with(r.err.substr(0, r.err.size() - oom.size())));
  }
  // The range spans runs that cannot start and runs that complete.
  EXPECT_GT(ended, 0);
  EXPECT_GT(completed, 0);
}

}  // namespace

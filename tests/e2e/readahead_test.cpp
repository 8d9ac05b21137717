// Reading ahead on several threads must not change a byte of what the tool
// prints or does: a folder of 10,000 files gives the same output, errors,
// renames and moves as the build that reads every file on its main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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
  // folder b, and expect the same results.
  void expectSame(const std::vector<std::string>& args) const {
    e2e::Result tool = box_.run(args, "a");
    e2e::Result oneThread =
        box_.run(args, e2e::RunOptions{.cwd = "b", .program = e2e::oneThreadBinaryPath()});
    std::string words;
    for (const std::string& arg : args) words += " " + arg;
    EXPECT_EQ(tool.status, oneThread.status) << words;
    EXPECT_TRUE(tool.out == oneThread.out) << words << ": standard output differs";
    EXPECT_TRUE(tool.err == oneThread.err) << words << ": standard error differs";
    EXPECT_TRUE(box_.tree("a") == box_.tree("b")) << words << ": the folders differ afterwards";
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

}  // namespace

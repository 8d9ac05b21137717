// Where the kernel refuses io_uring, the readers read without a ring, and
// not a byte of what the tool prints changes: a kernel without it (ENOSYS),
// a container's seccomp profile or the io_uring_disabled setting (EPERM),
// and one that knows none of the setup flags asked for (EINVAL), each
// against the run with rings where the kernel offers them and against the
// build that reads every file on its main thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

// Enough files that every reader that starts has its 32 and more.
constexpr int fileCount = 800;

class RefusedRing : public testing::Test {
 protected:
  void SetUp() override {
#ifndef PICSIFT_SECCOMP_RUN
    GTEST_SKIP() << "no seccomp filter here";
#else
    if (e2e::windowsTarget() || e2e::emulated()) {
      GTEST_SKIP() << "the filter runs native Linux programs only";
    }
    if (e2e::oneThreadBinaryPath().empty()) GTEST_SKIP() << "no one-thread build given";
#endif
    box_.mkdir("d");
    for (int i = 0; i < fileCount; ++i) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "d/f%04d", i);
      const std::string name = stem;
      auto w = static_cast<std::uint16_t>(40 + i % 29), h = static_cast<std::uint16_t>(30 + i % 31);
      switch (i % 8) {
        case 0:
          box_.write(name + ".jpg", e2e::jpeg(w, h));
          break;
        case 1:  // the header past the first block
          box_.write(name + ".jpg", e2e::jpeg(w, h, 0, 9000));
          break;
        case 2:
          box_.write(name + ".png", e2e::png(w, h));
          break;
        case 3:
          box_.write(name + ".gif", e2e::gif(w, h));
          break;
        case 4:
          box_.write(name + ".png", "");
          break;
        case 5:
          box_.write(name + ".txt", "text " + std::to_string(i) + "\n");
          break;
        case 6:
          box_.mkdir(name + ".jpg");
          break;
        default:
          fs::create_symlink("nowhere.jpg", box_.dir() / (name + ".jpg"));
      }
    }
    // Files that cannot be opened, where permission bits count.
    if (::geteuid() != 0) {
      for (int i = 5; i < fileCount; i += 40) {
        fs::permissions(box_.dir() / ("d/f" + std::string(4 - std::to_string(i).size(), '0') +
                                      std::to_string(i) + ".txt"),
                        fs::perms::none);
      }
    }
  }

  e2e::Result runRefused(const std::string& answer, const std::vector<std::string>& args) const {
    std::vector<std::string> words = {answer, e2e::binaryPath()};
    words.insert(words.end(), args.begin(), args.end());
    e2e::RunOptions options;
    options.cwd = "d";
#ifdef PICSIFT_SECCOMP_RUN
    options.program = PICSIFT_SECCOMP_RUN;
#endif
    return box_.run(words, options);
  }

  e2e::Sandbox box_;
};

void expectSame(const e2e::Result& got, const e2e::Result& want, const std::string& what) {
  EXPECT_EQ(got.status, want.status) << what;
  EXPECT_TRUE(got.out == want.out) << what << ": standard output differs";
  EXPECT_TRUE(got.err == want.err) << what << ": standard error differs";
}

TEST_F(RefusedRing, ReadsAsWithoutARing) {
  const std::vector<std::vector<std::string>> commands = {
      {"identify", "*"},
      {"list", "-s", "*"},
      {"list", "-a", "-s", "-r", "-o", "-m", "*"},
  };
  e2e::RunOptions oneThread;
  oneThread.cwd = "d";
  oneThread.program = e2e::oneThreadBinaryPath();
  for (const auto& args : commands) {
    std::string words;
    for (const std::string& arg : args) words += " " + arg;
    const e2e::Result withRing = box_.run(args, "d");
    const e2e::Result alone = box_.run(args, oneThread);
    ASSERT_EQ(withRing.status, 0) << words << ": " << withRing.err;
    // The run does the work: identify names every entry.
    if (args[0] == "identify") {
      EXPECT_EQ(std::count(withRing.out.begin(), withRing.out.end(), '\n'), fileCount);
    }
    expectSame(withRing, alone, words + ", rings against one thread");
    for (const char* answer : {"ENOSYS", "EPERM", "EINVAL"}) {
      expectSame(runRefused(answer, args), alone,
                 words + ", io_uring_setup refused with " + answer);
    }
  }
}

}  // namespace

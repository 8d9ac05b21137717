// Output reaches its reader whole, in the order written, whatever the reader
// is; and a run that cannot go on says why in one line instead of ending
// silently or reporting success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

// Makes count empty files named f00000, f00001, ... in the sandbox and
// returns what identify prints for them.
std::string manyFiles(const e2e::Sandbox& box, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%05d", i);
    box.write(name, "");
    lines += std::string(name) + " is unknown\n";
  }
  return lines;
}

TEST(Output, NonBlockingPipeReadSlowlyGetsEveryLine) {
  // Some supervisors and editors hand over a pipe in non-blocking mode;
  // whatever it cannot take at once must wait, not vanish. Under Wine, where
  // each file costs far more, fewer files still fill the pipe many times.
  e2e::Sandbox box;
  const int count = e2e::windowsTarget() ? 5000 : 20000;
  const std::string expected = manyFiles(box, count);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  e2e::RunOptions options;
  options.outFd = ends[1];
  auto r = box.run({"identify", "*"}, options);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), count);
  EXPECT_TRUE(got == expected) << "the lines differ";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Output, AFullDiskIsAnErrorWithItsReason) {
  e2e::Sandbox box;
  manyFiles(box, 10);
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  e2e::RunOptions options;
  options.outFd = full;
  auto r = box.run({"identify", "*"}, options);
  ::close(full);
  const std::string start = e2e::appName() + ": error: write error: ";
  EXPECT_EQ(r.err.substr(0, start.size()), start);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n"));
  if (!e2e::windowsTarget()) {
    EXPECT_EQ(r.err, start + "No space left on device\n");
  }
  EXPECT_EQ(r.status, 1);
}

TEST(Output, AReaderThatGoesAwayEndsTheRunQuietly) {
  // As with "| head -1": the first line is read, then the pipe is closed.
  e2e::Sandbox box;
  manyFiles(box, e2e::windowsTarget() ? 5000 : 20000);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  std::string first;
  std::thread reader([&] {
    char c;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') first += c;
    ::close(ends[0]);
  });
  e2e::RunOptions options;
  options.outFd = ends[1];
  auto r = box.run({"identify", "*"}, options);
  ::close(ends[1]);
  reader.join();
  EXPECT_EQ(first, "f00000 is unknown");
  EXPECT_EQ(r.err, "");
  // Natively the tool ends by SIGPIPE as other tools do; Windows has no
  // such signal, and the run ends with status 1.
  EXPECT_EQ(r.status, e2e::windowsTarget() ? 1 : 128 + SIGPIPE);
}

TEST(Output, BothStreamsThroughOnePipeKeepTheirOrder) {
  // Wine does not show a dangling link in the folder at all.
  if (e2e::windowsTarget()) GTEST_SKIP() << "symbolic links are a POSIX fixture";
  // A file that cannot be opened puts its line on standard error between
  // the lines of the files around it.
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(4, 3));
  fs::create_symlink("nowhere.jpg", box.dir() / "b.jpg");
  box.write("c.png", e2e::png(2, 1));
  e2e::RunOptions options;
  options.oneStream = true;
  auto r = box.run({"list", "-c", "-a", "-s"}, options);
  EXPECT_EQ(r.out,
            "a.jpg Size: 4x3    \n"
            "open b.jpg: No such file or directory\n"
            "b.jpg Not an image\n"
            "c.png Size: 2x1    \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Output, RunningOutOfMemoryEndsWithOneLine) {
  std::string why = e2e::addressSpaceLimitUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  // Words are held until the help command has them all: a file of 255
  // lines of 64 KiB, named eight times, needs about 128 MiB of them.
  e2e::Sandbox box;
  std::string file;
  for (int i = 0; i < 255; ++i) file += std::string(64 * 1024, 'x') + "\n";
  box.write("words", file);
  e2e::RunOptions options;
  options.addressSpace = 128u << 20;
  auto r = box.run(
      {"help", "@words", "@words", "@words", "@words", "@words", "@words", "@words", "@words"},
      options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "picsift: error: out of memory\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace

#include "media_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media_types.h"

namespace picsift {
namespace {

namespace fs = std::filesystem;

std::string be16(unsigned v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// A JPEG whose frame header of w by h follows a comment segment of padding
// bytes, so that a large padding puts the header past the first block.
std::string jpeg(unsigned w, unsigned h, unsigned padding) {
  std::string s("\xFF\xD8", 2);
  if (padding > 0) s += std::string("\xFF\xFE", 2) + be16(padding + 2) + std::string(padding, 'x');
  s += std::string("\xFF\xC0", 2) + be16(17) + '\x08' + be16(h) + be16(w) + '\x03';
  return s + std::string(9, '\0');
}

class Probe : public testing::Test {
 protected:
  void SetUp() override {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() / ("picsift-probe-" + std::to_string(stamp));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string write(const std::string& name, const std::string& bytes) const {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  fs::path dir_;
};

// One read must learn what the separate head read and size reader learn.
void expectLikeSeparateReads(const std::string& path) {
  FileProbe probe = probeFile(path, true);
  EXPECT_FALSE(probe.openError) << path;
  EXPECT_EQ(probe.head, readHead(path)) << path;
  ImageSize size = getImageDimension(path);
  EXPECT_EQ(probe.size.width, size.width) << path;
  EXPECT_EQ(probe.size.height, size.height) << path;
  FileProbe unmeasured = probeFile(path, false);
  EXPECT_EQ(unmeasured.head, probe.head) << path;
  EXPECT_EQ(unmeasured.size.width, 0) << path;
}

TEST_F(Probe, OneReadGivesTheHeadAndTheSize) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"small.jpg", jpeg(640, 480, 0)},
      {"header at the block's end.jpg", jpeg(641, 481, 4096 - 2 - 4 - 4)},
      {"header past the block.jpg", jpeg(642, 482, 6000)},
      {"header far past the block.jpg", jpeg(643, 483, 60000)},
      {"cut short past the block.jpg", jpeg(644, 484, 6000).substr(0, 6003)},
      {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\0\0\0\0\x80", 24)},
      {"tar", std::string(257, '\0') + "ustar" + std::string(600, '\0')},
      {"three bytes", "GIF"},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : files) expectLikeSeparateReads(write(name, bytes));
  expectLikeSeparateReads(dir_.string());  // opens, but the read fails
}

TEST_F(Probe, FailedOpenIsReturnedNotWritten) {
  std::string path = (dir_ / "missing.jpg").string();
  FileProbe probe = probeFile(path, true);
  EXPECT_TRUE(probe.openError);
  EXPECT_EQ(probe.openError.message, platform::openRead(path).second.message);
  EXPECT_EQ(probe.head, Head{});
  EXPECT_EQ(probe.size.width, 0);
  EXPECT_EQ(openFailureLine("a.jpg", probe.openError),
            "open a.jpg: " + probe.openError.message + "\n");
}

// Lists short and long, around the window of files read ahead, give each
// path's own probe, in order, whatever the number of threads.
TEST_F(Probe, ProberGivesEveryPathItsOwnProbeInOrder) {
  PathList all;
  for (unsigned i = 0; i < 1500; ++i) {
    std::string name = "f" + std::to_string(i);
    // Every fifth path is missing; the others differ in size and in head.
    if (i % 5 == 4) {
      all.push_back((dir_ / name).string());
    } else {
      all.push_back(write(name, jpeg(i + 1, 2 * i + 1, i % 3 == 0 ? 5000 : i % 200)));
    }
  }
  unsigned usual = setReaderThreads(0);
  for (unsigned threads : {0u, 1u, 3u, 16u}) {
    setReaderThreads(threads);
    for (std::size_t count : {0u, 1u, 31u, 64u, 257u, 1500u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " paths");
      PathList paths(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
      Prober prober(paths, true);
      for (std::size_t i = 0; i < count; ++i) {
        FileProbe probe = prober.next();
        ASSERT_EQ(bool(probe.openError), i % 5 == 4) << i;
        if (probe.openError) continue;
        ASSERT_EQ(probe.size.width, static_cast<std::int64_t>(i + 1)) << i;
        ASSERT_EQ(probe.size.height, static_cast<std::int64_t>(2 * i + 1)) << i;
        ASSERT_EQ(probe.head, readHead(paths[i])) << i;
      }
    }
  }
  setReaderThreads(usual);
}

// A prober left before its last path ends its readers.
TEST_F(Probe, ProberLeftEarlyStopsItsReaders) {
  PathList paths;
  for (int i = 0; i < 2000; ++i) paths.push_back(write("g" + std::to_string(i), "GIF89a"));
  Prober prober(paths, false);
  EXPECT_EQ(prober.next().head[0], 'G');
}

TEST_F(Probe, MeasuredImagesSelectsAndMeasuresInOrder) {
  write("a.jpg", jpeg(3, 2, 5000));
  write("b.txt", "text");
  write("c.png", jpeg(5, 7, 0));
  auto [images, error] = getMeasuredImages((dir_ / "*").string());
  EXPECT_FALSE(error);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0].path.ends_with("a.jpg")) << images[0].path;
  EXPECT_EQ(images[0].size.width, 3);
  EXPECT_EQ(images[1].size.height, 7);
  EXPECT_TRUE(getMeasuredImages("[").second);
}

}  // namespace
}  // namespace picsift

#include "media_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "media_types.h"
#include "support/images.h"
#include "support/scratch.h"

namespace picsift {
namespace {

namespace fs = std::filesystem;

std::string be16(std::uint32_t v) {
  std::string s;
  fixtures::put16be(s, v);
  return s;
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
  std::string write(const std::string& name, const std::string& bytes) const {
    return scratch_.write(name, bytes);
  }

  fixtures::ScratchFolder scratch_{"probe"};
  const fs::path& dir_ = scratch_.path();
};

// One read must learn what the bytes say: their first 262 bytes (zero
// beyond) as the head, and the size the reader finds in them in memory.
void expectWhatTheBytesSay(const std::string& path, const std::string& bytes) {
  FileProbe probe = probeFile(path, true);
  EXPECT_FALSE(probe.openError) << path;
  Head head{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
  EXPECT_EQ(probe.head, head) << path;
  ImageSize size =
      imageSizeOf(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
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
  for (const auto& [name, bytes] : files) expectWhatTheBytesSay(write(name, bytes), bytes);
  expectWhatTheBytesSay(dir_.string(), "");  // opens, but the read fails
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

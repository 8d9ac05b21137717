#include "media_dimension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "media_probe.h"
#include "media_types.h"
#include "platform.h"
#include "support/images.h"
#include "support/scratch.h"
#include "text.h"

namespace picsift {
namespace {

namespace fs = std::filesystem;

using fixtures::png;
using fixtures::put16be;
using fixtures::put16le;

const std::string pngSignature("\x89PNG\r\n\x1A\n", 8);

// A GIF whose first image is smaller than its logical screen.
std::string gif(std::uint16_t width, std::uint16_t height, char version = '9') {
  std::string s = std::string("GIF8") + version + "a";
  put16le(s, width);
  put16le(s, height);
  s += std::string("\x00\x00\x00", 3);
  s += ',';
  put16le(s, 1);
  put16le(s, 1);
  put16le(s, 2);
  put16le(s, 3);
  s += std::string("\x00\x02\x02\x4C\x01\x00;", 7);
  return s;
}

// A marker segment: 0xFF, the marker, the length and the body.
std::string segment(unsigned marker, const std::string& body) {
  std::string s = "\xFF";
  s += static_cast<char>(marker);
  put16be(s, static_cast<std::uint32_t>(body.size() + 2));
  return s + body;
}

std::string frame(unsigned marker, std::uint32_t width, std::uint32_t height) {
  std::string body = "\x08";
  put16be(body, height);
  put16be(body, width);
  body += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  return segment(marker, body);
}

const std::string jfif =
    segment(0xE0, std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14));
const std::string soi("\xFF\xD8", 2);
const std::string scan = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "data";
const std::string eoi("\xFF\xD9", 2);

std::string jpeg(const std::string& segments) { return soi + segments + scan + eoi; }

struct Case {
  std::string name;
  std::string bytes;
  std::int64_t width;
  std::int64_t height;
};

// Each test writes its fixtures into a fresh temporary folder.
class ImageDimension : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) const {
    return scratch_.write(name, bytes);
  }

  // Measure bytes through a real file, as the commands read it; reading the
  // same bytes from memory must agree.
  ImageSize measure(const std::string& bytes) const {
    FileProbe probe = probeFile(write("image", bytes), EntryType::unknown, true);
    EXPECT_FALSE(probe.openError) << probe.openError.message;
    const ImageSize size = probe.size;
    ImageSize fromMemory =
        imageSizeOf(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                    sizeReaders());
    EXPECT_EQ(fromMemory.width, size.width);
    EXPECT_EQ(fromMemory.height, size.height);
    // So must a walk that reads on past the first block through a reader
    // of its own, as from a file a ring kept open.
    unsigned char first[firstReadSize];
    const std::size_t have = std::min(bytes.size(), sizeof first);
    std::copy_n(bytes.data(), have, first);
    std::string source = bytes;
    ImageSize readOn = imageSizeReadingOn({readFrom, &source}, first, have, sizeReaders());
    EXPECT_EQ(readOn.width, size.width);
    EXPECT_EQ(readOn.height, size.height);
    return size;
  }

  static std::size_t readFrom(void* context, unsigned char* buffer, std::size_t size,
                              std::uint64_t offset) {
    const std::string& bytes = *static_cast<const std::string*>(context);
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, buffer);
    return n;
  }

  void expectSizes(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      ImageSize size = measure(c.bytes);
      EXPECT_EQ(size.width, c.width) << c.name;
      EXPECT_EQ(size.height, c.height) << c.name;
    }
  }

  fixtures::ScratchFolder scratch_{"dimension"};
};

TEST_F(ImageDimension, PngReadsTheHeaderChunk) {
  expectSizes({
      {"1920x1080", png(1920, 1080), 1920, 1080},
      {"zero sides", png(0, 0), 0, 0},
      {"one zero side", png(640, 0), 640, 0},
      {"2^31-1", png(0x7FFFFFFF, 1), 0x7FFFFFFF, 1},
      {"2^32-1 stays unsigned", png(0xFFFFFFFF, 0x80000000), 0xFFFFFFFF, 0x80000000},
      {"signature only", pngSignature, 0, 0},
      {"first chunk not the header", png(10, 10, 13, "IDAT"), 0, 0},
      {"header of the wrong length", png(10, 10, 12), 0, 0},
      {"signature damaged", "\x89PNG\r\n\x1A\r" + png(10, 10).substr(8), 0, 0},
  });
}

TEST_F(ImageDimension, GifReadsTheLogicalScreen) {
  expectSizes({
      {"89a", gif(640, 480), 640, 480},
      {"87a", gif(320, 200, '7'), 320, 200},
      {"little-endian maximum", gif(65535, 258), 65535, 258},
      {"other version", gif(640, 480, '8'), 0, 0},
      {"not a", "GIF89b" + gif(640, 480).substr(6), 0, 0},
  });
}

TEST_F(ImageDimension, JpegWalksToTheFirstFrameHeader) {
  std::string exif = std::string("Exif\0\0", 6) + std::string(65000, 'e');
  // A thumbnail's frame header inside the metadata must not be taken.
  std::string thumbnail = std::string("Exif\0\0", 6) + jpeg(frame(0xC0, 160, 120));
  std::string dht = segment(0xC4, std::string(20, '\0'));
  std::string dac = segment(0xCC, std::string("\x00\x10", 2));
  expectSizes({
      {"baseline", jpeg(jfif + frame(0xC0, 1920, 1080)), 1920, 1080},
      {"extended", jpeg(frame(0xC1, 640, 480)), 640, 480},
      {"progressive", jpeg(jfif + frame(0xC2, 4000, 3000)), 4000, 3000},
      {"largest sides", jpeg(frame(0xC0, 65535, 65535)), 65535, 65535},
      {"height left to a later marker", jpeg(frame(0xC0, 800, 0)), 800, 0},
      {"tables before the frame", jpeg(dht + dac + frame(0xC0, 8, 9)), 8, 9},
      {"large metadata block", jpeg(segment(0xE1, exif) + frame(0xC2, 30, 20)), 30, 20},
      {"thumbnail in metadata", jpeg(segment(0xE1, thumbnail) + frame(0xC0, 3, 2)), 3, 2},
      {"fill bytes", jpeg(jfif + "\xFF\xFF\xFF" + frame(0xC0, 5, 6)), 5, 6},
      {"fill bytes after start", soi + "\xFF" + frame(0xC0, 5, 6), 5, 6},
      {"restart marker", jpeg("\xFF\xD0" + frame(0xC0, 5, 6)), 5, 6},
      {"frame header cut in the width", soi + frame(0xC0, 5, 6).substr(0, 8), 0, 0},
      {"frame header cut after the width", soi + frame(0xC0, 5, 6).substr(0, 9), 5, 6},
      {"no frame before the scan", jpeg(jfif), 0, 0},
      {"end before a frame", soi + eoi + frame(0xC0, 5, 6), 0, 0},
      {"second start of image", soi + jpeg(frame(0xC0, 5, 6)), 0, 0},
      {"length past the end", soi + std::string("\xFF\xE1\xFF\xFF", 4) + "abc", 0, 0},
      {"start of image only", soi, 0, 0},
  });
}

TEST_F(ImageDimension, JpegFramesOfOtherProcessesMeasureNothing) {
  for (unsigned marker : {0xC3u, 0xC5u, 0xC6u, 0xC7u, 0xC9u, 0xCAu, 0xCBu, 0xCDu, 0xCEu, 0xCFu}) {
    ImageSize size = measure(jpeg(jfif + frame(marker, 640, 480) + frame(0xC0, 640, 480)));
    EXPECT_EQ(size.width, 0) << "marker " << std::hex << marker;
    EXPECT_EQ(size.height, 0) << "marker " << std::hex << marker;
  }
}

// Damage that decoders pass over, so that a viewer shows the image at its
// size: junk where a marker belongs, stuffed zeros, stand-alone markers, a
// segment whose length ends it early. The walk stops, as they do, at an end
// of image, a second start or a scan.
TEST_F(ImageDimension, JpegWalkPassesOverWhatDecodersForgive) {
  const std::string junk = "not a marker";  // no 0xFF in it
  const std::string zero("\xFF\x00", 2);
  // An APP segment whose length covers only part of its body: the walk lands
  // on the body's bytes.
  const std::string shortApp =
      std::string("\xFF\xE1\x00\x06", 4) + std::string("Exif\0\0", 6) + std::string(200, 'b');
  std::string restarts;
  for (int i = 0; i < 40000; ++i) restarts += {'\xFF', static_cast<char>(0xD0 + i % 8)};
  const std::string longExif = segment(0xE1, std::string(60000, 'e'));
  expectSizes({
      {"junk before a marker", jpeg(jfif + junk + frame(0xC0, 1024, 768)), 1024, 768},
      {"junk right after the start", soi + "A" + frame(0xC0, 5, 6), 5, 6},
      {"stuffed zero before the frame", jpeg(jfif + zero + frame(0xC0, 300, 225)), 300, 225},
      {"stuffed zeros among junk", soi + "ab" + zero + "cd" + zero + frame(0xC0, 5, 6), 5, 6},
      {"restart markers and TEM", jpeg("\xFF\xD3\xFF\xD7\xFF\x01" + frame(0xC2, 64, 48)), 64, 48},
      {"APP length too short", jpeg(shortApp + frame(0xC0, 200, 200)), 200, 200},
      {"length 0", soi + std::string("\xFF\xE0\x00\x00", 4) + frame(0xC0, 5, 6), 5, 6},
      {"length 1", soi + std::string("\xFF\xE0\x00\x01", 4) + frame(0xC0, 5, 6), 5, 6},
      {"frame length too small", jpeg(segment(0xC0, std::string("\x08\x00\x06\x00\x05", 5))), 5, 6},
      // Over many blocks of the file: a scan, fill bytes and stand-alone
      // markers, from the first block on and after a skipped segment.
      {"junk over many blocks", soi + std::string(50000, 'j') + frame(0xC0, 7, 9), 7, 9},
      {"fill over many blocks", soi + std::string(100000, '\xFF') + frame(0xC0, 7, 9), 7, 9},
      {"restart markers over many blocks", soi + restarts + frame(0xC0, 7, 9), 7, 9},
      {"junk after a skipped segment", soi + longExif + std::string(5000, 'j') + frame(0xC1, 3, 4),
       3, 4},
      {"fill after a skipped segment",
       soi + longExif + std::string(9000, '\xFF') + frame(0xC2, 3, 4), 3, 4},
      // What still measures nothing.
      {"junk, then a frame cut in the width", soi + junk + frame(0xC0, 5, 6).substr(0, 8), 0, 0},
      {"junk, then a lossless frame", soi + junk + frame(0xC3, 5, 6) + frame(0xC0, 5, 6), 0, 0},
      {"junk to the end", soi + jfif + junk, 0, 0},
      {"junk to the end over many blocks", soi + longExif + std::string(9000, 'j'), 0, 0},
      {"junk, then a marker's first byte", soi + junk + "\xFF", 0, 0},
      {"junk, then the end of the image", soi + junk + eoi + frame(0xC0, 5, 6), 0, 0},
      {"junk, then a second start", soi + junk + soi + frame(0xC0, 5, 6), 0, 0},
      {"junk, then a scan", soi + junk + scan + frame(0xC0, 5, 6), 0, 0},
      {"stuffed zero, then the end of the file", soi + zero, 0, 0},
  });
}

TEST_F(ImageDimension, JpegWithThousandsOfTinySegments) {
  std::string segments;
  for (int i = 0; i < 5000; ++i)
    segments += segment(0xE2 + static_cast<unsigned>(i % 10), i % 2 ? "" : "z");
  ImageSize size = measure(jpeg(segments + frame(0xC0, 1234, 567)));
  EXPECT_EQ(size.width, 1234);
  EXPECT_EQ(size.height, 567);
}

// Every prefix shorter than the header measures 0 by 0, silently; from the
// header's end on, the size is known.
TEST_F(ImageDimension, TruncatedAtEveryLength) {
  std::string lead = soi + jfif + "\xFF\xFF" + "\xFF\xD0" + "junk" + std::string("\xFF\x00", 2);
  const std::vector<Case> images = {
      {"png", png(300, 200), 300, 200},
      {"gif", gif(300, 200), 300, 200},
      {"jpeg", lead + frame(0xC2, 300, 200) + scan + eoi, 300, 200},
  };
  // Where the width and height end: PNG and GIF at fixed places, JPEG after
  // the frame header's marker, length, precision, height and width.
  const std::vector<std::size_t> headerEnds = {24, 10, lead.size() + 9};
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Case& image = images[i];
    for (std::size_t length = 0; length <= image.bytes.size(); ++length) {
      ImageSize size = measure(image.bytes.substr(0, length));
      bool known = length >= headerEnds[i];
      EXPECT_EQ(size.width, known ? image.width : 0) << image.name << " cut at " << length;
      EXPECT_EQ(size.height, known ? image.height : 0) << image.name << " cut at " << length;
    }
  }
}

// Application segments that fill the file from byte from up to byte to, none
// longer than a segment can be.
std::string padding(std::size_t from, std::size_t to) {
  std::string s;
  std::size_t left = to - from;
  while (left > 0) {
    std::size_t take = std::min<std::size_t>(left, 0xFFFF + 2);
    if (left - take > 0 && left - take < 4) take -= 4;
    s += segment(0xE1, std::string(take - 4, 'x'));
    left -= take;
  }
  return s;
}

constexpr std::size_t block = 4096;

// The reader takes the file's first 4 KiB in one read and steps over longer
// metadata. Each layout puts the frame header somewhere around a seam: the
// size is known once the file reaches the header's end, and not a byte
// before.
TEST_F(ImageDimension, JpegHeadersAroundTheFirstBlock) {
  struct Layout {
    std::string name;
    std::string beforeFrame;  // from the start of image up to the frame header
  };
  std::vector<Layout> layouts;
  // The frame header begins anywhere from fully inside the block to just
  // past it, so its marker, length and body each get split at the seam.
  for (std::size_t at = block - 14; at <= block + 2; ++at)
    layouts.push_back({"frame at " + std::to_string(at), soi + padding(2, at)});
  layouts.push_back({"segment ending at the block's end", soi + padding(2, block)});
  layouts.push_back({"fill bytes across the seam", soi + padding(2, block - 2) + "\xFF\xFF\xFF"});
  layouts.push_back({"restart marker across the seam", soi + padding(2, block - 1) + "\xFF\xD0"});
  layouts.push_back(
      {"stuffed zero across the seam", soi + padding(2, block - 1) + std::string("\xFF\x00", 2)});
  layouts.push_back({"junk across the seam", soi + padding(2, block - 3) + "junk"});
  layouts.push_back({"junk up to the seam", soi + padding(2, block - 4) + "junk"});
  layouts.push_back({"junk filling a block", soi + padding(2, 100) + std::string(block, 'j')});
  // Past the block a gap shorter than a block is read through and a longer
  // one skipped; a frame header late in the gap's block needs one more.
  for (std::size_t gap : {std::size_t{1}, block - 5, block - 1, block, 3 * block})
    layouts.push_back({"gap of " + std::to_string(gap), soi + padding(2, block + gap)});
  // A camera's metadata block, then the tables that precede the frame.
  std::string exif = segment(0xE1, std::string("Exif\0\0", 6) + std::string(60 * 1024, 'e'));
  std::string dqt = segment(0xDB, std::string(130, 'q'));
  layouts.push_back({"frame after a 60 KB metadata block", soi + jfif + exif + dqt});
  layouts.push_back({"two long blocks in a row", soi + exif + exif + dqt});
  std::string tiny;
  for (int i = 0; i < 40; ++i) tiny += segment(0xE3, i % 2 ? "" : "t");
  layouts.push_back({"tiny segments after a metadata block", soi + exif + tiny + "\xFF\xFF"});
  layouts.push_back({"junk after a metadata block", soi + exif + std::string(block, 'j')});

  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::string file = layout.beforeFrame + frame(0xC0, 1600, 900) + scan + eoi;
    std::size_t headerEnd = layout.beforeFrame.size() + 9;
    ImageSize size = measure(file);
    EXPECT_EQ(size.width, 1600);
    EXPECT_EQ(size.height, 900);
    size = measure(file.substr(0, headerEnd));
    EXPECT_EQ(size.width, 1600);
    EXPECT_EQ(size.height, 900);
    size = measure(file.substr(0, headerEnd - 1));
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
  }
}

TEST_F(ImageDimension, FailuresPastTheFirstBlock) {
  std::string exif = segment(0xE1, std::string(60 * 1024, 'e'));
  expectSizes({
      {"length past the end",
       soi + padding(2, block - 4) + "\xFF\xE1\xFF\xFF" + std::string(100, 'a'), 0, 0},
      {"file ends where the next marker would be", soi + exif, 0, 0},
      {"no marker after a long segment", soi + exif + "pixels", 0, 0},
      {"scan before the frame", soi + exif + scan + frame(0xC0, 5, 6), 0, 0},
      {"frame of another process", soi + exif + frame(0xC3, 5, 6), 0, 0},
  });
}

// Files shorter than a block come whole with the first read.
TEST_F(ImageDimension, FilesShorterThanTheBlock) {
  std::string small = jpeg(jfif + frame(0xC0, 32, 24));
  ASSERT_LT(small.size(), block);
  expectSizes({
      {"jpeg", small, 32, 24},
      {"jpeg of exactly one block",
       soi + padding(2, block - frame(0xC0, 7, 8).size()) + frame(0xC0, 7, 8), 7, 8},
      {"png", png(48, 16), 48, 16},
      {"gif", gif(20, 10), 20, 10},
  });
}

TEST_F(ImageDimension, OtherContentMeasuresNothing) {
  std::string bmp = "BM" + std::string(16, '\0');
  bmp += std::string("\x80\x02\x00\x00\xE0\x01\x00\x00", 8);
  bmp += std::string(28, '\0');
  std::string webp =
      "RIFF" + std::string("\x24\x00\x00\x00", 4) + "WEBPVP8 " + std::string(40, '\0');
  expectSizes({
      {"bmp", bmp, 0, 0},
      {"webp", webp, 0, 0},
      {"text", "hello, world\n", 0, 0},
      {"empty", "", 0, 0},
      {"one byte", "\xFF", 0, 0},
  });
}

}  // namespace
}  // namespace picsift

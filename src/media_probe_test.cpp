#include "media_probe.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media_types.h"
#include "support/images.h"
#include "support/scratch.h"
#ifndef _WIN32
#include "support/pinned.h"
#endif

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

// Bytes 1, 2, 3, ..., so that a head cut or padded in the wrong place shows.
std::string counting(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i + 1);
  return s;
}

// What a head of those first bytes, zero beyond them, fits.
KindSet kindsOf(const std::string& bytes) {
  Head head{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), head.size()), head.begin());
  return KindSet(head);
}

class Probe : public testing::Test {
 protected:
  void TearDown() override { setReaderThreads(usualThreads_); }

  std::string write(const std::string& name, const std::string& bytes) const {
    return scratch_.write(name, bytes);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fixtures::ScratchFolder scratch_{"probe"};
  const fs::path& dir_ = scratch_.path();
  unsigned usualThreads_ = setReaderThreads(16);
};

// One read must learn what the bytes say: what their first 262 bytes (zero
// beyond) fit as the head, and the size their header declares.
TEST_F(Probe, OneReadGivesTheHeadAndTheSize) {
  struct Row {
    std::string name, bytes;
    std::int64_t width, height;
  };
  const std::vector<Row> rows = {
      {"small.jpg", jpeg(640, 480, 0), 640, 480},
      {"header at the block's end.jpg", jpeg(641, 481, 4096 - 2 - 4 - 4), 641, 481},
      {"header past the block.jpg", jpeg(642, 482, 6000), 642, 482},
      {"header far past the block.jpg", jpeg(643, 483, 60000), 643, 483},
      {"cut short past the block.jpg", jpeg(644, 484, 6000).substr(0, 6003), 0, 0},
      {"png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\0\0\0\0\x80", 24), 256, 128},
      {"tar", std::string(257, '\0') + "ustar" + std::string(600, '\0'), 0, 0},
      {"three bytes", "GIF", 0, 0},
      {"empty", "", 0, 0},
      {"300 bytes, each its own", counting(300), 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (EntryType known : {EntryType::regular, EntryType::unknown}) {
      FileProbe probe = probeFile(write(row.name, row.bytes), known, true);
      EXPECT_FALSE(probe.openError);
      EXPECT_EQ(probe.kinds, kindsOf(row.bytes));
      EXPECT_EQ(probe.size.width, row.width);
      EXPECT_EQ(probe.size.height, row.height);
      FileProbe unmeasured = probeFile(path(row.name), known, false);
      EXPECT_EQ(unmeasured.kinds, probe.kinds);
      EXPECT_EQ(unmeasured.size.width, 0);
    }
  }
}

// A folder, and whatever else a listing says is no regular file, reads as
// empty without a failure; what the listing calls other is not even looked
// at.
TEST_F(Probe, OnlyRegularFilesAreRead) {
  write("a.jpg", jpeg(3, 2, 0));
  for (EntryType known : {EntryType::unknown, EntryType::folder}) {
    FileProbe folder = probeFile(dir_.string(), known, true);
    EXPECT_FALSE(folder.openError);
    EXPECT_EQ(folder.kinds, kindsOf(""));
    EXPECT_EQ(folder.seen.type, EntryType::folder);
  }
  FileProbe other = probeFile(path("a.jpg"), EntryType::other, true);
  EXPECT_FALSE(other.openError);
  EXPECT_EQ(other.kinds, kindsOf(""));
  EXPECT_FALSE(probeFile(path("missing"), EntryType::other, true).openError);
}

TEST_F(Probe, FailedOpenIsReturnedNotWritten) {
  std::string missing = path("missing.jpg");
  for (EntryType known : {EntryType::regular, EntryType::unknown}) {
    FileProbe probe = probeFile(missing, known, true);
    EXPECT_TRUE(probe.openError);
    EXPECT_EQ(probe.openError.message, platform::openRead(missing).second.message);
    EXPECT_FALSE(probe.openError.outOfHandles);
    EXPECT_EQ(probe.kinds, kindsOf(""));
    EXPECT_EQ(probe.size.width, 0);
    EXPECT_EQ(openFailureLine("a.jpg", probe.openError),
              "open a.jpg: " + probe.openError.message + "\n");
  }
}

// A head shorter than a signature's bytes is padded with zeros, which the
// type table reads as bytes of the file; what cannot be read is of no kind.
TEST_F(Probe, ShortAndUnreadableFilesMeetTheTable) {
  fs::create_directory(dir_ / "folder");
  const std::string riffSize("\0\0\0\0", 4);
  struct Row {
    std::string name, path;
    bool image;
    std::string word, mime;
  };
  const std::vector<Row> rows = {
      {"missing", path("missing.jpg"), false, "unknown", ""},
      {"empty", write("empty.jpg", ""), false, "unknown", ""},
      {"folder", path("folder"), false, "unknown", ""},
      {"three bytes GIF", write("g", "GIF"), true, "gif", "image/gif"},
      {"three bytes of tif", write("t", "II*"), true, "tif", "image/tiff"},
      {"two bytes BM", write("b", "BM"), true, "bmp", "image/bmp"},
      {"two bytes MZ", write("m", "MZ"), false, "exe", "application/x-msdownload"},
      {"four bytes of ico", write("i", std::string("\0\0\x01\0", 4)), true, "ico", "image/x-icon"},
      {"rar of seven bytes", write("r", std::string("Rar!\x1A\x07\x01", 7)), false, "rar",
       "application/x-rar-compressed"},
      {"tar beyond the first 256 bytes",
       write("a.tar", std::string(257, 'x') + "ustar  " + std::string(1000, 'y')), false, "tar",
       "application/x-tar"},
      {"riff webp", write("w", "RIFF" + riffSize + "WEBP"), true, "webp", "image/webp"},
      {"riff wave", write("v", "RIFF" + riffSize + "WAVE"), false, "wav", "audio/x-wav"},
      {"riff avi", write("x", "RIFF" + riffSize + "AVI "), false, "avi", "video/x-msvideo"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KindSet kinds = probeFile(row.path, EntryType::unknown, false).kinds;
    EXPECT_EQ(kinds.isImage(), row.image);
    for (std::size_t start = 0; start < kindCount(); ++start) {
      FileKind kind = kinds.draw(start);
      EXPECT_EQ(kind.word, row.word);
      EXPECT_EQ(kind.mime, row.mime);
    }
  }
}

// Lists short and long, with windows far smaller than the list (readers
// fill it, sleep and are woken) and as wide as it, give each path its own
// probe, in order, whatever the number of threads.
TEST_F(Probe, ProberGivesEveryPathItsOwnProbeInOrder) {
  PathList all;
  std::vector<std::string> bytes;
  for (unsigned i = 0; i < 1500; ++i) {
    std::string name = "f" + std::to_string(i);
    // Every fifth path is missing; the others differ in size and in head.
    bytes.push_back(i % 5 == 4 ? "" : jpeg(i + 1, 2 * i + 1, i % 3 == 0 ? 5000 : i % 200));
    if (i % 5 != 4) write(name, bytes.back());
    if (i % 2) {
      all.add(path(name));
    } else {
      if (i == 0) all.beginFolder(dir_.string() + "\\", dir_.string());
      all.addEntry(name, EntryType::regular);
    }
  }
  for (unsigned threads : {0u, 1u, 3u, 16u}) {
    setReaderThreads(threads);
    for (std::size_t window : {1u, 7u, 64u, 8192u}) {
      for (std::size_t count : {0u, 1u, 31u, 64u, 257u, 1500u}) {
        // Confirmed probes come from the files the readers kept open.
        for (bool confirm : {false, true}) {
          SCOPED_TRACE(std::to_string(threads) + " threads, window " + std::to_string(window) +
                       ", " + std::to_string(count) + " paths" + (confirm ? ", confirmed" : ""));
          PathList paths;
          for (std::size_t i = 0; i < count; ++i) paths.addFrom(all, i);
          Prober prober(paths, ProbeOptions{.measure = true, .confirm = confirm, .window = window});
          for (std::size_t i = 0; i < count; ++i) {
            FileProbe probe = prober.next();
            ASSERT_EQ(bool(probe.openError), i % 5 == 4) << i;
            if (probe.openError) continue;
            ASSERT_EQ(probe.size.width, static_cast<std::int64_t>(i + 1)) << i;
            ASSERT_EQ(probe.size.height, static_cast<std::int64_t>(2 * i + 1)) << i;
            ASSERT_EQ(probe.kinds, kindsOf(bytes[i])) << i;
          }
        }
      }
    }
  }
}

#ifndef _WIN32
// On a processor alone, files in the cache are read by the caller alone: a
// reader would only take turns with it. The probes are those of the paths.
TEST_F(Probe, OnOneProcessorTheCallerReadsFromTheCacheAlone) {
  PathList paths;
  for (unsigned i = 0; i < 2000; ++i) {
    paths.add(write("p" + std::to_string(i), jpeg(i + 1, 7, 0)));
    (void)probeFile(paths[i], EntryType::regular, false);  // in the cache now
  }
  fixtures::PinnedToOneProcessor pin;
  ASSERT_TRUE(pin.pinned());
  // An emulator may run threads of its own in the process.
  auto threads = [] {
    return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{});
  };
  const auto alone = threads();
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "read ahead");
    Prober prober(paths, ProbeOptions{.measure = true, .confirm = confirm});
    for (unsigned i = 0; i < paths.size(); ++i) {
      FileProbe probe = prober.next();
      ASSERT_EQ(probe.size.width, static_cast<std::int64_t>(i + 1)) << i;
      if (i == 1000) {
        EXPECT_EQ(threads(), alone);
      }
    }
  }
}
#endif

// A prober left before its last path ends its readers, also those asleep
// on a full window.
TEST_F(Probe, ProberLeftEarlyStopsItsReaders) {
  PathList paths;
  for (int i = 0; i < 2000; ++i) {
    paths.add(write("g" + std::to_string(i), "GIF89a"));
  }
  for (std::size_t window : {4u, 8192u}) {
    Prober prober(paths, ProbeOptions{.window = window});
    EXPECT_EQ(prober.next().kinds.draw(0).word, "gif");
  }
}

// With confirm, a probe read ahead of a change that the caller made gives
// way to a read of what the path holds when it is taken.
TEST_F(Probe, ConfirmedProbesAreOfWhatThePathHoldsNow) {
  constexpr unsigned count = 600;
  PathList paths;
  for (unsigned i = 0; i < count; ++i) {
    paths.add(write("h" + std::to_string(i), jpeg(i + 1, 1, 0)));
  }
  for (unsigned threads : {0u, 16u}) {
    setReaderThreads(threads);
    for (unsigned i = 0; i < count; ++i) write("h" + std::to_string(i), jpeg(i + 1, 1, 0));
    Prober prober(paths, ProbeOptions{.measure = true, .confirm = true});
    for (unsigned i = 0; i < count; ++i) {
      // Files are replaced by new ones, emptied in place, written over with
      // more bytes, or written over in place with as many bytes and their
      // old times put back, just before
      // their turn: long after the readers may have read them. On a file
      // system with whole-second times nothing but the content then tells.
      std::string name = "h" + std::to_string(i);
      if (i % 4 == 1) {
        write("new", jpeg(i + 1, 7, 0));
        fs::rename(dir_ / "new", dir_ / name);
      } else if (i % 4 == 2) {
        const auto times = fs::last_write_time(dir_ / name);
        std::string bytes = jpeg(i + 1, 1, 0);
        bytes[0] = 'G';
        std::fstream(dir_ / name, std::ios::in | std::ios::out | std::ios::binary) << bytes;
        fs::last_write_time(dir_ / name, times);
      } else if (i % 4 == 3) {
        std::ofstream(dir_ / name, std::ios::trunc | std::ios::binary) << "GIF89a";
      } else if (i % 8 == 4) {
        // Its header now lies past where the first read found it.
        std::ofstream(dir_ / name, std::ios::trunc | std::ios::binary) << jpeg(i + 1, 1, 9000);
      }
      FileProbe probe = prober.next();
      ASSERT_FALSE(probe.openError) << i;
      const std::int64_t height = i % 4 == 1 ? 7 : i % 4 == 3 ? 0 : 1;
      ASSERT_EQ(probe.size.height, i % 4 == 2 ? 0 : height) << threads << " threads, path " << i;
      ASSERT_EQ(probe.kinds.draw(0).word, i % 4 == 2 ? "unknown" : i % 4 == 3 ? "gif" : "jpg") << i;
    }
  }
}

// Files read while their folder is listed give the probes a read at the
// loop gives, and what cannot be noted in a few bytes (a side past 65,535)
// is read at the loop.
TEST_F(Probe, FilesReadWhileListedProbeAsAReadAtTheLoop) {
  for (unsigned i = 0; i < 900; ++i) {
    const std::string name = "r" + std::to_string(i);
    switch (i % 9) {
      case 0:
        write(name, jpeg(i + 1, 2 * i + 1, i % 2 ? 6000 : 0));
        break;
      case 1:
        write(name, fixtures::png(70000 + i, 3));
        break;
      case 2:
        write(name, fixtures::gif(static_cast<std::uint16_t>(i), 65535));
        break;
      case 3:
        write(name, "text " + name);
        break;
      case 4:
        write(name, "");
        break;
      case 5:
        fs::create_directory(dir_ / name);
        break;
      case 6:
        write(name, fixtures::png(i, i + 5));
        break;
      case 7:
        write(name, counting(300));
        break;
      case 8:
        write(name, "GIF89a");
        break;
    }
  }
  const std::string pattern = (dir_ / "r*").string();
  const Rings usualRings = setReaderRings(Rings::never);
  for (bool measure : {false, true}) {
    for (auto [threads, rings] : {std::pair{0u, Rings::never}, std::pair{16u, Rings::never},
                                  std::pair{16u, Rings::always}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads" + (measure ? ", measured" : "") +
                   (rings == Rings::always ? ", rings where the system offers them" : ""));
      setReaderThreads(threads);
      setReaderRings(rings);
      auto [paths, error] = getFilesReading(pattern, measure);
      ASSERT_FALSE(error);
      ASSERT_EQ(paths.size(), 900u);
      // Reading while listing takes a processor besides the listing's.
      if (threads == 0 || platform::usableProcessors() == 1) {
        EXPECT_EQ(paths.taggedCount(), 0u);
      } else {
        EXPECT_GT(paths.taggedCount(), 0u);
      }
      Prober prober(paths, ProbeOptions{.measure = measure});
      for (std::size_t i = 0; i < paths.size(); ++i) {
        FileProbe got = prober.next();
        FileProbe expected = probeFile(paths[i], EntryType::unknown, measure);
        ASSERT_EQ(bool(got.openError), bool(expected.openError)) << paths[i];
        ASSERT_EQ(got.kinds, expected.kinds) << paths[i];
        ASSERT_EQ(got.size.width, expected.size.width) << paths[i];
        ASSERT_EQ(got.size.height, expected.size.height) << paths[i];
      }
    }
  }
  setReaderRings(usualRings);
  // A malformed pattern gives its error and nothing else, readers or not.
  for (unsigned threads : {0u, 16u}) {
    setReaderThreads(threads);
    auto [paths, error] = getFilesReading((dir_ / "r[").string(), true);
    EXPECT_TRUE(error);
    EXPECT_EQ(paths.size(), 0u);
  }
}

// Folders whose matches fill no whole batch (300 here, of 128 a batch) are
// read one after another by the same readers, each folder's last batch a
// short one: every name is read in its own folder, as its own file, and none
// is left unread, with rings or without.
TEST_F(Probe, FoldersOfShortLastBatchesAreReadWholeInTurn) {
  const std::vector<std::string> folders = {"a", "b", "c"};
  for (std::size_t f = 0; f < folders.size(); ++f) {
    fs::create_directory(dir_ / folders[f]);
    for (unsigned i = 0; i < 300; ++i) {
      // Each file's size names its folder and its place in it.
      write(folders[f] + "/r" + std::to_string(i),
            fixtures::png(static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(f + 1)));
    }
  }
  const std::string pattern = (dir_ / "*" / "r*").string();
  const Rings usualRings = setReaderRings(Rings::never);
  for (Rings rings : {Rings::never, Rings::always}) {
    SCOPED_TRACE(rings == Rings::always ? "rings where the system offers them" : "no rings");
    setReaderRings(rings);
    auto [paths, error] = getFilesReading(pattern, true);
    ASSERT_FALSE(error);
    ASSERT_EQ(paths.size(), 900u);
    if (platform::usableProcessors() > 1) {
      EXPECT_EQ(paths.taggedCount(), 900u);
    }
    Prober prober(paths, ProbeOptions{.measure = true});
    for (std::size_t i = 0; i < paths.size(); ++i) {
      FileProbe got = prober.next();
      FileProbe expected = probeFile(paths[i], EntryType::unknown, true);
      ASSERT_EQ(got.size.width, expected.size.width) << paths[i];
      ASSERT_EQ(got.size.height, expected.size.height) << paths[i];
    }
  }
  setReaderRings(usualRings);
}

#ifndef _WIN32  // Windows offers no ring
// Readers with a ring of their own read what readers without one read:
// heads, sizes (of headers past the first block too, which are read on
// without the ring) and the failures of opens, word for word, also where
// the listing's word no longer holds: a file gone since, and a FIFO put in
// a regular file's place, which reads as empty at once.
TEST_F(Probe, RingsReadWhatReadsWithoutThemRead) {
  const platform::Ring ring = platform::openRing(1);
  if (!ring.valid()) GTEST_SKIP() << "the kernel here offers no io_uring";
  platform::closeRing(ring);
  const bool root = ::geteuid() == 0;
  enum Kind { small, pastBlock, empty, counted, unreadable, fifo, missing, folder, kinds };
  fs::create_directory(dir_ / "folder");
  PathList paths;
  paths.beginFolder(dir_.string() + "\\", dir_.string());
  std::vector<std::string> names;  // each path's, for the failures
  for (unsigned i = 0; i < 640; ++i) {
    const std::string name = i % kinds == folder ? "folder" : "r" + std::to_string(i);
    switch (i % kinds) {
      case small:
        write(name, jpeg(i + 1, 3, 0));
        break;
      case pastBlock:
        write(name, jpeg(i + 1, 5, 9000));
        break;
      case empty:
        write(name, "");
        break;
      case counted:
        write(name, counting(i % 500));
        break;
      case unreadable:
        write(name, "GIF89a");
        if (!root) fs::permissions(dir_ / name, fs::perms::none);
        break;
      case fifo:
        ASSERT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
        break;
      default:
        break;
    }
    paths.addEntry(name, i % kinds == folder ? EntryType::folder : EntryType::regular);
    names.push_back(name);
  }
  for (bool measure : {false, true}) {
    for (std::size_t window : {7u, 1024u}) {
      SCOPED_TRACE(std::string(measure ? "measured" : "heads") + ", window " +
                   std::to_string(window));
      const ProbeOptions options{.measure = measure, .window = window};
      setReaderRings(Rings::never);
      std::vector<FileProbe> without;
      {
        Prober prober(paths, options);
        for (std::size_t i = 0; i < paths.size(); ++i) without.push_back(prober.next());
      }
      setReaderRings(Rings::whenSlow);
      Prober prober(paths, options);
      for (std::size_t i = 0; i < paths.size(); ++i) {
        const FileProbe probe = prober.next(), &want = without[i];
        ASSERT_EQ(bool(probe.openError), bool(want.openError)) << names[i];
        ASSERT_EQ(probe.openError.message, want.openError.message) << names[i];
        ASSERT_EQ(probe.openError.outOfHandles, want.openError.outOfHandles) << names[i];
        ASSERT_EQ(probe.kinds, want.kinds) << names[i];
        ASSERT_EQ(probe.size.width, want.size.width) << names[i];
        ASSERT_EQ(probe.size.height, want.size.height) << names[i];
        ASSERT_EQ(probe.seen.type, want.seen.type) << names[i];
        // And what both read is what the files hold.
        switch (i % kinds) {
          case pastBlock:
            ASSERT_EQ(probe.size.height, measure ? 5 : 0) << names[i];
            break;
          case unreadable:
            ASSERT_EQ(bool(probe.openError), !root) << names[i];
            break;
          case fifo:
            ASSERT_FALSE(probe.openError) << names[i];
            ASSERT_EQ(probe.kinds, kindsOf("")) << names[i];
            break;
          case missing:
            ASSERT_EQ(probe.openError.message, platform::openRead(path(names[i])).second.message);
            break;
          default:
            break;
        }
      }
    }
  }
}
#endif

// A file's length comes with the open that reads it, and only when asked
// for: from probeFile, and from a Prober however it reads (on the caller's
// thread, by readers, by readers that would read through a ring, with
// confirm, on a processor alone), also for paths read while their folder
// was listed, whose notes keep no length.
TEST_F(Probe, LengthsComeWithTheOpenWhenAskedFor) {
  write("empty", "");
  write("300", counting(300));
  write("past.jpg", jpeg(9, 9, 9000));
  fs::create_directory(dir_ / "sub");
  struct Row {
    std::string name;
    EntryType known;
    std::uint64_t length;
  };
  const std::uint64_t past = jpeg(9, 9, 9000).size();
  const std::vector<Row> rows = {
      {"empty", EntryType::regular, 0}, {"300", EntryType::regular, 300},
      {"300", EntryType::unknown, 300}, {"past.jpg", EntryType::unknown, past},
      {"sub", EntryType::unknown, 0},   {"sub", EntryType::folder, 0},
      {"300", EntryType::other, 0},     {"missing", EntryType::regular, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " listed as " + std::to_string(static_cast<int>(row.known)));
    for (bool measure : {false, true}) {
      EXPECT_EQ(probeFile(path(row.name), row.known, measure, true).length, row.length);
      EXPECT_EQ(probeFile(path(row.name), row.known, measure, false).length, 0u);
    }
  }
  EXPECT_EQ(probeFile(path("past.jpg"), EntryType::regular, true, true).size.height, 9);

  // Files of many lengths, each 37 bytes longer than the one before.
  fs::create_directory(dir_ / "many");
  for (unsigned i = 0; i < 700; ++i) write("many/l" + std::to_string(i), jpeg(i + 1, 1, 37 * i));
  const std::string pattern = (dir_ / "many" / "l*").string();
  const Rings usualRings = setReaderRings(Rings::never);
  auto check = [&](const std::string& how) {
    for (auto [threads, rings] : {std::pair{0u, Rings::never}, std::pair{16u, Rings::never},
                                  std::pair{16u, Rings::whenSlow}, std::pair{16u, Rings::always}}) {
      for (bool listedReading : {false, true}) {
        for (bool confirm : {false, true}) {
          for (bool length : {false, true}) {
            SCOPED_TRACE(how + ", " + std::to_string(threads) + " threads, rings " +
                         std::to_string(static_cast<int>(rings)) +
                         (listedReading ? ", read while listed" : "") +
                         (confirm ? ", confirmed" : "") + (length ? ", lengths" : ""));
            setReaderThreads(threads);
            setReaderRings(rings);
            auto [paths, error] =
                listedReading ? getFilesReading(pattern, true) : getFiles(pattern);
            ASSERT_FALSE(error);
            Prober prober(paths,
                          ProbeOptions{.measure = true, .length = length, .confirm = confirm});
            for (std::size_t i = 0; i < paths.size(); ++i) {
              const FileProbe probe = prober.next();
              const std::string name(paths[i].substr(paths[i].rfind('\\') + 1));
              const std::uint64_t want = length ? fs::file_size(dir_ / "many" / name) : 0;
              ASSERT_EQ(probe.length, want) << paths[i];
              ASSERT_EQ(probe.size.height, 1) << paths[i];
            }
          }
        }
      }
    }
  };
  check("any processors");
#ifndef _WIN32
  fixtures::PinnedToOneProcessor pin;
  ASSERT_TRUE(pin.pinned());
  check("one processor");
#endif
  setReaderRings(usualRings);
}

TEST_F(Probe, MeasuredImagesSelectAndMeasureInOrder) {
  write("a.jpg", jpeg(3, 2, 5000));
  write("b.txt", "text");
  write("c.png", jpeg(5, 7, 0));
  write("d.exe", "MZ");
  fs::create_directory(dir_ / "e.jpg");
  auto [images, error] = getMeasuredImages((dir_ / "*").string());
  EXPECT_FALSE(error);
  ASSERT_EQ(images.paths.size(), 2u);
  EXPECT_TRUE(images.paths[0].ends_with("a.jpg")) << images.paths[0];
  EXPECT_TRUE(images.paths[1].ends_with("c.png")) << images.paths[1];
  EXPECT_EQ(images.sizes[0].width, 3);
  EXPECT_EQ(images.sizes[1].height, 7);
  EXPECT_TRUE(getMeasuredImages("[").second);

  // Confirmed sizes are those of what the paths hold when the loop comes to
  // them, with the failure of an open that fails.
  for (unsigned threads : {0u, 16u}) {
    setReaderThreads(threads);
    write("c.png", jpeg(5, 7, 0));
    write("a.jpg", jpeg(3, 2, 5000));
    SizesAtLoop sizes(images, true);
    fs::remove(dir_ / "a.jpg");
    auto [gone, openError] = sizes.next();
    EXPECT_TRUE(openError);
    EXPECT_EQ(gone.width, 0);
    write("new", jpeg(5, 9, 0));
    fs::rename(dir_ / "new", dir_ / "c.png");
    EXPECT_EQ(sizes.next().first.height, 9);
  }
}

}  // namespace
}  // namespace picsift

// Hostile folder contents and command lines: cut and malformed headers,
// extreme sizes, files that cannot be opened, odd names, huge folders,
// patterns and argument files. The tool must finish, print exactly what it
// prints for ordinary files, and never crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "support/goldens.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

std::string be16(unsigned v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// A JPEG marker segment with its length, which counts itself.
std::string segment(unsigned char marker, const std::string& body) {
  return std::string("\xFF", 1) + static_cast<char>(marker) +
         be16(static_cast<unsigned>(body.size() + 2)) + body;
}

// A baseline frame header of width w and height h.
std::string frame(unsigned w, unsigned h) {
  return segment(0xC0, "\x08" + be16(h) + be16(w) + std::string("\x01\x01\x11\x00", 4));
}

const std::string soi("\xFF\xD8", 2);

std::string repeat(const std::string& piece, std::size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

using e2e::compactSize;
using e2e::expectRun;

TEST(Hostile, EveryCutOfAMeasurableImage) {
  struct Kind {
    std::string word;
    std::string bytes;
    std::size_t signature;  // bytes the image test needs
    std::size_t header;     // bytes the size needs
  };
  const std::vector<Kind> kinds = {
      {"gif", e2e::gif(640, 480), 3, 10},
      {"jpg", e2e::jpeg(640, 480), 3, 29},
      {"png", e2e::png(640, 480), 4, 24},
  };
  e2e::Sandbox box;
  std::string expected;
  for (const Kind& kind : kinds) {
    for (std::size_t cut = 0; cut <= kind.bytes.size(); ++cut) {
      char name[32];
      std::snprintf(name, sizeof name, "%s-%03zu", kind.word.c_str(), cut);
      box.write(name, kind.bytes.substr(0, cut));
      if (cut < kind.signature) continue;  // no image: not listed
      expected += std::string(name) + " Size: " + (cut >= kind.header ? "640x480" : "0x0") +
                  "   Type: " + kind.word + " \n";
    }
  }
  expectRun(box, {"list", "-c", "-s", "-t"}, expected);
}

TEST(Hostile, ZeroLengthAndSignatureOnlyFilesOfEveryImageKind) {
  const Files heads = {
      {"bmp", "BM"},           {"cr2", std::string("II*\0\0\0\0\0CR", 10)},
      {"gif", "GIF"},          {"ico", std::string("\0\0\x01\0", 4)},
      {"jpg", "\xFF\xD8\xFF"}, {"jxr", "II\xBC"},
      {"png", "\x89PNG"},      {"psd", "8BPS"},
      {"tif", "II*"},          {"webp", std::string("RIFF\0\0\0\0WEBP", 12)},
  };
  e2e::Sandbox box;
  std::string expected;
  for (const auto& [word, head] : heads) {
    box.write("a-" + word, head);
    box.write("b-" + word, "");
    expected += compactSize("a-" + word, "0x0");
  }
  // The empty files sort after every image, so they use the compact form.
  for (const auto& [word, head] : heads) expected += "b-" + word + " Not an image\n";
  expectRun(box, {"list", "-c", "-a", "-s"}, expected);

  // A cr2 head fits tif as well, and either may be told, so it stays out.
  std::string identified;
  for (const auto& [word, head] : heads) {
    if (word != "cr2") identified += "a-" + word + " is " + word + "\n";
  }
  for (const auto& [word, head] : heads) {
    if (word != "cr2") identified += "b-" + word + " is unknown\n";
  }
  expectRun(box, {"identify", "?-[^c]*"}, identified);
}

TEST(Hostile, MalformedJpegSegments) {
  struct Row {
    std::string name;
    std::string bytes;
    std::string size;
  };
  const std::vector<Row> rows = {
      {"a-length-past-end", soi + "\xFF\xE1\xFF\xFF" + std::string(10, 'x'), "0x0"},
      {"b-length-0", soi + std::string("\xFF\xE0\x00\x00", 4) + frame(7, 5), "7x5"},
      {"c-length-1", soi + std::string("\xFF\xE0\x00\x01", 4) + frame(7, 5), "7x5"},
      {"d-thousands-of-tiny-segments", soi + repeat(segment(0xFE, ""), 5000) + frame(300, 200),
       "300x200"},
      {"e-thousands-of-restart-markers", soi + repeat("\xFF\xD0", 5000) + frame(30, 20), "30x20"},
      {"f-100000-fill-bytes", soi + std::string(100000, '\xFF') + frame(3, 2).substr(1), "3x2"},
      {"g-segment-ends-at-the-end", soi + segment(0xE0, std::string(14, 'j')), "0x0"},
      {"h-frame-header-too-short", soi + std::string("\xFF\xC0\x00\x05\x08\x01\x02", 7), "0x0"},
      {"i-lossless-frame", soi + segment(0xC3, "\x08" + be16(9) + be16(9) + "\x01"), "0x0"},
      {"j-scan-before-frame", soi + segment(0xDA, "x") + frame(1, 1), "0x0"},
      {"k-zero-sides", soi + frame(0, 0), "0x0"},
      {"l-largest-sides", soi + frame(65535, 65535), "65535x65535"},
  };
  e2e::Sandbox box;
  std::string expected;
  for (const Row& row : rows) {
    box.write(row.name, row.bytes);
    expected += compactSize(row.name, row.size);
  }
  expectRun(box, {"list", "-c", "-s"}, expected);
}

TEST(Hostile, ExtremeSidesInTheHeader) {
  const std::string U = "-92233720368547760.00";
  struct Row {
    std::string name;
    std::string bytes;
    std::string line;  // after the name, in the compact form
  };
  const std::vector<Row> rows = {
      {"a-png-0x0", e2e::png(0, 0), "Size: 0x0 Ratio: " + U + " Orientation: Portrait"},
      {"b-png-2p31-1", e2e::png(2147483647, 1),
       "Size: 2147483647x1 Ratio: 2147483647.00 Orientation: Landscape"},
      {"c-png-2p32-1-square", e2e::png(4294967295, 4294967295),
       "Size: 4294967295x4294967295 Ratio: 1.00 Orientation: Landscape"},
      {"d-png-1-by-2p32-1", e2e::png(1, 4294967295),
       "Size: 1x4294967295 Ratio: 4294967295.00 Orientation: Portrait"},
      {"e-png-width-0", e2e::png(0, 5), "Size: 0x5 Ratio: " + U + " Orientation: Portrait"},
      {"f-png-height-0", e2e::png(5, 0), "Size: 5x0 Ratio: 0.00 Orientation: Portrait"},
      {"g-gif-width-0", e2e::gif(0, 10), "Size: 0x10 Ratio: " + U + " Orientation: Portrait"},
      {"h-gif-height-0", e2e::gif(10, 0), "Size: 10x0 Ratio: 0.00 Orientation: Portrait"},
  };
  e2e::Sandbox box;
  std::string expected;
  for (const Row& row : rows) {
    box.write(row.name, row.bytes);
    expected += row.name + " " + row.line + "  \n";
  }
  expectRun(box, {"list", "-c", "-s", "-r", "-o"}, expected);

  // Every size with a zero side has the unreadable ratio, which a rule can name.
  expectRun(box, {"split", "--on=-92233720368547760"},
            "a-png-0x0 moved to -92233720368547760\n"
            "e-png-width-0 moved to -92233720368547760\n"
            "f-png-height-0 moved to -92233720368547760\n"
            "g-gif-width-0 moved to -92233720368547760\n"
            "h-gif-height-0 moved to -92233720368547760\n");
  expectRun(box, {"split", "-o", "4294967295"}, "d-png-1-by-2p32-1 moved to 4294967295\n");
}

TEST(Hostile, FilesThatCannotBeOpenedAfterSelection) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "symbolic links are a POSIX fixture";
  // A dangling link is listed by the folder but cannot be opened, like a file
  // removed between selection and measuring; a link to itself fails too.
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(4, 3));
  fs::create_symlink("nowhere.jpg", box.dir() / "gone.jpg");
  fs::create_symlink("loop.png", box.dir() / "loop.png");
  const std::string openErrors =
      "open gone.jpg: No such file or directory\n"
      "open loop.png: Too many levels of symbolic links\n";

  expectRun(box, {"list", "-c", "-a", "-s"},
            compactSize("a.jpg", "4x3") + "gone.jpg Not an image\nloop.png Not an image\n",
            openErrors);
  expectRun(box, {"identify", "-m", "*"},
            "a.jpg is jpg (image/jpeg)\ngone.jpg is unknown ()\nloop.png is unknown ()\n");
  expectRun(box, {"fixext", "-a", "-r"}, "a.jpg has the correct jpg extension\n");
  expectRun(box, {"split", "-m", "-o", "o"},
            "Splitting on Orientation\nMoving a.jpg to landscape\n");
  EXPECT_TRUE(box.exists("gone.jpg"));
  EXPECT_TRUE(box.exists("loop.png"));
}

// Makes a FIFO at path and holds it open for writing, as a program that
// feeds it would, until the end of its life. It writes the piece again and
// again as fast as a reader takes it; an empty piece writes nothing. With
// once, the writer comes a while later, as a program started after the
// reader does, writes the piece one time and closes it.
class FifoWriter {
 public:
  FifoWriter(const fs::path& path, std::string piece, bool once = false) : path_(path) {
    fs::remove(path);
    if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    if (once) {
      thread_ = std::thread([this, piece = std::move(piece)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
        if (fd < 0) return;
        if (!stop_) (void)::write(fd, piece.data(), piece.size());
        ::close(fd);
      });
      return;
    }
    // A write end opens only while a reader is there; this one never reads.
    holder_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (holder_ < 0 || fd < 0) throw std::runtime_error("cannot open the FIFO");
    thread_ = std::thread([this, fd, piece = std::move(piece)] {
      while (!piece.empty() && !stop_) {
        if (::write(fd, piece.data(), piece.size()) < 0) break;
      }
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::close(fd);
    });
  }
  ~FifoWriter() {
    stop_ = true;
    if (holder_ >= 0) {
      // With the last reader gone, a write blocked on the full pipe fails.
      ::close(holder_);
    } else {
      // A writer still waiting for its reader gets one that reads nothing.
      int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      thread_.join();
      if (reader >= 0) ::close(reader);
      return;
    }
    thread_.join();
  }

 private:
  fs::path path_;
  std::atomic<bool> stop_ = false;
  int holder_ = -1;
  std::thread thread_;
};

TEST(Hostile, NamedPipeInTheFolder) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "named pipes in folders are a POSIX fixture";
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(4, 3));
  ASSERT_EQ(mkfifo((box.dir() / "pipe.jpg").c_str(), 0644), 0);
  // Should an open wait for a writer, this one comes after a while, so that
  // the test fails on time instead of hanging.
  std::atomic<bool> done = false;
  std::thread writer([&] {
    auto start = std::chrono::steady_clock::now();
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) continue;
      int fd = ::open((box.dir() / "pipe.jpg").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  });
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"identify", "-m", "*"}, "a.jpg is jpg (image/jpeg)\npipe.jpg is unknown ()\n"},
      {{"list", "-c", "-a", "-s"}, compactSize("a.jpg", "4x3") + "pipe.jpg Not an image\n"},
      {{"fixext", "-a", "-r"}, "a.jpg has the correct jpg extension\n"},
      {{"split", "-o", "o"}, "Splitting on Orientation\nMoving a.jpg to landscape\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    auto start = std::chrono::steady_clock::now();
    expectRun(box, row.args, row.out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  done = true;
  writer.join();
}

TEST(Hostile, NamedPipeWithAWriterThatStaysOpen) {
  // Wine lists a FIFO of the Linux side as a plain file; a Windows folder
  // holds none, and the Windows build trusts its listing's attributes.
  if (e2e::windowsTarget()) GTEST_SKIP() << "named pipes in folders are a POSIX fixture";
  // A program holding the FIFO open for writing, as media tools and shells
  // do, and sending nothing: a read would wait for ever. The files before it
  // have lines enough to stay in the output buffer if the run hung. Every
  // command prints what it prints when the FIFO is an empty file.
  e2e::Sandbox box, same;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%03d.jpg", i);
    box.write(name, e2e::jpeg(4, 3));
    same.write(name, e2e::jpeg(4, 3));
  }
  box.write("z.png", e2e::png(2, 1));
  same.write("z.png", e2e::png(2, 1));
  same.write("pipe.jpg", "");
  FifoWriter writer(box.dir() / "pipe.jpg", "");
  const std::vector<std::vector<std::string>> commands = {
      {"identify", "*"},
      {"list", "-s", "*"},
      {"list", "-c", "-a", "-s", "-r", "-o", "-t", "-m"},
      {"fixext", "-a", "*"},
      {"split", "-o", "o"},
  };
  e2e::RunOptions options;
  options.timeoutSeconds = 20;
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front());
    auto expected = same.run(args);
    ASSERT_EQ(expected.err, "");
    ASSERT_GT(std::count(expected.out.begin(), expected.out.end(), '\n'), 300);
    auto r = box.run(args, options);
    EXPECT_TRUE(r.out == expected.out) << r.out.substr(0, 200);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Hostile, DevicesInTheFolder) {
  // A device has no content to read, however much it gives.
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(4, 3));
  fs::create_symlink("/dev/zero", box.dir() / "zero.jpg");
  fs::create_symlink("/dev/urandom", box.dir() / "random.png");
  expectRun(box, {"identify", "*"}, "a.jpg is jpg\nrandom.png is unknown\nzero.jpg is unknown\n");
  expectRun(box, {"list", "-c", "-a", "-s"},
            compactSize("a.jpg", "4x3") + "random.png Not an image\nzero.jpg Not an image\n");
}

TEST(Hostile, NamesOfWindowsDevices) {
  // Files may carry these names (made elsewhere, or on another system); they
  // are files to open, never the console or the null device.
  e2e::Sandbox box;
  box.write("aux.png", e2e::png(2, 1));
  box.write("com1.gif", e2e::gif(1, 2));
  box.write("con.jpg", e2e::jpeg(4, 3));
  box.write("nul", e2e::jpeg(3, 4));
  expectRun(box, {"identify", "*"},
            "aux.png is png\ncom1.gif is gif\ncon.jpg is jpg\nnul is jpg\n");
  expectRun(box, {"list", "-c", "-s"},
            compactSize("aux.png", "2x1") + compactSize("com1.gif", "1x2") +
                compactSize("con.jpg", "4x3") + compactSize("nul", "3x4"));
}

TEST(Hostile, FileWithoutReadPermissionAndFoldersWithoutListPermission) {
  std::string why = e2e::permissionTestsUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(4, 3));
  box.write("secret.jpg", e2e::jpeg(4, 3));
  box.write("locked/x.jpg", e2e::jpeg(2, 1));  // can be entered, not listed
  box.write("sealed/y.jpg", e2e::jpeg(2, 1));  // can be neither
  e2e::openToEveryone(box);
  fs::permissions(box.dir() / "secret.jpg", fs::perms::none);
  fs::permissions(box.dir() / "locked", fs::perms::owner_write | fs::perms::owner_exec |
                                            fs::perms::group_write | fs::perms::group_exec |
                                            fs::perms::others_write | fs::perms::others_exec);
  fs::permissions(box.dir() / "sealed", fs::perms::none);

  struct Row {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::string denied = ": Permission denied\n";
  const std::vector<Row> rows = {
      {{"list", "-c", "-a", "-s"},
       compactSize("a.jpg", "4x3") +
           "locked Not an image\nsealed Not an image\nsecret.jpg Not an image\n",
       "open locked" + denied + "open sealed" + denied + "open secret.jpg" + denied},
      {{"identify", "*"},
       "a.jpg is jpg\nlocked is unknown\nsealed is unknown\nsecret.jpg is unknown\n",
       ""},
      {{"list", "-c", "-s", "locked/*"}, "", ""},
      {{"list", "-c", "-s", "*/*.jpg"}, "", ""},
      {{"list", "-c", "-s", "locked/x.jpg"}, compactSize("locked/x.jpg", "2x1"), ""},
      {{"list", "-c", "-s", "sealed/y.jpg"}, "", ""},
      {{"fixext", "-a", "-r"}, "a.jpg has the correct jpg extension\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    auto r = e2e::runUnprivileged(box, row.args);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(box.read("locked/x.jpg"), e2e::jpeg(2, 1));  // read as root, after the runs
}

TEST(Hostile, NamesWithSpacesDashesAndOtherCharacters) {
  const bool raw = !e2e::windowsTarget();  // names that are no UTF-8 exist only natively
  e2e::Sandbox box;
  box.write("--both.gif", e2e::gif(3, 4));
  box.write("-dash.png", e2e::jpeg(4, 3));
  box.write("a b.jpg", e2e::jpeg(4, 3));
  if (raw) box.write("bad\xFF.jpeg", e2e::jpeg(5, 5));
  box.write("\xC3\xA9t\xC3\xA9.png", e2e::png(1, 2));
  box.write("\xE6\x97\xA5\xE6\x9C\xAC.jpg", e2e::png(2, 1));

  const std::string bad = raw ? "bad\xFF.jpeg is jpg\n" : "";
  expectRun(box, {"identify", "*"},
            "--both.gif is gif\n-dash.png is jpg\na b.jpg is jpg\n" + bad +
                "\xC3\xA9t\xC3\xA9.png is png\n\xE6\x97\xA5\xE6\x9C\xAC.jpg is png\n");
  expectRun(box, {"list", "-c", "-s", "--", "-dash.png"}, compactSize("-dash.png", "4x3"));
  expectRun(box, {"list", "-c", "-s", "a b.jpg"}, compactSize("a b.jpg", "4x3"));
  // Without "--" the name reads as flags.
  expectRun(box, {"list", "-dash.png"}, "",
            e2e::appName() + ": error: unknown short flag '-d', try --help\n", 1);

  const std::string badRename =
      raw ? "bad\xFF.jpeg should have a jpg extension\nbad\xFF.jpeg renamed to bad\xFF.jpg\n" : "";
  expectRun(box, {"fixext", "-r"},
            "-dash.png should have a jpg extension\n-dash.png renamed to -dash.jpg\n" + badRename +
                "\xE6\x97\xA5\xE6\x9C\xAC.jpg should have a png extension\n"
                "\xE6\x97\xA5\xE6\x9C\xAC.jpg renamed to \xE6\x97\xA5\xE6\x9C\xAC.png\n");
  expectRun(box, {"split", "-m", "-o", "o"},
            "Splitting on Orientation\n"
            "Moving --both.gif to portrait\n"
            "Moving -dash.jpg to landscape\n"
            "Moving a b.jpg to landscape\n" +
                std::string(raw ? "Moving bad\xFF.jpg to landscape\n" : "") +
                "Moving \xC3\xA9t\xC3\xA9.png to portrait\n"
                "Moving \xE6\x97\xA5\xE6\x9C\xAC.png to landscape\n");
  std::vector<std::string> tree = {"landscape/",
                                   "landscape/-dash.jpg",
                                   "landscape/a b.jpg",
                                   "landscape/\xE6\x97\xA5\xE6\x9C\xAC.png",
                                   "portrait/",
                                   "portrait/--both.gif",
                                   "portrait/\xC3\xA9t\xC3\xA9.png"};
  if (raw) tree.push_back("landscape/bad\xFF.jpg");
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(box.tree(), tree);
}

TEST(Hostile, AFolderOfAHundredThousandEntries) {
  // Under Wine every open costs far more, so the folder is smaller there.
  const int count = e2e::windowsTarget() ? 10000 : 100000;
  e2e::Sandbox box;
  box.mkdir("many");
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%06d", i);
    int fd = ::open((box.dir() / "many" / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  auto r = box.run({"identify", "*"}, "many");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), count);
  EXPECT_TRUE(r.out.starts_with("f000000 is unknown\nf000001 is unknown\n"));
  char last[32];
  std::snprintf(last, sizeof last, "\nf%06d is unknown\n", count - 1);
  EXPECT_TRUE(r.out.ends_with(last));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // Removed here in one go; the sandbox would visit every entry first.
  fs::remove_all(box.dir() / "many");
}

TEST(Hostile, PatternsOfTwoHundredWildcards) {
  const std::string as = std::string(120, 'a');
  const std::string bs = std::string(120, 'b');
  const std::string cs = std::string(200, 'c');
  const std::string aThenB = std::string(100, 'a') + std::string(100, 'b');
  const std::string abab = repeat("ab", 100);
  e2e::Sandbox box;
  for (const std::string& name : {as, bs, cs, aThenB, abab}) box.write(name, "");

  struct Row {
    const char* what;
    std::string pattern;
    std::vector<std::string> names;
  };
  const std::vector<Row> rows = {
      {"stars", std::string(200, '*'), {as, aThenB, abab, bs, cs}},
      {"question marks", std::string(200, '?'), {aThenB, abab, cs}},
      // Naive backtracking would try every way of placing the stars.
      {"stars between letters", repeat("*a", 100) + repeat("*b", 100), {aThenB}},
      {"classes", repeat("[ab]", 200), {aThenB, abab}},
      {"negated classes", repeat("[^c]", 200), {aThenB, abab}},
      {"no match", repeat("*a", 199) + "*c", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string expected;
    for (const std::string& name : row.names) expected += name + " is unknown\n";
    auto start = std::chrono::steady_clock::now();
    expectRun(box, {"identify", row.pattern}, expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(Hostile, PatternOfThousandsOfFolderParts) {
  // Wildcards in 32,000 folder parts, as long as an argument-file line may
  // be; expanding them must not cost stack for each part.
  e2e::Sandbox box;
  box.write("d/d/a.jpg", e2e::jpeg(4, 3));
  std::string deep;
  for (int i = 0; i < 32000; ++i) deep += "*/";
  box.write("deep", "identify\n" + deep + "*\n");
  box.write("shallow", "identify\n*/*/*\n");
  expectRun(box, {"@deep"}, "");
  expectRun(box, {"@shallow"}, "d\\d\\a.jpg is jpg\n");
}

TEST(Hostile, ArgumentFileLinesAtAndPastTheLimit) {
  const std::size_t limit = 64 * 1024;
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(4, 3));
  // A line of stars as long as a line may be is a pattern that matches all.
  box.write("at", "identify\n" + std::string(limit, '*') + "\n");
  box.write("at-crlf", "identify\r\n" + std::string(limit, '*') + "\r\n");
  box.write("past", "identify\n" + std::string(limit + 1, '*') + "\n");
  const std::string all = "a.jpg is jpg\nat is unknown\nat-crlf is unknown\npast is unknown\n";
  expectRun(box, {"@at"}, all);
  expectRun(box, {"@at-crlf"}, all);
  expectRun(box, {"@past"}, "",
            e2e::appName() + ": error: line too long in argument file 'past', try --help\n", 1);
}

TEST(Hostile, ArgumentFilesThatMultiplyTheirWords) {
  // Each file names the next twice: 2^30 words if nothing stopped them.
  e2e::Sandbox box;
  for (int i = 1; i <= 30; ++i) {
    const std::string next = "@f" + std::to_string(i + 1);
    box.write("f" + std::to_string(i), next + "\n" + next + "\n");
  }
  box.write("f31", "");
  // Should the words multiply unchecked, the harness's kill timeout ends it.
  expectRun(box, {"@f1", "ratio"}, "",
            e2e::appName() + ": error: argument files hold more than 4096 words, try --help\n", 1);
}

TEST(Hostile, EndlessAndHugeArgumentFiles) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(4, 3));
  auto error = [](const std::string& message) {
    return goldens::errorLine(e2e::appName(), message);
  };
  struct Row {
    const char* what;
    std::string piece;  // what a writer keeps sending; none for a plain file
    std::string name;
    std::string err;
  };
  const std::vector<Row> rows = {
      {"a device without end", "", "/dev/zero",
       error("line too long in argument file '/dev/zero'")},
      {"a stream of comments", "# again\n", "fifo", error("argument file 'fifo' is too large")},
      {"a stream of words", "identify\n", "fifo",
       error("argument files hold more than 4096 words")},
      {"a stream of one line", std::string(4096, '*'), "fifo",
       error("line too long in argument file 'fifo'")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::optional<FifoWriter> writer;
    if (!row.piece.empty()) writer.emplace(box.dir() / row.name, row.piece);
    expectRun(box, {"@" + row.name}, "", row.err, 1);
  }

  // A pipe whose writer comes late, and ends, is read like a file: the open
  // waits for the writer. (Wine opens a Linux FIFO without waiting; Windows
  // has no such files.)
  if (e2e::windowsTarget()) return;
  FifoWriter writer(box.dir() / "fifo", "identify\n*.jpg\n", true);
  expectRun(box, {"@fifo"}, "a.jpg is jpg\n");
}

TEST(Hostile, ArgumentFileOfOneHugeLineUnderAMemoryLimit) {
  std::string why = e2e::addressSpaceLimitUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  // 300 MB in one line, on a file system that keeps it as a hole; the limit
  // is less than the line.
  e2e::Sandbox box;
  box.write("huge", "identify\n");
  fs::resize_file(box.dir() / "huge", 300'000'000);
  e2e::RunOptions options;
  options.addressSpace = 256u << 20;
  auto r = box.run({"@huge"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "picsift: error: line too long in argument file 'huge', try --help\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace

TEST(Hostile, ListingWithoutMemoryNeverPassesForAnEmptyFolder) {
  std::string why = e2e::addressSpaceLimitUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  // Somewhere in this range the folder's listing is the first to lack
  // memory; a run there printed nothing and ended with status 0. Under every
  // limit a run either prints all its lines or ends out of memory, having
  // printed only whole lines of them; a limit too small to start the
  // program at all gives no output.
  e2e::Sandbox box;
  for (int i = 0; i < 300; ++i) box.write("f" + std::to_string(1000 + i) + ".png", e2e::png(2, 1));
  const e2e::Result whole = box.run({"list", "-s"});
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 4 * 300);
  int outOfMemory = 0;
  for (std::uint64_t kib = 1024; kib <= 8192; kib += 8) {
    e2e::RunOptions options;
    options.addressSpace = kib << 10;
    const e2e::Result r = box.run({"list", "-s"}, options);
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    if (r.status == 0) {
      ASSERT_EQ(r.out, whole.out);
      ASSERT_EQ(r.err, "");
    } else if (r.status == 1 && !r.err.empty()) {
      ASSERT_EQ(r.err, "picsift: error: out of memory\n");
      ASSERT_EQ(whole.out.substr(0, r.out.size()), r.out);
      ++outOfMemory;
    } else {
      ASSERT_EQ(r.out, "");
    }
  }
  EXPECT_GT(outOfMemory, 0);
}

// Renames and moves on the file systems photos live on beside local disks:
// FAT and exFAT cards through FUSE (which refuse both the atomic no-replace
// rename and hard links, and number each spelling of a folder apart), NTFS
// through FUSE and a bind mount. Each is made in the test from an image file
// or a folder and unmounted however the test ends; without root, /dev/fuse
// or the tools, the test says what is missing and skips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "held.h"

namespace {

namespace fs = std::filesystem;

struct Kind {
  const char* name;
  std::vector<const char*> tools;  // what making and mounting it takes
  // The shell words that make the file system and mount it on "$M", from
  // the image file "$I" (or the folder "$U" for a bind mount); a loop
  // device's name goes into the file "$D".
  const char* make;
  bool foldsCase;        // letter case names one entry
  int stampSeconds = 0;  // what its modification times are rounded to, 0 if finer
};

const std::vector<Kind> kinds = {
    {"exfat",
     {"mkfs.exfat", "losetup", "mount.exfat-fuse"},
     "truncate -s 8M \"$I\" && mkfs.exfat \"$I\" && d=$(losetup -f --show \"$I\") && "
     "echo \"$d\" >\"$D\" && mount.exfat-fuse \"$d\" \"$M\"",
     true,
     1},
    {"fat",
     {"mkfs.fat", "fusefat"},
     "truncate -s 8M \"$I\" && mkfs.fat \"$I\" && fusefat -o rw+ \"$I\" \"$M\"",
     true,
     2},
    {"ntfs",
     {"mkntfs", "ntfs-3g"},
     "truncate -s 8M \"$I\" && mkntfs -F -q -f \"$I\" && ntfs-3g \"$I\" \"$M\"",
     false},
    {"bindfs", {"bindfs"}, "mkdir \"$U\" && bindfs \"$U\" \"$M\"", false},
};

// Names the kind in a failure.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

int shell(const std::string& words) { return std::system(words.c_str()); }

// A file system of the kind mounted on folder m of the sandbox for the life
// of the object, where it can be; why not otherwise.
class Mount {
 public:
  Mount(const e2e::Sandbox& box, const Kind& kind) : mount_(box.dir() / "m") {
    if (e2e::windowsTarget() || e2e::emulated()) {
      why_ = "FUSE mounts are tested with the native build";
      return;
    }
    if (::geteuid() != 0) {
      why_ = "mounting a file system needs root";
      return;
    }
    if (!fs::exists("/dev/fuse")) {
      why_ = "no /dev/fuse";
      return;
    }
    for (const char* tool : kind.tools) {
      if (shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0) {
        why_ = std::string("no ") + tool + " (tools/setup-debian --test installs it)";
        return;
      }
    }
    fs::create_directory(mount_);
    const fs::path image = box.dir() / (std::string(kind.name) + ".img");
    deviceFile_ = box.dir() / "loop-device";
    // The daemons keep no stream of the test's: the test runner waits for
    // its pipes to close.
    const std::string make = "I='" + image.string() + "' M='" + mount_.string() + "' U='" +
                             (box.dir() / "under").string() + "' D='" + deviceFile_.string() +
                             "' sh -c '" + kind.make + "' >/dev/null 2>&1 </dev/null";
    const int status = shell(make);
    // Whatever got mounted is unmounted, a failed make included.
    mounted_ = shell("mountpoint -q '" + mount_.string() + "'") == 0;
    if (status != 0 || !mounted_) why_ = std::string("cannot make and mount ") + kind.name;
  }
  ~Mount() {
    if (mounted_ && shell("umount '" + mount_.string() + "'") != 0) {
      (void)shell("umount -l '" + mount_.string() + "'");
    }
    // A loop device still held by its daemon is freed when the daemon ends.
    if (fs::exists(deviceFile_))
      (void)shell("losetup -d \"$(cat '" + deviceFile_.string() + "')\"");
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  const std::string& whyNot() const { return why_; }

 private:
  fs::path mount_;
  fs::path deviceFile_;
  std::string why_;
  bool mounted_ = false;
};

// Every file's content under folder of the sandbox, sorted: what every run
// must leave as it was.
std::vector<std::string> contents(const e2e::Sandbox& box, const std::string& folder) {
  std::vector<std::string> all;
  for (const auto& entry : fs::recursive_directory_iterator(box.dir() / folder)) {
    if (entry.is_regular_file()) {
      all.push_back(box.read(fs::relative(entry.path(), box.dir()).string()));
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

class Mounts : public testing::TestWithParam<Kind> {
 protected:
  // Run the words in folder cwd and expect the output, errors and status 0,
  // every content still there once.
  void expectRun(const std::string& cwd, const std::vector<std::string>& args,
                 const std::string& out, const std::string& err = "") const {
    std::string words;
    for (const std::string& arg : args) words += " " + arg;
    SCOPED_TRACE(cwd + ":" + words);
    const std::vector<std::string> before = contents(box_, cwd);
    const e2e::Result r = box_.run(args, cwd);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(contents(box_, cwd), before);
  }

  e2e::Sandbox box_;
};

const std::string wide = e2e::jpeg(40, 30), tall = e2e::jpeg(30, 40);

TEST_P(Mounts, FixextRenamesEveryFileItReportsAndReplacesNone) {
  const Kind& kind = GetParam();
  Mount mount(box_, kind);
  if (!mount.whyNot().empty()) GTEST_SKIP() << mount.whyNot();
  box_.write("m/r/a.png", wide);
  box_.write("m/r/b.png", wide);
  box_.write("m/r/b.jpg", "kept");
  // The new name in another letter case is the same name where case folds.
  box_.write("m/r/c.png", tall);
  box_.write("m/r/C.JPG", "kept too");
  // An empty file, as a run killed between reserving and renaming leaves.
  box_.write("m/r/d.png", tall);
  box_.write("m/r/d.jpg", "");
  // The refusals are fixext's own lines, on standard output.
  std::string out =
      "a.png should have a jpg extension\na.png renamed to a.jpg\n"
      "b.png should have a jpg extension\nb.png renamed to b.jpg\n"
      "rename b.png b.jpg: File exists\n"
      "c.png should have a jpg extension\nc.png renamed to c.jpg\n";
  if (kind.foldsCase) out += "rename c.png c.jpg: File exists\n";
  out +=
      "d.png should have a jpg extension\nd.png renamed to d.jpg\nrename d.png d.jpg: File "
      "exists\n";
  expectRun("m/r", {"fixext", "-r"}, out);
  std::vector<std::string> tree = {"C.JPG", "a.jpg", "b.jpg", "b.png", "c.jpg", "d.jpg", "d.png"};
  if (kind.foldsCase) tree[4] = "c.png";
  EXPECT_EQ(box_.tree("m/r"), tree);
  EXPECT_EQ(box_.read("m/r/b.jpg"), "kept");
  EXPECT_EQ(box_.read("m/r/a.jpg"), wide);
  EXPECT_EQ(box_.read("m/r/d.jpg"), "");
}

TEST_P(Mounts, SplitMovesEveryImageItReportsAndReplacesNone) {
  Mount mount(box_, GetParam());
  if (!mount.whyNot().empty()) GTEST_SKIP() << mount.whyNot();
  box_.write("m/s/p.jpg", tall);
  box_.write("m/s/l.jpg", wide);
  box_.write("m/s/t.jpg", tall);
  box_.write("m/s/portrait/t.jpg", "kept");
  expectRun("m/s", {"split", "-o", "o", "-m"},
            "Splitting on Orientation\nMoving l.jpg to landscape\nMoving p.jpg to portrait\n"
            "Moving t.jpg to portrait\n",
            "move t.jpg portrait/t.jpg: File exists\n");
  EXPECT_EQ(box_.tree("m/s"),
            (std::vector<std::string>{"landscape/", "landscape/l.jpg", "portrait/",
                                      "portrait/p.jpg", "portrait/t.jpg", "t.jpg"}));
  EXPECT_EQ(box_.read("m/s/portrait/t.jpg"), "kept");
  // Sorted: a second run over the folders moves nothing.
  expectRun("m/s", {"split", "-o", "o", "-m", "*/*"}, "Splitting on Orientation\n");
}

// Images in a folder of their name in another letter case are where they
// belong where the file system folds case, and move on (as on any local
// disk) where it does not; either way a second run moves nothing.
TEST_P(Mounts, SplitKnowsItsFolderInEveryLetterCase) {
  const Kind& kind = GetParam();
  Mount mount(box_, kind);
  if (!mount.whyNot().empty()) GTEST_SKIP() << mount.whyNot();
  box_.write("m/c/Portrait/p.jpg", tall);
  box_.write("m/c/LANDSCAPE/l.jpg", wide);
  box_.write("m/c/1.78E0/r.jpg", e2e::jpeg(160, 90));
  const std::string heading = "Splitting on Orientation\n";
  struct Run {
    std::vector<std::string> args;
    std::string movesWhereCaseTells;  // what the first run prints where case tells names apart
    std::string quiet;                // what a run that moves nothing prints
  };
  const std::vector<Run> runs = {
      {{"split", "-o", "o", "-m", "Portrait/*"},
       heading + "Moving Portrait\\p.jpg to portrait\n",
       heading},
      {{"split", "-o", "o", "-m", "LANDSCAPE/*"},
       heading + "Moving LANDSCAPE\\l.jpg to landscape\n",
       heading},
      {{"split", "-o", "1.78e0", "-m", "1.78E0/*"}, "1.78E0\\r.jpg moved to 1.78e0\n", ""},
  };
  for (const Run& run : runs) {
    expectRun("m/c", run.args, kind.foldsCase ? run.quiet : run.movesWhereCaseTells);
    expectRun("m/c", run.args, run.quiet);
  }
  if (kind.foldsCase) {
    EXPECT_EQ(box_.tree("m/c"),
              (std::vector<std::string>{"1.78E0/", "1.78E0/r.jpg", "LANDSCAPE/", "LANDSCAPE/l.jpg",
                                        "Portrait/", "Portrait/p.jpg"}));
  } else {
    EXPECT_EQ(box_.tree("m/c"),
              (std::vector<std::string>{
                  "1.78E0/", "1.78e0/", "1.78e0/1.78E0/", "1.78e0/1.78E0/r.jpg", "LANDSCAPE/",
                  "Portrait/", "landscape/", "landscape/LANDSCAPE/", "landscape/LANDSCAPE/l.jpg",
                  "portrait/", "portrait/Portrait/", "portrait/Portrait/p.jpg"}));
  }
}

// Files read ahead, then written over within the same stamp (whole seconds
// on exFAT, two on FAT): each rename or move rests on what its path holds
// when the loop comes to it, as in the run that reads each path then.
TEST_P(Mounts, NothingActsOnAReadThatASameStampRewriteMadeStale) {
  const Kind& kind = GetParam();
  if (kind.stampSeconds == 0) GTEST_SKIP() << kind.name << " keeps times finer than seconds";
  if (e2e::oneThreadBinaryPath().empty()) GTEST_SKIP() << "no one-thread build given";
  Mount mount(box_, kind);
  if (!mount.whyNot().empty()) GTEST_SKIP() << mount.whyNot();
  // Long names make long lines: a dozen or two fill the pipe, and so few
  // files are written, read and written over within one stamp.
  constexpr int count = 40;
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d.jpg", i);
    return std::string(200, 'n') + text;
  };
  auto sized = [](std::string bytes) {
    bytes.resize(300, '\0');
    return bytes;
  };
  struct Case {
    std::string what;
    std::string before, after;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"fixext", sized(e2e::png(40, 30)), sized(e2e::jpeg(40, 30)), {"fixext", "-r"}},
      {"split", sized(wide), sized(tall), {"split", "-o", "o", "-m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<e2e::Result> results;
    for (const char* folder : {"a", "b"}) {
      // A folder of its own for each run: fusefat removes no folder.
      const std::string here = "m/" + c.what + "-" + folder;
      // At the start of a stamp, so that writing, reading and writing over
      // all fall within it.
      using namespace std::chrono;
      const auto stamp = seconds(kind.stampSeconds);
      const auto now = system_clock::now().time_since_epoch();
      std::this_thread::sleep_for((now / stamp + 1) * stamp - now + milliseconds(2));
      for (int i = 0; i < count; ++i) box_.write(here + "/" + name(i), c.before);
      e2e::RunOptions options;
      options.cwd = here;
      if (*folder == 'b') options.program = e2e::oneThreadBinaryPath();
      results.push_back(e2e::heldRun(box_, c.args, options, [&] {
        for (int i = count / 2; i < count; ++i)
          e2e::rewriteInPlace(box_.dir() / here / name(i), c.after);
      }));
    }
    EXPECT_EQ(results[0].status, results[1].status);
    EXPECT_EQ(results[0].out, results[1].out);
    EXPECT_EQ(results[0].err, results[1].err);
    EXPECT_EQ(box_.tree("m/" + c.what + "-a"), box_.tree("m/" + c.what + "-b"));
    // The rewritten files were read as rewritten: none renamed to png, or
    // moved to landscape.
    EXPECT_EQ(results[0].out.find(name(count - 1) + " renamed"), std::string::npos);
    EXPECT_EQ(results[0].out.find("Moving " + name(count - 1) + " to landscape"),
              std::string::npos);
    EXPECT_NE(results[0].out.find(name(0)), std::string::npos) << "the run did nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Mounts, testing::ValuesIn(kinds),
                         [](const testing::TestParamInfo<Kind>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace

// picsift-undo over what split -m and fixext -r printed: round trips that
// give back the tree as it was, byte for byte, and the acts it must not undo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "harness.h"
#include "held.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every entry of the sandbox with its content ("/" for a folder).
std::map<std::string, std::string> snapshot(const e2e::Sandbox& box) {
  std::map<std::string, std::string> entries;
  for (const std::string& name : box.tree()) {
    entries[name] = name.ends_with("/") ? "/" : box.read(name);
  }
  return entries;
}

std::string undoApp() { return e2e::windowsTarget() ? "picsift-undo.exe" : "picsift-undo"; }

e2e::Result undo(const e2e::Sandbox& box, const std::vector<std::string>& args) {
  e2e::RunOptions options;
  options.program = e2e::undoBinaryPath();
  return box.run(args, options);
}

// Run the tool with both streams in one, as "2>&1" keeps a record, and add
// what it printed to the record.
void record(const e2e::Sandbox& box, const std::vector<std::string>& args, std::string& into) {
  e2e::RunOptions options;
  options.oneStream = true;
  const e2e::Result run = box.run(args, options);
  ASSERT_EQ(run.status, 0) << run.out;
  into += run.out;
}

// Run each command of runs, keep their record, undo it and expect the tree
// as it was; a second undo finds nothing to do.
void expectRoundTrip(const e2e::Sandbox& box, const std::vector<std::vector<std::string>>& runs,
                     bool crlf = false) {
  const auto before = snapshot(box);
  std::string text;
  for (const auto& args : runs) record(box, args, text);
  ASSERT_NE(snapshot(box), before) << "nothing moved:\n" << text;
  if (crlf) {
    std::string lines;
    for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    text = lines;
  }
  const fs::path kept = box.dir().parent_path() / (box.dir().filename().string() + ".record");
  {
    std::ofstream file(kept, std::ios::binary);
    file << text;
  }
  const e2e::Result first = undo(box, {"-m", kept.string()});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(snapshot(box), before) << first.out;
  const e2e::Result second = undo(box, {"-m", kept.string()});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
  std::istringstream lines(second.out);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(line.starts_with("Skipping ")) << line;
  }
  EXPECT_EQ(snapshot(box), before);
  fs::remove(kept);
}

void copyDemo(const e2e::Sandbox& box) {
  for (const auto& entry : fs::directory_iterator(PICSIFT_DEMO)) {
    fs::copy_file(entry.path(), box.dir() / entry.path().filename());
  }
}

TEST(Undo, PutsTheDemoBackAfterEachKindOfRun) {
  const std::vector<std::vector<std::vector<std::string>>> cases = {
      {{"split", "-o", "o", "-m"}},
      {{"split", "-o", "1.78", "-m"}},
      {{"fixext", "-r"}},
      {{"fixext", "-r"}, {"split", "-o", "o", "-m"}, {"split", "-o", "o", "-m", "*/*"}},
  };
  for (const auto& runs : cases) {
    SCOPED_TRACE(runs.back().front() + " " + runs.back()[1] + ", after " +
                 std::to_string(runs.size() - 1) + " runs");
    e2e::Sandbox box;
    copyDemo(box);
    expectRoundTrip(box, runs);
  }
}

// Names with spaces, the words of the lines, letters beyond ASCII, and files
// one folder down; a wrong extension on every third.
TEST(Undo, PutsAGeneratedTreeBack) {
  // Under Wine each run costs far more; a few hundred files still meet every
  // kind of name.
  const int count = e2e::windowsTarget() ? 150 : 3000;
  const std::vector<std::string> stems = {
      "photo",        "a to b", "x renamed to y", "Moving z to portrait",
      "été à Zürich", "写真",   "w moved to 1.78"};
  const std::vector<std::string> folders = {"", "trip/", "to here/", "Ünïcode/"};
  e2e::Sandbox box;
  for (int i = 0; i < count; ++i) {
    const std::string stem = folders[static_cast<std::size_t>(i) % folders.size()] +
                             stems[static_cast<std::size_t>(i / 4) % stems.size()] + " " +
                             std::to_string(i);
    const int kind = i % 3;
    const std::string bytes = kind == 0   ? e2e::jpeg(static_cast<std::uint16_t>(40 + i % 7), 30)
                              : kind == 1 ? e2e::png(16, i % 2 == 0 ? 9u : 18u)
                                          : e2e::gif(9, 16);
    // Every third file carries another type's extension.
    const char* extension = i % 3 == 2 ? ".jpg" : kind == 0 ? ".jpg" : kind == 1 ? ".png" : ".gif";
    box.write(stem + extension, bytes);
  }
  box.write("notes.txt", "not an image\n");
  expectRoundTrip(box, {{"fixext", "-r", "*"},
                        {"fixext", "-r", "*/*"},
                        {"split", "-o", "1.78", "-m", "*/*"},
                        {"split", "-o", "o", "-m"},
                        {"split", "-o", "o", "-m", "*/*"}});
  // A record of CR LF ends, as Windows editors keep it.
  expectRoundTrip(box, {{"split", "-o", "o", "-m", "*/*"}}, true);
}

// A record on standard input, as PowerShell 5 redirects it: UTF-16 with its
// mark, CR LF line ends.
TEST(Undo, ReadsARecordInUtf16FromStandardInput) {
  e2e::Sandbox box;
  box.write("été.png", e2e::jpeg(40, 30));
  box.write("写真/b.jpg", e2e::jpeg(30, 40));
  const auto before = snapshot(box);
  std::string text;
  record(box, {"fixext", "-r"}, text);
  record(box, {"split", "-o", "o", "-m", "*/*"}, text);
  ASSERT_NE(snapshot(box), before);
  std::string utf16 = "\xFF\xFE";
  for (std::size_t at = 0; at < text.size();) {
    // The record is UTF-8; each character becomes its UTF-16 units.
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? byte : static_cast<char32_t>(byte & (0x3F >> (length - 1)));
    for (std::size_t k = 1; k < length; ++k) {
      code = code << 6 | static_cast<char32_t>(static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    at += length;
    std::u16string units;
    if (code == U'\n')
      units = u"\r\n";
    else if (code >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(code);
    }
    for (char16_t unit : units) {
      utf16 += static_cast<char>(unit & 0xFF);
      utf16 += static_cast<char>(unit >> 8);
    }
  }
  const fs::path kept = box.dir().parent_path() / (box.dir().filename().string() + ".record");
  {
    std::ofstream file(kept, std::ios::binary);
    file << utf16;
  }
  e2e::RunOptions options;
  options.program = e2e::undoBinaryPath();
  options.inputFrom = kept.string();
  const e2e::Result result = box.run({"-m"}, options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(snapshot(box), before) << result.out;
  fs::remove(kept);
}

TEST(Undo, ReportsWithoutMoveAndChangesNothing) {
  e2e::Sandbox box;
  box.write("a.png", e2e::jpeg(40, 30));
  box.write("pics/b.jpg", e2e::jpeg(30, 40));
  std::string text;
  record(box, {"fixext", "-r"}, text);
  record(box, {"split", "-o", "o", "-m", "*"}, text);
  record(box, {"split", "-o", "o", "-m", "pics/*"}, text);
  box.write("moves.txt", text);
  const auto sorted = snapshot(box);
  const e2e::Result report = undo(box, {"moves.txt"});
  EXPECT_EQ(report.out,
            "Moving portrait\\pics\\b.jpg back to pics\\b.jpg\n"
            "Moving landscape/a.jpg back to a.jpg\n"
            "a.jpg renamed back to a.png\n"
            "Removing folder portrait\\pics\n"
            "Removing folder portrait\n"
            "Removing folder landscape\n");
  EXPECT_EQ(report.err, "");
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(snapshot(box), sorted);
  // A report of the record of a report: nothing was moved, so nothing is.
  e2e::Sandbox dry;
  dry.write("a.jpg", e2e::jpeg(40, 30));
  std::string reported;
  record(dry, {"split", "-o", "o"}, reported);
  dry.write("moves.txt", reported);
  const e2e::Result nothing = undo(dry, {"-m", "moves.txt"});
  EXPECT_EQ(nothing.out,
            "Skipping a.jpg: nothing at landscape/a.jpg\n"
            "Removing folder portrait\n"
            "Removing folder landscape\n");
  EXPECT_EQ(dry.tree(), (std::vector<std::string>{"a.jpg", "moves.txt"}));
}

TEST(Undo, NeverMovesAFileWhoseActFailedNorReplacesOne) {
  e2e::Sandbox box;
  box.write("a.jpg", e2e::jpeg(40, 30));
  box.write("landscape/a.jpg", "was there first");
  box.write("b.jpg", e2e::jpeg(40, 30));
  std::string text;
  record(box, {"split", "-o", "o", "-m", "*.jpg"}, text);
  ASSERT_NE(text.find("move a.jpg landscape/a.jpg: "), std::string::npos) << text;
  // b.jpg's name is taken again before the undo.
  box.write("b.jpg", "a new b");
  box.write("moves.txt", text);
  const e2e::Result result = undo(box, {"-m", "moves.txt"});
  EXPECT_EQ(result.out,
            "Moving landscape/b.jpg back to b.jpg\n"
            "Skipping a.jpg: its move failed\n"
            "Removing folder portrait\n");
  EXPECT_TRUE(e2e::isFailureLine(result.err, "move landscape/b.jpg b.jpg: ", "File exists"))
      << result.err;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(box.read("landscape/a.jpg"), "was there first");
  EXPECT_EQ(box.read("a.jpg"), e2e::jpeg(40, 30));
  EXPECT_EQ(box.read("b.jpg"), "a new b");
  EXPECT_EQ(box.read("landscape/b.jpg"), e2e::jpeg(40, 30));
}

// A record can be written by hand: a path that split never moves (one that
// climbs out, or has a root) is never moved back, even where its
// destination names a file.
TEST(Undo, NeverMovesWhatSplitWouldNot) {
  e2e::Sandbox box;
  box.write("work/x.jpg", "x");
  box.write("work/portrait/tmp/y.jpg", "y");
  box.write("work/moves.txt", "Moving ../x.jpg to portrait\nMoving /tmp/y.jpg to portrait\n");
  e2e::RunOptions options;
  options.program = e2e::undoBinaryPath();
  options.cwd = "work";
  const e2e::Result result = box.run({"-m", "moves.txt"}, options);
  EXPECT_EQ(result.out,
            "Skipping /tmp/y.jpg: split moves no path with a root or a drive\n"
            "Skipping ../x.jpg: split moves no path that holds \"..\"\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(box.tree(), (std::vector<std::string>{"work/", "work/moves.txt", "work/portrait/",
                                                  "work/portrait/tmp/", "work/portrait/tmp/y.jpg",
                                                  "work/x.jpg"}));
}

TEST(Undo, CommandLineFollowsTheToolsConventions) {
  e2e::Sandbox box;
  const std::string app = undoApp();
  struct Case {
    std::vector<std::string> args;
    std::string errStart;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, "usage: " + app + " [<flags>] [<RECORD>]\n", 0},
      {{"-h"}, "usage: " + app + " [<flags>] [<RECORD>]\n", 0},
      {{"--version"}, "picsift-undo v", 0},
      {{"--bogus"}, app + ": error: unknown long flag '--bogus', try --help\n", 1},
      {{"-x"}, app + ": error: unknown short flag '-x', try --help\n", 1},
      {{"a", "b"}, app + ": error: unexpected b, try --help\n", 1},
      {{"-m", "-m", "a"}, app + ": error: flag 'move' cannot be repeated, try --help\n", 1},
      {{"missing.txt"}, app + ": error: cannot read record 'missing.txt': ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const e2e::Result result = undo(box, c.args);
    EXPECT_TRUE(result.err.starts_with(c.errStart)) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, c.status);
  }
  // A record named like a flag, after "--".
  box.write("-m", "");
  const e2e::Result dashed = undo(box, {"--", "-m"});
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  const e2e::Result man = undo(box, {"--help-man"});
  std::string troffName;
  for (char c : app) troffName += c == '-' ? std::string("\\-") : std::string(1, c);
  EXPECT_TRUE(man.out.starts_with(".TH " + troffName + " 1 ")) << man.out;
  EXPECT_NE(man.out.find(".SH \"WHAT THE RECORD CANNOT SAY\""), std::string::npos);
  const e2e::Result candidates = undo(box, {"--completion-bash", "--"});
  EXPECT_EQ(candidates.out, "--help\n--move\n--version");
}

// A run killed at a moment it does not choose has named every move it made,
// and the undo puts back exactly those.
TEST(Undo, PutsBackWhatAKilledRunRecorded) {
  if (e2e::windowsTarget()) GTEST_SKIP() << "killing a run at a moment is a POSIX fixture";
  e2e::Sandbox box;
  const int count = 8000;
  const std::string image = e2e::jpeg(40, 30);
  for (int i = 0; i < count; ++i) box.write("f" + std::to_string(100000 + i) + ".jpg", image);
  const auto before = snapshot(box);
  const fs::path kept = box.dir().parent_path() / (box.dir().filename().string() + ".record");
  ASSERT_TRUE(e2e::killedAfterItWrote({"split", "-o", "o", "-m", "*.jpg"}, box.dir(), kept, 200,
                                      std::chrono::milliseconds(10)))
      << "the run ended before it was killed";
  ASSERT_FALSE(box.tree("landscape").empty());
  const e2e::Result result = undo(box, {"-m", kept.string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(snapshot(box), before);
  fs::remove(kept);
}

}  // namespace

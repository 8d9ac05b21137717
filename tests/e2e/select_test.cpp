/*
 * Checks which files a pattern picks, mostly by running identify over plain text files and reading
 * the paths it prints. Rows are built by fill in a fresh sandbox each, then compared on output,
 * error and status. A pattern that matches nothing is a quiet success, whereas a malformed one
 * ends the run with status 2.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

struct Row {
  std::string label;
  std::vector<std::string> entries;  // a trailing "/" makes a folder
  std::string pattern;
  std::string out;
};

void fill(const e2e::Sandbox& box, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (entry.back() == '/') {
      box.mkdir(entry);
    } else {
      // Text is no image, so identify prints "is unknown" for it, one line for each path selected.
      box.write(entry, "plain text\n");
    }
  }
}

TEST(Select, IdentifyPrintsPathsAsSelected) {
  const std::vector<Row> rows = {
      {"everything, sorted by bytes",
       {"b.txt", "a.txt", "Z.txt", "sub/"},
       "*",
       "Z.txt is unknown\na.txt is unknown\nb.txt is unknown\nsub is unknown\n"},
      {"sub-folder paths use backslashes",
       {"sub/x.txt", "sub/y.txt"},
       "sub/*.txt",
       "sub\\x.txt is unknown\nsub\\y.txt is unknown\n"},
      {"wildcard folders, files there ignored",
       {"p/2.txt", "q/1.txt", "r.txt"},
       "*/*.txt",
       "p\\2.txt is unknown\nq\\1.txt is unknown\n"},
      {"digits compare one by one",
       {"img1.txt", "img10.txt", "img2.txt"},
       "img*",
       "img1.txt is unknown\nimg10.txt is unknown\nimg2.txt is unknown\n"},
      {"class and question mark",
       {"a1", "b22", "c3", "b3"},
       "[ab]?",
       "a1 is unknown\nb3 is unknown\n"},
      {"dot folder and dot-dot cleaned away",
       {"a.txt", "sub/"},
       "./sub/../*.txt",
       "a.txt is unknown\n"},
      {"no wildcard: printed as typed", {"sub/x.txt"}, "./sub//x.txt", "./sub//x.txt is unknown\n"},
      {"no wildcard: a folder", {"sub/"}, "sub", "sub is unknown\n"},
      {"no match", {"a.txt"}, "nothing.txt", ""},
      {"empty folder", {}, "*", ""},
      {"malformed class never reached", {"b.txt"}, "a[", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label + ": pattern \"" + row.pattern + "\"");
    e2e::Sandbox box;
    fill(box, row.entries);
    auto r = box.run({"identify", row.pattern});
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Select, LetterCaseOfAPlainNameIsTheFileSystems) {
  e2e::Sandbox box;
  fill(box, {"a.txt"});
  auto r = box.run({"identify", "A.TXT"});
  EXPECT_EQ(r.out, e2e::windowsTarget() ? "A.TXT is unknown\n" : "");
  EXPECT_EQ(r.status, 0);
  // Wildcard matching ignores what the file system thinks of case.
  r = box.run({"identify", "A.*"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Select, MalformedPatternEndsTheRun) {
  // Each row has an entry that takes the matcher as far as the fault: a.txt gets past the "a" of
  // "a[", where b.txt above did not.
  const std::vector<Row> rows = {
      {"unclosed class", {"a.txt", "ab"}, "a[", ""},
      {"empty class", {"x"}, "[]", ""},
      {"range without upper end", {"x"}, "[a-]", ""},
      {"in the folder part", {"sub/x.txt"}, "[/*.txt", ""},
      {"after a folder matched", {"p/a", "q/ab"}, "*/a[", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label + ": pattern \"" + row.pattern + "\"");
    e2e::Sandbox box;
    fill(box, row.entries);
    auto r = box.run({"identify", row.pattern});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "syntax error in pattern\n");
    EXPECT_EQ(r.status, 2);
  }
}

// Every command stops at a malformed pattern with status 2, having printed
// nothing but split's heading, and having renamed or moved nothing.
TEST(Select, EveryCommandStopsAtAMalformedPattern) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
    std::vector<std::string> tree;
  };
  // Split prints its heading and makes its two folders before it selects files, so both are there
  // although nothing moved.
  const std::vector<Case> cases = {
      {{"list", "-s", "a["}, "", {"a.png"}},
      {{"identify", "-m", "[a"}, "", {"a.png"}},
      {{"fixext", "-r", "[a"}, "", {"a.png"}},
      {{"split", "-m", "-o", "o", "a["},
       "Splitting on Orientation\n",
       {"a.png", "landscape/", "portrait/"}},
  };
  for (const Case& c : cases) {
    e2e::Sandbox box;
    // JPEG bytes under a png name: fixext would rename this file and split would move it, so
    // finding a.png in place shows that neither acted.
    box.write("a.png", e2e::jpeg(1920, 1080));
    e2e::expectRun(box, c.words, c.out, "syntax error in pattern\n", 2);
    EXPECT_EQ(box.tree(), c.tree) << c.words[0];
  }
}

TEST(Select, EmptyPatternMatchesNothing) {
  e2e::Sandbox box;
  fill(box, {"a.txt", "sub/"});
  // A missing pattern counts as an empty one; it does not stand for "*", so the files present go
  // unlisted.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"identify"}, std::vector<std::string>{"identify", ""}}) {
    SCOPED_TRACE(args.size() == 1 ? "no argument" : "empty argument");
    auto r = box.run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace

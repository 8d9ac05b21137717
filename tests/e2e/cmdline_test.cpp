#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "support/goldens.h"
#include "support/words.h"

namespace {

using Words = std::vector<std::string>;

std::string errorLine(const std::string& message) {
  return goldens::errorLine(e2e::appName(), message);
}

std::string topScreen() { return goldens::helpScreen(e2e::appName()); }

std::string listScreen() { return goldens::helpScreen(e2e::appName(), "list"); }

struct Row {
  Words words;
  std::string err;
  int status;
};

void expectRows(const e2e::Sandbox& box, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(fixtures::bracketed(row.words));
    auto r = box.run(row.words);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, row.status);
  }
}

// A run from argument files and all it prints.
struct FileRow {
  Words words;
  std::string out;
  std::string err;
  int status;
};

void expectFileRows(const e2e::Sandbox& box, const std::vector<FileRow>& rows) {
  for (const FileRow& row : rows) {
    SCOPED_TRACE(fixtures::bracketed(row.words));
    auto r = box.run(row.words);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.status, row.status);
  }
}

TEST(CommandLine, HelpScreensAndErrors) {
  e2e::Sandbox box;
  expectRows(box,
             {
                 {{}, topScreen(), 0},
                 {{"-a"}, topScreen(), 0},
                 {{"--help"}, topScreen(), 0},
                 {{"help"}, topScreen(), 0},
                 {{"help", "list"}, listScreen(), 0},
                 {{"help", "l"}, listScreen(), 0},
                 {{"list", "--help"}, listScreen(), 0},
                 {{"-h", "l", "-s", "x"}, listScreen(), 0},
                 {{"LIST"}, errorLine("expected command but got \"LIST\""), 1},
                 {{"help", "nosuch"},
                  goldens::errorLine(e2e::appName(), "expected command but got \"nosuch\"", false),
                  1},
                 {{"split"}, errorLine("required flag --on not provided"), 1},
                 {{"split", "-o"}, errorLine("expected argument for flag '-o'"), 1},
                 {{"split", "--no-on", "x"}, errorLine("unknown long flag '--no-on'"), 1},
                 {{"--compact", "list"}, errorLine("unknown long flag '--compact'"), 1},
                 {{"-"}, errorLine("unknown short flag '-'"), 1},
                 {{"list", "-sx"}, errorLine("unknown short flag '-x'"), 1},
                 {{"list", "a", "b"}, errorLine("unexpected b"), 1},
                 {{"-a", "list", "--all"}, errorLine("flag 'all' cannot be repeated"), 1},
                 {{"list", "--size", "--no-size"}, errorLine("flag 'size' cannot be repeated"), 1},
                 {{"--bogus", "--version"}, errorLine("unknown long flag '--bogus'"), 1},
             });
}

// Each word reaches the tool as it was given. On Windows the words travel as
// one command line, quoted by the caller and split again by the tool.
TEST(CommandLine, WordsArriveWhole) {
  e2e::Sandbox box;
  const Words words = {
      "a\\b",    "a\\\\b", "end\\",    "a\"b", "a\\\"b",  "a\\\\\"b", "\"",
      "\"\"",    "\\\"",   "a b",      "a\tb", " a  b ",  "a b\\",    "a b\\\\",
      "\"a b\"", "",       "\"\"\"\"", "\\\\", "\\ \"\\",
  };
  for (const std::string& word : words) {
    SCOPED_TRACE("[" + word + "]");
    auto r = box.run({"list", "x", word, "y"});
    EXPECT_EQ(r.err, errorLine("unexpected " + word));
    EXPECT_EQ(r.status, 1);
  }
  // An empty word is a word: here the pattern, so that the next is one too many.
  auto r = box.run({"list", "", "y"});
  EXPECT_EQ(r.err, errorLine("unexpected y"));
}

TEST(CommandLine, GeneratorsWriteOnStandardOutput) {
  e2e::Sandbox box;
  for (const char* flag : {"--help-long", "--help-man", "--completion-script-bash",
                           "--completion-script-zsh", "--completion-bash"}) {
    SCOPED_TRACE(flag);
    auto r = box.run({flag});
    EXPECT_NE(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

std::string sha256Of(const std::string& path) {
  std::string command = "sha256sum '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  return text.substr(0, 64);
}

TEST(CommandLine, VersionCarriesTheDigestOfTheBinary) {
  e2e::Sandbox box;
  auto r = box.run({"--version"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  std::string digest = sha256Of(e2e::binaryPath());
  ASSERT_EQ(digest.size(), 64u);
  const std::string head =
      "picsift v0.1.6\n Build: 2018-08-14-19:15\n GIT: \n SHA256: " + digest + "\n ";
  ASSERT_EQ(r.err.substr(0, head.size()), head);
  // Line 5, then the version text's own line end and the one added to it.
  std::string rest = r.err.substr(head.size());
  ASSERT_GE(rest.size(), 2u);
  EXPECT_EQ(rest.substr(rest.size() - 2), "\n\n");
  EXPECT_EQ(rest.find('\n'), rest.size() - 2) << rest;
  // The notice names the licence that LICENSE, the README and the packages carry.
  EXPECT_EQ(rest, "Copyright (c) 2026 the picsift developers. MIT licence.\n\n");

  // Actions run before the help flag, the required flag and later errors.
  expectRows(box, {
                      {{"-v"}, r.err, 0},
                      {{"--help", "--version"}, r.err, 0},
                      {{"--version", "--help"}, r.err, 0},
                      {{"split", "--version"}, r.err, 0},
                      {{"--version", "--bogus"}, r.err, 0},
                  });
}

TEST(CommandLine, ArgumentFiles) {
  e2e::Sandbox box;
  box.write("a.png", e2e::png(10, 10));
  box.write("b.jpg", e2e::jpeg(10, 10));
  box.write("plain", "identify\n*.png\n");
  box.write("windows", "# a comment\r\nidentify\r\n*.png\r\n");
  box.write("command", "identify");
  box.write("self", "identify\n@self\n");
  box.write("one", "@two\n");
  box.write("two", "@one\n");
  box.write("flags", "list\n-x\n");
  const std::string limit(64 * 1024, 'x');
  // The limit holds for every line, comments too; a comment keeps the long
  // text away from the file system.
  box.write("long", "identify\n*.png\n#" + limit.substr(1) + "\n");
  box.write("toolong", "identify\n*.png\n#" + limit + "\n");

  const std::vector<FileRow> rows = {
      {{"@plain"}, "a.png is png\n", "", 0},
      {{"@windows"}, "a.png is png\n", "", 0},
      {{"@command", "*.png"}, "a.png is png\n", "", 0},
      {{"@command", "--", "@plain"}, "", "", 0},
      {{"@flags"}, "", errorLine("unknown short flag '-x'"), 1},
      {{"@plain", "extra"}, "", errorLine("unexpected extra"), 1},
      {{"@self"}, "", errorLine("argument file 'self' includes itself"), 1},
      {{"@one"}, "", errorLine("argument file 'one' includes itself"), 1},
      {{"@long"}, "a.png is png\n", "", 0},
      {{"@toolong"}, "", errorLine("line too long in argument file 'toolong'"), 1},
  };
  expectFileRows(box, rows);

  // The reason comes from the system, so only its wording here is known.
  auto r = box.run({"@nope"});
  const std::string start = e2e::appName() + ": error: cannot read argument file 'nope': ";
  EXPECT_TRUE(e2e::isFailureLine(r.err, start, "No such file or directory", ", try --help\n"))
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

// The bytes of an ASCII text as UTF-16 after its mark, or with the given
// code units added at the end.
std::string utf16(const std::string& text, bool bigEndian, const std::vector<unsigned>& more = {}) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto put = [&](unsigned unit) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (char c : text) put(static_cast<unsigned char>(c));
  for (unsigned unit : more) put(unit);
  return bytes;
}

TEST(CommandLine, ArgumentFilesWithByteOrderMarks) {
  // As editors and shells of Windows save them: UTF-8 with a mark, and
  // UTF-16 in either byte order, with CRLF line ends and a comment first.
  e2e::Sandbox box;
  box.write("a.png", e2e::png(10, 10));
  box.write("\xC3\xA9.png", e2e::png(10, 10));
  const std::string text = "# saved by an editor\r\nidentify\r\n*.png\r\n";
  box.write("utf8", "\xEF\xBB\xBF" + text);
  box.write("utf16le", utf16(text, false));
  box.write("utf16be", utf16(text, true));
  // e-acute as one UTF-16 unit, then ".png".
  box.write("accent", utf16("identify\r\n", false, {0xE9, '.', 'p', 'n', 'g'}));
  box.write("odd", utf16(text, false) + "x");
  box.write("lone", utf16("identify\r\n", true, {0xD83D, '*'}));
  const std::string both = "a.png is png\n\xC3\xA9.png is png\n";
  const std::vector<FileRow> rows = {
      {{"@utf8"}, both, "", 0},
      {{"@utf16le"}, both, "", 0},
      {{"@utf16be"}, both, "", 0},
      {{"@accent"}, "\xC3\xA9.png is png\n", "", 0},
      {{"@odd"}, "", errorLine("argument file 'odd' is not valid UTF-16"), 1},
      {{"@lone"}, "", errorLine("argument file 'lone' is not valid UTF-16"), 1},
  };
  expectFileRows(box, rows);
}

// Windows editors and shells save "ANSI" text in the system's code page,
// without a mark: a file that is no UTF-8 is read in that code page there
// (Latin-1 for e-acute under Wine's default), while elsewhere names are
// bytes and the bytes stay as they are.
TEST(CommandLine, ArgumentFilesInTheSystemCodePage) {
  e2e::Sandbox box;
  box.write("\xC3\xA9.png", e2e::png(10, 10));
  box.write("ansi", "identify\r\n\xE9*\r\n");
  box.write("utf8", "identify\r\n\xC3\xA9*\r\n");
  const std::string found = "\xC3\xA9.png is png\n";
  const std::vector<FileRow> rows = {
      {{"@ansi"}, e2e::windowsTarget() ? found : "", "", 0},
      {{"@utf8"}, found, "", 0},
  };
  expectFileRows(box, rows);
}

// How a file without a mark was saved is told by the whole file: a byte that
// is no UTF-8 in a comment makes it ANSI as much as one in a word does. The
// words below are valid UTF-8 on their own, and name another file when read
// in the code page of each language.
TEST(CommandLine, ArgumentFilesAreJudgedWholeCommentsIncluded) {
  struct Language {
    std::string name;     // of the locale under Wine
    std::string comment;  // in the code page: no UTF-8
    std::string word;     // valid UTF-8, and a pattern in the code page too
    std::string ansi;     // the name the word selects in the code page
    std::string utf8;     // the name it selects as UTF-8
  };
  const std::vector<Language> languages = {
      {"en_US", "# Notepad, ANSI: caf\xE9", "\xC3\xA9*", "\xC3\x83\xC2\xA9", "\xC3\xA9"},
      {"ru_RU", "# \xCA\xE8\xBF\xE2", "\xC2\xB2*", "\xD0\x92\xD0\x86", "\xC2\xB2"},
      {"ja_JP", "# \x93\xFA\x96\x7B", "\xC3\xA9*", "\xEF\xBE\x83\xEF\xBD\xA9", "\xC3\xA9"},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    e2e::RunOptions options;
    if (e2e::windowsTarget()) {
      if (e2e::localeFolder(language.name).empty()) GTEST_SKIP() << "no locale " << language.name;
      options.wineLanguage = language.name;
    }
    e2e::Sandbox box;
    box.write(language.ansi + ".png", e2e::png(3, 2));
    box.write(language.utf8 + ".png", e2e::png(3, 2));
    box.write("commented", language.comment + "\r\nidentify\r\n" + language.word + "\r\n");
    box.write("plain", "# UTF-8 all through\r\nidentify\r\n" + language.word + "\r\n");
    // Elsewhere names are bytes, and the bytes stay as they are.
    const std::string ansi = e2e::windowsTarget() ? language.ansi : language.utf8;
    for (const auto& [file, name] :
         {std::pair<std::string, std::string>{"commented", ansi}, {"plain", language.utf8}}) {
      auto r = box.run({"@" + file}, options);
      EXPECT_EQ(r.out, name + ".png is png\n") << file;
      EXPECT_EQ(r.err, "") << file;
      EXPECT_EQ(r.status, 0) << file;
    }
  }
}

}  // namespace

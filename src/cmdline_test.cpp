#include "cmdline.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "output_list.h"
#include "picsift_split.h"
#include "support/goldens.h"
#include "support/grammar.h"
#include "support/words.h"

namespace picsift {
namespace {

using Words = std::vector<std::string>;

const char* const versionText = "picsift v9\n SHA256: abc\n";

// The argument files the fake reader serves; each test sets its own.
std::map<std::string, std::string> fakeFiles;

Error fakeRead(const std::string& name, ArgumentFileWords& into) {
  auto it = fakeFiles.find(name);
  if (it == fakeFiles.end()) return Error::of("no such file");
  into.feed(it->second);
  return {};
}

// Renders the fields that differ from their defaults, as the grammar binds
// them, so a row can state the whole expected Invocation in one text: the
// command, the global flags, then the command's argument and flags.
std::string describe(const Grammar& grammar, const Invocation& inv) {
  std::string text = inv.command->name;
  auto show = [&](Options* options, const std::string& name, BoolField boolField,
                  TextField textField) {
    if (!options) return;
    if (boolField && *boolField(*options)) text += " " + name;
    if (textField && !textField(*options)->empty()) text += " " + name + "=" + *textField(*options);
  };
  for (const Flag& flag : grammar.globalFlags) {
    show(inv.global.get(), flag.name, flag.boolField, flag.textField);
  }
  for (const Argument& arg : inv.command->args) show(inv.own.get(), arg.name, nullptr, arg.field);
  for (const Flag& flag : inv.command->flags) {
    show(inv.own.get(), flag.name, flag.boolField, flag.textField);
  }
  return text;
}

class ParseTest : public testing::Test {
 protected:
  void SetUp() override { fakeFiles.clear(); }
  ParseResult run(const Words& words) { return parse(grammar, words, fakeRead); }

  // Checks that words parse into the described Invocation.
  void expectInvocation(const Words& words, const std::string& expected) {
    SCOPED_TRACE(fixtures::bracketed(words));
    ParseResult r = run(words);
    ASSERT_TRUE(r.invocation.has_value()) << r.ending.err;
    EXPECT_EQ(describe(grammar, *r.invocation), expected);
  }

  // Checks that words end the parse with the error line (with or without
  // the hint) and nothing on standard output.
  void expectError(const Words& words, const std::string& message, bool hint = true) {
    SCOPED_TRACE(fixtures::bracketed(words));
    ParseResult r = run(words);
    ASSERT_FALSE(r.invocation.has_value()) << describe(grammar, *r.invocation);
    EXPECT_EQ(r.ending.err, goldens::errorLine("picsift", message, hint));
    EXPECT_EQ(r.ending.out, "");
    EXPECT_EQ(r.ending.status, 1);
  }

  Grammar grammar = toolGrammar(versionText);
};

TEST_F(ParseTest, SelectsCommandsAndStoresValues) {
  struct Row {
    Words words;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {{"list"}, "list"},
      {{"l"}, "list"},
      {{"i"}, "identify"},
      {{"f"}, "fixext"},
      {{"s", "-o", "x"}, "split on=x"},
      {{"r"}, "ratio"},
      {{"list", "-sotm"}, "list size orientation type mime"},
      {{"list", "-c", "*.png", "--ratio"}, "list File(s)=*.png compact ratio"},
      {{"identify", "-m", "x"}, "identify File(s)=x mime"},
      {{"fixext", "--rename", "*.jpg"}, "fixext File(s)=*.jpg rename"},
      {{"r", "1920x1080"}, "ratio calc=1920x1080"},
      // The text flag's value: attached, after "=", or the next word.
      {{"split", "-o1.77"}, "split on=1.77"},
      {{"split", "--on=1.77"}, "split on=1.77"},
      {{"split", "--on", "1.77"}, "split on=1.77"},
      {{"split", "--on="}, "split"},
      {{"split", "-o=1.77"}, "split on==1.77"},
      {{"split", "-mo1.77", "a*"}, "split File(s)=a* on=1.77 move"},
      {{"split", "--on", "--", "-x"}, "split on=-x"},
      {{"split", "--on=-m"}, "split on=-m"},
      // "--" makes every later word plain, also the command word.
      {{"list", "--", "-x.png"}, "list File(s)=-x.png"},
      {{"--", "list"}, "list"},
      {{"list", "--", "@args"}, "list File(s)=@args"},
      {{"-a", "--", "list", "--size"}, "list all File(s)=--size"},
      // Booleans: negation, and a value after "=" is the next plain word.
      {{"list", "--no-size"}, "list"},
      {{"list", "--no-all"}, "list"},
      {{"list", "--compact=false"}, "list File(s)=false compact"},
      {{"list", "--size=-x"}, "list File(s)=-x size"},
      {{"list", "--size=@nofile"}, "list File(s)=@nofile size"},
      // Global flags on either side of the command word.
      {{"--all", "list"}, "list all"},
      {{"list", "--all"}, "list all"},
      {{"l", "-as"}, "list all size"},
      {{"--no-version", "list"}, "list"},
  };
  for (const Row& row : rows) expectInvocation(row.words, row.expected);
}

TEST_F(ParseTest, ReportsErrors) {
  struct Row {
    Words words;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"LIST"}, "expected command but got \"LIST\""},
      {{"li\"st\n"}, "expected command but got \"li\\\"st\\n\""},
      {{"-a", "nosuch", "-s"}, "expected command but got \"nosuch\""},
      {{"list", "a", "b"}, "unexpected b"},
      {{"ratio", "1x1", "2x2"}, "unexpected 2x2"},
      {{"--compact", "list"}, "unknown long flag '--compact'"},
      {{"list", "--bogus=3"}, "unknown long flag '--bogus'"},
      {{"list", "--no-bogus"}, "unknown long flag '--no-bogus'"},
      {{"split", "--no-on", "x"}, "unknown long flag '--no-on'"},
      {{"list", "--Size"}, "unknown long flag '--Size'"},
      {{"-"}, "unknown short flag '-'"},
      {{"-x"}, "unknown short flag '-x'"},
      {{"-s", "list"}, "unknown short flag '-s'"},
      {{"list", "-sx"}, "unknown short flag '-x'"},
      {{"list", "-S"}, "unknown short flag '-S'"},
      {{"list", "-\xc3\xa9"}, "unknown short flag '-\xc3\xa9'"},
      {{"split", "--on"}, "expected argument for flag '--on'"},
      {{"split", "-o"}, "expected argument for flag '-o'"},
      {{"split", "-mo"}, "expected argument for flag '-o'"},
      {{"split", "-o", "-m"}, "expected argument for flag '-o'"},
      {{"split", "--on", "--move"}, "expected argument for flag '--on'"},
      {{"split", "--on", "-"}, "expected argument for flag '--on'"},
      {{"split", "--on", "--"}, "expected argument for flag '--on'"},
      {{"split"}, "required flag --on not provided"},
      {{"split", "-m", "*.png"}, "required flag --on not provided"},
      // Every spelling of a flag counts towards a repetition.
      {{"-a", "-a", "list"}, "flag 'all' cannot be repeated"},
      {{"-a", "list", "--all"}, "flag 'all' cannot be repeated"},
      {{"list", "--size", "--no-size"}, "flag 'size' cannot be repeated"},
      {{"list", "-ss"}, "flag 'size' cannot be repeated"},
      {{"split", "-o", "a", "--on=b"}, "flag 'on' cannot be repeated"},
      // The first error found wins, and reading errors beat later checks.
      {{"list", "-s", "-s", "-t", "-t"}, "flag 'size' cannot be repeated"},
      {{"list", "-a", "-a", "x", "y"}, "unexpected y"},
      {{"split", "-a", "-a"}, "flag 'all' cannot be repeated"},
      {{"list", "--bogus", "--version"}, "unknown long flag '--bogus'"},
      {{"list", "--bogus", "--help"}, "unknown long flag '--bogus'"},
  };
  for (const Row& row : rows) expectError(row.words, row.message);
}

// Composing the version text reads the whole executable, so every other
// ending, the manual page's title included, must do without it.
TEST(Parse, ComposesTheVersionTextOnlyToShowIt) {
  int composed = 0;
  Grammar g = toolGrammar("picsift", "picsift v9", [&composed] {
    ++composed;
    return std::string(versionText);
  });
  fakeFiles = {{"v", "--version\n"}};
  struct Row {
    Words words;
    int composed;
  };
  const std::vector<Row> rows = {
      {{}, 0},
      {{"list"}, 0},
      {{"--help"}, 0},
      {{"help", "--version"}, 0},
      {{"--help-man"}, 0},
      {{"--help-long"}, 0},
      {{"--completion-script-zsh"}, 0},
      {{"--completion-bash", "--version"}, 0},
      {{"--bogus"}, 0},
      {{"--no-version", "list"}, 0},
      {{"--version"}, 1},
      {{"-v", "-v"}, 1},
      {{"@v"}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(fixtures::bracketed(row.words));
    composed = 0;
    Grammar copy = g;
    ParseResult r = parse(copy, row.words, fakeRead);
    EXPECT_EQ(composed, row.composed);
    if (row.composed) {
      EXPECT_EQ(r.ending.err, std::string(versionText) + "\n");
    }
  }
}

TEST_F(ParseTest, HelpCommandErrorsHaveNoHint) {
  expectError({"help", "nosuch"}, "expected command but got \"nosuch\"", false);
  expectError({"help", "list", "a", "b"}, "unexpected b", false);
  expectError({"help", "--", "-a", "-a"}, "flag 'all' cannot be repeated", false);
}

TEST_F(ParseTest, EndsWithHelpVersionAndGeneratedTexts) {
  const std::string top = goldens::helpScreen("picsift");
  const std::string list = goldens::helpScreen("picsift", "list");
  const std::string split = goldens::helpScreen("picsift", "split");
  const std::string commands = goldens::commandWords();
  const std::string version = std::string(versionText) + "\n";
  const std::string man = goldens::manPage("picsift", "picsift v9");
  struct Row {
    Words words;
    std::string out;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{}, "", top},
      {{"-a"}, "", top},
      {{"--help"}, "", top},
      {{"-h", "-h"}, "", top},
      {{"help"}, "", top},
      {{"help", "help"}, "", goldens::helpScreen("picsift", "help")},
      {{"help", "list"}, "", list},
      {{"help", "l", "*.png"}, "", list},
      {{"list", "--help"}, "", list},
      {{"-h", "l", "-s"}, "", list},
      {{"help", "split"}, "", split},
      {{"split", "--help"}, "", split},
      {{"split", "-m", "-m", "--help"}, "", split},
      {{"--version"}, "", version},
      {{"-v", "-v"}, "", version},
      {{"split", "--version"}, "", version},
      {{"--version", "--bogus"}, "", version},
      {{"--help", "--version"}, "", version},
      {{"--version", "--help"}, "", version},
      {{"list", "x", "-v", "y"}, "", version},
      // Actions run in the order of the words.
      {{"help", "--version"}, "", top},
      {{"--version", "help"}, "", version},
      {{"--help-man", "--version"}, man, ""},
      {{"--help-long"}, goldens::longHelp("picsift"), ""},
      {{"list", "--help-long"}, goldens::longHelp("picsift", "list"), ""},
      {{"--help-man"}, man, ""},
      {{"--completion-script-bash"}, bashCompletionScript(grammar), ""},
      {{"--completion-script-zsh"}, zshCompletionScript(grammar), ""},
      // Completion comes before everything, errors included.
      {{"--completion-bash"}, commands, ""},
      {{"--completion-bash", "li"}, commands, ""},
      {{"--completion-bash", "list", "--s"}, goldens::flagWords("list"), ""},
      {{"--completion-bash", "--version"}, commands, ""},
      {{"--completion-bash", "--bogus", "x"}, goldens::flagWords(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(fixtures::bracketed(row.words));
    ParseResult r = run(row.words);
    ASSERT_FALSE(r.invocation.has_value()) << describe(grammar, *r.invocation);
    EXPECT_EQ(r.ending.out, row.out);
    EXPECT_EQ(r.ending.err, row.err);
    EXPECT_EQ(r.ending.status, 0);
  }
}

// What a flag of the parser does comes from its row: a renamed row keeps
// its action, and a flag of the same name without one only sets its field.
TEST(Parse, ActsOnTheRowsActionWhateverItsName) {
  struct Own {
    bool help = false;
  };
  Grammar g;
  g.appName = "app";
  g.globalFlags = parserFlags();
  for (Flag& flag : g.globalFlags) flag.name = "x-" + flag.name;
  setVersion(g, "app 1", [] { return std::string("app 1"); });
  g.globalFlags.back().name = "release";
  g.commands = {{.name = "go",
                 .flags = {{.name = "help", .boolField = field<&Own::help>}},
                 .options = makeOptions<Own>}};
  seal(g);
  struct Row {
    Words words;
    std::string out;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"--x-help"}, "", helpScreen(g, nullptr)},
      {{"go", "--x-help"}, "", helpScreen(g, &g.commands[1])},
      {{"--release"}, "", "app 1\n"},
      {{"--x-help-long"}, longHelp(g, nullptr), ""},
      {{"--x-help-man"}, manPage(g), ""},
      {{"--x-completion-script-bash"}, bashCompletionScript(g), ""},
      {{"--x-completion-script-zsh"}, zshCompletionScript(g), ""},
      {{"--x-completion-bash"}, "help\ngo", ""},
      {{"--no-x-help-man", "--no-release"}, "", helpScreen(g, nullptr)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(fixtures::bracketed(row.words));
    ParseResult r = parse(g, row.words, fakeRead);
    ASSERT_FALSE(r.invocation.has_value());
    EXPECT_EQ(r.ending.out, row.out);
    EXPECT_EQ(r.ending.err, row.err);
  }
  ParseResult r = parse(g, {"go", "--help"}, fakeRead);
  ASSERT_TRUE(r.invocation.has_value()) << r.ending.err;
  EXPECT_TRUE(optionsAs<Own>(*r.invocation->own).help);
}

TEST_F(ParseTest, ReadsArgumentFiles) {
  struct Row {
    std::map<std::string, std::string> files;
    Words words;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {{{"args", "list\n*.png\n"}}, {"@args"}, "list File(s)=*.png"},
      {{{"args", "list"}}, {"@args", "-s", "x"}, "list File(s)=x size"},
      {{{"args", "# a comment\nlist\n#-s\n"}}, {"@args"}, "list"},
      {{{"args", "list\r\n-s\r\n"}}, {"@args"}, "list size"},
      {{{"args", "list\n-s"}}, {"@args"}, "list size"},
      {{{"args", "list\n\n"}}, {"@args", "-s"}, "list size"},
      {{{"args", "--on\n1.77"}}, {"split", "@args"}, "split on=1.77"},
      {{{"v", "1.77\n"}}, {"split", "--on", "@v"}, "split on=1.77"},
      {{{"args", "-o1.77\n--\n-m"}}, {"split", "@args"}, "split File(s)=-m on=1.77"},
      {{{"args", "list\n--"}}, {"@args", "-s"}, "list File(s)=-s"},
      {{{"a", "@b\n-s"}, {"b", "list"}}, {"@a"}, "list size"},
      // The same file twice, one after the other, is no loop.
      {{{"a", "@e\n@e\nlist"}, {"e", ""}}, {"@a", "@e"}, "list"},
  };
  for (const Row& row : rows) {
    fakeFiles = row.files;
    expectInvocation(row.words, row.expected);
  }

  // An empty line is an empty word: it fills the argument.
  fakeFiles = {{"args", "list\n\nx\n"}};
  expectError({"@args"}, "unexpected x");
  // A line is one word, spaces and all.
  fakeFiles = {{"args", "list -s"}};
  expectError({"@args"}, "expected command but got \"list -s\"");
}

TEST_F(ParseTest, ArgumentFileFailures) {
  struct Row {
    std::map<std::string, std::string> files;
    Words words;
    std::string message;
  };
  const std::string limit(64 * 1024, 'x');
  const std::vector<Row> rows = {
      {{}, {"@nope"}, "cannot read argument file 'nope': no such file"},
      {{{"a", "list\n@nope\n"}}, {"@a"}, "cannot read argument file 'nope': no such file"},
      {{{"a", "@a"}}, {"@a"}, "argument file 'a' includes itself"},
      {{{"a", "list\n@b"}, {"b", "-s\n@a"}}, {"@a"}, "argument file 'a' includes itself"},
      {{{"a", "@./a"}}, {"@a"}, "argument file './a' includes itself"},
      {{{"a", "list\n" + limit + "x\n"}}, {"@a"}, "line too long in argument file 'a'"},
  };
  for (const Row& row : rows) {
    fakeFiles = row.files;
    expectError(row.words, row.message);
  }

  // At the limit, with or without a carriage return, a line is fine.
  for (const char* end : {"", "\n", "\r\n"}) {
    fakeFiles = {{"a", "list\n" + limit + end}};
    expectInvocation({"@a"}, "list File(s)=" + limit);
  }
}

// Renders what a reading of the file "f" gave: its words, or the failure.
std::string wordsOf(ArgumentFileWords& reading) {
  if (const Error& error = reading.error()) return error.message;
  return fixtures::bracketed(reading.words());
}

// The messages of the failures of a reading of the file "f".
const std::string lineTooLong = "line too long in argument file 'f'";
const std::string tooManyWords = "argument files hold more than 4096 words";
const std::string tooLarge = "argument file 'f' is too large";
const std::string badUtf16 = "argument file 'f' is not valid UTF-16";

// Return whether a feed went without a failure.
bool took(const Error& error) { return !error; }

// Returns the bytes of text (ASCII or pairs) as UTF-16 code units, in the byte
// order asked for, after the mark.
std::string utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(ArgumentFileWords, MarksLineEndsAndBadUtf16AtEveryChunking) {
  struct Row {
    std::string bytes;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"", ""},
      {"\n", "[]"},
      {"\r", "[]"},
      {"list\r\n-s", "[list][-s]"},
      {"\xEF\xBB\xBF# saved with a mark\r\nlist\r\n", "[list]"},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB", "[\xEF\xBB]"},  // no whole mark: the bytes are the word
      {"\xEF\xBBx\n", "[\xEF\xBBx]"},
      {"\xFF", "[\xFF]"},
      // Only the first mark is one; a second is part of the word.
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "[\xEF\xBB\xBFx]"},
      {utf16(u"# comment\r\nlist\r\n-s\r\n", false), "[list][-s]"},
      {utf16(u"# comment\r\nlist\r\n-s\r\n", true), "[list][-s]"},
      {utf16(u"\u00e9t\u00e9\n\u65e5\U0001F600", false),
       "[\xC3\xA9t\xC3\xA9][\xE6\x97\xA5\xF0\x9F\x98\x80]"},
      {utf16(u"\U0001F600", true), "[\xF0\x9F\x98\x80]"},
      {utf16(u"", false), ""},
      {utf16(u"ab", false) + "c", badUtf16},  // an odd byte at the end
      {utf16(u"a\xD83D", false), badUtf16},   // a first half at the end
      {utf16(u"a\xD83D"
             u"b",
             true),
       badUtf16},                            // a first half before a character
      {utf16(u"a\xDE00", false), badUtf16},  // a second half alone
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    // A pipe may hand over any number of bytes at a time.
    for (std::size_t chunk :
         {row.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      ArgumentFileWords reading("f", 100);
      for (std::size_t at = 0; at < row.bytes.size(); at += chunk) {
        if (!took(reading.feed(std::string_view(row.bytes).substr(at, chunk)))) break;
      }
      reading.finish();
      EXPECT_EQ(wordsOf(reading), row.expected) << "chunk " << chunk;
    }
  }
}

TEST(ArgumentFileWords, LimitsHoldAsTheBytesArrive) {
  const std::size_t line = 64 * 1024, file = 16 * 1024 * 1024;
  {
    // A line past the limit fails before its end has come.
    ArgumentFileWords reading("f", 10);
    EXPECT_TRUE(took(reading.feed(std::string(line + 1, 'x'))));
    EXPECT_FALSE(took(reading.feed("x")));
    EXPECT_EQ(wordsOf(reading), lineTooLong);
    EXPECT_EQ(reading.bytesToRead(), 0u);
  }
  {
    // In UTF-16 the limit counts the bytes of the words made: two for each
    // of these characters.
    std::string word;
    for (std::size_t i = 0; i < line / 2; ++i) word += "\xC3\xA9";
    ArgumentFileWords reading("f", 10);
    reading.feed(utf16(std::u16string(line / 2, u'\u00e9'), false));
    reading.finish();
    EXPECT_EQ(wordsOf(reading), "[" + word + "]");
    ArgumentFileWords past("f", 10);
    past.feed(utf16(std::u16string(line / 2 + 1, u'\u00e9'), true));
    past.finish();
    EXPECT_EQ(wordsOf(past), lineTooLong);
  }
  {
    // The word budget is what the files read before left over.
    ArgumentFileWords reading("f", 3);
    EXPECT_TRUE(took(reading.feed("a\n#b\nc\nd\n")));
    EXPECT_TRUE(took(reading.feed("e")));
    EXPECT_FALSE(took(reading.feed("\n")));
    EXPECT_EQ(wordsOf(reading), tooManyWords);
  }
  {
    // Comment lines make a file of any size; it stops at the size limit,
    // and what is left to read never lets a reader fetch more than one byte past it.
    ArgumentFileWords reading("f", 10);
    const std::string comments = "#" + std::string(1022, 'c') + "\n";
    EXPECT_EQ(reading.bytesToRead(), file + 1);
    for (std::size_t i = 0; i < file / comments.size(); ++i)
      ASSERT_TRUE(took(reading.feed(comments)));
    EXPECT_EQ(reading.bytesToRead(), file + 1 - file);
    EXPECT_FALSE(took(reading.feed("#x")));
    EXPECT_EQ(wordsOf(reading), tooLarge);
    ArgumentFileWords exact("f", 10);
    for (std::size_t i = 0; i < file / comments.size(); ++i) exact.feed(comments);
    exact.finish();
    EXPECT_EQ(wordsOf(exact), "");
  }
}

TEST_F(ParseTest, BoundsArgumentFileNesting) {
  // Each file fN names the next; the last one holds the command.
  auto name = [](int i) {
    std::string text = "f";
    text += std::to_string(i);
    return text;
  };
  auto chain = [&](int files) {
    std::map<std::string, std::string> map;
    for (int i = 0; i + 1 < files; ++i) map[name(i)] = '@' + name(i + 1);
    map[name(files - 1)] = "list";
    return map;
  };
  fakeFiles = chain(64);
  expectInvocation({"@f0"}, "list");
  fakeFiles = chain(65);
  expectError({"@f0"}, "argument file 'f64' is nested more than 64 deep");
}

// An invocation holds the options of the selected command's row alone, so
// no parse can set a field of another command.
TEST_F(ParseTest, OnlySelectedCommandFieldsAreSet) {
  ParseResult r = run({"split", "-o", "1", "-m", "x"});
  ASSERT_TRUE(r.invocation.has_value());
  EXPECT_EQ(describe(grammar, *r.invocation), "split File(s)=x on=1 move");
  EXPECT_EQ(r.invocation->command, commandNamed(grammar, "split"));
  EXPECT_NE(dynamic_cast<OptionsOf<SplitOptions>*>(r.invocation->own.get()), nullptr);
  EXPECT_EQ(dynamic_cast<OptionsOf<ListOptions>*>(r.invocation->own.get()), nullptr);
}

TEST(Grammar, VersionFlagAndLettersAndHelpCommandAreAddedOnce) {
  Grammar g = buildGrammar("x");
  setVersion(g, "one", [] { return std::string("one\n"); });
  setVersion(g, "two", [] { return std::string("two\n"); });
  setLetter(g, FlagAction::help, 'h');
  setLetter(g, FlagAction::version, 'v');
  seal(g);
  seal(g);
  EXPECT_EQ(g.versionTitle, "two");
  EXPECT_EQ(g.version(), "two\n");
  ASSERT_GE(g.globalFlags.size(), 2u);
  const Flag& last = g.globalFlags.back();
  EXPECT_EQ(last.name, "version");
  EXPECT_EQ(last.letter, 'v');
  EXPECT_EQ(last.help, "Show application version.");
  EXPECT_EQ(g.globalFlags[g.globalFlags.size() - 2].name, "all");
  EXPECT_EQ(g.globalFlags.front().letter, 'h');
  ASSERT_EQ(g.commands.size(), 6u);
  EXPECT_EQ(g.commands[0].name, "help");
  EXPECT_EQ(g.commands[1].name, "list");
  // parse seals too, and must not add a second help command.
  parse(g, {"list"}, fakeRead);
  EXPECT_EQ(g.commands.size(), 6u);
}

TEST(Quote, WritesStringLiterals) {
  struct Row {
    std::string text;
    std::string quoted;
  };
  const std::vector<Row> rows = {
      {"", "\"\""},
      {"LIST", "\"LIST\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x1b\x7f\0z", 5), "\"\\x01\\x1b\\x7f\\x00z\""},
      {"caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x98\x83 \xf0\x9f\x98\x80\""},
      // Invalid UTF-8, byte by byte: stray, truncated, overlong, surrogate.
      {"\xff", "\"\\xff\""},
      {"a\xe2\x98", "\"a\\xe2\\x98\""},
      {"\xc0\xaf", "\"\\xc0\\xaf\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      // Valid but unprintable code points.
      {"\xc2\x85", "\"\\u0085\""},
      {"\xc2\xa0", "\"\\u00a0\""},
      {"\xef\xbb\xbf", "\"\\ufeff\""},
      {"\xf3\xb0\x80\x80", "\"\\U000f0000\""},
  };
  for (const Row& row : rows) EXPECT_EQ(quote(row.text), row.quoted) << row.text;
}

}  // namespace
}  // namespace picsift

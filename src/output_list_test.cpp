#include "output_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/grammar.h"

namespace picsift {
namespace {

// An invocation of list with the short letters of its flags ("a" for all),
// as the tool's grammar reads them.
Invocation listWith(const std::string& letters) {
  // Built on the first call and shared by the later ones.
  static Grammar grammar = toolGrammar("picsift v0\n");
  std::vector<std::string> words = {"list"};
  // With no letters the word is left out, rather than passed as a lone dash.
  if (!letters.empty()) words.push_back("-" + letters);
  ParseResult parsed = parse(grammar, words, nullptr);
  EXPECT_TRUE(parsed.invocation) << parsed.ending.err;
  // A failed EXPECT does not stop the function, so a default invocation stands in for the empty
  // optional.
  return parsed.invocation.value_or(Invocation{});
}

// The entry for facts under the options that inv holds.
std::string entry(const ListFacts& facts, const Invocation& inv, std::string& fieldEnd) {
  LineWriter out;
  appendEntry(out, facts, optionsAs<ListOptions>(*inv.own),
              optionsAs<GlobalOptions>(*inv.global).all, fieldEnd);
  return std::string(out.line());
}

ListFacts jpegOf(std::int64_t w, std::int64_t h) {
  return ListFacts{"a.jpg", ImageSize{w, h}, true, "jpg", "image/jpeg"};
}

TEST(ListEntry, OneFileFromTheStartOfAList) {
  struct Row {
    const char* name;
    ListFacts facts;
    const char* flags;
    std::string expected;
  };
  const ListFacts notes{"notes.txt", ImageSize{}, false, "", ""};
  const std::vector<Row> rows = {
      {"no flags: a line of five spaces", jpegOf(1920, 1080), "", "a.jpg\n     \n\n"},
      {"compact, no flags", jpegOf(1920, 1080), "c", "a.jpg     \n"},
      {"mime alone", jpegOf(1920, 1080), "m", "a.jpg\n     MIME: image/jpeg\n\n"},
      {"mime alone, compact", jpegOf(1920, 1080), "cm", "a.jpg     MIME: image/jpeg\n"},
      {"ratio before orientation", jpegOf(1920, 1080), "co", "a.jpg   Orientation: Landscape  \n"},
      {"all compact fields", jpegOf(1080, 1920), "csrotm",
       "a.jpg Size: 1080x1920 Ratio: 1.78 Orientation: Portrait Type: jpg MIME: image/jpeg\n"},
      {"square is landscape", jpegOf(1000, 1000), "cro",
       "a.jpg  Ratio: 1.00 Orientation: Landscape  \n"},
      {"rounds to 1 before the test", jpegOf(999, 1000), "cro",
       "a.jpg  Ratio: 1.00 Orientation: Landscape  \n"},
      {"portrait ratio is the inverse", jpegOf(3, 8), "cro",
       "a.jpg  Ratio: 2.67 Orientation: Portrait  \n"},
      {"zero height", jpegOf(100, 0), "csro",
       "a.jpg Size: 100x0 Ratio: 0.00 Orientation: Portrait  \n"},
      {"zero width", jpegOf(0, 100), "csro",
       "a.jpg Size: 0x100 Ratio: -92233720368547760.00 Orientation: Portrait  \n"},
      {"unreadable size", jpegOf(0, 0), "csro",
       "a.jpg Size: 0x0 Ratio: -92233720368547760.00 Orientation: Portrait  \n"},
      {"type and mime are printed as looked up",
       ListFacts{"x.cr2", ImageSize{}, true, "cr2", "image/tiff"}, "ctm",
       "x.cr2    Type: cr2 MIME: image/tiff\n"},
      {"non-image without all", notes, "csrotm", ""},
      {"non-image with all", notes, "asrotm", "notes.txt\n Not an image\n\n"},
      {"non-image before any image keeps the long form", notes, "ac",
       "notes.txt\n Not an image\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string fieldEnd = "\n";
    EXPECT_EQ(entry(row.facts, listWith(row.flags), fieldEnd), row.expected);
  }
}

TEST(ListEntry, CompactTakesEffectAtTheFirstImageForTheRestOfTheList) {
  const ListFacts before{"Notes.txt", ImageSize{}, false, "", ""};
  const ListFacts after{"z.txt", ImageSize{}, false, "", ""};
  const Invocation inv = listWith("acs");
  std::string fieldEnd = "\n";
  EXPECT_EQ(entry(before, inv, fieldEnd), "Notes.txt\n Not an image\n\n");
  EXPECT_EQ(fieldEnd, "\n");
  EXPECT_EQ(entry(jpegOf(1920, 1080), inv, fieldEnd), "a.jpg Size: 1920x1080    \n");
  EXPECT_EQ(fieldEnd, "");
  EXPECT_EQ(entry(after, inv, fieldEnd), "z.txt Not an image\n");
}

TEST(ListEntry, LongFormKeepsItsFieldEnd) {
  std::string fieldEnd = "\n";
  entry(jpegOf(1920, 1080), listWith("as"), fieldEnd);
  EXPECT_EQ(fieldEnd, "\n");
}

}  // namespace
}  // namespace picsift

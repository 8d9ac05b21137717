/*
 * Checks the type lookup in two ways. Hand-written heads, each with the full set of kinds it must
 * fit, are asked from every start of the walk; then a large set of derived and random heads is
 * compared with a plain walk built on entryFits, entryKind and entryIsImage. The rows feed both:
 * headOf lays their parts over zeros, and the comparison overwrites, pairs and alters the same
 * heads. The random start is tested apart, by repeating lookups until each expected kind has
 * turned up.
 */
#include "media_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace picsift {
namespace {

// Bytes from a text of hex pairs separated by spaces, e.g. "FF D8 FF".
std::string hex(std::string_view pairs) {
  std::string bytes;
  // Three characters a step, two digits and a space; the last pair needs no space after it. "FF D8
  // FF" is read at 0, 3 and 6. A pair that does not start with a hex digit makes stoi throw, which
  // fails the test.
  for (std::size_t i = 0; i < pairs.size(); i += 3) {
    bytes += static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

using Parts = std::vector<std::pair<std::size_t, std::string>>;

// A head of zeros with each part's bytes placed at its position.
Head headOf(const Parts& parts) {
  Head head{};
  // Parts are written in order, so where two overlap the later one wins; the heads made of two
  // signatures rely on this.
  for (const auto& [pos, bytes] : parts) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The checked at throws for a position past byte 261, so a misplaced part fails the test
      // instead of writing outside the head.
      head.at(pos + i) = static_cast<unsigned char>(bytes[i]);
    }
  }
  return head;
}

using Kinds = std::set<std::pair<std::string, std::string>>;

// Every kind that some start of the walk yields for the head.
Kinds kindsFromEveryStart(const Head& head) {
  Kinds kinds;
  // Starts below the table size are enough, since draw takes them modulo that size. A start at a
  // fitting entry gives that very entry, so the set comes out as exactly the entries that fit, or
  // as the unknown kind alone.
  for (std::size_t start = 0; start < kindCount(); ++start) {
    FileKind kind = KindSet(head).draw(start);
    kinds.emplace(std::string(kind.word), std::string(kind.mime));
  }
  return kinds;
}

// Written out again rather than shared with the table, whose own constants are local to its source
// file, so a slip in either copy makes the docx rows fail.
const std::string docxMime =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
const std::string xlsxMime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const std::string pptxMime =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";

const std::pair<std::string, std::string> unknown{"unknown", ""};
// Expected beside docx, xlsx, pptx and epub, since their heads start with bytes that the zip entry
// accepts too.
const std::pair<std::string, std::string> zip{"zip", "application/zip"};

// A head given by its parts and what must come of it. The kinds are the complete set, so a row
// also fails when an entry fits that it does not list.
struct Row {
  const char* name;
  Parts parts;
  Kinds kinds;  // every kind the head fits
  bool image;
};

// One row per signature (every alternative form), the near misses that a
// loose test would let through, and the heads that fit several entries.
const std::vector<Row>& rows() {
  // Built at the first call, and then shared by the tests. The rows ending at byte 255 and those
  // crossing it pin the limit of the text search: docx is 71 characters long, so from 185 it ends
  // at 256 and is found, and from 186 it is not. For xlsx, of 65, the last good start is 191, and
  // for pptx, of 73, it is 183.
  static const std::vector<Row> table = {
      {"zeros", {}, {unknown}, false},
      {"jpg", {{0, hex("FF D8 FF")}}, {{"jpg", "image/jpeg"}}, true},
      {"jpg needs three bytes", {{0, hex("FF D8")}}, {unknown}, false},
      {"png", {{0, hex("89") + "PNG"}}, {{"png", "image/png"}}, true},
      {"gif", {{0, "GIF"}}, {{"gif", "image/gif"}}, true},
      {"webp", {{0, "RIFF"}, {8, "WEBP"}}, {{"webp", "image/webp"}}, true},
      {"webp whatever bytes 0-7", {{0, "junkjunk"}, {8, "WEBP"}}, {{"webp", "image/webp"}}, true},
      {"cr2 little-endian",
       {{0, hex("49 49 2A 00")}, {8, "CR"}},
       {{"cr2", "image/x-canon-cr2"}, {"tif", "image/tiff"}},
       true},
      {"cr2 big-endian",
       {{0, hex("4D 4D 00 2A")}, {8, "CR"}},
       {{"cr2", "image/x-canon-cr2"}, {"tif", "image/tiff"}},
       true},
      {"tif little-endian, byte 3 zero by padding",
       {{0, hex("49 49 2A")}},
       {{"tif", "image/tiff"}},
       true},
      {"tif big-endian", {{0, hex("4D 4D 00 2A")}}, {{"tif", "image/tiff"}}, true},
      {"tif with mixed byte order", {{0, hex("49 49 00 2A")}}, {unknown}, false},
      {"bmp", {{0, "BM"}}, {{"bmp", "image/bmp"}}, true},
      {"jxr", {{0, hex("49 49 BC")}}, {{"jxr", "image/vnd.ms-photo"}}, true},
      {"psd", {{0, "8BPS"}}, {{"psd", "image/vnd.adobe.photoshop"}}, true},
      {"ico", {{0, hex("00 00 01 00")}}, {{"ico", "image/x-icon"}}, true},

      {"mp4", {{0, hex("00 00 00 18")}, {4, "ftypisom"}}, {{"mp4", "video/mp4"}}, false},
      {"mp4 needs a known brand", {{0, hex("00 00 00 18")}, {4, "ftypqt  "}}, {unknown}, false},
      {"m4v", {{0, hex("00 00 00 1C")}, {4, "ftypM4V "}}, {{"m4v", "video/x-m4v"}}, false},
      {"m4v needs its box size", {{0, hex("00 00 00 20")}, {4, "ftypM4V "}}, {unknown}, false},
      {"mkv first form",
       {{0, hex("1A 45 DF A3 93 42 82 88")}, {8, "matroska"}},
       {{"mkv", "video/x-matroska"}, {"webm", "video/webm"}},
       false},
      {"mkv second form", {{31, "matroska"}}, {{"mkv", "video/x-matroska"}}, false},
      {"webm", {{0, hex("1A 45 DF A3")}}, {{"webm", "video/webm"}}, false},
      {"mov", {{0, hex("00 00 00 14")}, {4, "ftypqt  "}}, {{"mov", "video/quicktime"}}, false},
      {"mov with an mp4 brand",
       {{0, hex("00 00 00 14")}, {4, "ftypmp42"}},
       {{"mov", "video/quicktime"}, {"mp4", "video/mp4"}},
       false},
      {"mov with the m4a brand",
       {{0, hex("00 00 00 14")}, {4, "ftypM4A "}},
       {{"mov", "video/quicktime"}, {"m4a", "audio/m4a"}},
       false},
      {"avi", {{0, "RIFF"}, {8, "AVI "}}, {{"avi", "video/x-msvideo"}}, false},
      {"wmv", {{0, hex("30 26 B2 75 8E 66 CF 11 A6 D9")}}, {{"wmv", "video/x-ms-wmv"}}, false},
      {"wmv needs all ten bytes", {{0, hex("30 26 B2 75 8E 66 CF 11 A6")}}, {unknown}, false},
      {"mpg B3", {{0, hex("00 00 01 B3")}}, {{"mpg", "video/mpeg"}}, false},
      {"mpg B0", {{0, hex("00 00 01 B0")}}, {{"mpg", "video/mpeg"}}, false},
      {"mpg BF", {{0, hex("00 00 01 BF")}}, {{"mpg", "video/mpeg"}}, false},
      {"mpg AF is not", {{0, hex("00 00 01 AF")}}, {unknown}, false},
      {"mpg C0 is not", {{0, hex("00 00 01 C0")}}, {unknown}, false},
      {"flv", {{0, "FLV" + hex("01")}}, {{"flv", "video/x-flv"}}, false},
      {"flv needs its version", {{0, "FLV"}}, {unknown}, false},

      {"mid", {{0, "MThd"}}, {{"mid", "audio/midi"}}, false},
      {"mp3 tag", {{0, "ID3"}}, {{"mp3", "audio/mpeg"}}, false},
      {"mp3 frame", {{0, hex("FF FB")}}, {{"mp3", "audio/mpeg"}}, false},
      {"mp3 FF FA is not", {{0, hex("FF FA")}}, {unknown}, false},
      {"mp3 FF F3 is not", {{0, hex("FF F3")}}, {unknown}, false},
      {"m4a box", {{0, hex("00 00 00 20")}, {4, "ftypM4A "}}, {{"m4a", "audio/m4a"}}, false},
      {"m4a bare", {{0, "M4A "}}, {{"m4a", "audio/m4a"}}, false},
      {"ogg", {{0, "OggS"}}, {{"ogg", "audio/ogg"}}, false},
      {"flac", {{0, "fLaC"}}, {{"flac", "audio/x-flac"}}, false},
      {"wav", {{0, "RIFF"}, {8, "WAVE"}}, {{"wav", "audio/x-wav"}}, false},
      {"amr", {{0, "#!AMR\n"}}, {{"amr", "audio/amr"}}, false},
      {"amr needs its line feed", {{0, "#!AMR"}}, {unknown}, false},

      {"woff", {{0, "wOFF" + hex("00 01 00 00")}}, {{"woff", "application/font-woff"}}, false},
      {"woff2", {{0, "wOF2" + hex("00 01 00 00")}}, {{"woff2", "application/font-woff"}}, false},
      {"woff needs its version", {{0, "wOFF" + hex("00 02 00 00")}}, {unknown}, false},
      {"ttf", {{0, hex("00 01 00 00 00")}}, {{"ttf", "application/font-sfnt"}}, false},
      {"ttf needs byte 4 zero", {{0, hex("00 01 00 00 01")}}, {unknown}, false},
      {"otf", {{0, "OTTO"}}, {{"otf", "application/font-sfnt"}}, false},

      {"compound file",
       {{0, hex("D0 CF 11 E0 A1 B1 1A E1")}},
       {{"doc", "application/msword"},
        {"xls", "application/vnd.ms-excel"},
        {"ppt", "application/vnd.ms-powerpoint"}},
       false},
      {"docx", {{0, hex("50 4B 03 04")}, {30, docxMime}}, {{"docx", docxMime}, zip}, false},
      {"docx ending at byte 255",
       {{0, hex("50 4B 03 04")}, {185, docxMime}},
       {{"docx", docxMime}, zip},
       false},
      {"docx crossing byte 255", {{0, hex("50 4B 03 04")}, {186, docxMime}}, {zip}, false},
      {"docx needs the zip header", {{0, hex("50 4B 07 08")}, {30, docxMime}}, {zip}, false},
      {"xlsx", {{0, hex("50 4B 03 04")}, {40, xlsxMime}}, {{"xlsx", xlsxMime}, zip}, false},
      {"xlsx ending at byte 255",
       {{0, hex("50 4B 03 04")}, {191, xlsxMime}},
       {{"xlsx", xlsxMime}, zip},
       false},
      {"xlsx crossing byte 255", {{0, hex("50 4B 03 04")}, {192, xlsxMime}}, {zip}, false},
      {"pptx", {{0, hex("50 4B 07 08")}, {30, pptxMime}}, {{"pptx", pptxMime}, zip}, false},
      {"pptx ending at byte 255",
       {{0, hex("50 4B 07 08")}, {183, pptxMime}},
       {{"pptx", pptxMime}, zip},
       false},
      {"pptx crossing byte 255", {{0, hex("50 4B 07 08")}, {184, pptxMime}}, {zip}, false},
      {"pptx text behind the usual zip header",
       {{0, hex("50 4B 03 04")}, {30, pptxMime}},
       {zip},
       false},

      {"epub",
       {{0, hex("50 4B 03 04")}, {30, "mimetypeapplication/epub+zip"}},
       {{"epub", "application/epub+zip"}, zip},
       false},
      {"epub at the wrong position",
       {{0, hex("50 4B 03 04")}, {31, "mimetypeapplication/epub+zip"}},
       {zip},
       false},
      {"zip local header", {{0, hex("50 4B 03 04")}}, {zip}, false},
      {"zip empty archive", {{0, hex("50 4B 05 06")}}, {zip}, false},
      {"zip spanned", {{0, hex("50 4B 07 08")}}, {zip}, false},
      {"zip odd byte 2", {{0, hex("50 4B 04 04")}}, {unknown}, false},
      {"zip odd byte 3", {{0, hex("50 4B 03 05")}}, {unknown}, false},
      {"tar", {{257, "ustar"}}, {{"tar", "application/x-tar"}}, false},
      {"rar 1.5",
       {{0, "Rar!" + hex("1A 07 00")}},
       {{"rar", "application/x-rar-compressed"}},
       false},
      {"rar 5", {{0, "Rar!" + hex("1A 07 01")}}, {{"rar", "application/x-rar-compressed"}}, false},
      {"rar byte 6 of 02", {{0, "Rar!" + hex("1A 07 02")}}, {unknown}, false},
      {"gz", {{0, hex("1F 8B 08")}}, {{"gz", "application/gzip"}}, false},
      {"gz other method", {{0, hex("1F 8B 07")}}, {unknown}, false},
      {"bz2", {{0, "BZh"}}, {{"bz2", "application/x-bzip2"}}, false},
      {"7z", {{0, hex("37 7A BC AF 27 1C")}}, {{"7z", "application/x-7z-compressed"}}, false},
      {"xz", {{0, hex("FD 37 7A 58 5A 00")}}, {{"xz", "application/x-xz"}}, false},
      {"pdf", {{0, "%PDF-1.7"}}, {{"pdf", "application/pdf"}}, false},
      {"exe", {{0, "MZ"}}, {{"exe", "application/x-msdownload"}}, false},
      {"swf compressed", {{0, "CWS"}}, {{"swf", "application/x-shockwave-flash"}}, false},
      {"swf plain", {{0, "FWS"}}, {{"swf", "application/x-shockwave-flash"}}, false},
      {"swf other first byte", {{0, "ZWS"}}, {unknown}, false},
      {"rtf", {{0, "{\\rtf1"}}, {{"rtf", "application/rtf"}}, false},
      {"eot 02 00 01",
       {{8, hex("02 00 01")}, {34, "LP"}},
       {{"eot", "application/octet-stream"}},
       false},
      {"eot 01 00 00",
       {{8, hex("01 00 00")}, {34, "LP"}},
       {{"eot", "application/octet-stream"}},
       false},
      {"eot 02 00 02",
       {{8, hex("02 00 02")}, {34, "LP"}},
       {{"eot", "application/octet-stream"}},
       false},
      {"eot other version", {{8, hex("03 00 01")}, {34, "LP"}}, {unknown}, false},
      {"eot without its magic", {{8, hex("02 00 01")}}, {unknown}, false},
      {"ps", {{0, "%!PS"}}, {{"ps", "application/postscript"}}, false},
      {"sqlite", {{0, "SQLite format 3"}}, {{"sqlite", "application/x-sqlite3"}}, false},
      {"nes", {{0, "NES" + hex("1A")}}, {{"nes", "application/x-nintendo-nes-rom"}}, false},
      {"crx", {{0, "Cr24"}}, {{"crx", "application/x-google-chrome-extension"}}, false},
      {"cab", {{0, "MSCF"}}, {{"cab", "application/vnd.ms-cab-compressed"}}, false},
      {"cab installer", {{0, "ISc("}}, {{"cab", "application/vnd.ms-cab-compressed"}}, false},
      {"deb",
       {{0, "!<arch>\ndebian-binary"}},
       {{"deb", "application/x-deb"}, {"ar", "application/x-unix-archive"}},
       false},
      {"ar", {{0, "!<arch>"}}, {{"ar", "application/x-unix-archive"}}, false},
      {"Z lzh", {{0, hex("1F A0")}}, {{"Z", "application/x-compress"}}, false},
      {"Z lzw", {{0, hex("1F 9D")}}, {{"Z", "application/x-compress"}}, false},
      {"lz", {{0, "LZIP"}}, {{"lz", "application/x-lzip"}}, false},
      {"rpm", {{0, hex("ED AB EE DB")}}, {{"rpm", "application/x-rpm"}}, false},
      {"elf", {{0, hex("7F") + "ELF"}}, {{"elf", "application/x-executable"}}, false},
  };
  return table;
}

TEST(MediaTypes, EverySignatureFromEveryStart) {
  std::set<std::string> words;
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    Head head = headOf(row.parts);
    // Equality of the sets catches a missing kind and a surplus one alike.
    EXPECT_EQ(kindsFromEveryStart(head), row.kinds);
    EXPECT_EQ(KindSet(head).isImage(), row.image);
    for (const auto& kind : row.kinds) words.insert(kind.first);
  }
  // The rows reach every entry of the table.
  words.erase("unknown");
  // Relies on each entry having a word of its own; MIME strings would not do, as woff and woff2
  // share one, and so do ttf and otf. An entry added to the table without a row here makes the
  // count fall short.
  EXPECT_EQ(words.size(), kindCount());
}

TEST(MediaTypes, EveryMp4Brand) {
  for (const char* brand :
       {"avc1", "iso2", "isom", "mmp4", "mp41", "mp42", "mp71", "msnv", "ndas", "ndsc", "ndsh",
        "ndsm", "ndsp", "ndss", "ndxc", "ndxh", "ndxm", "ndxp", "ndxs"}) {
    SCOPED_TRACE(brand);
    // The first four bytes are chosen to fit neither mov, which wants 14 in byte 3, nor m4v, which
    // wants 1C, so mp4 must be the one kind found.
    Head head = headOf({{0, hex("00 00 00 20")}, {4, std::string("ftyp") + brand}});
    EXPECT_EQ(kindsFromEveryStart(head), (Kinds{{"mp4", "video/mp4"}}));
  }
}

TEST(MediaTypes, StartWrapsModuloTheTable) {
  Head tiff = headOf({{0, hex("49 49 2A 00")}, {8, "CR"}});
  // The last two starts exceed the 64 bits of the mask, so a draw that shifted by them without the
  // modulo would be undefined. With 60 entries, 7 * 60 = 420 comes back to start 0.
  for (std::size_t start : {std::size_t{0}, kindCount(), 7 * kindCount(), ~std::size_t{0}}) {
    SCOPED_TRACE(start);
    FileKind a = KindSet(tiff).draw(start);
    FileKind b = KindSet(tiff).draw(start % kindCount());
    EXPECT_EQ(a.word, b.word);
  }
}

// The head's non-zero bytes as "position:value" pairs in hex, to name a head
// in a failure message.
std::string describe(const Head& head) {
  std::string text;
  // Room for two hex digits and the terminating zero; a byte never prints longer than FF.
  char value[4];
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == 0) continue;
    // The X conversion expects an unsigned int, hence the widening of the byte. The head of the
    // jpg row comes out as "0:FF 1:D8 2:FF ".
    std::snprintf(value, sizeof value, "%02X", unsigned{head[i]});
    text += std::to_string(i) + ":" + value + " ";
  }
  return text.empty() ? "all zeros" : text;
}

// The lookup and the image test skip entries that cannot fit; whatever they
// skip, the answer must be the one a walk over every entry in ring order
// gives, for every start.
TEST(MediaTypes, LookupMatchesAPlainWalk) {
  std::vector<Head> heads;
  // Each signature with every value of byte 0, by which entries are chosen.
  for (const Row& row : rows()) {
    // Shows a lead missing from a row of the type table. The webp signature, for one, sits at byte
    // 8 and must fit under all 256 values, while png must be lost under every value but 89.
    for (unsigned value = 0; value < 256; ++value) {
      Head head = headOf(row.parts);
      head[0] = static_cast<unsigned char>(value);
      heads.push_back(head);
    }
  }
  // Two signatures at once, the later one written over the earlier.
  for (const Row& a : rows()) {
    // Each pair comes in both orders, which gives different heads where the parts overlap. Where
    // they do not, both signatures survive: ico with tar is an image entry and an archive entry in
    // one head.
    for (const Row& b : rows()) {
      Parts parts = a.parts;
      parts.insert(parts.end(), b.parts.begin(), b.parts.end());
      heads.push_back(headOf(parts));
    }
  }
  // Signatures with a few bytes changed where the tests look, and heads of
  // random bytes.
  std::mt19937 rng(20240611);
  // Draws from 0 to n - 1, so n must not be 0, where n - 1 would wrap around. The generator has a
  // fixed seed, so a failing head comes back on the next run with the same library.
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // Positions that the table's tests read: the leading bytes and the brand at 8 to 11, the start
  // of the second mkv form at 31, the two eot bytes at 34 and 35, and the first and last byte of
  // the tar signature, 257 and 261, the latter also the last byte of a head.
  const std::size_t watched[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 31, 34, 35, 257, 261};
  for (int i = 0; i < 20000; ++i) {
    Head head = headOf(rows()[below(rows().size())].parts);
    // One to four writes. A position may be drawn twice and a byte may get the value it had, so
    // some heads change less or not at all.
    for (std::size_t k = below(4) + 1; k > 0; --k)
      head[watched[below(std::size(watched))]] = static_cast<unsigned char>(below(256));
    heads.push_back(head);
  }
  for (int i = 0; i < 2000; ++i) {
    // Needs no initial value, since the next line writes all of its bytes.
    Head head;
    for (unsigned char& byte : head) byte = static_cast<unsigned char>(below(256));
    heads.push_back(head);
  }

  const std::size_t count = kindCount();
  int failures = 0;
  for (const Head& head : heads) {
    std::vector<char> fits(count);
    bool image = false;
    for (std::size_t i = 0; i < count; ++i) {
      // Every entry is tried here, with no choice by byte 0, which is what makes this side
      // independent of the index that KindSet uses. The results are kept so that the walks below
      // need not run the tests again for each start.
      fits[i] = entryFits(head, i);
      image = image || (fits[i] && entryIsImage(i));
    }
    if (KindSet(head).isImage() != image) {
      ADD_FAILURE() << "image test of " << describe(head);
      ++failures;
    }
    for (std::size_t start = 0; start < count; ++start) {
      FileKind expected{"unknown", ""};
      // Visits each entry once, going from the last back to 0. With cr2 and tif fitting, entries 4
      // and 5, start 6 passes 6 to 59 and then 0 to 3 before it stops at 4. When nothing fits,
      // expected stays the unknown kind.
      for (std::size_t step = 0, i = start; step < count; ++step, i = i + 1 == count ? 0 : i + 1) {
        if (fits[i]) {
          expected = entryKind(i);
          break;
        }
      }
      FileKind got = KindSet(head).draw(start);
      // Both fields are compared, since entries such as woff and woff2 differ in the word alone.
      if (got.word != expected.word || got.mime != expected.mime) {
        ADD_FAILURE() << "start " << start << ": " << got.word << " instead of " << expected.word
                      << " for " << describe(head);
        ++failures;
      }
    }
    // ADD_FAILURE lets the test go on, so this count is what ends it. It is looked at after each
    // head, so one bad head can still report a failure for every start.
    ASSERT_LT(failures, 10) << "stopping after 10 failures";
  }
}

// Each lookup draws its own start, so over many lookups of one head every
// fitting entry turns up, for the word and the MIME string alike.
TEST(MediaTypes, AmbiguousHeadsVaryBetweenLookups) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each head must fit at least two entries. The 26 filler bytes follow a 4-byte zip header, so
  // the text after them starts at byte 30, where the epub entry wants it.
  std::vector<Case> cases = {
      {"compound file", hex("D0 CF 11 E0 A1 B1 1A E1")},
      {"cr2", hex("49 49 2A 00 10 00 00 00") + "CR"},
      {"docx", hex("50 4B 03 04") + std::string(26, 'z') + docxMime},
      {"pptx", hex("50 4B 07 08") + std::string(26, 'z') + pptxMime},
      {"epub", hex("50 4B 03 04") + std::string(26, 'z') + "mimetypeapplication/epub+zip"},
      {"deb", "!<arch>\ndebian-binary"},
      {"mkv", hex("1A 45 DF A3 93 42 82 88") + "matroska"},
      {"mov mp4", hex("00 00 00 14") + "ftypisom"},
      {"mov m4a", hex("00 00 00 14") + "ftypM4A "},
  };
  // The rarest fitting entry comes from one start in the table's size:
  // missing it this many times in a row has a chance below 1e-21.
  const std::size_t lookups = 50 * kindCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Head head = headOf({{0, c.bytes}});
    Kinds expected = kindsFromEveryStart(head);
    // With a single kind the loop below would prove nothing about variation, so such a case is
    // refused.
    ASSERT_GT(expected.size(), 1u);
    std::set<std::string> words, mimes, expectedWords, expectedMimes;
    for (const auto& [word, mime] : expected) {
      expectedWords.insert(word);
      expectedMimes.insert(mime);
    }
    // Stops as soon as both sets are complete, usually long before the limit, which is 3000 for 60
    // entries. The tif of the cr2 case is such a rarest entry: start 5 alone gives it, and
    // (59/60)^3000 is about 1e-22. A kind that is not expected keeps the sets unequal, so the loop
    // runs out and the checks after it fail.
    for (std::size_t i = 0; i < lookups && (words != expectedWords || mimes != expectedMimes);
         ++i) {
      // The word and the MIME string come from separate draws, so each set has to fill up by its
      // own lookups.
      words.insert(std::string(KindSet(head).draw(randomStart()).word));
      mimes.insert(std::string(KindSet(head).draw(randomStart()).mime));
    }
    EXPECT_EQ(words, expectedWords);
    EXPECT_EQ(mimes, expectedMimes);
  }
}

}  // namespace
}  // namespace picsift

// Content types by leading bytes, and the image test built on them.
#include "media_types.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform.h"

namespace picsift {
namespace {

// Matches the first bytes of a file against a fixed table of signatures, several of which may fit
// one head, and answers from the set of rows that fit. Each row pairs a test with the values its
// byte 0 may have; an index made from these at compile time lets the KindSet constructor run just
// the tests that byte 0 admits. The result is a 64-bit mask whose bit i stands for row i, and the
// image test, the draw and the word search work on that mask without the head.
enum class Category { image, video, audio, font, document, archive };

using Test = bool (*)(const Head&);

// The values that byte 0 of a head fitting an entry can have, so that a
// lookup tries only the entries that byte allows; none listed for a test that
// can fit whatever byte 0 holds.
struct Leads {
  // Zero means no restriction. The count must be asked, not the values, since lead(0x00) lists a
  // zero as a real value.
  unsigned char count = 0;
  unsigned char values[2] = {};
};

constexpr Leads anyLead{};
constexpr Leads lead(unsigned char a) { return Leads{1, {a, 0}}; }
constexpr Leads lead(unsigned char a, unsigned char b) { return Leads{2, {a, b}}; }

// A row of the table; its index there is its bit in a Mask. The leads must name every byte 0 with
// which the test can succeed: a value too many costs a needless test, but one left out makes
// KindSet miss the type for heads starting with it.
struct Entry {
  Category category;
  FileKind kind;
  Leads leads;
  Test test;
  SizeReader size = nullptr;  // an image type whose pixel size can be read
};

// A word from bytes that need not be aligned.
template <typename Word>
Word load(const void* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Whether the len bytes at a equal those at b, compared a word at a time so
// that a short signature costs a load or two.
template <std::size_t len>
bool same(const unsigned char* a, const char* b) {
  // The recursion is unrolled at compile time: the 7 bytes of "!<arch>" take loads of 4, 2 and 1,
  // the 10 of the wmv signature loads of 8 and 2. Both sides are loaded alike, so the machine's
  // byte order does not matter, and no byte past len is read.
  if constexpr (len >= 8) {
    return load<std::uint64_t>(a) == load<std::uint64_t>(b) && same<len - 8>(a + 8, b + 8);
  } else if constexpr (len >= 4) {
    return load<std::uint32_t>(a) == load<std::uint32_t>(b) && same<len - 4>(a + 4, b + 4);
  } else if constexpr (len >= 2) {
    return load<std::uint16_t>(a) == load<std::uint16_t>(b) && same<len - 2>(a + 2, b + 2);
  } else if constexpr (len == 1) {
    // Where char is signed, 0xFF in a literal is -1 and would never equal the 255 in the head
    // without the cast.
    return a[0] == static_cast<unsigned char>(b[0]);
  } else {
    return true;
  }
}

// Whether the head holds the literal's bytes, without its terminating zero,
// from pos on.
template <std::size_t pos, std::size_t n>
bool at(const Head& head, const char (&bytes)[n]) {
  // n counts the terminating zero, and zeros written inside the literal are compared like other
  // bytes. The bound is checked at compile time; the tar signature, 5 bytes at 257, just fits,
  // ending at 262.
  static_assert(n > 1 && pos + n - 1 <= headSize);
  return same<n - 1>(head.data() + pos, bytes);
}

// Whether text occurs wholly within the first 256 bytes of the head.
bool within256(const Head& head, std::string_view text) {
  // A head is 262 bytes, so the search stops short of its end. A text of 71 characters can start
  // at byte 185 at the latest, as 185 + 71 = 256.
  auto end = head.begin() + 256;
  return std::search(head.begin(), end, text.begin(), text.end(), [](unsigned char a, char b) {
           return a == static_cast<unsigned char>(b);
         }) != end;
}

// The two halves must agree: 49 49 goes with 2A 00 and 4D 4D with 00 2A. The cr2 row asks this
// too, so a head that fits cr2 also fits tif.
bool tiffHeader(const Head& h) {
  return at<0>(h, "\x49\x49\x2A\x00") || at<0>(h, "\x4D\x4D\x00\x2A");
}

// Shared by the doc, xls and ppt rows: such a head fits all three, and the start of the draw
// decides which is named.
bool compoundFile(const Head& h) { return at<0>(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

// The docx and xlsx rows ask this before their text search, which spares other heads the search.
// The zip row accepts the same four bytes, so what fits docx, xlsx or epub fits zip too.
bool zipLocalHeader(const Head& h) { return at<0>(h, "PK\x03\x04"); }

bool arHeader(const Head& h) { return at<0>(h, "!<arch>"); }

constexpr std::string_view docxMime =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr std::string_view xlsxMime =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr std::string_view pptxMime =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";
static_assert(docxMime.size() == 71 && xlsxMime.size() == 65 && pptxMime.size() == 73);

bool mp4Brand(const Head& h) {
  // Five chars each, because at takes an array with its terminating zero and so compares the four
  // bytes 8 to 11.
  static constexpr char brands[][5] = {"avc1", "iso2", "isom", "mmp4", "mp41", "mp42", "mp71",
                                       "msnv", "ndas", "ndsc", "ndsh", "ndsm", "ndsp", "ndss",
                                       "ndxc", "ndxh", "ndxm", "ndxp", "ndxs"};
  for (const auto& brand : brands) {
    if (at<8>(h, brand)) return true;
  }
  return false;
}

// The order matters only as the ring that a lookup walks from its random
// start; no entry takes precedence.
constexpr Entry table[] = {
    {Category::image,
     {"jpg", "image/jpeg"},
     lead(0xFF),
     [](const Head& h) { return at<0>(h, "\xFF\xD8\xFF"); },
     jpegSize},
    {Category::image,
     {"png", "image/png"},
     lead(0x89),
     [](const Head& h) { return at<0>(h, "\x89PNG"); },
     pngSize},
    {Category::image,
     {"gif", "image/gif"},
     lead('G'),
     [](const Head& h) { return at<0>(h, "GIF"); },
     gifSize},
    {Category::image,
     {"webp", "image/webp"},
     anyLead,
     [](const Head& h) { return at<8>(h, "WEBP"); }},
    {Category::image,
     {"cr2", "image/x-canon-cr2"},
     lead('I', 'M'),
     [](const Head& h) { return tiffHeader(h) && at<8>(h, "CR"); }},
    {Category::image, {"tif", "image/tiff"}, lead('I', 'M'), tiffHeader},
    {Category::image,
     {"bmp", "image/bmp"},
     lead('B'),
     [](const Head& h) { return at<0>(h, "BM"); }},
    {Category::image,
     {"jxr", "image/vnd.ms-photo"},
     lead('I'),
     [](const Head& h) { return at<0>(h, "\x49\x49\xBC"); }},
    {Category::image,
     {"psd", "image/vnd.adobe.photoshop"},
     lead('8'),
     [](const Head& h) { return at<0>(h, "8BPS"); }},
    {Category::image,
     {"ico", "image/x-icon"},
     lead(0x00),
     [](const Head& h) { return at<0>(h, "\x00\x00\x01\x00"); }},

    {Category::video,
     {"mp4", "video/mp4"},
     anyLead,
     [](const Head& h) { return at<4>(h, "ftyp") && mp4Brand(h); }},
    {Category::video,
     {"m4v", "video/x-m4v"},
     lead(0x00),
     [](const Head& h) {
       // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
       // the f of ftyp would become part of the escape.
       return at<0>(h,
                    "\x00\x00\x00\x1C"
                    "ftypM4V");
     }},
    {Category::video,
     {"mkv", "video/x-matroska"},
     anyLead,
     [](const Head& h) {
       // The second form looks at bytes 31 to 38 alone and leaves byte 0 free, so the row has to
       // use anyLead. A head in the first form fits the webm row as well.
       return at<0>(h,
                    "\x1A\x45\xDF\xA3\x93\x42\x82\x88"
                    "matroska") ||
              at<31>(h, "matroska");
     }},
    {Category::video,
     {"webm", "video/webm"},
     lead(0x1A),
     [](const Head& h) { return at<0>(h, "\x1A\x45\xDF\xA3"); }},
    {Category::video,
     {"mov", "video/quicktime"},
     lead(0x00),
     [](const Head& h) {
       // No brand is asked for, so a head with this start and a brand such as mp42 fits both this
       // row and mp4.
       return at<0>(h,
                    "\x00\x00\x00\x14"
                    "ftyp");
     }},
    {Category::video,
     {"avi", "video/x-msvideo"},
     lead('R'),
     [](const Head& h) { return at<0>(h, "RIFF") && at<8>(h, "AVI"); }},
    {Category::video,
     {"wmv", "video/x-ms-wmv"},
     lead(0x30),
     [](const Head& h) { return at<0>(h, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"); }},
    {Category::video,
     {"mpg", "video/mpeg"},
     lead(0x00),
     [](const Head& h) { return at<0>(h, "\x00\x00\x01") && h[3] >= 0xB0 && h[3] <= 0xBF; }},
    {Category::video,
     {"flv", "video/x-flv"},
     lead('F'),
     [](const Head& h) { return at<0>(h, "FLV\x01"); }},

    {Category::audio,
     {"mid", "audio/midi"},
     lead('M'),
     [](const Head& h) { return at<0>(h, "MThd"); }},
    {Category::audio,
     {"mp3", "audio/mpeg"},
     lead('I', 0xFF),
     [](const Head& h) { return at<0>(h, "ID3") || at<0>(h, "\xFF\xFB"); }},
    {Category::audio,
     {"m4a", "audio/m4a"},
     anyLead,
     [](const Head& h) { return at<4>(h, "ftypM4A") || at<0>(h, "M4A "); }},
    {Category::audio,
     {"ogg", "audio/ogg"},
     lead('O'),
     [](const Head& h) { return at<0>(h, "OggS"); }},
    {Category::audio,
     {"flac", "audio/x-flac"},
     lead('f'),
     [](const Head& h) { return at<0>(h, "fLaC"); }},
    {Category::audio,
     {"wav", "audio/x-wav"},
     lead('R'),
     [](const Head& h) { return at<0>(h, "RIFF") && at<8>(h, "WAVE"); }},
    {Category::audio,
     {"amr", "audio/amr"},
     lead('#'),
     [](const Head& h) { return at<0>(h, "#!AMR\n"); }},

    {Category::font,
     {"woff", "application/font-woff"},
     lead('w'),
     [](const Head& h) { return at<0>(h, "wOFF\x00\x01\x00\x00"); }},
    {Category::font,
     {"woff2", "application/font-woff"},
     lead('w'),
     [](const Head& h) { return at<0>(h, "wOF2\x00\x01\x00\x00"); }},
    {Category::font,
     {"ttf", "application/font-sfnt"},
     lead(0x00),
     [](const Head& h) { return at<0>(h, "\x00\x01\x00\x00\x00"); }},
    {Category::font,
     {"otf", "application/font-sfnt"},
     lead('O'),
     [](const Head& h) { return at<0>(h, "OTTO\x00"); }},

    {Category::document, {"doc", "application/msword"}, lead(0xD0), compoundFile},
    {Category::document,
     {"docx", docxMime},
     lead('P'),
     [](const Head& h) { return zipLocalHeader(h) && within256(h, docxMime); }},
    {Category::document, {"xls", "application/vnd.ms-excel"}, lead(0xD0), compoundFile},
    {Category::document,
     {"xlsx", xlsxMime},
     lead('P'),
     [](const Head& h) { return zipLocalHeader(h) && within256(h, xlsxMime); }},
    {Category::document, {"ppt", "application/vnd.ms-powerpoint"}, lead(0xD0), compoundFile},
    {Category::document,
     {"pptx", pptxMime},
     lead('P'),
     [](const Head& h) { return at<0>(h, "PK\x07\x08") && within256(h, pptxMime); }},

    {Category::archive,
     {"epub", "application/epub+zip"},
     lead('P'),
     [](const Head& h) { return zipLocalHeader(h) && at<30>(h, "mimetypeapplication/epub+zip"); }},
    {Category::archive,
     {"zip", "application/zip"},
     lead('P'),
     [](const Head& h) {
       // Bytes 2 and 3 are each held against a set of their own. The starts that docx, xlsx, epub
       // and pptx ask for all pass, so their heads fit this row too.
       return at<0>(h, "PK") && (h[2] == 0x03 || h[2] == 0x05 || h[2] == 0x07) &&
              (h[3] == 0x04 || h[3] == 0x06 || h[3] == 0x08);
     }},
    {Category::archive,
     {"tar", "application/x-tar"},
     anyLead,
     [](const Head& h) { return at<257>(h, "ustar"); }},
    {Category::archive,
     {"rar", "application/x-rar-compressed"},
     lead('R'),
     [](const Head& h) { return at<0>(h, "Rar!\x1A\x07") && (h[6] == 0x00 || h[6] == 0x01); }},
    {Category::archive,
     {"gz", "application/gzip"},
     lead(0x1F),
     [](const Head& h) { return at<0>(h, "\x1F\x8B\x08"); }},
    {Category::archive,
     {"bz2", "application/x-bzip2"},
     lead('B'),
     [](const Head& h) { return at<0>(h, "BZh"); }},
    {Category::archive,
     {"7z", "application/x-7z-compressed"},
     lead('7'),
     [](const Head& h) { return at<0>(h, "\x37\x7A\xBC\xAF\x27\x1C"); }},
    {Category::archive,
     {"xz", "application/x-xz"},
     lead(0xFD),
     [](const Head& h) { return at<0>(h, "\xFD\x37\x7A\x58\x5A\x00"); }},
    {Category::archive,
     {"pdf", "application/pdf"},
     lead('%'),
     [](const Head& h) { return at<0>(h, "%PDF"); }},
    {Category::archive,
     {"exe", "application/x-msdownload"},
     lead('M'),
     [](const Head& h) { return at<0>(h, "MZ"); }},
    {Category::archive,
     {"swf", "application/x-shockwave-flash"},
     lead('C', 'F'),
     [](const Head& h) { return (h[0] == 0x43 || h[0] == 0x46) && at<1>(h, "WS"); }},
    {Category::archive,
     {"rtf", "application/rtf"},
     lead('{'),
     [](const Head& h) { return at<0>(h, "{\\rtf"); }},
    {Category::archive,
     {"eot", "application/octet-stream"},
     anyLead,
     [](const Head& h) {
       return at<34>(h, "LP") &&
              (at<8>(h, "\x02\x00\x01") || at<8>(h, "\x01\x00\x00") || at<8>(h, "\x02\x00\x02"));
     }},
    {Category::archive,
     {"ps", "application/postscript"},
     lead('%'),
     [](const Head& h) { return at<0>(h, "%!"); }},
    {Category::archive,
     {"sqlite", "application/x-sqlite3"},
     lead('S'),
     [](const Head& h) { return at<0>(h, "SQLi"); }},
    {Category::archive,
     {"nes", "application/x-nintendo-nes-rom"},
     lead('N'),
     [](const Head& h) { return at<0>(h, "NES\x1A"); }},
    {Category::archive,
     {"crx", "application/x-google-chrome-extension"},
     lead('C'),
     [](const Head& h) { return at<0>(h, "Cr24"); }},
    {Category::archive,
     {"cab", "application/vnd.ms-cab-compressed"},
     lead('M', 'I'),
     [](const Head& h) { return at<0>(h, "MSCF") || at<0>(h, "ISc("); }},
    {Category::archive,
     {"deb", "application/x-deb"},
     lead('!'),
     [](const Head& h) { return at<0>(h, "!<arch>\ndebian-binary"); }},
    {Category::archive, {"ar", "application/x-unix-archive"}, lead('!'), arHeader},
    {Category::archive,
     {"Z", "application/x-compress"},
     lead(0x1F),
     [](const Head& h) { return at<0>(h, "\x1F\xA0") || at<0>(h, "\x1F\x9D"); }},
    {Category::archive,
     {"lz", "application/x-lzip"},
     lead('L'),
     [](const Head& h) { return at<0>(h, "LZIP"); }},
    {Category::archive,
     {"rpm", "application/x-rpm"},
     lead(0xED),
     [](const Head& h) { return at<0>(h, "\xED\xAB\xEE\xDB"); }},
    {Category::archive,
     {"elf", "application/x-executable"},
     lead(0x7F),
     [](const Head& h) {
       return at<0>(h,
                    "\x7F"
                    "ELF");
     }},
};
constexpr std::size_t tableSize = sizeof table / sizeof table[0];

// A set of table entries, one bit each.
using Mask = std::uint64_t;
// The table has 60 rows, which leaves four bits. Going past 64 needs a wider Mask and a wider
// fitting_ in KindSet.
static_assert(tableSize <= 64);

// For each value of byte 0, the entries that a head starting with it can fit.
constexpr std::array<Mask, 256> candidatesByLead = [] {
  // For a byte 0 of 0x1A the mask holds the webm row and the six rows with anyLead: seven tests
  // instead of 60.
  std::array<Mask, 256> masks{};
  for (std::size_t i = 0; i < tableSize; ++i) {
    const Leads& leads = table[i].leads;
    for (std::size_t b = 0; b < masks.size(); ++b) {
      bool fits = leads.count == 0;
      for (std::size_t k = 0; k < leads.count; ++k) fits = fits || leads.values[k] == b;
      // The one has to be a Mask: shifting a 32-bit int this far is undefined, and i goes up to
      // 59.
      if (fits) masks[b] |= Mask{1} << i;
    }
  }
  return masks;
}();

constexpr Mask imageEntries = [] {
  Mask mask = 0;
  for (std::size_t i = 0; i < tableSize; ++i) {
    if (table[i].category == Category::image) mask |= Mask{1} << i;
  }
  return mask;
}();

constexpr FileKind unknownKind{"unknown", ""};

// A small generator, seeded once, so that every lookup draws its own start
// without the cost of the system's entropy source each time.
std::uint64_t nextRandom() {
  // Each call advances this one state without a lock, so calls must stay on one thread.
  static std::uint64_t state = platform::randomSeed();
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

}  // namespace

// Takes the upper 32 bits as a fraction of 2^32: 0x80000000 gives 2^31 * 60 / 2^32 = 30, and the
// largest value gives 59, so the result stays below tableSize.
std::size_t randomStart() {
  // The high bits scaled onto the table: no modulo bias worth the name.
  return static_cast<std::size_t>(((nextRandom() >> 32) * tableSize) >> 32);
}

// Each round handles the lowest set bit and then clears it. For 49 49 2A 00 with CR at byte 8,
// byte 0 admits cr2, tif, jxr, mp3, cab and the six rows with anyLead; bits 4 and 5 get set, so
// fitting_ is 0x30.
KindSet::KindSet(const Head& head) {
  for (Mask entries = candidatesByLead[head[0]]; entries != 0; entries &= entries - 1) {
    auto i = static_cast<std::size_t>(std::countr_zero(entries));
    if (table[i].test(head)) fitting_ |= Mask{1} << i;
  }
}

// Asks all fitting rows and not a drawn one, so the answer is the same at each lookup: a head with
// the ico signature and ustar at 257 is an image even when draw names it tar.
bool KindSet::isImage() const { return (fitting_ & imageEntries) != 0; }

// The fitting rows do not share the starts evenly: each gets those after the fitting row before
// it. With bits 4 and 5 set, start 5 gives tif and the other 59 starts give cr2.
FileKind KindSet::draw(std::size_t start) const {
  // Must come before the bit search, as countr_zero of 0 is 64, past the end of the table.
  if (fitting_ == 0) return unknownKind;
  // The ring from start: the entries at or after it in table order, then
  // those before it.
  const Mask fromStart = fitting_ & (~Mask{0} << (start % tableSize));
  // Nothing left at or after start means that the walk wraps: with bits 4 and 5 set and start 6,
  // fromStart is 0 and bit 4 of the whole set is taken.
  const Mask first = fromStart != 0 ? fromStart : fitting_;
  return table[static_cast<std::size_t>(std::countr_zero(first))].kind;
}

// Independent of any start. No row has the word unknown, so asking for it gives false even when
// nothing fits.
bool KindSet::fits(std::string_view word) const {
  for (Mask entries = fitting_; entries != 0; entries &= entries - 1) {
    if (table[static_cast<std::size_t>(std::countr_zero(entries))].kind.word == word) return true;
  }
  return false;
}

SizeReaders sizeReaders() {
  // The rows' size readers in table order. A reader knows its own header,
  // which may be looser than the row's test (a JPEG start of image alone),
  // so the readers are tried in turn rather than by the row that fits. Made
  // at the first call: a function's address is no constant to every
  // compiler's checks.
  static const auto readers = [] {
    // Sized for the case that every row has a reader; the empty braces start the count at 0, and
    // just the filled slots are handed on.
    std::pair<std::array<SizeReader, tableSize>, std::size_t> list{};
    for (const Entry& entry : table) {
      if (entry.size != nullptr) list.first[list.second++] = entry.size;
    }
    return list;
  }();
  return SizeReaders(readers.first.data(), readers.second);
}

// Runs the test without asking candidatesByLead, so a lead left out of a row shows up as a
// difference from KindSet. The index is not checked here.
bool entryFits(const Head& head, std::size_t index) { return table[index].test(head); }

FileKind entryKind(std::size_t index) { return table[index].kind; }

bool entryIsImage(std::size_t index) { return table[index].category == Category::image; }

std::size_t kindCount() { return tableSize; }

}  // namespace picsift

// Content types by leading bytes, and the image test built on them.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "media.h"
#include "platform.h"

namespace picsift {
namespace {

enum class Category { image, video, audio, font, document, archive };

using Test = bool (*)(const Head&);

struct Entry {
  Category category;
  FileKind kind;
  Test test;
};

// Whether the head holds the given bytes from pos on.
bool bytesAt(const Head& head, std::size_t pos, std::initializer_list<unsigned char> bytes) {
  std::size_t i = pos;
  for (unsigned char b : bytes) {
    if (head[i++] != b) return false;
  }
  return true;
}

// Whether the head holds the ASCII text from pos on.
bool textAt(const Head& head, std::size_t pos, std::string_view text) {
  std::size_t i = pos;
  for (char c : text) {
    if (head[i++] != static_cast<unsigned char>(c)) return false;
  }
  return true;
}

bool oneOf(unsigned char value, std::initializer_list<unsigned char> choices) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Whether text occurs wholly within the first 256 bytes of the head.
bool within256(const Head& head, std::string_view text) {
  auto end = head.begin() + 256;
  return std::search(head.begin(), end, text.begin(), text.end(), [](unsigned char a, char b) {
           return a == static_cast<unsigned char>(b);
         }) != end;
}

bool tiffHeader(const Head& h) {
  return bytesAt(h, 0, {0x49, 0x49, 0x2A, 0x00}) || bytesAt(h, 0, {0x4D, 0x4D, 0x00, 0x2A});
}

bool compoundFile(const Head& h) {
  return bytesAt(h, 0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
}

bool zipLocalHeader(const Head& h) { return bytesAt(h, 0, {0x50, 0x4B, 0x03, 0x04}); }

bool arHeader(const Head& h) { return bytesAt(h, 0, {0x21, 0x3C, 0x61, 0x72, 0x63, 0x68, 0x3E}); }

constexpr std::string_view docxMime =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr std::string_view xlsxMime =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr std::string_view pptxMime =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";
static_assert(docxMime.size() == 71 && xlsxMime.size() == 65 && pptxMime.size() == 73);

bool mp4Brand(const Head& h) {
  static constexpr std::string_view brands[] = {
      "avc1", "iso2", "isom", "mmp4", "mp41", "mp42", "mp71", "msnv", "ndas", "ndsc",
      "ndsh", "ndsm", "ndsp", "ndss", "ndxc", "ndxh", "ndxm", "ndxp", "ndxs"};
  for (std::string_view brand : brands) {
    if (textAt(h, 8, brand)) return true;
  }
  return false;
}

// The order matters only as the ring that a lookup walks from its random
// start; no entry takes precedence.
constexpr Entry table[] = {
    {Category::image,
     {"jpg", "image/jpeg"},
     [](const Head& h) {
       return bytesAt(h, 0, {0xFF, 0xD8, 0xFF});
     }},
    {Category::image,
     {"png", "image/png"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x89, 0x50, 0x4E, 0x47});
     }},
    {Category::image, {"gif", "image/gif"}, [](const Head& h) { return textAt(h, 0, "GIF"); }},
    {Category::image, {"webp", "image/webp"}, [](const Head& h) { return textAt(h, 8, "WEBP"); }},
    {Category::image,
     {"cr2", "image/x-canon-cr2"},
     [](const Head& h) { return tiffHeader(h) && textAt(h, 8, "CR"); }},
    {Category::image, {"tif", "image/tiff"}, tiffHeader},
    {Category::image, {"bmp", "image/bmp"}, [](const Head& h) { return textAt(h, 0, "BM"); }},
    {Category::image,
     {"jxr", "image/vnd.ms-photo"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x49, 0x49, 0xBC});
     }},
    {Category::image,
     {"psd", "image/vnd.adobe.photoshop"},
     [](const Head& h) { return textAt(h, 0, "8BPS"); }},
    {Category::image,
     {"ico", "image/x-icon"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x00, 0x00, 0x01, 0x00});
     }},

    {Category::video,
     {"mp4", "video/mp4"},
     [](const Head& h) { return textAt(h, 4, "ftyp") && mp4Brand(h); }},
    {Category::video,
     {"m4v", "video/x-m4v"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x00, 0x00, 0x00, 0x1C}) && textAt(h, 4, "ftypM4V");
     }},
    {Category::video,
     {"mkv", "video/x-matroska"},
     [](const Head& h) {
       return (bytesAt(h, 0, {0x1A, 0x45, 0xDF, 0xA3, 0x93, 0x42, 0x82, 0x88}) &&
               textAt(h, 8, "matroska")) ||
              textAt(h, 31, "matroska");
     }},
    {Category::video,
     {"webm", "video/webm"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x1A, 0x45, 0xDF, 0xA3});
     }},
    {Category::video,
     {"mov", "video/quicktime"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x00, 0x00, 0x00, 0x14}) && textAt(h, 4, "ftyp");
     }},
    {Category::video,
     {"avi", "video/x-msvideo"},
     [](const Head& h) { return textAt(h, 0, "RIFF") && textAt(h, 8, "AVI"); }},
    {Category::video,
     {"wmv", "video/x-ms-wmv"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9});
     }},
    {Category::video,
     {"mpg", "video/mpeg"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x00, 0x00, 0x01}) && h[3] >= 0xB0 && h[3] <= 0xBF;
     }},
    {Category::video,
     {"flv", "video/x-flv"},
     [](const Head& h) { return textAt(h, 0, "FLV") && h[3] == 0x01; }},

    {Category::audio, {"mid", "audio/midi"}, [](const Head& h) { return textAt(h, 0, "MThd"); }},
    {Category::audio,
     {"mp3", "audio/mpeg"},
     [](const Head& h) {
       return textAt(h, 0, "ID3") || bytesAt(h, 0, {0xFF, 0xFB});
     }},
    {Category::audio,
     {"m4a", "audio/m4a"},
     [](const Head& h) { return textAt(h, 4, "ftypM4A") || textAt(h, 0, "M4A "); }},
    {Category::audio, {"ogg", "audio/ogg"}, [](const Head& h) { return textAt(h, 0, "OggS"); }},
    {Category::audio, {"flac", "audio/x-flac"}, [](const Head& h) { return textAt(h, 0, "fLaC"); }},
    {Category::audio,
     {"wav", "audio/x-wav"},
     [](const Head& h) { return textAt(h, 0, "RIFF") && textAt(h, 8, "WAVE"); }},
    {Category::audio,
     {"amr", "audio/amr"},
     [](const Head& h) { return textAt(h, 0, "#!AMR") && h[5] == 0x0A; }},

    {Category::font,
     {"woff", "application/font-woff"},
     [](const Head& h) {
       return textAt(h, 0, "wOFF") && bytesAt(h, 4, {0x00, 0x01, 0x00, 0x00});
     }},
    {Category::font,
     {"woff2", "application/font-woff"},
     [](const Head& h) {
       return textAt(h, 0, "wOF2") && bytesAt(h, 4, {0x00, 0x01, 0x00, 0x00});
     }},
    {Category::font,
     {"ttf", "application/font-sfnt"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x00, 0x01, 0x00, 0x00, 0x00});
     }},
    {Category::font,
     {"otf", "application/font-sfnt"},
     [](const Head& h) { return textAt(h, 0, "OTTO") && h[4] == 0x00; }},

    {Category::document, {"doc", "application/msword"}, compoundFile},
    {Category::document,
     {"docx", docxMime},
     [](const Head& h) { return zipLocalHeader(h) && within256(h, docxMime); }},
    {Category::document, {"xls", "application/vnd.ms-excel"}, compoundFile},
    {Category::document,
     {"xlsx", xlsxMime},
     [](const Head& h) { return zipLocalHeader(h) && within256(h, xlsxMime); }},
    {Category::document, {"ppt", "application/vnd.ms-powerpoint"}, compoundFile},
    {Category::document,
     {"pptx", pptxMime},
     [](const Head& h) {
       return bytesAt(h, 0, {0x50, 0x4B, 0x07, 0x08}) && within256(h, pptxMime);
     }},

    {Category::archive,
     {"epub", "application/epub+zip"},
     [](const Head& h) {
       return zipLocalHeader(h) && textAt(h, 30, "mimetypeapplication/epub+zip");
     }},
    {Category::archive,
     {"zip", "application/zip"},
     [](const Head& h) {
       return textAt(h, 0, "PK") && oneOf(h[2], {0x03, 0x05, 0x07}) &&
              oneOf(h[3], {0x04, 0x06, 0x08});
     }},
    {Category::archive,
     {"tar", "application/x-tar"},
     [](const Head& h) { return textAt(h, 257, "ustar"); }},
    {Category::archive,
     {"rar", "application/x-rar-compressed"},
     [](const Head& h) {
       return textAt(h, 0, "Rar!") && bytesAt(h, 4, {0x1A, 0x07}) && (h[6] == 0x00 || h[6] == 0x01);
     }},
    {Category::archive,
     {"gz", "application/gzip"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x1F, 0x8B, 0x08});
     }},
    {Category::archive,
     {"bz2", "application/x-bzip2"},
     [](const Head& h) { return textAt(h, 0, "BZh"); }},
    {Category::archive,
     {"7z", "application/x-7z-compressed"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C});
     }},
    {Category::archive,
     {"xz", "application/x-xz"},
     [](const Head& h) {
       return bytesAt(h, 0, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00});
     }},
    {Category::archive,
     {"pdf", "application/pdf"},
     [](const Head& h) { return textAt(h, 0, "%PDF"); }},
    {Category::archive,
     {"exe", "application/x-msdownload"},
     [](const Head& h) { return textAt(h, 0, "MZ"); }},
    {Category::archive,
     {"swf", "application/x-shockwave-flash"},
     [](const Head& h) {
       return oneOf(h[0], {0x43, 0x46}) && textAt(h, 1, "WS");
     }},
    {Category::archive,
     {"rtf", "application/rtf"},
     [](const Head& h) { return textAt(h, 0, "{\\rtf"); }},
    {Category::archive,
     {"eot", "application/octet-stream"},
     [](const Head& h) {
       return textAt(h, 34, "LP") &&
              (bytesAt(h, 8, {0x02, 0x00, 0x01}) || bytesAt(h, 8, {0x01, 0x00, 0x00}) ||
               bytesAt(h, 8, {0x02, 0x00, 0x02}));
     }},
    {Category::archive,
     {"ps", "application/postscript"},
     [](const Head& h) { return textAt(h, 0, "%!"); }},
    {Category::archive,
     {"sqlite", "application/x-sqlite3"},
     [](const Head& h) { return textAt(h, 0, "SQLi"); }},
    {Category::archive,
     {"nes", "application/x-nintendo-nes-rom"},
     [](const Head& h) { return textAt(h, 0, "NES") && h[3] == 0x1A; }},
    {Category::archive,
     {"crx", "application/x-google-chrome-extension"},
     [](const Head& h) { return textAt(h, 0, "Cr24"); }},
    {Category::archive,
     {"cab", "application/vnd.ms-cab-compressed"},
     [](const Head& h) { return textAt(h, 0, "MSCF") || textAt(h, 0, "ISc("); }},
    {Category::archive,
     {"deb", "application/x-deb"},
     [](const Head& h) { return arHeader(h) && h[7] == 0x0A && textAt(h, 8, "debian-binary"); }},
    {Category::archive, {"ar", "application/x-unix-archive"}, arHeader},
    {Category::archive,
     {"Z", "application/x-compress"},
     [](const Head& h) {
       return bytesAt(h, 0, {0x1F, 0xA0}) || bytesAt(h, 0, {0x1F, 0x9D});
     }},
    {Category::archive,
     {"lz", "application/x-lzip"},
     [](const Head& h) { return textAt(h, 0, "LZIP"); }},
    {Category::archive,
     {"rpm", "application/x-rpm"},
     [](const Head& h) {
       return bytesAt(h, 0, {0xED, 0xAB, 0xEE, 0xDB});
     }},
    {Category::archive,
     {"elf", "application/x-executable"},
     [](const Head& h) { return bytesAt(h, 0, {0x7F}) && textAt(h, 1, "ELF"); }},
};
constexpr std::size_t tableSize = sizeof table / sizeof table[0];
static_assert(tableSize == 60);

constexpr FileKind unknownKind{"unknown", ""};

// A small generator, seeded once, so that every lookup draws its own start
// without the cost of the system's entropy source each time.
std::uint64_t nextRandom() {
  static std::uint64_t state = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::size_t randomStart() {
  // The high bits scaled onto the table: no modulo bias worth the name.
  return static_cast<std::size_t>(((nextRandom() >> 32) * tableSize) >> 32);
}

}  // namespace

Head readHead(std::string_view path) {
  Head head{};
  auto [file, openError] = platform::openRead(path);
  if (openError) return head;  // an unopenable file reads as all zeros
  // One read only: what it leaves unfilled, or a read error, stays zero.
  (void)platform::read(file, head.data(), head.size());
  platform::close(file);
  return head;
}

bool headIsImage(const Head& head) {
  return std::any_of(std::begin(table), std::end(table),
                     [&](const Entry& e) { return e.category == Category::image && e.test(head); });
}

FileKind lookupKind(const Head& head, std::size_t start) {
  std::size_t first = start % tableSize;
  for (std::size_t i = 0; i < tableSize; ++i) {
    const Entry& e = table[(first + i) % tableSize];
    if (e.test(head)) return e.kind;
  }
  return unknownKind;
}

std::size_t kindCount() { return tableSize; }

bool isImage(std::string_view path) { return headIsImage(readHead(path)); }

std::string getImageType(std::string_view path) {
  return std::string(lookupKind(readHead(path), randomStart()).word);
}

std::string getImageMIME(std::string_view path) {
  return std::string(lookupKind(readHead(path), randomStart()).mime);
}

PathList getImageFiles(std::string_view pattern) {
  PathList images;
  for (std::string& path : getFiles(pattern)) {
    if (isImage(path)) images.push_back(std::move(path));
  }
  return images;
}

}  // namespace picsift

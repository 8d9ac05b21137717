// Content types, image selection, dimensions, ratios, and the ratio command.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "file.h"

namespace picsift {

struct FileKind {
  std::string_view word;  // "unknown" for the unknown kind
  std::string_view mime;  // empty for the unknown kind
};

constexpr std::size_t headSize = 262;
using Head = std::array<unsigned char, headSize>;

// Read the first 262 bytes of a file in one read; what the read did not fill
// (or everything, when the file cannot be opened) is zero.
Head readHead(std::string_view path);

// Pure classification of a head.
bool headIsImage(const Head& head);
// The first fitting entry of a walk over the type table that starts at
// entry start (taken modulo the table size) and wraps around.
FileKind lookupKind(const Head& head, std::size_t start);
// The number of entries in the type table.
std::size_t kindCount();
// Return whether entry index (below kindCount()) of the type table fits the
// head, tried on its own, and the entry's kind; for checking lookupKind
// against a plain walk of the table.
bool entryFits(const Head& head, std::size_t index);
FileKind entryKind(std::size_t index);

bool isImage(std::string_view path);
std::string getImageType(std::string_view path);
std::string getImageMIME(std::string_view path);
// The matches of the pattern that are images, in order.
PathList getImageFiles(std::string_view pattern);

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Read width and height from a GIF, JPEG or PNG header; 0 by 0 otherwise.
// A file that cannot be opened writes "open P: <message>" on stderr.
ImageSize getImageDimension(std::string_view path);

double divIntImgSize(std::int64_t a, std::int64_t b);
double imgRatio(std::int64_t w, std::int64_t h);
double divImgSize(double w, double h);

// Write the table of 30 resolutions to standard output.
void showResolutions();
// Return the orientation word and the unrounded ratio of a resolution text.
std::pair<std::string, double> calculateRatio(std::string_view text);

}  // namespace picsift

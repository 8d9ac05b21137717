#include "picsift_fixext.h"

#include <algorithm>
#include <array>

#include "file.h"
#include "file_disk.h"
#include "media_probe.h"
#include "media_types.h"
#include "text.h"
#include "text_path.h"

namespace picsift {
namespace {

// Lower-case an extension for the comparison with ".<word>". Only the
// characters whose lower case is ASCII can make it match, so ASCII letters
// and the two other such characters (KELVIN SIGN and LATIN CAPITAL LETTER I
// WITH DOT ABOVE) are mapped; everything else is kept as it is.
std::string lowerForComparison(std::string_view text) {
  std::string lower;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 1;
    char32_t code = decodeUtf8(text, pos, length);
    if (code == U'\u212A') {
      lower += 'k';
    } else if (code == U'\u0130') {
      lower += 'i';
    } else if (code < 0x80) {
      lower += asciiLower(static_cast<char>(code));
    } else {
      lower.append(text.substr(pos, length));
    }
    pos += length;
  }
  return lower;
}

// Camera raw formats built on TIFF: their files fit tif by content, and raw
// software finds them, and their sidecar files, by these names alone.
constexpr std::array<std::string_view, 17> tiffRawWords = {"3fr", "arw", "dcr", "dng", "erf", "fff",
                                                           "iiq", "kdc", "mef", "mos", "nef", "nrw",
                                                           "pef", "rwl", "sr2", "srf", "srw"};

// Return whether word (lower case) rightly names content of those kinds:
// the drawn type's word, the word of any type the content fits, or a
// TIFF-based raw format's word for content that fits tif.
bool rightWord(const KindSet& kinds, std::string_view word, std::string_view drawn) {
  if (word == drawn || kinds.fits(word)) return true;
  return std::find(tiffRawWords.begin(), tiffRawWords.end(), word) != tiffRawWords.end() &&
         kinds.fits("tif");
}

// Return path with its extension (the text extensionOf found) replaced by
// "." and the type word: the file keeps its folder.
std::string withExtension(std::string_view path, std::string_view extension,
                          std::string_view type) {
  return std::string(path.substr(0, path.size() - extension.size())) + "." + std::string(type);
}

}  // namespace

void fixExtension(const PathList& paths, std::size_t i, const KindSet& kinds, std::size_t drawStart,
                  bool rename, bool all, Disk& disk) {
  const std::string_view path = paths[i];
  if (!kinds.isImage()) return;
  std::string type(kinds.draw(drawStart).word);
  // Whatever the draw gave, a name that fits the content stays: a raw
  // camera file is both cr2 and tif, and raw software goes by its name.
  const std::string_view found = extensionOf(path);
  const std::string extension = lowerForComparison(found);
  const std::string_view word = extension.size() > 1 ? std::string_view(extension).substr(1) : "";
  if (rightWord(kinds, word, type)) {
    if (all) {
      disk.writeOut(std::string(path) + " has the correct " + std::string(word) + " extension\n");
    }
    return;
  }
  const std::string newName = withExtension(path, found, type);
  disk.writeOut(std::string(path) + " should have a " + type + " extension\n");
  if (!rename) return;
  disk.writeOut(std::string(path) + " renamed to " + newName + "\n");
  // The line is the record of the rename: out before the act, so that a run
  // ended at any moment has named every rename it made, and a reader gone
  // away stops the renames at the next.
  disk.flushAll();
  if (auto failed = disk.renameNoReplace(paths.systemPath(i), paths.systemPathOf(i, newName))) {
    disk.writeOut("rename " + std::string(path) + " " + newName + ": " + failed.message + "\n");
  }
}

Error fixExtensions(const FixextOptions& options, bool all, Disk& disk) {
  auto [paths, error] = getFiles(patternOrAll(options.files));
  // A rename can change what a later path of the list holds (a link to the
  // renamed file, or to the name it takes), so each path is judged by what
  // it holds when the loop reaches it.
  Prober prober(paths, ProbeOptions{.confirm = options.rename});
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const KindSet kinds = prober.next().kinds;
    // Only an image takes a draw.
    if (kinds.isImage()) fixExtension(paths, i, kinds, randomStart(), options.rename, all, disk);
  }
  return error;
}

}  // namespace picsift

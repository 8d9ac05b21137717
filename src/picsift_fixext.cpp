#include "picsift_fixext.h"

#include "file.h"
#include "media_probe.h"
#include "media_types.h"
#include "text.h"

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

// Return the extension of path: from the last "." of its last element on,
// or an empty text.
std::string_view extensionOf(std::string_view path) {
  auto dot = path.find_last_of('.');
  return dot != std::string_view::npos && dot >= lastElementStart(path) ? path.substr(dot)
                                                                        : std::string_view();
}

// Return path with its extension (the text extensionOf found) replaced by
// "." and the type word: the file keeps its folder.
std::string withExtension(std::string_view path, std::string_view extension,
                          std::string_view type) {
  return std::string(path.substr(0, path.size() - extension.size())) + "." + std::string(type);
}

}  // namespace

Error fixExtensions(const std::string& pattern, bool rename, bool all) {
  auto [paths, error] = getFiles(pattern);
  // A rename can change what a later path of the list holds (a link to the
  // renamed file, or to the name it takes), so each path is judged by what
  // it holds when the loop reaches it.
  Prober prober(paths, ProbeOptions{.confirm = rename});
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    Head head = prober.next().head;
    if (!headIsImage(head)) continue;
    std::string type(lookupKind(head, randomStart()).word);
    // The drawn type's word is right, and so is one of any image type the
    // content fits, whatever the draw gave: a raw camera file is both cr2
    // and tif, and raw software goes by its name.
    const std::string_view found = extensionOf(path);
    const std::string extension = lowerForComparison(found);
    const std::string_view word = extension.size() > 1 ? std::string_view(extension).substr(1) : "";
    if (word == type || imageWordFits(head, word)) {
      if (all) {
        platform::writeOut(std::string(path) + " has the correct " + std::string(word) +
                           " extension\n");
      }
      continue;
    }
    const std::string newName = withExtension(path, found, type);
    platform::writeOut(std::string(path) + " should have a " + type + " extension\n");
    if (!rename) continue;
    platform::writeOut(std::string(path) + " renamed to " + newName + "\n");
    if (auto failed =
            platform::renameNoReplace(paths.systemPath(i), paths.systemPathOf(i, newName))) {
      platform::writeOut("rename " + std::string(path) + " " + newName + ": " + failed.message +
                         "\n");
    }
  }
  return error;
}

}  // namespace picsift

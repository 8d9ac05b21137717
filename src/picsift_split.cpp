#include "picsift_split.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "file.h"
#include "media_dimension.h"
#include "media_probe.h"
#include "media_ratio.h"
#include "platform.h"
#include "text.h"
#include "text_path.h"

namespace picsift {
namespace {

constexpr unsigned folderMode = 0777;

// Return why path cannot move into a folder: a root or drive would name a
// place elsewhere, and ".." could climb out. A bare name from the current
// folder's listing is that folder's entry, whatever it looks like.
Error refusal(std::string_view path, bool bareName) {
  if (bareName) return {};
  if (hasRoot(path)) return Error::of("refused: the path has a root or a drive");
  if (holdsParentElement(path)) return Error::of("refused: the path holds a \"..\" element");
  return {};
}

// Make a folder of the target. Returns the failure only when the folder is
// not there after all, so that a move into it can name the real cause.
Error makeTargetFolder(const std::string& folder) {
  const std::string made = platform::madeFolderName(folder);
  Error error = platform::makeFolder(made, folderMode);
  if (error && platform::exists(made)) return {};
  return error;
}

// Make the folders that path brings along inside the target folder, one
// level after the other. Returns the failure of the first that could not be
// made.
Error makeSubFolders(const std::string& folder, char separator, std::string_view path) {
  for (std::size_t sep = elementEnd(path, 0); sep < path.size(); sep = elementEnd(path, sep + 1)) {
    std::string level =
        platform::madeFolderName(folder + separator + std::string(path.substr(0, sep)));
    if (platform::exists(level)) continue;
    TRY(makeTargetFolder(level));
  }
  return {};
}

// Return the separator that path uses, so that a destination built from it
// prints in one style: "/" for a path without one.
char separatorOf(std::string_view path) {
  std::size_t at = elementEnd(path, 0);
  return at == path.size() ? '/' : path[at];
}

// Return whether path already lies in the target folder: its first element
// names the folder as it was made. Another spelling of that name may lead to
// the same folder (letter case on Windows, on FAT and exFAT cards and in
// case-folding folders on Linux), and only the file system can tell: where
// both are there, the same folder is the same volume and index; where one is
// not, the names are compared as the system compares names.
bool liesIn(std::string_view path, const std::string& folder) {
  std::size_t end = elementEnd(path, 0);
  if (end == path.size()) return false;
  const std::string_view first = path.substr(0, end);
  const std::string made = platform::madeFolderName(folder);
  if (first == made) return true;
  auto [here, hereError] = platform::statusOf(first);
  auto [there, thereError] = platform::statusOf(made);
  if (!hereError && !thereError) {
    return here.type == EntryType::folder && here.same(there);
  }
  return platform::sameEntryName(first, made);
}

// Move path into folder, never over a file already there; a failure gets one
// line on standard error, with the reason why its folder could not be made
// when that is what stopped it, and the run goes on.
void moveInto(const std::string& folder, const PathList& paths, std::size_t k,
              const Error& folderError) {
  const std::string_view path = paths[k];
  const char separator = separatorOf(path);
  // The folders on the way have the names that making them gave; the file
  // keeps its own exactly.
  const std::size_t cut = nameStart(path);
  const std::string destination =
      platform::madeFolderName(folder + separator + std::string(path.substr(0, cut))) +
      std::string(path.substr(cut));
  auto fail = [&](const std::string& reason) {
    platform::writeErr("move " + std::string(path) + " " + destination + ": " + reason + "\n");
  };
  // The line that names the move is its record: out before the act, so that
  // a run ended at any moment has named every move it made, and a reader
  // gone away stops the moves at the next.
  platform::flushAll();
  if (Error refused = refusal(path, paths.bareName(k))) return fail(refused.message);
  Error made = folderError ? folderError : makeSubFolders(folder, separator, path);
  if (Error error = platform::renameNoReplace(paths.systemPath(k), destination)) {
    fail(made ? made.message : error.message);
  }
}

// Return the size of image k as the loop finds it, reporting an open that
// fails as a measurement does.
ImageSize measureNow(SizesAtLoop& sizes, const ImageSelection& images, std::size_t k) {
  auto [size, openError] = sizes.next();
  if (openError) platform::writeErr(openFailureLine(images.paths[k], openError));
  return size;
}

// Report, and with move perform, the moves of the images that pattern
// matches: folderOf gives the folder for an image's size (nothing for an
// image that stays), lineOf the line that names the move, and folderError
// the failure of making that folder when the move comes.
template <typename FolderOf, typename LineOf, typename FolderError>
Error sortImages(const std::string& pattern, bool move, FolderOf folderOf, LineOf lineOf,
                 FolderError folderError) {
  auto [images, error] = getMeasuredImages(pattern);
  if (error) return error;
  // A move rests on what the path holds when the loop comes to it: moves
  // change what a later path can hold (a link to a moved image), and so
  // can anyone else.
  SizesAtLoop sizes(images, move);
  for (std::size_t k = 0; k < images.paths.size(); ++k) {
    const std::string_view path = images.paths[k];
    const std::optional<std::string> folder = folderOf(measureNow(sizes, images, k));
    // Sorted by an earlier run: it stays, and says nothing.
    if (!folder || liesIn(path, *folder)) continue;
    platform::writeOut(lineOf(path, *folder));
    if (move) moveInto(*folder, images.paths, k, folderError(*folder));
  }
  return {};
}

Error splitOnOrientation(const std::string& pattern, bool move) {
  // Both folders exist before anything is selected, so a second run finds
  // them among the matches (and skips them, as they are not images).
  const Error portrait = makeTargetFolder("portrait");
  const Error landscape = makeTargetFolder("landscape");
  platform::writeOut("Splitting on Orientation\n");
  return sortImages(
      pattern, move,
      [](ImageSize size) -> std::optional<std::string> {
        return divIntImgSize(size.width, size.height) < 1 ? "portrait" : "landscape";
      },
      [](std::string_view path, const std::string& folder) {
        return "Moving " + std::string(path) + " to " + folder + "\n";
      },
      [&](const std::string& folder) { return folder == "portrait" ? portrait : landscape; });
}

Error splitOnRatio(const std::string& rule, double value, const std::string& pattern, bool move) {
  return sortImages(
      pattern, move,
      [&](ImageSize size) -> std::optional<std::string> {
        if (!(imgRatio(size.width, size.height) == value)) return std::nullopt;
        return rule;
      },
      [](std::string_view path, const std::string& folder) {
        return std::string(path) + " moved to " + folder + "\n";
      },
      // Made per match rather than once, so a folder removed meanwhile comes back.
      [](const std::string& folder) { return makeTargetFolder(folder); });
}

}  // namespace

bool isOrientationRule(std::string_view rule) {
  static constexpr std::array<std::string_view, 7> words = {
      "O", "o", "OR", "or", "Orientation", "orientation", "ORIENTATION"};
  for (std::string_view word : words) {
    if (rule == word) return true;
  }
  return false;
}

std::optional<double> parseRuleValue(std::string_view rule) {
  std::string_view body = rule;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equalsIgnoringAsciiCase(body, "inf") || equalsIgnoringAsciiCase(body, "infinity")) {
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (equalsIgnoringAsciiCase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // The conversion alone is too lenient (it takes "nan(...)" and "infinityx"
  // prefixes), so the whole text is checked first.
  std::size_t i = 0, digits = 0;
  for (; i < body.size() && isDigit(body[i]); ++i) ++digits;
  if (i < body.size() && body[i] == '.') {
    for (++i; i < body.size() && isDigit(body[i]); ++i) ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t start = i;
    while (i < body.size() && isDigit(body[i])) ++i;
    if (i == start) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;

  // The C library's conversion is correctly rounded and, unlike the C++
  // library's, needs no math library loaded on every run. A magnitude
  // beyond the range comes back infinite and is refused; one below it comes
  // back as zero.
  const std::string text(body);
  const double value = std::strtod(text.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return negative ? -value : value;
}

Error splitFiles(const SplitOptions& options) {
  const std::string& rule = options.on;
  const std::string pattern(patternOrAll(options.files));
  const bool move = options.move;
  if (isOrientationRule(rule)) return splitOnOrientation(pattern, move);
  const std::optional<double> value = parseRuleValue(rule);
  if (!value) {
    platform::writeOut(rule + " is not a proper value.");
    return {};
  }
  return splitOnRatio(rule, *value, pattern, move);
}

}  // namespace picsift

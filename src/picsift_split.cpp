#include "picsift_split.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "file.h"
#include "file_disk.h"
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

// Return the separator that path uses, so that a destination built from it
// prints in one style: "/" for a path without one.
char separatorOf(std::string_view path) {
  std::size_t at = elementEnd(path, 0);
  return at == path.size() ? '/' : path[at];
}

// Return whether a move can change what path i of paths holds: a move
// renames one entry, so only a path that resolves through another entry can
// lose or change its file, a link above all, or a path of a folder that
// another spelling in the list may also name (a link to a folder, a bind
// mount). A file that the listing calls a regular file, in a list whose
// paths all lie in one folder, is reached through its own entry alone.
bool movesCanReach(const PathList& paths, std::size_t i, bool oneFolder) {
  return !oneFolder || paths.type(i) != EntryType::regular;
}

// Return whether every path of paths lies in the folder of the first one,
// spelt alike.
bool inOneFolder(const PathList& paths) {
  if (paths.size() == 0) return true;
  const std::string_view first = paths[0];
  const std::string_view folder = first.substr(0, nameStart(first));
  for (std::size_t i = 1; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    if (nameStart(path) != folder.size() || !path.starts_with(folder)) return false;
  }
  return true;
}

// Call the splitter for every image among the matches of pattern, in order,
// with the size the image has when the loop comes to it; returns the error
// of a malformed pattern. What counts as an image is taken before anything
// moves, since a move changes what a later path can hold (a link to a moved
// image), and each move rests on a read of its path made when the loop comes
// to it.
Error splitImages(const std::string& pattern, Splitter& splitter, Disk& disk) {
  auto [paths, error] = getFiles(pattern);
  if (error) return error;
  if (!splitter.moves()) {
    const ImageSelection images = selectImages(paths, 0);
    SizesAtLoop sizes(images, false);
    for (std::size_t k = 0; k < images.paths.size(); ++k) {
      auto [size, openError] = sizes.next();
      if (openError) disk.writeErr(openFailureLine(images.paths[k], openError));
      if (auto folder = splitter.target(images.paths[k], size))
        splitter.act(images.paths, k, *folder);
    }
    return {};
  }
  // Each path is read once, when the loop comes to it. Until the first move
  // nothing has changed what a path holds, and no move changes what a path
  // out of its reach holds, so for those that read alone tells whether it
  // is an image: over images sorted already (a second run) it is the only
  // read.
  Prober atLoop(paths, ProbeOptions{.measure = true, .confirm = true});
  std::size_t from = 0;
  std::optional<std::string> firstFolder;
  for (; from < paths.size(); ++from) {
    FileProbe probe = atLoop.next();
    if (!probe.kinds.isImage()) continue;
    if ((firstFolder = splitter.target(paths[from], probe.size))) break;
  }
  if (!firstFolder) return {};
  // The images among the paths after it that a move can reach, taken
  // before the first move.
  const bool oneFolder = inOneFolder(paths);
  PathList reachable;
  for (std::size_t i = from + 1; i < paths.size(); ++i) {
    if (movesCanReach(paths, i, oneFolder)) reachable.addFrom(paths, i);
  }
  const ImageSelection images = selectImages(reachable, 0);
  splitter.act(paths, from, *firstFolder);
  std::size_t nextImage = 0;  // in images, whose paths come in list order
  for (std::size_t i = from + 1; i < paths.size(); ++i) {
    FileProbe probe = atLoop.next();
    if (movesCanReach(paths, i, oneFolder)) {
      if (nextImage == images.paths.size() || images.paths[nextImage] != paths[i]) continue;
      ++nextImage;
      // An image before the first move, whatever the path holds now.
      if (probe.openError) disk.writeErr(openFailureLine(paths[i], probe.openError));
    } else if (!probe.kinds.isImage()) {
      continue;
    }
    if (auto folder = splitter.target(paths[i], probe.size)) splitter.act(paths, i, *folder);
  }
  return {};
}

}  // namespace

std::optional<Splitter> Splitter::begin(const std::string& rule, bool move, Disk& disk) {
  Splitter splitter(rule, move, disk);
  if (isOrientationRule(rule)) {
    splitter.byOrientation_ = true;
    // Both folders exist before anything is selected, so a second run finds
    // them among the matches (and skips them, as they are not images).
    splitter.portraitError_ = splitter.makeTargetFolder("portrait");
    splitter.landscapeError_ = splitter.makeTargetFolder("landscape");
    disk.writeOut("Splitting on Orientation\n");
    return splitter;
  }
  const std::optional<double> value = parseRuleValue(rule);
  if (!value) {
    disk.writeOut(rule + " is not a proper value.");
    return std::nullopt;
  }
  splitter.value_ = *value;
  return splitter;
}

Splitter::Splitter(const std::string& rule, bool move, Disk& disk)
    : disk_(&disk), rule_(rule), move_(move) {}

std::optional<std::string> Splitter::target(std::string_view path, ImageSize size) {
  if (byOrientation_) {
    std::string folder = isPortrait(size.width, size.height) ? "portrait" : "landscape";
    // Sorted by an earlier run: it stays, and says nothing.
    if (liesIn(path, folder)) return std::nullopt;
    return folder;
  }
  if (!(imgRatio(size.width, size.height) == value_) || liesIn(path, rule_)) return std::nullopt;
  return rule_;
}

void Splitter::act(const PathList& paths, std::size_t k, const std::string& folder) {
  if (byOrientation_) {
    disk_->writeOut("Moving " + std::string(paths[k]) + " to " + folder + "\n");
    if (move_) moveInto(folder, paths, k, folder == "portrait" ? portraitError_ : landscapeError_);
    return;
  }
  disk_->writeOut(std::string(paths[k]) + " moved to " + folder + "\n");
  // Made per match rather than once, so a folder removed meanwhile comes
  // back.
  if (move_) moveInto(folder, paths, k, makeTargetFolder(folder));
}

bool Splitter::liesIn(std::string_view path, const std::string& folder) {
  const std::size_t end = elementEnd(path, 0);
  if (end == path.size()) return false;
  const std::string_view first = path.substr(0, end);
  const std::string made = platform::madeFolderName(folder);
  if (first == made) return true;
  // A list holds many paths of each folder: the disk is asked once for each.
  knownKey_.assign(made).push_back('\0');
  knownKey_.append(first);
  if (auto at = known_.find(knownKey_); at != known_.end()) return at->second;
  const bool same = disk_->sameFolder(first, made);
  known_.emplace(knownKey_, same);
  return same;
}

Error Splitter::makeTargetFolder(const std::string& folder) {
  const std::string made = platform::madeFolderName(folder);
  Error error = disk_->makeFolder(made, folderMode);
  // A new folder can be what a spelling met before names now.
  if (!error) known_.clear();
  if (error && disk_->exists(made)) return {};
  return error;
}

Error Splitter::makeSubFolders(const std::string& folder, char separator, std::string_view path) {
  for (std::size_t sep = elementEnd(path, 0); sep < path.size(); sep = elementEnd(path, sep + 1)) {
    std::string level = platform::madeFolderName(joinPath(folder, path.substr(0, sep), separator));
    if (disk_->exists(level)) continue;
    TRY(makeTargetFolder(level));
  }
  return {};
}

void Splitter::moveInto(const std::string& folder, const PathList& paths, std::size_t k,
                        const Error& folderError) {
  const std::string_view path = paths[k];
  const char separator = separatorOf(path);
  const std::string destination = moveDestination(folder, path);
  auto fail = [&](const std::string& reason) {
    disk_->writeErr("move " + std::string(path) + " " + destination + ": " + reason + "\n");
  };
  // The line that names the move is its record: out before the act, so that
  // a run ended at any moment has named every move it made, and a reader
  // gone away stops the moves at the next.
  disk_->flushAll();
  if (Error refused = refusal(path, paths.bareName(k))) return fail(refused.message);
  Error made = folderError ? folderError : makeSubFolders(folder, separator, path);
  if (Error error = disk_->renameNoReplace(paths.systemPath(k), destination)) {
    fail(made ? made.message : error.message);
  }
}

std::string moveDestination(std::string_view folder, std::string_view path) {
  // The folders on the way have the names that making them gave; the file
  // keeps its own exactly.
  const std::size_t cut = nameStart(path);
  return platform::madeFolderName(joinPath(folder, path.substr(0, cut), separatorOf(path))) +
         std::string(path.substr(cut));
}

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

Error splitFiles(const SplitOptions& options, Disk& disk) {
  std::optional<Splitter> splitter = Splitter::begin(options.on, options.move, disk);
  if (!splitter) return {};
  return splitImages(std::string(patternOrAll(options.files)), *splitter, disk);
}

}  // namespace picsift

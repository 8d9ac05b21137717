#include "picsift_undo.h"

#include <algorithm>
#include <map>
#include <set>

#include "picsift_split.h"
#include "platform_path.h"
#include "text_path.h"

namespace picsift {
namespace {

constexpr std::string_view movingStart = "Moving ";
constexpr std::string_view ratioMiddle = " moved to ";
constexpr std::string_view renameMiddle = " renamed to ";
constexpr std::string_view orientationLine = "Splitting on Orientation";

// Return text as UTF-8: a UTF-16 text with its mark (as Windows shells
// save what they redirect) is converted, a UTF-8 mark dropped.
std::string asUtf8(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::string(text.substr(3));
  const bool little = text.starts_with("\xFF\xFE");
  if (!little && !text.starts_with("\xFE\xFF")) return std::string(text);
  std::u16string units;
  for (std::size_t at = 2; at + 1 < text.size(); at += 2) {
    const auto first = static_cast<unsigned char>(text[at]);
    const auto second = static_cast<unsigned char>(text[at + 1]);
    units += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
  }
  return platform::toUtf8(units);
}

// Return whether word can be the type word fixext put after the dot.
bool isTypeWord(std::string_view word) {
  if (word.empty()) return false;
  return std::none_of(word.begin(), word.end(),
                      [](char c) { return c == '.' || c == ' ' || isSeparator(c); });
}

// Return the rename that line names when it splits at the " renamed to "
// at `at`: the new name is the old one up to its extension, a dot and a
// type word.
std::optional<RecordAct> renameAt(std::string_view line, std::size_t at) {
  const std::string_view from = line.substr(0, at);
  const std::string_view to = line.substr(at + renameMiddle.size());
  if (from.empty()) return std::nullopt;
  const std::string_view stem = from.substr(0, from.size() - extensionOf(from).size());
  if (!to.starts_with(stem) || to.size() <= stem.size() || to[stem.size()] != '.') {
    return std::nullopt;
  }
  if (!isTypeWord(to.substr(stem.size() + 1))) return std::nullopt;
  return RecordAct{.kind = RecordAct::Kind::rename,
                   .from = std::string(from),
                   .to = std::string(to),
                   .folder = {}};
}

// Return the folder chain of a destination, outermost first: every folder
// on its way, cleaned ("landscape", "landscape\pics").
std::vector<std::string> foldersOf(std::string_view destination) {
  std::vector<std::string> chain;
  const std::size_t cut = nameStart(destination);
  for (std::size_t sep = elementEnd(destination, 0); sep < cut;
       sep = elementEnd(destination, sep + 1)) {
    std::string folder = cleanPath(destination.substr(0, sep));
    if (folder != "." && (chain.empty() || chain.back() != folder)) chain.push_back(folder);
  }
  return chain;
}

std::size_t depthOf(std::string_view cleaned) {
  return static_cast<std::size_t>(std::count(cleaned.begin(), cleaned.end(), '\\'));
}

// Return why split never made the move, or an empty text: it moves no path
// with a root, a drive or "..", but a bare name of the folder it was run in.
std::string refusalOf(std::string_view path) {
  if (holdsParentElement(path)) return "split moves no path that holds \"..\"";
  if (hasRoot(path) && nameStart(path) != 0) return "split moves no path with a root or a drive";
  return {};
}

// Return the path to hand the system for where a file goes back to: a bare
// name that looks like a drive ("Z:b.png", a name on Linux) is the entry of
// the current folder.
std::string systemTarget(const std::string& path) {
  if (hasRoot(path) && nameStart(path) == 0) return platform::folderForNames(".") + "\\" + path;
  return path;
}

Result<std::string> readAll(const std::string& name) {
  const bool fromInput = name.empty() || name == "-";
  platform::File file = platform::standardInput();
  if (!fromInput) {
    auto [opened, error] = platform::openRead(name);
    if (error) return Failed{Error::of("cannot read record '" + name + "': " + error.message)};
    file = opened;
  }
  std::string text;
  std::string block(64 * 1024, '\0');
  Error failed;
  for (;;) {
    auto [got, error] = platform::read(file, block.data(), block.size());
    if (error) {
      failed = Error::of("cannot read record '" + (fromInput ? std::string("-") : name) +
                         "': " + error.message);
      break;
    }
    if (got == 0) break;
    text.append(block, 0, got);
  }
  if (!fromInput) platform::close(file);
  if (failed) return Failed{failed};
  return {std::move(text), Error{}};
}

}  // namespace

std::vector<std::string> recordLines(std::string_view bytes) {
  const std::string text = asUtf8(bytes);
  std::vector<std::string> lines;
  bool everyCr = true, anyEnded = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    anyEnded = true;
    if (end == at || text[end - 1] != '\r') everyCr = false;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (anyEnded && everyCr) {
    for (std::string& line : lines) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
  }
  return lines;
}

std::optional<RecordAct> parseActLine(std::string_view line) {
  if (line.starts_with(movingStart)) {
    for (std::string_view folder : {"portrait", "landscape"}) {
      const std::string end = " to " + std::string(folder);
      if (line.size() > movingStart.size() + end.size() && line.ends_with(end)) {
        const std::string_view from =
            line.substr(movingStart.size(), line.size() - movingStart.size() - end.size());
        return RecordAct{.kind = RecordAct::Kind::move,
                         .from = std::string(from),
                         .to = moveDestination(folder, from),
                         .folder = std::string(folder)};
      }
    }
  }
  // A ratio rule is a number, which holds no space: the last " moved to "
  // is the one.
  if (const std::size_t at = line.rfind(ratioMiddle); at != line.npos && at > 0) {
    const std::string_view rule = line.substr(at + ratioMiddle.size());
    if (!rule.empty() && rule.find(' ') == rule.npos && !isOrientationRule(rule) &&
        parseRuleValue(rule)) {
      const std::string_view from = line.substr(0, at);
      return RecordAct{.kind = RecordAct::Kind::move,
                       .from = std::string(from),
                       .to = moveDestination(rule, from),
                       .folder = std::string(rule)};
    }
  }
  // A name may hold " renamed to " too; only one split makes the new name
  // the old one with another type word, and a line that two would fit is
  // nobody's.
  std::optional<RecordAct> found;
  for (std::size_t at = line.find(renameMiddle); at != line.npos;
       at = line.find(renameMiddle, at + 1)) {
    if (auto act = renameAt(line, at)) {
      if (found) return std::nullopt;
      found = std::move(act);
    }
  }
  return found;
}

std::string failurePrefix(const RecordAct& act) {
  return (act.kind == RecordAct::Kind::move ? "move " : "rename ") + act.from + " " + act.to + ": ";
}

Record readRecord(const std::vector<std::string>& lines) {
  Record record;
  std::vector<std::size_t> actLine;  // the line of each act
  std::map<std::string, std::vector<std::size_t>, std::less<>> byPrefix;
  std::vector<std::size_t> failureLines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line == orientationLine) {
      record.orientation = true;
    } else if (auto act = parseActLine(line)) {
      byPrefix[failurePrefix(*act)].push_back(record.acts.size());
      actLine.push_back(k);
      record.acts.push_back(std::move(*act));
    } else if (line.starts_with("move ") || line.starts_with("rename ")) {
      failureLines.push_back(k);
    }
  }
  for (std::size_t k : failureLines) {
    const std::string_view line = lines[k];
    for (std::size_t colon = line.find(": "); colon != line.npos;
         colon = line.find(": ", colon + 1)) {
      auto it = byPrefix.find(line.substr(0, colon + 2));
      if (it == byPrefix.end()) continue;
      // The act that printed this failure is the latest before it; failure
      // lines given after the whole record go to the first still unmarked.
      std::optional<std::size_t> pick;
      for (std::size_t a : it->second) {
        if (record.acts[a].failed) continue;
        if (actLine[a] < k) {
          pick = a;
        } else if (!pick) {
          pick = a;
          break;
        }
      }
      if (pick) record.acts[*pick].failed = true;
      break;
    }
  }
  return record;
}

Error undoRecord(const UndoOptions& options) {
  auto [text, error] = readAll(options.record);
  TRY(error);
  const Record record = readRecord(recordLines(text));
  text.clear();

  // What the undo takes out of the folders, to tell which are left empty,
  // and, in a report, where the files it would move back would be: an
  // earlier act's file is where a later act's undo puts it.
  std::set<std::string, std::less<>> gone, arrived;
  auto present = [&](const std::string& path) {
    if (!options.move) {
      const std::string key = cleanPath(path);
      if (arrived.contains(key)) return true;
      if (gone.contains(key)) return false;
    }
    return platform::exists(path);
  };
  std::vector<std::string> folders;
  auto addFolder = [&](const std::string& folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  };
  for (std::size_t k = record.acts.size(); k-- > 0;) {
    const RecordAct& act = record.acts[k];
    const bool move = act.kind == RecordAct::Kind::move;
    std::string skip;
    if (act.failed) {
      skip = move ? "its move failed" : "its rename failed";
    } else if (std::string refused = move ? refusalOf(act.from) : ""; !refused.empty()) {
      skip = refused;
    } else if (!present(act.to)) {
      skip = "nothing at " + act.to;
    }
    if (!skip.empty()) {
      platform::writeOut("Skipping " + act.from + ": " + skip + "\n");
      continue;
    }
    platform::writeOut(move ? "Moving " + act.to + " back to " + act.from + "\n"
                            : act.to + " renamed back to " + act.from + "\n");
    gone.insert(cleanPath(act.to));
    arrived.erase(cleanPath(act.to));
    arrived.insert(cleanPath(act.from));
    if (move) {
      for (std::string& folder : foldersOf(act.to)) addFolder(folder);
    }
    if (!options.move) continue;
    // The line is the record of the act: out before it.
    platform::flushAll();
    if (Error failed = platform::renameNoReplace(act.to, systemTarget(act.from))) {
      platform::writeErr((move ? "move " : "rename ") + act.to + " " + act.from + ": " +
                         failed.message + "\n");
      gone.erase(cleanPath(act.to));
    }
  }
  // split makes both folders of the orientation rule, whatever goes there.
  if (record.orientation) {
    addFolder("portrait");
    addFolder("landscape");
  }
  std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return depthOf(a) > depthOf(b);
  });
  for (const std::string& folder : folders) {
    bool empty = true;
    const Error listing =
        platform::listFolder(folder, [&](std::string_view name, platform::EntryType) {
          empty = gone.contains(cleanPath(folder + "\\" + std::string(name)));
          return empty;
        });
    // A report also counts the files its undo would bring into the folder.
    const std::string inside = folder + "\\";
    const auto next = arrived.lower_bound(inside);
    if (next != arrived.end() && next->starts_with(inside)) empty = false;
    if (listing || !empty) continue;
    platform::writeOut("Removing folder " + folder + "\n");
    gone.insert(folder);
    if (!options.move) continue;
    platform::flushAll();
    if (Error failed = platform::removeEmptyFolder(folder)) {
      platform::writeErr("remove " + folder + ": " + failed.message + "\n");
    }
  }
  return {};
}

}  // namespace picsift

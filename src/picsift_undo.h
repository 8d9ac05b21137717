// The undo program: reading what split -m and fixext -r printed, and putting
// each file back where it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

namespace picsift {

// One act that a record names: a move into a folder or a rename.
struct RecordAct {
  enum class Kind { move, rename };
  Kind kind = Kind::move;
  std::string from;     // where the file was, as printed
  std::string to;       // where the act put it: the destination, or the new name
  std::string folder;   // a move's target folder, as the line names it
  bool failed = false;  // a failure line of the record names the act
  friend bool operator==(const RecordAct&, const RecordAct&) = default;
};

// What a record holds: its acts in the order they were made.
struct Record {
  std::vector<RecordAct> acts;
  // The record holds "Splitting on Orientation": both folders were made.
  bool orientation = false;
};

// Return the lines of a record: LF ends a line; CR before it is dropped only
// when every line ends in CR LF, as a name may end in CR on Linux. A UTF-8
// byte-order mark is skipped and a UTF-16 text (with its mark) is read as
// UTF-8. A last line without its LF is taken too.
std::vector<std::string> recordLines(std::string_view text);

// Return the act that one line names, or none for any other line: "Moving P
// to portrait" (or landscape), "P moved to R" (R a ratio rule, which holds
// no space: the last " moved to " splits) and "P renamed to N" (N is P with
// its extension replaced by a word, which picks the one split). Failure
// lines and every other line give none.
std::optional<RecordAct> parseActLine(std::string_view line);

// Return the text a failure line of act begins with: "move P D: " or
// "rename P N: ".
std::string failurePrefix(const RecordAct& act);

// Return the acts of a record's lines, each marked failed when a failure
// line names it: the latest act before that line with the same paths, or
// else the first after it (failure lines given after the record).
Record readRecord(const std::vector<std::string>& lines);

struct UndoOptions {
  std::string record;  // the record's path; empty or "-" for standard input
  bool move = false;   // without it, only report
};

// Read the record and put its files back, last act first, never over a file;
// without move only report. Acts that failed or whose file is not at its
// destination are reported and skipped; then the folders the record names as
// destinations are removed where nothing is left in them, deepest first.
// Returns the error of reading the record.
Error undoRecord(const UndoOptions& options);

}  // namespace picsift

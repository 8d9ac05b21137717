// The split command: sorting images into folders by orientation or ratio.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "file.h"
#include "file_disk.h"
#include "media_dimension.h"
#include "platform.h"

namespace picsift {

// The split command's options.
struct SplitOptions {
  std::string files;  // the pattern, as typed; none means every file
  std::string on;     // the rule
  bool move = false;
};

// Report, and with move perform, the sorting of the images that the pattern
// matches by the rule, through disk. Returns the error of a malformed
// pattern, after what was printed before the selection.
Error splitFiles(const SplitOptions& options, Disk& disk = systemDisk());

// What split decides and does for each image its loop reaches, all of it
// through a disk: which folder the image belongs in, the line it prints, and
// the move.
class Splitter {
 public:
  // Begin a split by rule, with move the moves too. For an orientation word,
  // make portrait and landscape (a failure is kept for the moves into the
  // folder) and print the heading. Returns no splitter, after printing
  // "<rule> is not a proper value.", for a rule that is no value either.
  static std::optional<Splitter> begin(const std::string& rule, bool move, Disk& disk);

  // Return whether the images are moved, not only reported.
  bool moves() const { return move_; }
  // Return the folder the image at path, of size, belongs in, or none when
  // it stays: another ratio, or in that folder already (its first element
  // names the folder, in the spelling or another one the disk calls the same
  // folder; asked once for each first element and folder until a folder is
  // made).
  std::optional<std::string> target(std::string_view path, ImageSize size);
  // Print the line of image k of paths going to folder and, with move, move
  // it there (the folders its path brings along made inside), never over a
  // file: the line is flushed before the move. A refused path or a failed
  // move gets one line on standard error, with the reason why a folder could
  // not be made where that is what stopped it, and the run goes on.
  void act(const PathList& paths, std::size_t k, const std::string& folder);

 private:
  Splitter(const std::string& rule, bool move, Disk& disk);
  // Return whether path's first element names folder as it was made.
  bool liesIn(std::string_view path, const std::string& folder);
  // Make a folder; returns the failure only when the folder is not there
  // after all, so that a move into it can name the real cause.
  Error makeTargetFolder(const std::string& folder);
  // Make the folders that path brings along inside folder, one level after
  // the other; returns the failure of the first that could not be made.
  Error makeSubFolders(const std::string& folder, char separator, std::string_view path);
  void moveInto(const std::string& folder, const PathList& paths, std::size_t k,
                const Error& folderError);

  Disk* disk_;
  std::string rule_;
  bool move_;
  bool byOrientation_ = false;
  double value_ = 0;
  Error portraitError_;
  Error landscapeError_;
  // What the disk said of a folder and a first element, keyed by both.
  std::map<std::string, bool, std::less<>> known_;
  std::string knownKey_;
};

// Return the destination that split gives path moved into folder: the
// folder, the folders path brings along joined with the separator path uses
// first ("/" for a bare name), named as the system makes folders, and the
// name itself.
std::string moveDestination(std::string_view folder, std::string_view path);

// Return whether a split rule is one of the seven orientation words, compared
// byte for byte.
bool isOrientationRule(std::string_view rule);

// Return the value of a numeric split rule: a plain decimal number with an
// optional sign and exponent, or inf, infinity or nan in any letter case.
// Returns no value for any other text and for a magnitude beyond the double
// range; a magnitude below it gives zero.
std::optional<double> parseRuleValue(std::string_view rule);

}  // namespace picsift

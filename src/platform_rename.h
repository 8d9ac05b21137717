// The order of the ways a rename that never replaces is made of, apart from
// the system calls that take them, so that every refusal can be met on a
// fake of the system. Pure: builds and is tested on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace picsift::platform {

// The ways, in the order they are tried.
enum class RenameWay : unsigned char {
  // One call that refuses an existing target (renameat2 with
  // RENAME_NOREPLACE): nothing can come between.
  noReplace,
  // A hard link under the new name, which fails when the name exists, then
  // the old name removed: for file systems that refuse the first way.
  link,
  // The new name made as a new empty file, which fails when the name exists
  // (also in another letter case where the file system folds them), then a
  // plain rename onto it: for file systems that refuse both (FAT and exFAT
  // through FUSE). A kill between the two leaves the empty file under the
  // new name, which a later rename refuses as it refuses any file.
  reserve,
};

// The system's answers. Each call returns 0 or the error number (errno).
class RenameCalls {
 public:
  virtual ~RenameCalls() = default;
  virtual int renameNoReplace(const std::string& from, const std::string& to) = 0;
  virtual int link(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // Make path a new empty file, refusing when any entry has the name (or a
  // name the file system takes as the same); made gets the new file's
  // identity.
  virtual int createNew(const std::string& path, FileIdentity& made) = 0;
  // Rename, replacing whatever file is at to.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Tell the identity of what path names, links not followed, and whether
  // it is an empty regular file.
  virtual int look(const std::string& path, FileIdentity& identity, bool& emptyFile) = 0;
  // Tell the device of the folder that holds path.
  virtual int folderDevice(const std::string& path, std::uint64_t& device) = 0;
};

struct RenameOutcome {
  int error = 0;
  // The way the file system took: the one that did the rename, or whose
  // refusal was its own (the name exists, no permission) and is the answer.
  RenameWay way = RenameWay::noReplace;
};

// Rename from to to without replacing a file, trying the ways from first on;
// a way is left for the next only on the errors that mean the file system
// does not offer it. A failure leaves from as it was and removes what the
// attempt made, except a reservation that is no longer the empty file made.
RenameOutcome renameByWays(RenameCalls& calls, const std::string& from, const std::string& to,
                           RenameWay first);

// Renames without replacing, remembering for each device which way its file
// system took once a way was refused there, so that a folder of a thousand
// files meets the refusals once. Until a refusal comes, a rename is one call.
class NoReplaceRenamer {
 public:
  explicit NoReplaceRenamer(RenameCalls& calls) : calls_(calls) {}
  // Return 0 or the error number of the rename.
  int rename(const std::string& from, const std::string& to);

 private:
  RenameCalls& calls_;
  std::vector<std::pair<std::uint64_t, RenameWay>> learned_;
};

}  // namespace picsift::platform

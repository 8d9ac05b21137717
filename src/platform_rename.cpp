#include "platform_rename.h"

#include <cerrno>

namespace picsift::platform {
namespace {

// The answers of a system or file system that does not offer a call, as
// against one that refuses this rename.
bool notOffered(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTTY || error == EOPNOTSUPP ||
         error == ENOTSUP;
}

// FAT has no hard links, and says so with EPERM.
bool linkNotOffered(int error) { return notOffered(error) || error == EPERM; }

int byLink(RenameCalls& calls, const std::string& from, const std::string& to) {
  if (int error = calls.link(from, to)) return error;
  if (int error = calls.unlink(from)) {
    calls.unlink(to);
    return error;
  }
  return 0;
}

int byReservation(RenameCalls& calls, const std::string& from, const std::string& to) {
  FileIdentity made;
  if (int error = calls.createNew(to, made)) return error;
  const int error = calls.rename(from, to);
  if (error == 0) return 0;
  // Only the empty file made here goes: anything else under the name since
  // is someone's.
  FileIdentity now;
  bool empty = false;
  if (calls.look(to, now, empty) == 0 && empty && now == made) calls.unlink(to);
  return error;
}

}  // namespace

RenameOutcome renameByWays(RenameCalls& calls, const std::string& from, const std::string& to,
                           RenameWay first) {
  if (first == RenameWay::noReplace) {
    const int error = calls.renameNoReplace(from, to);
    if (!notOffered(error)) return {error, RenameWay::noReplace};
  }
  if (first <= RenameWay::link) {
    const int error = byLink(calls, from, to);
    if (!linkNotOffered(error)) return {error, RenameWay::link};
  }
  return {byReservation(calls, from, to), RenameWay::reserve};
}

int NoReplaceRenamer::rename(const std::string& from, const std::string& to) {
  // Until a file system has refused a way, no device is looked up: a rename
  // on a local disk stays one call.
  std::uint64_t device = 0;
  const bool looked = !learned_.empty() && calls_.folderDevice(to, device) == 0;
  RenameWay* learned = nullptr;
  for (auto& [known, way] : learned_) {
    if (looked && known == device) learned = &way;
  }
  const RenameWay first = learned ? *learned : RenameWay::noReplace;
  const RenameOutcome outcome = renameByWays(calls_, from, to, first);
  if (learned) {
    *learned = outcome.way;
  } else if (looked || (outcome.way != first && calls_.folderDevice(to, device) == 0)) {
    learned_.emplace_back(device, outcome.way);
  }
  return outcome.error;
}

}  // namespace picsift::platform

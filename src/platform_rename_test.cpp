/*
 * Drives the rename order and the renamer that remembers devices against an in-memory file system,
 * so each refusal can be produced at will. The fake records the calls it gets, and the tests
 * compare the error, the way taken, the exact call sequence and the files left behind. A first
 * table covers one rename per fresh system; later tests reuse one system across renames, clearing
 * the recorded calls between them so that each list shows a single rename.
 */
#include "platform_rename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform = picsift::platform;
using platform::FileIdentity;
using platform::RenameWay;

namespace {

// Folds ASCII letters only and leaves other bytes alone, so "B.JPG" and "b.jpg" give the same key.
std::string folded(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

// A folder in memory whose file system answers as it is told: each call
// either gives the error set for it or does what the system would. Every
// call is recorded by name.
class FakeSystem : public platform::RenameCalls {
 public:
  // The index plays the part of a file's identity: a link copies it to the second name, while a
  // file put anew gets a fresh one even under an old name.
  struct File {
    std::string content;
    std::uint64_t index;
  };
  // Errors given instead of acting, 0 to act.
  int renameNoReplaceError = 0, linkError = 0, unlinkError = 0, createError = 0, renameError = 0;
  bool foldsCase = false;  // names that differ only in ASCII letter case are one
  // Run after a plain rename has failed, as another program could.
  std::function<void()> meanwhile;
  // Calls are recorded before any error is returned, so refused ones count too. Only unlink adds
  // its path, which tells the removal of the old name from the removal of the new one. look()
  // records nothing, so the expected lists never show it.
  std::vector<std::string> calls;

  // Replaces whatever the name held and takes the next index, so a file written over a reservation
  // no longer matches the identity createNew() reported.
  void put(const std::string& name, const std::string& content) {
    files_[key(name)] = File{content, ++lastIndex_};
  }
  // The files afterwards, as "name=content".
  std::vector<std::string> disk() const {
    std::vector<std::string> out;
    for (const auto& [name, file] : files_) out.push_back(name + "=" + file.content);
    return out;
  }

  int renameNoReplace(const std::string& from, const std::string& to) override {
    calls.push_back("renameNoReplace");
    if (renameNoReplaceError) return renameNoReplaceError;
    if (!has(from)) return ENOENT;
    if (has(to)) return EEXIST;
    return move(from, to);
  }
  // Both names stay on disk until unlink() removes one, as with a real hard link.
  int link(const std::string& from, const std::string& to) override {
    calls.push_back("link");
    if (linkError) return linkError;
    if (!has(from)) return ENOENT;
    if (has(to)) return EEXIST;
    files_[key(to)] = files_[key(from)];
    return 0;
  }
  // unlinkError alone does nothing: refuseUnlinkOf() must name the path as well, spelled as the
  // caller passes it, since this comparison does not fold case.
  int unlink(const std::string& path) override {
    calls.push_back("unlink " + path);
    if (unlinkError && path == unlinkRefused_) return unlinkError;
    return files_.erase(key(path)) ? 0 : ENOENT;
  }
  int createNew(const std::string& path, FileIdentity& made) override {
    calls.push_back("createNew");
    if (createError) return createError;
    if (has(path)) return EEXIST;
    put(path, "");
    made = identity(path);
    return 0;
  }
  int rename(const std::string& from, const std::string& to) override {
    calls.push_back("rename");
    // The hook runs before the error is returned, so its change is already on disk when the caller
    // looks at the reservation.
    if (renameError) {
      if (meanwhile) meanwhile();
      return renameError;
    }
    if (!has(from)) return ENOENT;
    return move(from, to);
  }
  int look(const std::string& path, FileIdentity& id, bool& emptyFile) override {
    if (!has(path)) return ENOENT;
    id = identity(path);
    emptyFile = files_.at(key(path)).content.empty();
    return 0;
  }
  int folderDevice(const std::string& path, std::uint64_t& device) override {
    calls.push_back("folderDevice");
    // The device follows from the name's prefix: "card/1.jpg" is on device 2, "d1.jpg" on device
    // 1.
    device = path.starts_with("card/") ? 2 : 1;
    return 0;
  }

  // The unlink of this name alone is refused with unlinkError.
  void refuseUnlinkOf(const std::string& name) { unlinkRefused_ = name; }

 private:
  // Every access to files_ goes through this key, which is what makes two spellings one file when
  // foldsCase is set.
  std::string key(const std::string& name) const { return foldsCase ? folded(name) : name; }
  bool has(const std::string& name) const { return files_.count(key(name)) != 0; }
  FileIdentity identity(const std::string& name) const {
    // The first value is the same for every file, so identities differ by index alone.
    return FileIdentity{1, files_.at(key(name)).index};
  }
  int move(const std::string& from, const std::string& to) {
    // The copy is taken and the old entry erased before the new one is stored; erasing last would
    // lose the file if both names fold to the same key.
    File file = files_.at(key(from));
    files_.erase(key(from));
    files_[key(to)] = file;
    return 0;
  }

  // Sorted by name, so disk() lists the files in a fixed order whatever order they were made in.
  std::map<std::string, File> files_;
  std::uint64_t lastIndex_ = 0;
  std::string unlinkRefused_;
};

TEST(RenameByWays, EachRefusalAtEachStep) {
  struct Row {
    const char* what;
    std::function<void(FakeSystem&)> setUp;  // a.jpg holds "photo" before it
    int error;
    RenameWay way;
    std::vector<std::string> calls;
    std::vector<std::string> disk;
  };
  auto refuseRename2 = [](FakeSystem& s) { s.renameNoReplaceError = EINVAL; };
  // EPERM counts as "not offered" for a link only, so the atomic rename needs EINVAL here to be
  // passed over.
  auto noLinks = [](FakeSystem& s) {
    s.renameNoReplaceError = EINVAL;
    s.linkError = EPERM;
  };
  const std::vector<Row> rows = {
      {"the atomic rename",
       [](FakeSystem&) {},
       0,
       RenameWay::noReplace,
       {"renameNoReplace"},
       {"b.jpg=photo"}},
      {"the atomic rename meets a file",
       [](FakeSystem& s) { s.put("b.jpg", "kept"); },
       EEXIST,
       RenameWay::noReplace,
       {"renameNoReplace"},
       {"a.jpg=photo", "b.jpg=kept"}},
      {"the atomic rename refused for a reason of its own",
       [](FakeSystem& s) { s.renameNoReplaceError = EACCES; },
       EACCES,
       RenameWay::noReplace,
       {"renameNoReplace"},
       {"a.jpg=photo"}},
      {"no atomic rename: a link",
       refuseRename2,
       0,
       RenameWay::link,
       {"renameNoReplace", "link", "unlink a.jpg"},
       {"b.jpg=photo"}},
      {"no such call at all: a link",
       [](FakeSystem& s) { s.renameNoReplaceError = ENOSYS; },
       0,
       RenameWay::link,
       {"renameNoReplace", "link", "unlink a.jpg"},
       {"b.jpg=photo"}},
      {"the link meets a file",
       [&](FakeSystem& s) {
         refuseRename2(s);
         s.put("b.jpg", "kept");
       },
       EEXIST,
       RenameWay::link,
       {"renameNoReplace", "link"},
       {"a.jpg=photo", "b.jpg=kept"}},
      {"the old name cannot be removed: the new one goes again",
       [&](FakeSystem& s) {
         refuseRename2(s);
         s.unlinkError = EACCES;
         // Only the old name is refused, so the removal of the new link that follows still works.
         s.refuseUnlinkOf("a.jpg");
       },
       EACCES,
       RenameWay::link,
       {"renameNoReplace", "link", "unlink a.jpg", "unlink b.jpg"},
       {"a.jpg=photo"}},
      {"the link refused for a reason of its own",
       [&](FakeSystem& s) {
         refuseRename2(s);
         s.linkError = EACCES;
       },
       EACCES,
       RenameWay::link,
       {"renameNoReplace", "link"},
       {"a.jpg=photo"}},
      {"neither: a reservation",
       noLinks,
       0,
       RenameWay::reserve,
       {"renameNoReplace", "link", "createNew", "rename"},
       {"b.jpg=photo"}},
      {"the reservation meets a file",
       [&](FakeSystem& s) {
         noLinks(s);
         s.put("b.jpg", "kept");
       },
       EEXIST,
       RenameWay::reserve,
       {"renameNoReplace", "link", "createNew"},
       {"a.jpg=photo", "b.jpg=kept"}},
      {"the reservation meets another letter case",
       [&](FakeSystem& s) {
         noLinks(s);
         // Must be set before the put, so that "B.JPG" is stored under the key "b.jpg"; the
         // expected disk shows the folded name.
         s.foldsCase = true;
         s.put("B.JPG", "kept");
       },
       EEXIST,
       RenameWay::reserve,
       {"renameNoReplace", "link", "createNew"},
       {"a.jpg=photo", "b.jpg=kept"}},
      {"what a kill between the steps left is refused, and stays",
       [&](FakeSystem& s) {
         noLinks(s);
         // The name alone decides: createNew() refuses even an empty file, and the cleanup that
         // removes empty reservations is never reached.
         s.put("b.jpg", "");
       },
       EEXIST,
       RenameWay::reserve,
       {"renameNoReplace", "link", "createNew"},
       {"a.jpg=photo", "b.jpg="}},
      {"the rename onto the reservation fails: the reservation goes",
       [&](FakeSystem& s) {
         noLinks(s);
         s.renameError = EIO;
       },
       EIO,
       RenameWay::reserve,
       {"renameNoReplace", "link", "createNew", "rename", "unlink b.jpg"},
       {"a.jpg=photo"}},
      {"the rename fails and someone wrote the name meanwhile: it stays",
       [&](FakeSystem& s) {
         noLinks(s);
         s.renameError = EIO;
         // The photo has index 1, the reservation 2 and this file 3, and it is not empty, so both
         // conditions for removing it fail.
         s.meanwhile = [&s] { s.put("b.jpg", "theirs"); };
       },
       EIO,
       RenameWay::reserve,
       {"renameNoReplace", "link", "createNew", "rename"},
       {"a.jpg=photo", "b.jpg=theirs"}},
      {"the reservation refused too: nothing else is tried",
       [&](FakeSystem& s) {
         noLinks(s);
         // This error would pass an earlier way on to the next, but the reservation is the last,
         // so it becomes the answer.
         s.createError = EOPNOTSUPP;
       },
       EOPNOTSUPP,
       RenameWay::reserve,
       {"renameNoReplace", "link", "createNew"},
       {"a.jpg=photo"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeSystem system;
    system.put("a.jpg", "photo");
    row.setUp(system);
    const platform::RenameOutcome outcome =
        platform::renameByWays(system, "a.jpg", "b.jpg", RenameWay::noReplace);
    EXPECT_EQ(outcome.error, row.error);
    EXPECT_EQ(outcome.way, row.way);
    EXPECT_EQ(system.calls, row.calls);
    EXPECT_EQ(system.disk(), row.disk);
  }
}

TEST(RenameByWays, StartsAtTheWayGiven) {
  FakeSystem system;
  system.put("a.jpg", "photo");
  // The atomic rename is left working, so its absence from the calls shows that it was skipped,
  // not refused.
  system.linkError = EPERM;
  EXPECT_EQ(platform::renameByWays(system, "a.jpg", "b.jpg", RenameWay::link).way,
            RenameWay::reserve);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"link", "createNew", "rename"}));
  system.calls.clear();
  EXPECT_EQ(platform::renameByWays(system, "b.jpg", "c.jpg", RenameWay::reserve).error, 0);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"createNew", "rename"}));
}

// Refusals are met once per device: the card's files after the first go
// straight to the way it took, and the local disk's keep their one call.
TEST(NoReplaceRenamer, LearnsEachDevicesWayOnce) {
  // Device 2 ("card/...") offers neither the atomic rename nor links.
  class Card : public FakeSystem {
   public:
    int renameNoReplace(const std::string& from, const std::string& to) override {
      // Set afresh on each call from the target's name, so one system can act as two devices.
      renameNoReplaceError = to.starts_with("card/") ? EINVAL : 0;
      return FakeSystem::renameNoReplace(from, to);
    }
    int link(const std::string& from, const std::string& to) override {
      linkError = to.starts_with("card/") ? EPERM : 0;
      return FakeSystem::link(from, to);
    }
  } system;
  platform::NoReplaceRenamer renamer(system);
  for (const char* name : {"d1", "d2", "card/1", "card/2", "card/3", "d3", "d4"}) {
    system.put(std::string(name) + ".png", "x");
  }
  auto rename = [&](const std::string& name) {
    system.calls.clear();
    EXPECT_EQ(renamer.rename(name + ".png", name + ".jpg"), 0) << name;
    return system.calls;
  };
  using Calls = std::vector<std::string>;
  // Nothing is learned yet and the first way works, so no device is looked up and none is
  // remembered.
  EXPECT_EQ(rename("d1"), (Calls{"renameNoReplace"}));
  // The device is asked for last, only because the way taken differs from the first one tried.
  EXPECT_EQ(rename("card/1"),
            (Calls{"renameNoReplace", "link", "createNew", "rename", "folderDevice"}));
  EXPECT_EQ(rename("card/2"), (Calls{"folderDevice", "createNew", "rename"}));
  // Device 2's entry makes every later rename ask for the device. Device 1 is still unknown, so it
  // starts at the first way, and that way is then remembered.
  EXPECT_EQ(rename("d2"), (Calls{"folderDevice", "renameNoReplace"}));
  EXPECT_EQ(rename("card/3"), (Calls{"folderDevice", "createNew", "rename"}));
  EXPECT_EQ(rename("d3"), (Calls{"folderDevice", "renameNoReplace"}));
  // A refusal of the way learned (the name taken) is the answer, not a
  // reason to learn again.
  system.put("d4.jpg", "taken");
  // Done without the helper, which expects every rename to succeed.
  system.calls.clear();
  EXPECT_EQ(renamer.rename("d4.png", "d4.jpg"), EEXIST);
  EXPECT_EQ(system.calls, (Calls{"folderDevice", "renameNoReplace"}));
}

}  // namespace

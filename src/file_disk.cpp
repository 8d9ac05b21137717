/*
 * Carries out Disk on the real system by passing calls straight to the platform layer; only the
 * folder comparison adds a decision of its own.
 */
#include "file_disk.h"

namespace picsift {
namespace {

class SystemDisk final : public Disk {
 public:
  bool exists(std::string_view path) override { return platform::exists(path); }
  bool sameFolder(std::string_view a, std::string_view b) override {
    // Where a look or the listing fails, names are compared as the system
    // compares them.
    auto [same, error] = platform::sameFolder(a, b);
    // A false without an error is final: the names are not consulted then.
    if (!error) return same;
    return platform::sameEntryName(a, b);
  }
  Error makeFolder(std::string_view path, unsigned mode) override {
    return platform::makeFolder(path, mode);
  }
  Error renameNoReplace(std::string_view from, std::string_view to) override {
    return platform::renameNoReplace(from, to);
  }
  void writeOut(std::string_view text) override { platform::writeOut(text); }
  void writeErr(std::string_view text) override { platform::writeErr(text); }
  void flushAll() override { platform::flushAll(); }
};

}  // namespace

Disk& systemDisk() {
  // Built on the first call and shared by all callers, who cannot delete it through Disk, whose
  // destructor is protected.
  static SystemDisk disk;
  return disk;
}

}  // namespace picsift

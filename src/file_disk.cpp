#include "file_disk.h"

namespace picsift {
namespace {

class SystemDisk final : public Disk {
 public:
  bool exists(std::string_view path) override { return platform::exists(path); }
  bool sameFolder(std::string_view a, std::string_view b) override {
    auto [here, hereError] = platform::statusOf(a);
    auto [there, thereError] = platform::statusOf(b);
    if (!hereError && !thereError) {
      return here.type == platform::EntryType::folder && here.same(there);
    }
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
  static SystemDisk disk;
  return disk;
}

}  // namespace picsift

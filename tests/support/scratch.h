// Fresh temporary folders for tests, unique even when many tests run at once.
#pragma once

#include <filesystem>
#include <string>

namespace fixtures {

// A new empty folder under the system's temporary folder, named by the
// system's unique-name call; removed with its contents when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& label = "test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Write bytes to a file of the folder (folders on the way are made) and
  // return its full path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace fixtures

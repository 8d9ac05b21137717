/*
 * Claims a uniquely named folder on construction, fills it through write, and deletes the whole
 * tree on destruction.
 */
#include "scratch.h"

#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <stdlib.h>
#endif

namespace fixtures {

ScratchFolder::ScratchFolder(const std::string& label) {
  std::string name =
      (std::filesystem::temp_directory_path() / ("picsift-" + label + "-XXXXXX")).string();
#ifdef _WIN32
  // _mktemp_s only picks a free name; making the folder is what claims it.
  for (int attempt = 0;; ++attempt) {
    // Each try needs a fresh copy, because _mktemp_s overwrites the X's in place.
    std::string candidate = name;
    if (_mktemp_s(candidate.data(), candidate.size() + 1) == 0 &&
        std::filesystem::create_directory(candidate)) {
      name = candidate;
      break;
    }
    if (attempt == 100) throw std::runtime_error("cannot make a temporary folder");
  }
#else
  if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder");
#endif
  path_ = name;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload reports failure without throwing; an exception leaving a destructor
  // would end the test run.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path file = path_ / std::filesystem::u8path(name);
  std::filesystem::create_directories(file.parent_path());
  // Binary mode stops Windows turning \n into \r\n; the temporary stream closes at the semicolon,
  // before the path is returned.
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

}  // namespace fixtures

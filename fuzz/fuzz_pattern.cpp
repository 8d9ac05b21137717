// The pattern matcher on arbitrary pattern and name pairs, and pattern
// expansion against a small fixed folder made once at start.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "file.h"
#include "fuzz.h"
#include "platform.h"

namespace {

namespace fs = std::filesystem;

// Names that exercise sorting, classes, dots, dashes, non-ASCII and
// separators-to-be; folders to let wildcards stand in folder parts.
constexpr const char* fixtureFiles[] = {
    "a.jpg",       "B.JPG",     "c.jpeg",      "img1.png",
    "img10.png",   "img2.png",  ".hidden",     "-dash",
    "a b.gif",     "[ab].txt",  "x*y?z",       "\xC3\xA9t\xC3\xA9.png",
    "bad\xFF.gif", "sub/x.jpg", "sub/y.jpg",   "sub/deeper/z.png",
    "p/2.jpg",     "q/1.jpg",   "q/[x]/w.gif", "empty/.keep",
};

// Makes the folder and enters it, so that relative patterns search it.
bool enterFixture() {
  std::string folder = (fs::temp_directory_path() / "picsift-fuzz-XXXXXX").string();
  fuzz::check(mkdtemp(folder.data()) != nullptr, "cannot make a temporary folder");
  for (const char* name : fixtureFiles) {
    fs::path path = fs::path(folder) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << name;
  }
  static const std::string made = folder;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(made, ec);
  });
  fs::current_path(folder);
  return true;
}

// Expansion must stay inside the fixture: no climbing out, no absolute
// paths or drives, and a bounded depth.
bool staysInside(std::string_view pattern) {
  if (pattern.size() > 200 || pattern.find("..") != pattern.npos) return false;
  if (!pattern.empty() && (pattern[0] == '/' || pattern[0] == '\\')) return false;
  return std::count_if(pattern.begin(), pattern.end(),
                       [](char c) { return c == '/' || c == '\\'; }) <= 64;
}

// The matcher's result, with no value for a malformed pattern.
std::optional<bool> matchName(std::string_view pattern, std::string_view name) {
  auto [matched, malformed] = picsift::matchName(pattern, name);
  if (malformed) return std::nullopt;
  return matched;
}

void checkMatch(std::string_view pattern, std::string_view name) {
  std::optional<bool> result = matchName(pattern, name);
  // Only a class can be malformed.
  if (pattern.find('[') == pattern.npos) fuzz::check(result.has_value(), "malformed without [");
  // A name without wildcards matches itself.
  if (name.find_first_of("*?[") == name.npos) {
    fuzz::check(matchName(name, name) == std::optional<bool>(true), "name matches itself");
  }
  // A lone star matches every name without a separator.
  bool plain = name.find_first_of("\\/") == name.npos;
  fuzz::check(matchName("*", name) == std::optional<bool>(plain), "star");
  // A star in front changes nothing for a pattern that already starts with one.
  if (!pattern.empty() && pattern[0] == '*') {
    std::string starred(1, '*');
    starred += pattern;
    fuzz::check(matchName(starred, name) == result, "double star");
  }
}

void checkExpand(std::string_view pattern) {
  auto [found, malformed] = picsift::getFiles(pattern);
  const picsift::PathList* paths = &found;
  if (malformed) {
    fuzz::check(pattern.find('[') != pattern.npos, "malformed without [");
    return;
  }
  const bool wildcard = pattern.find_first_of("*?[") != pattern.npos;
  if (!wildcard) fuzz::check(paths->size() <= 1, "plain pattern gives at most itself");
  std::vector<std::string_view> sorted(paths->begin(), paths->end());
  std::sort(sorted.begin(), sorted.end());
  fuzz::check(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end(), "duplicate path");
  for (std::size_t i = 0; i < paths->size(); ++i) {
    const std::string_view path = (*paths)[i];
    fuzz::check(picsift::platform::exists(paths->systemPath(i)), "path that does not exist");
    if (wildcard) fuzz::check(path.find('/') == path.npos, "slash left in an expanded path");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool entered = enterFixture();
  (void)entered;
  if (size == 0) return 0;
  std::string_view input = fuzz::bytes(data + 1, size - 1);
  // The first byte picks what the rest is: a pattern and a name apart at
  // the first zero byte, or a pattern to expand.
  if (data[0] & 1) {
    auto cut = input.find('\0');
    std::string_view pattern = input.substr(0, cut);
    std::string_view name = cut == input.npos ? std::string_view() : input.substr(cut + 1);
    checkMatch(pattern, name);
  } else if (staysInside(input) && input.find('\0') == input.npos) {
    checkExpand(input);
  }
  return 0;
}

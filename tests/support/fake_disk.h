// A disk in memory for the commands' decisions: it answers from the files
// and folders it is given, records every call in order as one line of text,
// and refuses what a test tells it to refuse.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_disk.h"

namespace fixtures {

class FakeDisk final : public picsift::Disk {
 public:
  // Paths are kept as the tool prints them, "/" between elements and
  // without a leading "./": the system's spelling of a listed path becomes
  // that.
  static std::string plain(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
    while (text.rfind("./", 0) == 0) text.erase(0, 2);
    return text;
  }

  std::set<std::string> files;
  std::set<std::string> folders;
  // Pairs of folder spellings that name one folder, as a FUSE mount that
  // numbers each spelling on its own gives them; any other two spellings
  // are one folder only where they are the same bytes and the folder is
  // there.
  std::set<std::pair<std::string, std::string>> oneFolder;
  // The failure each call meets for a path (from, for a rename).
  std::map<std::string, std::string> makeFolderFails;
  std::map<std::string, std::string> renameFails;
  std::vector<std::string> calls;

  bool exists(std::string_view path) override {
    const std::string p = plain(path);
    calls.push_back("exists " + p);
    return files.count(p) || folders.count(p);
  }
  bool sameFolder(std::string_view a, std::string_view b) override {
    const std::string x = plain(a), y = plain(b);
    calls.push_back("sameFolder " + x + " " + y);
    if (oneFolder.count({x, y}) || oneFolder.count({y, x})) return true;
    return x == y && folders.count(x);
  }
  picsift::Error makeFolder(std::string_view path, unsigned) override {
    const std::string p = plain(path);
    calls.push_back("makeFolder " + p);
    if (auto at = makeFolderFails.find(p); at != makeFolderFails.end()) {
      return picsift::Error::of(at->second);
    }
    if (files.count(p) || folders.count(p)) return picsift::Error::of("File exists");
    folders.insert(p);
    return {};
  }
  picsift::Error renameNoReplace(std::string_view from, std::string_view to) override {
    const std::string f = plain(from), t = plain(to);
    calls.push_back("rename " + f + " " + t);
    if (auto at = renameFails.find(f); at != renameFails.end()) {
      return picsift::Error::of(at->second);
    }
    const std::size_t cut = t.rfind('/');
    const bool folderThere = cut == std::string::npos || folders.count(t.substr(0, cut));
    if (!files.count(f) || !folderThere) return picsift::Error::of("No such file or directory");
    if (files.count(t) || folders.count(t)) return picsift::Error::of("File exists");
    files.erase(f);
    files.insert(t);
    return {};
  }
  void writeOut(std::string_view text) override { calls.push_back("out " + std::string(text)); }
  void writeErr(std::string_view text) override { calls.push_back("err " + std::string(text)); }
  void flushAll() override { calls.push_back("flush"); }
};

}  // namespace fixtures

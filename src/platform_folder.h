// What a folder's listing tells of two names of entries in it, where their
// identities cannot: FUSE FAT and exFAT mounts number each spelling of one
// folder apart. Pure: builds and is tested on every platform.
#pragma once

#include <string>
#include <string_view>

namespace picsift::platform {

// Tell, from the entries of a folder given one by one, whether two names
// that both lead to an entry of it lead to the same one. The listing holds
// each entry once, under the name it was made with, so two names listed
// byte for byte are two entries; a name not listed is one the file system
// folded onto another, taken to be the one listed entry that equals it
// ignoring ASCII letter case. Where no such entry is there, or more than
// one, the names are not known to be one: same() says false.
class FoldedNames {
 public:
  FoldedNames(std::string_view a, std::string_view b) {
    a_.name = a;
    b_.name = b;
  }
  void see(std::string_view entry);
  bool same() const;

 private:
  struct Name {
    std::string name;
    bool listed = false;
    int folds = 0;          // entries equal to it ignoring ASCII letter case
    std::string foldsOnto;  // the last of them
  };
  static void see(Name& name, std::string_view entry);
  static const std::string* entryOf(const Name& name);
  Name a_, b_;
};

}  // namespace picsift::platform

/*
 * Notes for each of two names whether the listing holds it and which entry it folds onto, then
 * compares the entries found.
 */
#include "platform_folder.h"

#include "text.h"

namespace picsift::platform {

void FoldedNames::see(Name& name, std::string_view entry) {
  if (entry == name.name) name.listed = true;
  if (equalsIgnoringAsciiCase(entry, name.name)) {
    ++name.folds;
    name.foldsOnto = entry;
  }
}

void FoldedNames::see(std::string_view entry) {
  see(a_, entry);
  see(b_, entry);
}

const std::string* FoldedNames::entryOf(const Name& name) {
  // Comes before the count: with PORTRAIT and portrait listed, portrait has 2 folds but is its own
  // entry.
  if (name.listed) return &name.name;
  return name.folds == 1 ? &name.foldsOnto : nullptr;
}

bool FoldedNames::same() const {
  if (a_.listed && b_.listed) return a_.name == b_.name;
  const std::string* a = entryOf(a_);
  const std::string* b = entryOf(b_);
  return a && b && *a == *b;
}

}  // namespace picsift::platform

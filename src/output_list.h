// The list command.
#pragma once

#include <string>
#include <string_view>

#include "cmdline.h"
#include "file.h"
#include "media_dimension.h"

namespace picsift {

// Print every image of paths (and, with all, every other path) with the
// details that the list flags of invocation select.
void listout(const PathList& paths, const Invocation& invocation);

// What the list command learns about one path; type and mime are only
// looked up for images.
struct ListFacts {
  std::string_view path;
  ImageSize size;
  bool image = false;
  std::string_view type;
  std::string_view mime;
};

// Return the text that the list command prints for one path (empty for a
// non-image without all). fieldEnd ends every field; under compact, an image
// empties it for the rest of the list.
std::string listEntry(const ListFacts& facts, const Invocation& invocation, std::string& fieldEnd);

}  // namespace picsift

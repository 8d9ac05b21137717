// The list command.
#pragma once

#include <string>
#include <string_view>

#include "file.h"
#include "media_dimension.h"
#include "text.h"

namespace picsift {

// The list command's options.
struct ListOptions {
  std::string files;  // the pattern, as typed; none means every file
  bool compact = false, size = false, orientation = false, ratio = false, type = false,
       mime = false;
};

// Run the list command: list the matches of the pattern (with all, the paths
// that are no image too). Returns the error of a malformed pattern.
Error listFiles(const ListOptions& options, bool all);

// Print every image of paths (and, with all, every other path) with the
// details that the options select.
void listout(const PathList& paths, const ListOptions& options, bool all);

// What the list command learns about one path; type and mime are only
// looked up for images.
struct ListFacts {
  std::string_view path;
  ImageSize size;
  bool image = false;
  std::string_view type;
  std::string_view mime;
};

// Write to out the text that the list command prints for one path
// (nothing for a non-image without all). fieldEnd ends every field; under
// compact, an image empties it for the rest of the list.
void appendEntry(LineWriter& out, const ListFacts& facts, const ListOptions& flags, bool all,
                 std::string& fieldEnd);

}  // namespace picsift

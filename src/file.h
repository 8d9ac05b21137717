// Pattern matching and expansion, lexical path cleaning, and the executable
// path.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.h"

namespace picsift {

using PathList = std::vector<std::string>;

// Return whether a name matches a pattern element ("*", "?", classes), or
// an error when the comparison reaches a malformed class.
std::pair<bool, Error> matchName(std::string_view pattern, std::string_view name);

// Clean a path lexically: repeated separators collapse, "." elements vanish,
// a name followed by ".." vanishes with it, every "/" becomes "\"; an empty
// result is ".". A leading share (\\server\share) or device root (\\?\ or
// \\.\ and the element after it) stays as typed, and ".." never climbs above
// a root.
std::string cleanPath(std::string_view path);

// Split a pattern after its last separator (a leading drive such as C: with
// no separator after it counts as one) into the folder to search and the
// name part. Returns the folder cleaned: "." for none, a root, drive root,
// share or device root unchanged, a bare drive with "." appended, any other
// without its trailing separator.
std::pair<std::string, std::string> splitPattern(std::string_view pattern);

// Return every match of the pattern, in order, or the error "syntax error in
// pattern" (and no matches) for a malformed one.
std::pair<PathList, Error> getFiles(std::string_view pattern);

// Return the path of the running executable, cleaned, as determined once at
// start ("." when the system cannot tell).
const std::string& selfExecutable();

}  // namespace picsift

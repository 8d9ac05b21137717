// The fixext command: extensions that fit the content.
#pragma once

#include <string>
#include <string_view>

#include "platform.h"

namespace picsift {

// Return the path with its extension replaced by "." and the type word, in
// the same folder, or an empty text when the extension already is that word
// (letter case aside).
std::string repairedName(std::string_view path, std::string_view type);

// Report the images among the matches of the pattern whose extension names
// no type their content fits (with all, the fitting ones too) and, with
// rename, give them the extension of the type drawn for them; a rename never
// replaces a file. Returns the error of a malformed pattern.
Error fixExtensions(const std::string& pattern, bool rename, bool all);

}  // namespace picsift

// Pattern expansion, the executable path, and the split command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace picsift {

using PathList = std::vector<std::string>;

// Match a name against a pattern element ("*", "?", classes). Returns
// nullopt when the comparison reaches a malformed class.
std::optional<bool> matchName(std::string_view pattern, std::string_view name);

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

// Expand the pattern into its matches, or return nullopt for a malformed
// pattern.
std::optional<PathList> expandPattern(std::string_view pattern);

// Return every match of the pattern; a malformed pattern ends the run with
// "syntax error in pattern" on standard error and status 2.
PathList getFiles(std::string_view pattern);

// Return the path of the running executable, cleaned, as determined once at
// start ("." when the system cannot tell).
const std::string& selfExecutable();

// The split command: report, and with move perform, the sorting of the
// images that the pattern matches by the rule.
void splitFiles(const std::string& rule, const std::string& pattern, bool move);

// Return whether a split rule is one of the seven orientation words, compared
// byte for byte.
bool isOrientationRule(std::string_view rule);

// Return the value of a numeric split rule: a plain decimal number with an
// optional sign and exponent, or inf, infinity or nan in any letter case.
// Returns nullopt for any other text and for a magnitude beyond the double
// range; a magnitude below it gives zero.
std::optional<double> parseRuleValue(std::string_view rule);

}  // namespace picsift

// The split command: sorting images into folders by orientation or ratio.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace picsift {

// The split command's options.
struct SplitOptions {
  std::string files;  // the pattern, as typed; none means every file
  std::string on;     // the rule
  bool move = false;
};

// Report, and with move perform, the sorting of the images that the pattern
// matches by the rule. Returns the error of a malformed pattern, after what
// was printed before the selection.
Error splitFiles(const SplitOptions& options);

// Return whether a split rule is one of the seven orientation words, compared
// byte for byte.
bool isOrientationRule(std::string_view rule);

// Return the value of a numeric split rule: a plain decimal number with an
// optional sign and exponent, or inf, infinity or nan in any letter case.
// Returns no value for any other text and for a magnitude beyond the double
// range; a magnitude below it gives zero.
std::optional<double> parseRuleValue(std::string_view rule);

}  // namespace picsift

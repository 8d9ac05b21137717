// Small text helpers shared by the modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace picsift {

// Format x with the given count of decimals, correctly rounded from its exact
// value (ties to even); infinities give "+Inf" and "-Inf", not-a-number "NaN".
std::string formatFixed(double x, int decimals);

// Decode one UTF-8 character at text[pos]; sets length to the bytes used
// (1 for an invalid byte) and returns the code point, U+FFFD when invalid.
char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length);

}  // namespace picsift

// The resolution calculator on arbitrary texts.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz.h"
#include "media_dimension.h"
#include "media_ratio.h"
#include "media_types.h"
#include "text.h"

namespace {

// Reads a run of at most 18 digits, which always fits; false otherwise.
bool smallNumber(std::string_view digits, std::int64_t& value) {
  if (digits.empty() || digits.size() > 18) return false;
  value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::bytes(data, size);
  auto [word, ratio] = picsift::calculateRatio(text);
  fuzz::check(word == "landscape" || word == "portraight", "orientation word");
  // The larger side is always divided by the smaller, so only a zero side
  // gives an infinity, and then a positive one.
  std::string printed = picsift::formatFixed(ratio, 2);
  fuzz::check(!printed.empty() && printed != "-Inf", "printed ratio");

  // Plain texts like 1920x1080 have a known answer.
  auto x = text.find('x');
  std::int64_t w = 0, h = 0;
  if (x != text.npos && smallNumber(text.substr(0, x), w) && smallNumber(text.substr(x + 1), h)) {
    const bool landscape = w >= h;
    double expected = landscape ? static_cast<double>(w) / static_cast<double>(h)
                                : static_cast<double>(h) / static_cast<double>(w);
    fuzz::check(word == (landscape ? "landscape" : "portraight"), "word of a plain text");
    fuzz::check(ratio == expected || (std::isnan(ratio) && std::isnan(expected)),
                "ratio of a plain text");
  }
  return 0;
}

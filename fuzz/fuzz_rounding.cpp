// Rounding, the ratio helpers and fixed-point printing on arbitrary doubles
// and sides, where undefined conversions would hide.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz.h"
#include "math_round.h"
#include "media_dimension.h"
#include "media_ratio.h"
#include "media_types.h"
#include "text.h"

namespace {

// The standard library's exact conversion, to hold formatFixed against.
std::string exactFixed(double x, int decimals) {
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 17) return 0;
  double x = 0;
  std::int64_t a = 0, b = 0;
  std::memcpy(&x, data, sizeof x);
  std::memcpy(&a, data + 8, sizeof a);
  b = a;
  if (size >= 25) std::memcpy(&b, data + 16, sizeof b);
  // Counts of decimals whose power of ten is a finite double.
  const int p = static_cast<std::int8_t>(data[size - 1]) % 23;

  constexpr std::int64_t unreadable = std::numeric_limits<std::int64_t>::min();
  constexpr double limit = 9223372036854775808.0;  // 2^63
  const std::int64_t r = picsift::round(x);
  if (std::isnan(x) || std::fabs(x) >= limit) {
    fuzz::check(r == unreadable, "out of range gives the minimum");
  } else {
    // Adding the half rounds too, so above 2^52 the result may be one off.
    fuzz::check(std::fabs(static_cast<double>(r) - x) <= 1.0 + std::fabs(x) * 0x1p-52, "far off");
  }
  fuzz::check(!std::isnan(picsift::toFixed(x, p)), "toFixed never gives NaN");

  const double ratio = picsift::divIntImgSize(a, b);
  const double larger = picsift::imgRatio(a, b);
  fuzz::check(std::isfinite(ratio) && std::isfinite(larger), "rounded ratios are finite");
  // Sides as the header readers give them: at most 32 bits.
  constexpr std::int64_t maxSide = 0xFFFFFFFF;
  if (a > 0 && b > 0 && a <= maxSide && b <= maxSide) {
    fuzz::check(larger >= 1, "larger over smaller is at least 1");
  }
  for (int decimals : {0, 2, p < 0 ? -p : p}) {
    const std::string printed = picsift::formatFixed(x, decimals);
    fuzz::check(!printed.empty(), "printed");
    if (std::isfinite(x)) fuzz::check(printed == exactFixed(x, decimals), "printed exactly");
  }
  fuzz::check(!picsift::formatFixed(ratio, 2).empty(), "ratio printed");
  return 0;
}

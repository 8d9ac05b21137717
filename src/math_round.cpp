#include "math_round.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace picsift {

std::int64_t round(double x) {
  constexpr std::int64_t outOfRange = std::numeric_limits<std::int64_t>::min();
  double sum = std::signbit(x) ? x - 0.5 : x + 0.5;
  if (std::isnan(sum)) return outOfRange;
  // -2^63 and 2^63 are exact doubles; converting anything outside this range
  // would be undefined, so the bounds are checked before the cast, which
  // truncates toward zero. Doubles that large are whole numbers, so the sum
  // is in range exactly when its truncation is.
  constexpr double limit = 9223372036854775808.0;
  if (sum < -limit || sum >= limit) return outOfRange;
  return static_cast<std::int64_t>(sum);
}

double toFixed(double x, int p) {
  // Powers of ten up to 10^22 are exact doubles; building them by
  // multiplication keeps 10^2 exact whatever the C library's pow does.
  long long count = p < 0 ? -static_cast<long long>(p) : p;
  double m = 1;
  if (count <= 22) {
    for (long long i = 0; i < count; ++i) m *= 10;
  } else {
    m = std::pow(10.0, static_cast<double>(count));
  }
  // For negative counts 10^p itself is inexact, so divide by its exact inverse.
  if (p < 0) return static_cast<double>(round(x / m)) * m;
  return static_cast<double>(round(x * m)) / m;
}

}  // namespace picsift

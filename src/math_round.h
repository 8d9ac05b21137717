// Rounding half away from zero.
#pragma once

#include <cstdint>

namespace picsift {

// Add one half carrying the sign of x and truncate toward zero; a result that
// is not a number or beyond the signed 64-bit range gives INT64_MIN.
std::int64_t round(double x);
// Round x to p decimals, half away from zero, on its stored double value.
double toFixed(double x, int p);

}  // namespace picsift

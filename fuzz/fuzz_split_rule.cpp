// The split command's rule reader on arbitrary texts, checked against the
// C library's conversion.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz.h"
#include "picsift_split.h"

namespace {

bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string rule(fuzz::bytes(data, size));
  const bool orientation = picsift::isOrientationRule(rule);
  const std::optional<double> value = picsift::parseRuleValue(rule);
  fuzz::check(!(orientation && value), "an orientation word is no number");
  if (!value) return 0;

  // What the reader accepts is a decimal number that strtod reads whole, to
  // the same value; a result below the normal range may have gone to zero.
  fuzz::check(rule.find('\0') == rule.npos, "a zero byte in a number");
  fuzz::check(rule.find_first_of(" \t\n\v\f\r") == rule.npos, "white space in a number");
  fuzz::check(rule.find_first_of("xX") == rule.npos || std::isinf(*value) || std::isnan(*value),
              "a hexadecimal number");
  errno = 0;
  char* end = nullptr;
  const double expected = std::strtod(rule.c_str(), &end);
  fuzz::check(end == rule.c_str() + rule.size(), "strtod stops early");
  fuzz::check(!std::isinf(*value) || !std::isfinite(expected) || errno != ERANGE,
              "overflow accepted as infinity");
  if (std::fabs(expected) < DBL_MIN && expected != 0) {
    fuzz::check(*value == 0 || same(*value, expected), "value below the normal range");
  } else if (std::isnan(expected)) {
    fuzz::check(std::isnan(*value), "not a number");
  } else {
    fuzz::check(same(*value, expected), "value differs from strtod");
  }
  return 0;
}

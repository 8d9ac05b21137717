// Ratio arithmetic, the resolution table and the ratio calculator.
#include "media_ratio.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "math_round.h"
#include "platform.h"
#include "text.h"
#include "text_tabwriter.h"

namespace picsift {
namespace {

struct Resolution {
  double width;
  double height;
};

constexpr std::array<Resolution, 30> resolutions{{
    {7680, 4320}, {5120, 3200}, {5120, 2880}, {3840, 2160}, {3440, 1440}, {2736, 1824},
    {2560, 2048}, {2560, 1600}, {2560, 1440}, {2560, 1080}, {2160, 1440}, {2048, 1536},
    {2048, 1152}, {2048, 1080}, {1920, 1440}, {1920, 1280}, {1920, 1080}, {1680, 1050},
    {1600, 1200}, {1600, 1024}, {1600, 900},  {1440, 1050}, {1440, 900},  {1366, 768},
    {1280, 1024}, {1280, 960},  {1280, 800},  {1280, 720},  {1152, 864},  {1024, 768},
}};

// Read an optional sign and one or more decimal digits, nothing else; any
// other text is 0, and values beyond the 64-bit range stop at its ends.
std::int64_t parseSide(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // The magnitude may reach 2^63, which only the negative end can hold.
  constexpr std::uint64_t cap = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (!isDigit(c)) return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    magnitude = magnitude > (cap - digit) / 10 ? cap : magnitude * 10 + digit;
  }
  if (negative) {
    return magnitude == cap ? std::numeric_limits<std::int64_t>::min()
                            : -static_cast<std::int64_t>(magnitude);
  }
  return magnitude >= cap ? std::numeric_limits<std::int64_t>::max()
                          : static_cast<std::int64_t>(magnitude);
}

}  // namespace

double divIntImgSize(std::int64_t a, std::int64_t b) {
  return toFixed(static_cast<double>(a) / static_cast<double>(b), 2);
}

double imgRatio(std::int64_t w, std::int64_t h) {
  return h > w ? divIntImgSize(h, w) : divIntImgSize(w, h);
}

double divImgSize(double w, double h) { return w / h; }

bool isPortrait(std::int64_t w, std::int64_t h) { return divIntImgSize(w, h) < 1; }

void showResolutions() {
  std::string table;
  for (const Resolution& r : resolutions) {
    table += formatFixed(r.width, 0) + " x " + formatFixed(r.height, 0) +
             " \t = " + formatFixed(divImgSize(r.width, r.height), 2) + "\n";
  }
  platform::writeOut(alignTabs(table, TabLayout{0, 8, 0, '\t'}));
}

void showRatio(const RatioOptions& options) {
  if (options.calc.empty()) return showResolutions();
  auto [word, ratio] = calculateRatio(options.calc);
  platform::writeOut(word + ", " + formatFixed(ratio, 2));
}

std::pair<std::string, double> calculateRatio(std::string_view text) {
  // The separator is the last character that is not a digit. An invalid
  // UTF-8 byte stands for itself, so that the text is cut exactly there.
  std::string_view separator;
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    decodeUtf8(text, pos, length);
    if (length != 1 || !isDigit(text[pos])) separator = text.substr(pos, length);
  }
  // Cut at the separator's first occurrence as a whole character, so that a
  // lone invalid byte never matches inside a valid multi-byte character.
  std::size_t cut = 0;
  if (!separator.empty()) {
    for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
      decodeUtf8(text, pos, length);
      if (text.substr(pos, length) == separator) {
        cut = pos;
        break;
      }
    }
  }
  std::int64_t left = parseSide(text.substr(0, cut));
  std::int64_t right = parseSide(text.substr(cut + separator.size()));
  if (left >= right) return {"landscape", static_cast<double>(left) / static_cast<double>(right)};
  return {"portraight", static_cast<double>(right) / static_cast<double>(left)};
}

}  // namespace picsift

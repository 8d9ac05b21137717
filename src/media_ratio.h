// Ratio arithmetic, the resolution table and the ratio calculator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace picsift {

// Return a / b rounded to two decimals, half away from zero.
double divIntImgSize(std::int64_t a, std::int64_t b);
// Return the larger side over the smaller, rounded as divIntImgSize.
double imgRatio(std::int64_t w, std::int64_t h);
// Return w / h unrounded.
double divImgSize(double w, double h);
// Return whether an image of width w and height h is a portrait: the one
// orientation rule of list and split, on the rounded ratio of width to
// height, so 999 x 1000 (1.00) is a landscape. A resolution typed for the
// ratio command compares its sides as they are (calculateRatio).
bool isPortrait(std::int64_t w, std::int64_t h);

// The ratio command's options.
struct RatioOptions {
  std::string calc;  // a resolution, or empty for the table
};

// Run the ratio command: the table of resolutions, or the orientation word
// and the ratio of the resolution calc, to standard output.
void showRatio(const RatioOptions& options);

// Write the table of 30 resolutions to standard output.
void showResolutions();
// Return the orientation word and the unrounded ratio of a resolution text.
std::pair<std::string, double> calculateRatio(std::string_view text);

}  // namespace picsift

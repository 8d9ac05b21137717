// Elastic tabstops: aligning TAB-terminated cells into columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace picsift {

struct TabLayout {
  std::size_t minWidth = 0;  // a column is at least this wide
  std::size_t tabWidth = 8;  // with TAB padding, widths round up to multiples of this
  std::size_t padding = 0;   // added to the widest cell of a column
  char padChar = '\t';
};

// Return text with its cells aligned. A cell is the text before a TAB; the
// text after a line's last TAB is written unchanged and belongs to no column.
// Column i of a block of consecutive lines that all have a cell i is as wide
// as its widest cell (in characters) plus padding, at least minWidth; each
// cell is then padded to that width with padChar, or, when padChar is TAB,
// with as many TABs as cover the rest of the width rounded up to the tab
// width. Cannot fail; a tab width of 0 counts as 1.
std::string alignTabs(std::string_view text, const TabLayout& layout);

}  // namespace picsift

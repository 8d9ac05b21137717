#include "text_tabwriter.h"

#include <algorithm>
#include <vector>

#include "text.h"

namespace picsift {
namespace {

struct Line {
  std::vector<std::string_view> cells;  // each was followed by a TAB
  std::string_view rest;                // after the last TAB
  bool newline = false;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    Line line;
    line.newline = end != std::string_view::npos;
    std::string_view body = text.substr(0, end);
    text = line.newline ? text.substr(end + 1) : std::string_view{};
    for (std::size_t tab; (tab = body.find('\t')) != std::string_view::npos;) {
      line.cells.push_back(body.substr(0, tab));
      body.remove_prefix(tab + 1);
    }
    line.rest = body;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::string alignTabs(std::string_view text, const TabLayout& layout) {
  std::vector<Line> lines = splitLines(text);
  std::size_t tabWidth = std::max<std::size_t>(layout.tabWidth, 1);
  bool tabs = layout.padChar == '\t';

  // widths[l][c] is the width of column c as line l sees it.
  std::vector<std::vector<std::size_t>> widths(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) widths[l].resize(lines[l].cells.size());
  std::size_t columns = 0;
  for (const Line& line : lines) columns = std::max(columns, line.cells.size());

  // A block of column c is a run of consecutive lines that have a cell c;
  // such a run always lies within one block of column c-1.
  for (std::size_t c = 0; c < columns; ++c) {
    for (std::size_t begin = 0; begin < lines.size();) {
      if (lines[begin].cells.size() <= c) {
        ++begin;
        continue;
      }
      std::size_t end = begin;
      std::size_t width = layout.minWidth;
      for (; end < lines.size() && lines[end].cells.size() > c; ++end) {
        width = std::max(width, characterCount(lines[end].cells[c]) + layout.padding);
      }
      if (tabs) width = (width + tabWidth - 1) / tabWidth * tabWidth;
      for (std::size_t l = begin; l < end; ++l) widths[l][c] = width;
      begin = end;
    }
  }

  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    for (std::size_t c = 0; c < line.cells.size(); ++c) {
      out += line.cells[c];
      std::size_t gap = widths[l][c] - characterCount(line.cells[c]);
      if (tabs) {
        out.append((gap + tabWidth - 1) / tabWidth, '\t');
      } else {
        out.append(gap, layout.padChar);
      }
    }
    out += line.rest;
    if (line.newline) out += '\n';
  }
  return out;
}

}  // namespace picsift

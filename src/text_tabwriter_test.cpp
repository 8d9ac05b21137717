#include "text_tabwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace picsift {
namespace {

TEST(AlignTabs, Columns) {
  const TabLayout tabs{0, 8, 0, '\t'};
  const TabLayout dots{0, 8, 1, '.'};
  struct Row {
    std::string name;
    TabLayout layout;
    std::string text;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"widths round up to the tab width", tabs, "a\tx\nabcdefghij\ty\n",
       "a\t\tx\nabcdefghij\ty\n"},
      {"cells of 11 and 12 get one tab", tabs, "7680 x 4320 \t= 1\n1024 x 768 \t= 2\n",
       "7680 x 4320 \t= 1\n1024 x 768 \t= 2\n"},
      // With no padding a cell that fills its column meets the next one.
      {"a full column gets no tab", tabs, "12345678\tx\n", "12345678x\n"},
      {"padding and pad character", dots, "a\tx\nabc\ty\n", "a...x\nabc.y\n"},
      {"minimum width", TabLayout{4, 8, 0, ' '}, "a\tb\n", "a   b\n"},
      // The last cell is in no column, however long.
      {"last cell", dots, "a\tlong last cell\nbb\tc\n", "a..long last cell\nbb.c\n"},
      // A line without a cell in a column ends that column's block.
      {"blocks", dots, "aaaa\tx\nno tab\nb\ty\n", "aaaa.x\nno tab\nb.y\n"},
      {"nested columns", dots, "a\tb\tc\naa\tbbb\tc\na\tlast\n", "a..b...c\naa.bbb.c\na..last\n"},
      {"empty cells", dots, "\tx\n\t\ty\n", ".x\n..y\n"},
      {"characters, not bytes", dots, "\xC3\xA9\tx\nab\ty\n", "\xC3\xA9..x\nab.y\n"},
      {"no final line feed", dots, "a\tb\nccc\td", "a...b\nccc.d"},
      {"no tabs at all", tabs, "plain\ntext\n", "plain\ntext\n"},
      {"empty text", tabs, "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(alignTabs(row.text, row.layout), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace picsift

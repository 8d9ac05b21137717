/*
 * Feeds made-up listings to FoldedNames and checks its answer, so no mount that folds names is
 * needed.
 */
#include "platform_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform = picsift::platform;

namespace {

TEST(FoldedNames, OneEntryOrTwo) {
  struct Row {
    const char* what;
    std::vector<std::string> listing;
    const char* a;
    const char* b;
    bool same;
  };
  // Where both names are listed, they are compared as they stand. With PORTRAIT and portrait
  // listed, Portrait has two folds and so no known entry, which gives false. Pörtrait gets no fold
  // from portrait, as only ASCII letters are folded.
  const std::vector<Row> rows = {
      {"both spellings listed: two folders",
       {"Portrait", "x.jpg", "portrait"},
       "Portrait",
       "portrait",
       false},
      {"one listed, the other folded onto it", {"portrait", "x.jpg"}, "Portrait", "portrait", true},
      {"the same the other way round", {"Portrait"}, "Portrait", "portrait", true},
      {"neither listed, both folded onto one",
       {"PORTRAIT", "LANDSCAPE"},
       "Portrait",
       "portrait",
       true},
      {"a ratio's exponent", {"1.78E0"}, "1.78E0", "1.78e0", true},
      {"different names, each folded onto its own",
       {"PORTRAIT", "LANDSCAPE"},
       "portrait",
       "landscape",
       false},
      {"different names, both listed", {"portrait", "landscape"}, "portrait", "landscape", false},
      {"an unlisted name that could fold onto two",
       {"PORTRAIT", "portrait"},
       "Portrait",
       "portrait",
       false},
      {"a name that folds onto nothing listed", {"portrait"}, "portrait", "Pörtrait", false},
      {"nothing listed", {}, "Portrait", "portrait", false},
  };
  for (const Row& row : rows) {
    // Made anew for each row, because see adds to the folds of the entries before.
    platform::FoldedNames names(row.a, row.b);
    for (const std::string& entry : row.listing) names.see(entry);
    EXPECT_EQ(names.same(), row.same) << row.what;
  }
}

}  // namespace

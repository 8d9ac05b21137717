#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A little-endian TIFF head without the raw-camera mark, so only tif fits.
std::string tiff() { return std::string("II*\0\x08\0\0\0", 8) + std::string(16, '\0'); }

// A raw camera head: a TIFF head with "CR" after it, which fits cr2 and tif.
std::string cr2() { return std::string("II*\0\x10\0\0\0CR\x02\0", 12) + std::string(16, '\0'); }

// One run of the tool in a fresh folder. A slash in a file's name puts it in a sub-folder. The
// tree lists names in byte order, upper case before lower, and a folder has an entry of its own
// that ends in a slash, as in "pics/" before "pics/a.jpg".
struct Case {
  const char* name;
  Files files;
  std::vector<std::string> args;
  std::string out;
  std::vector<std::string> tree;  // the folder afterwards
};

// Each case is checked in full: output, an empty error text, status 0 and the whole tree. Wrong
// extensions are findings, not failures, so the status stays 0 with or without renaming.
TEST(Fixext, ReportsAndRenames) {
  // Only a.jpg holds another type than its name says. The other two have a longer spelling of the
  // right type, and these count as wrong as well: jpeg becomes jpg and tiff becomes tif.
  const Files wrong = {
      {"a.jpg", e2e::png(4, 3)},
      {"photo.jpeg", e2e::jpeg(4, 3)},
      {"scan.tiff", tiff()},
  };
  const std::string wrongReport =
      "a.jpg should have a png extension\n"
      "photo.jpeg should have a jpg extension\n"
      "scan.tiff should have a tif extension\n";
  // With renaming, each file's report line is followed at once by its rename line, before the next
  // file is looked at.
  const std::string renamedReport =
      "a.jpg should have a png extension\n"
      "a.jpg renamed to a.png\n"
      "photo.jpeg should have a jpg extension\n"
      "photo.jpeg renamed to photo.jpg\n"
      "scan.tiff should have a tif extension\n"
      "scan.tiff renamed to scan.tif\n";
  // The comparison ignores the letter case of the extension, so IMG.JPG and c.Gif are already
  // right and keep their names.
  const Files right = {
      {"IMG.JPG", e2e::jpeg(4, 3)},
      {"b.png", e2e::png(4, 3)},
      {"c.Gif", e2e::gif(4, 3)},
      {"d.bmp", e2e::bmp(4, 3)},
  };
  // None of these is an image by content, whatever the name says: a text, a media head, two
  // letters, an empty file and a folder called sub.jpg. The length given for the clip's first
  // bytes is needed because they begin with a zero byte, which would otherwise end the text.
  const Files others = {
      {"notes.txt", "just some notes\n"},
      {"clip.png", std::string("\x00\x00\x00\x18", 4) + "ftypisom"},
      {"tool.jpg", "MZ"},
      {"empty.png", ""},
      {"sub.jpg/x", "x"},
  };
  // The extension is what follows the last dot of the last path element. So v1.2 becomes v1.gif,
  // archive.tar.png loses only png, and .png becomes .jpg, while photo and x.d/photo have none and
  // get .jpg added. An empty pattern gives the same result as no pattern. Names found through a
  // wildcard are printed with a backslash after the folder, even when the pattern was written with
  // a slash.
  const std::vector<Case> cases = {
      {"wrong extensions reported",
       wrong,
       {"fixext"},
       wrongReport,
       {"a.jpg", "photo.jpeg", "scan.tiff"}},
      {"and renamed", wrong, {"fixext", "-r"}, renamedReport, {"a.png", "photo.jpg", "scan.tif"}},
      {"alias, long flag, empty pattern",
       wrong,
       {"f", "--rename", ""},
       renamedReport,
       {"a.png", "photo.jpg", "scan.tif"}},
      {"pattern selects",
       wrong,
       {"fixext", "-r", "*.jpeg"},
       "photo.jpeg should have a jpg extension\nphoto.jpeg renamed to photo.jpg\n",
       {"a.jpg", "photo.jpg", "scan.tiff"}},
      {"correct ones are silent",
       right,
       {"fixext", "-r"},
       "",
       {"IMG.JPG", "b.png", "c.Gif", "d.bmp"}},
      {"correct ones with all",
       right,
       {"fixext", "-a", "-r"},
       "IMG.JPG has the correct jpg extension\n"
       "b.png has the correct png extension\n"
       "c.Gif has the correct gif extension\n"
       "d.bmp has the correct bmp extension\n",
       {"IMG.JPG", "b.png", "c.Gif", "d.bmp"}},
      {"extension lower-cased beyond ASCII",
       {{"scan.T\u0130F", tiff()}},
       {"fixext", "-a"},
       "scan.T\u0130F has the correct tif extension\n",
       {"scan.T\u0130F"}},
      {"non-images are silent even with all",
       others,
       {"fixext", "-a", "-r"},
       "",
       {"clip.png", "empty.png", "notes.txt", "sub.jpg/", "sub.jpg/x", "tool.jpg"}},
      {"odd names",
       {{"photo", e2e::jpeg(1, 1)},
        {".png", e2e::jpeg(1, 1)},
        {"archive.tar.png", e2e::jpeg(1, 1)},
        {"v1.2", e2e::gif(1, 1)}},
       {"fixext", "-r"},
       ".png should have a jpg extension\n"
       ".png renamed to .jpg\n"
       "archive.tar.png should have a jpg extension\n"
       "archive.tar.png renamed to archive.tar.jpg\n"
       "photo should have a jpg extension\n"
       "photo renamed to photo.jpg\n"
       "v1.2 should have a gif extension\n"
       "v1.2 renamed to v1.gif\n",
       {".jpg", "archive.tar.jpg", "photo.jpg", "v1.gif"}},
      {"dot in a folder name only",
       {{"x.d/photo", e2e::jpeg(1, 1)}},
       {"fixext", "-r", "x.d/*"},
       "x.d\\photo should have a jpg extension\n"
       "x.d\\photo renamed to x.d\\photo.jpg\n",
       {"x.d/", "x.d/photo.jpg"}},
      {"sub-folder files stay in their folder",
       {{"pics/a.png", e2e::jpeg(1, 1)}, {"pics/b.png", e2e::png(1, 1)}},
       {"fixext", "-a", "-r", "pics/*.png"},
       "pics\\a.png should have a jpg extension\n"
       "pics\\a.png renamed to pics\\a.jpg\n"
       "pics\\b.png has the correct png extension\n",
       {"pics/", "pics/a.jpg", "pics/b.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since a rename in one would change what the next one finds.
    e2e::Sandbox box;
    for (const auto& [name, bytes] : c.files) box.write(name, bytes);
    auto r = box.run(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Comparing the whole tree also catches a file that was left behind, lost or added, which the
    // printed lines alone would not show.
    EXPECT_EQ(box.tree(), c.tree);
  }
}

// A raw camera file fits two types; an extension that names either is
// right, in every run, whatever type a run draws. Only one that names
// neither is repaired, with the drawn word.
TEST(Fixext, RawFilesNeverFlip) {
  e2e::Sandbox box;
  // Kept in the order in which the tree lists names, because this list is compared with the tree
  // below.
  const std::vector<std::string> names = {"IMG_1.CR2", "IMG_2.tif", "IMG_3.TIF", "IMG_4.cr2"};
  for (const std::string& name : names) box.write(name, cr2());
  // Twenty runs over four files give 80 draws, so an answer that hung on the drawn type would
  // hardly pass unseen. The runs share one folder and all ask for renaming, so each also relies on
  // the earlier ones having changed nothing.
  const std::string correct =
      "IMG_1.CR2 has the correct cr2 extension\n"
      "IMG_2.tif has the correct tif extension\n"
      "IMG_3.TIF has the correct tif extension\n"
      "IMG_4.cr2 has the correct cr2 extension\n";
  // The draw picks cr2 or tif afresh for every file of every run.
  for (int run = 0; run < 20; ++run) e2e::expectRun(box, {"fixext", "-a", "-r"}, correct);
  EXPECT_EQ(box.tree(), names);

  box.write("raw.jpg", cr2());
  auto r = box.run({"fixext", "-r", "raw.jpg"});
  // Either word will do, but both lines must carry the same one: a report of cr2 followed by a
  // rename to tif matches neither text.
  EXPECT_TRUE(r.out == "raw.jpg should have a cr2 extension\nraw.jpg renamed to raw.cr2\n" ||
              r.out == "raw.jpg should have a tif extension\nraw.jpg renamed to raw.tif\n")
      << r.out;
  EXPECT_EQ(r.status, 0);
}

// Raw formats of most cameras are TIFF files to the type table, and only
// tif fits them; their own extensions are right all the same, in any letter
// case, and a name that is neither still gets tif.
TEST(Fixext, TiffBasedRawFilesKeepTheirNames) {
  e2e::Sandbox box;
  const std::vector<std::string> names = {"a.3fr", "b.ARW", "c.dcr", "d.Dng", "e.erf", "f.fff",
                                          "g.IIQ", "h.kdc", "i.mef", "j.mos", "k.NEF", "l.nrw",
                                          "m.pef", "n.rwl", "o.SR2", "p.srf", "q.srw"};
  std::string correct;
  for (const std::string& name : names) {
    box.write(name, tiff());
    std::string word = name.substr(2);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    correct += name + " has the correct " + word + " extension\n";
  }
  e2e::expectRun(box, {"fixext", "-a", "-r"}, correct);
  EXPECT_EQ(box.tree(), names);

  // A raw word is right only for content that fits tif.
  e2e::Sandbox other;
  other.write("not-raw.nef", e2e::jpeg(4, 3));
  other.write("scan.tiff", tiff());
  e2e::expectRun(other, {"fixext", "-r"},
                 "not-raw.nef should have a jpg extension\n"
                 "not-raw.nef renamed to not-raw.jpg\n"
                 "scan.tiff should have a tif extension\n"
                 "scan.tiff renamed to scan.tif\n");
}

// Content can fit an image type and another type at once: an icon with an
// archive's mark further on, a GIF with a video container's word. An
// extension naming either is right, whatever type the draw gave that file.
TEST(Fixext, AnyTypeTheContentFitsIsRight) {
  e2e::Sandbox box;
  std::string icoTar = std::string("\0\0\1\0\1\0", 6) + std::string(300, '\0');
  icoTar.replace(257, 5, "ustar");
  std::string gifMkv = e2e::gif(4, 3) + std::string(64, '\0');
  gifMkv.replace(31, 8, "matroska");
  std::vector<std::string> names;
  std::string correct;
  // Every file takes a draw of its own: forty of each leave no draw untried.
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(100 + i);
    box.write("i" + n + ".tar", icoTar);
    box.write("k" + n + ".mkv", gifMkv);
  }
  for (int i = 0; i < 40; ++i)
    correct += "i" + std::to_string(100 + i) + ".tar has the correct tar extension\n";
  for (int i = 0; i < 40; ++i)
    correct += "k" + std::to_string(100 + i) + ".mkv has the correct mkv extension\n";
  e2e::expectRun(box, {"fixext", "-a", "-r"}, correct);
}

TEST(Fixext, RenameKeepsContent) {
  e2e::Sandbox box;
  const std::string jpeg = e2e::jpeg(640, 480, 0, 40);
  box.write("pics/a.png", jpeg);
  auto r = box.run({"fixext", "-r", "pics/a.png"});
  // A name given without a wildcard is printed as it was typed, with its slash, unlike the names
  // that a pattern finds.
  EXPECT_EQ(r.out, "pics/a.png should have a jpg extension\npics/a.png renamed to pics/a.jpg\n");
  EXPECT_FALSE(box.exists("pics/a.png"));
  EXPECT_EQ(box.read("pics/a.jpg"), jpeg);
}

// The system's text for an existing target; only compared natively.
void expectRefused(const e2e::Result& r, const std::string& report, const std::string& from,
                   const std::string& to) {
  // The refusal is expected on standard output after the report lines, with both names in it,
  // while the error text stays empty and the status stays 0. A caller that looks only at the
  // status cannot tell a refused rename from a successful one.
  const std::string failure = "rename " + from + " " + to + ": ";
  EXPECT_TRUE(e2e::isFailureLine(r.out, report + failure, "File exists")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Fixext, NeverReplacesAnExistingFile) {
  e2e::Sandbox box;
  const std::string jpeg = e2e::jpeg(8, 6);
  box.write("a.jpeg", jpeg);
  // This is no image, so fixext prints nothing about it and the output holds the lines for a.jpeg
  // alone.
  box.write("a.jpg", "keep me");
  auto r = box.run({"fixext", "-r"});
  // The report includes the "renamed to" line, which is printed ahead of the refusal.
  expectRefused(r, "a.jpeg should have a jpg extension\na.jpeg renamed to a.jpg\n", "a.jpeg",
                "a.jpg");
  EXPECT_EQ(box.read("a.jpeg"), jpeg);
  EXPECT_EQ(box.read("a.jpg"), "keep me");
}

// Two listed images that want the same name: the first rename takes it, the
// second is refused, and the loop goes on to the next file.
TEST(Fixext, TwoFilesWantingOneName) {
  e2e::Sandbox box;
  // Different sizes give different bytes, so the content checks at the end can tell which file
  // holds the name p.jpg.
  const std::string first = e2e::jpeg(1, 1), second = e2e::jpeg(2, 2);
  box.write("p.jpeg", first);
  box.write("p.png", second);
  box.write("q.gif", e2e::png(1, 1));
  auto r = box.run({"fixext", "-r"});
  const std::string head =
      "p.jpeg should have a jpg extension\n"
      "p.jpeg renamed to p.jpg\n"
      "p.png should have a jpg extension\n"
      "p.png renamed to p.jpg\n";
  const std::string tail =
      "q.gif should have a png extension\n"
      "q.gif renamed to q.png\n";
  // The refusal sits between head and tail and its wording varies, so the known tail is cut off
  // first and the rest is checked as a result of its own. This must stop the test on failure,
  // because the subtraction below counts on the tail being there.
  ASSERT_TRUE(r.out.ends_with(tail)) << r.out;
  expectRefused({r.out.substr(0, r.out.size() - tail.size()), r.err, r.status}, head, "p.png",
                "p.jpg");
  EXPECT_EQ(box.tree(), (std::vector<std::string>{"p.jpg", "p.png", "q.png"}));
  EXPECT_EQ(box.read("p.jpg"), first);
  EXPECT_EQ(box.read("p.png"), second);
}

// JPEG in lower case is jpeg, which is not the expected jpg, so the file is renamed. Only the
// extension is rewritten in lower case; the stem IMG keeps its capitals.
TEST(Fixext, ChangesTheExtensionsLetterCase) {
  e2e::Sandbox box;
  const std::string jpeg = e2e::jpeg(3, 3);
  box.write("IMG.JPEG", jpeg);
  auto r = box.run({"fixext", "-r"});
  EXPECT_EQ(r.out, "IMG.JPEG should have a jpg extension\nIMG.JPEG renamed to IMG.jpg\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(box.tree(), (std::vector<std::string>{"IMG.jpg"}));
  EXPECT_EQ(box.read("IMG.jpg"), jpeg);
}

// Where names ignore letter case, a differently cased existing file is the
// name taken; elsewhere it is another name.
TEST(Fixext, ExistingNameInOtherLetterCase) {
  e2e::Sandbox box;
  const std::string jpeg = e2e::jpeg(3, 3);
  box.write("a.JPEG", jpeg);
  box.write("A.JPG", "keep me");
  // A.JPG is no image, so it adds no line to the output even where the pattern selects it too.
  auto r = box.run({"fixext", "-r", "a.*"});
  const std::string report = "a.JPEG should have a jpg extension\na.JPEG renamed to a.jpg\n";
  if (e2e::windowsTarget()) {
    expectRefused(r, report, "a.JPEG", "a.jpg");
    EXPECT_EQ(box.tree(), (std::vector<std::string>{"A.JPG", "a.JPEG"}));
  } else {
    EXPECT_EQ(r.out, report);
    EXPECT_EQ(box.tree(), (std::vector<std::string>{"A.JPG", "a.jpg"}));
  }
  // Holds on both branches: the existing file is never overwritten, whether its name counts as
  // taken or not.
  EXPECT_EQ(box.read("A.JPG"), "keep me");
}

}  // namespace

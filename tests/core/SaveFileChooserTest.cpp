// The rules of the save-file question without its dialog: the kind chosen
// from the proposed name, each kind's filter and suffix, and where the
// dialog starts.
#include <gtest/gtest.h>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/SaveFileChooser.h"

namespace {

TEST(SaveFileChooser, TheSuffixChoosesTheKindBeforeTheCaller) {
  const struct {
    const char* name;
    unsigned callerKind;
    unsigned expected;
  } cases[] = {
      {"a.at", FourCharCode("TEXT"), FourCharCode("STRC")},
      // Whole suffixes only: dat and mat hold "at" but are no structure files.
      {"b.dat", FourCharCode("BIN "), FourCharCode("BIN ")},
      {"b.mat", FourCharCode("TEXT"), FourCharCode("TEXT")},
      {"c.tiff", FourCharCode("TEXT"), FourCharCode("TIFF")},
      {"d.txt", FourCharCode("BIN "), FourCharCode("TEXT")},
      {"model.pdb", FourCharCode("STRC"), FourCharCode("TEXT")},
      {"cell.XYZ", FourCharCode("TEXT"), FourCharCode("STRC")},
      {"image", FourCharCode("MRC "), FourCharCode("MRC ")},
  };
  QString asked;
  unsigned askedKind = 0;
  const SaveFileChooser previous = SetSaveFileChooser([&](const QString& prompt, const QString& name, unsigned kind) {
    asked = prompt + "|" + name;
    askedKind = kind;
    return QStringLiteral("/tmp/chosen");
  });
  for (const auto& c : cases) {
    QString path;
    EXPECT_TRUE(ChooseSaveFile("Save", c.name, path, c.callerKind)) << c.name;
    EXPECT_EQ(askedKind, c.expected) << c.name;
    EXPECT_EQ(asked, QStringLiteral("Save|") + c.name);
    EXPECT_EQ(path, "/tmp/chosen");
  }
  QString path = "kept";
  EXPECT_TRUE(ChooseSaveStructureFile("Save Structure", "", path));
  EXPECT_EQ(askedKind, FourCharCode("STRC"));
  SetSaveFileChooser([](const QString&, const QString&, unsigned) { return QString(); });
  path = "kept";
  EXPECT_FALSE(ChooseSaveFile("Save", "x.txt", path, FourCharCode("TEXT")));
  EXPECT_EQ(path, "kept") << "a cancel leaves the path";
  SetSaveFileChooser(previous);
}

TEST(SaveFileChooser, FiltersSuffixesAndStartFolders) {
  EXPECT_EQ(SaveFileFilter(SaveFileKindOf("peaks.txt", FourCharCode("BIN "))), "Text Files (*.txt)");
  EXPECT_EQ(SaveFileSuffix(SaveFileKindOf("peaks.txt", FourCharCode("BIN "))), "txt");
  EXPECT_EQ(SaveFileFilter(FourCharCode("STRC")), "Text Files (*.at *.lay *.xyz)");
  EXPECT_EQ(SaveFileSuffix(FourCharCode("STRC")), "at");
  EXPECT_EQ(SaveFileFilter(FourCharCode("TIFF")), "Image Files (*.tif)");
  EXPECT_EQ(SaveFileFilter(FourCharCode("MRC ")), "Image Files (*.mrc)");
  EXPECT_EQ(SaveFileSuffix(FourCharCode("MRC ")), "mrc");
  EXPECT_EQ(SaveFileFilter(FourCharCode("BIN ")), "Image Files (*)");
  EXPECT_EQ(SaveFileSuffix(FourCharCode("BIN ")), "raw");
  EXPECT_TRUE(SaveFileFilter(FourCharCode("????")).isEmpty());
  EXPECT_TRUE(SaveFileSuffix(FourCharCode("????")).isEmpty());

  QString simulationFolder;
  SetSaveFileScriptFolder([] { return QStringLiteral("/data/scripts"); });
  SetSaveFileStructureFolder([&] { return simulationFolder; });
  EXPECT_EQ(SaveFileStartPath("/elsewhere/x.txt", FourCharCode("TEXT")), "/elsewhere/x.txt");
  EXPECT_EQ(SaveFileStartPath("x.txt", FourCharCode("TEXT")), "/data/scripts/x.txt");
  EXPECT_EQ(SaveFileStartPath("", FourCharCode("TEXT")), "/data/scripts/untitled");
  EXPECT_EQ(SaveFileStartPath("cell.at", FourCharCode("STRC")), "/data/scripts/cell.at") << "no current simulation";
  simulationFolder = "/data/simulations";
  EXPECT_EQ(SaveFileStartPath("cell.at", FourCharCode("STRC")), "/data/simulations/cell.at");
  EXPECT_EQ(SaveFileStartPath("x.txt", FourCharCode("TEXT")), "/data/scripts/x.txt");
  SetSaveFileScriptFolder(nullptr);
  SetSaveFileStructureFolder(nullptr);
}

}  // namespace

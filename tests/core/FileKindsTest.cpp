#include <gtest/gtest.h>

#include "core/files/FileKinds.h"

// The suffix table shared by the readers and the loaders: a suffix matches a
// rule when it contains one of its words, case ignored, first rule first.
TEST(FileKinds, SuffixTableFollowsTheReadersOrder) {
  struct Case {
    const char* path;
    FileKind kind;
  };
  const Case cases[] = {
      {"a.tif", FileKind::TiffImage},        {"a.TIF", FileKind::TiffImage},
      {"a.Tiff", FileKind::TiffImage},       {"a.dat", FileKind::RawImage},
      {"a.raw", FileKind::RawImage},         {"a.bin", FileKind::RawImage},
      {"a.dm3", FileKind::DM3Image},         {"a.dm4", FileKind::DM4Image},
      {"a.ebn", FileKind::EBNImage},         {"a.mrc", FileKind::MRCImage},
      {"a.ser", FileKind::SERImage},         {"a.EMD", FileKind::HDFFile},
      {"a.h5", FileKind::HDFFile},           {"a.mat", FileKind::MATLABFile},
      {"a.xyz", FileKind::XYZStructure},     {"a.cif", FileKind::CIFStructure},
      {"a.pdb", FileKind::PDBStructure},     {"a.at", FileKind::StructureText},
      {"a.lay", FileKind::LayeredStructure}, {"dir.v2/name", FileKind::Unknown},
      {"si.mout", FileKind::SimulationResult}, {"si.POUT", FileKind::SimulationResult},
      {"a.docx", FileKind::Unknown},         {"noSuffix", FileKind::Unknown},
      {"a.", FileKind::Unknown},             {"archive.tar.TIF", FileKind::TiffImage},
  };
  for (const Case& c : cases) EXPECT_EQ(FileKindOfPath(c.path), c.kind) << c.path;
}

TEST(FileKinds, ImageAndStructureKindsAreDisjoint) {
  for (const FileKindRule& rule : kFileKindRules) {
    EXPECT_NE(IsImageFileKind(rule.kind), IsStructureFileKind(rule.kind));
  }
  EXPECT_FALSE(IsImageFileKind(FileKind::Unknown));
  EXPECT_FALSE(IsStructureFileKind(FileKind::Unknown));
}

// Cutting a unit cell into slab structure files, read back by the structure
// text reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

std::unique_ptr<TCrystal> ReadBackCrystal(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QByteArray text = file.readAll();
  text.append('\0');
  auto record = std::make_shared<TQuorixDataRec>(text.data(), kStructureTextInput);
  if (!record->valid) return nullptr;
  auto crystal = std::make_unique<TCrystal>(record.get());
  crystal->mOwnedRecord = record;
  return crystal;
}

TEST(Slicing, ProposesOneSliceBetweenEachLayer) {
  EnsureCrystalResources();
  struct Case {
    std::vector<BasisSite> basis;
    int proposed;
  } cases[] = {
      {{{"Si", 0, 0, 0}, {"Si", 0.5, 0, 0.25}, {"O", 0, 0.5, 0.5}, {"O", 0.5, 0.5, 0.75}}, 4},
      {{{"Si", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}, 2},
      {{{"Si", 0, 0, 0.3}}, 1},                    // one atom: one slice
      {{{"Si", 0, 0, 0.3}, {"O", 0.5, 0, 0.3}}, 1},  // one height: one slice
  };
  for (const Case& c : cases) {
    std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 10, 90, 90, 90, 1, false, c.basis));
    EXPECT_EQ(crystal->ProposeSliceCount(), c.proposed) << c.basis.size();
  }
  std::vector<TAtom> atoms(5);
  const double z[5] = {0.7, 0.1, 0.5, 0.1, 0.0};
  for (int i = 0; i < 5; ++i) atoms[i].z = z[i];
  sortOnAscendingZ(atoms.data(), 5);
  for (int i = 1; i < 5; ++i) EXPECT_LE(atoms[i - 1].z, atoms[i].z);
}

TEST(Slicing, WritesOneLayerPerSlabFileThatReadsBack) {
  EnsureCrystalResources();
  QTemporaryDir folder;
  std::unique_ptr<TCrystal> crystal(MakeCrystal(
      4, 5, 10, 90, 90, 90, 1, false,
      {{"Si", 0, 0, 0}, {"Si", 0.5, 0, 0.25}, {"O", 0, 0.5, 0.5}, {"O", 0.5, 0.5, 0.75}, {"C", 0.25, 0.25, 0.999995}}));
  const QString base = folder.filePath("layers_");
  EXPECT_EQ(crystal->SliceUnitCell(4, base), 4);
  // The atom within 1e-4 A below the top starts slab 0, at z = 0.
  const int counts[4] = {2, 1, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const QString path = base + QString::number(k) + ".at";
    std::unique_ptr<TCrystal> slab = ReadBackCrystal(path);
    ASSERT_NE(slab, nullptr) << path.toStdString();
    EXPECT_DOUBLE_EQ(slab->mC, 2.5);
    EXPECT_DOUBLE_EQ(slab->mA, 4.0);
    EXPECT_EQ(slab->mSpaceGroup, 1);
    ASSERT_EQ(slab->mNumBasisAtoms, counts[k]) << k;
    for (int i = 0; i < slab->mNumBasisAtoms; ++i) EXPECT_NEAR(slab->mBasisAtoms[i].z, 0.0, 1e-6) << k;
  }
  EXPECT_FALSE(QFile::exists(base + "4.at"));

  // Symmetry images are sliced too: the inversion centre of P -1 puts the
  // image of z = 0.2 at 0.8.
  std::unique_ptr<TCrystal> centred(MakeCrystal(4, 4, 10, 90, 90, 90, 2, false, {{"Si", 0.1, 0.1, 0.2}}));
  ASSERT_EQ(centred->mNumAtoms, 2);
  EXPECT_EQ(centred->SliceUnitCell(2, base + "centred_"), 2);
  for (int k = 0; k < 2; ++k) {
    std::unique_ptr<TCrystal> slab = ReadBackCrystal(base + "centred_" + QString::number(k) + ".at");
    ASSERT_NE(slab, nullptr);
    ASSERT_EQ(slab->mNumBasisAtoms, 1);
    EXPECT_NEAR(slab->mBasisAtoms[0].z, k == 0 ? 0.4 : 0.6, 1e-5);
  }

  CapturingMessageSink sink;
  EXPECT_EQ(crystal->SliceUnitCell(2, folder.filePath("missing/folder/x_")), 0);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().front().startsWith("Unable to open the file"));
}

}  // namespace

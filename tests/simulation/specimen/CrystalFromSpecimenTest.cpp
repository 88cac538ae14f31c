// A crystal made from a specimen: the atoms of the specimen's cell as a P 1
// crystal in that cell, not expanded again, with the display of the widget
// or 640 x 480.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>

#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"

TEST(CrystalFromSpecimen, TheSpecimensCellAtomsInP1) {
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 4, 4, 90, 90, 90, 225, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
  auto specimen = std::make_unique<TSpecimen>(crystal.get());
  TVector zone{1, 1, 0, 0};
  specimen->CreateSpecimenUnitCell(zone);
  specimen->mUseElectronScatteringParameters = true;
  ASSERT_GT(specimen->mNumAtoms, 0);

  TCrystal made(specimen.get(), nullptr);
  EXPECT_DOUBLE_EQ(made.mA, specimen->mA);
  EXPECT_DOUBLE_EQ(made.mC, specimen->mC);
  EXPECT_DOUBLE_EQ(made.mGamma, specimen->mGamma);
  EXPECT_EQ(made.mSpaceGroup, 1);
  ASSERT_EQ(made.mNumSymops, 1);
  EXPECT_STREQ(made.mSymopText[0], "x,y,z");
  ASSERT_EQ(made.mNumAtoms, specimen->mNumAtoms);
  ASSERT_EQ(made.mNumBasisAtoms, specimen->mNumAtoms);
  for (int i = 0; i < made.mNumAtoms; ++i) {
    EXPECT_EQ(made.mAtoms[i].symbol, specimen->mAtoms[i].symbol);
    EXPECT_DOUBLE_EQ(made.mAtoms[i].x, specimen->mAtoms[i].x);
    EXPECT_DOUBLE_EQ(made.mAtoms[i].z, specimen->mAtoms[i].z);
  }
  EXPECT_TRUE(made.mUseElectronScatteringParameters);
  EXPECT_EQ(made.mDisplayRect, QRect(QPoint(0, 0), QPoint(640, 480)));
  EXPECT_FALSE(made.mUpdatePending);
  EXPECT_FALSE(made.mStructureChanged);

  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QWidget widget;
    widget.resize(300, 200);
    TCrystal shown(specimen.get(), &widget);
    EXPECT_EQ(shown.mDisplayRect, QRect(QPoint(0, 0), QPoint(299, 199)));
  }
  EXPECT_THROW(TCrystal(static_cast<TSpecimen*>(nullptr), nullptr), const char*);
}

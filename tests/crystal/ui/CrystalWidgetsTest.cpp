#include "crystal/CrystalUi.h"
#include "crystal/ui/CrystalWidgets.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "crystal/TRecipLattice.h"
#include "tests/crystal/CrystalTestSupport.h"

TEST(CrystalWidgets, InstallingPutsTheLibraryFactoryInPlace) {
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  EXPECT_EQ(GetCrystalUiFactory(), CrystalWidgetFactory());
  EXPECT_TRUE(CrystalUiAvailable());
  SetCrystalUiFactory(before);
}

// The crystal views' reciprocal-lattice entry: the factory's pattern is the
// crystal's SAD pattern (the crystal stays the view's), and the crystal draws
// it alone without the pattern's own zone caption.
TEST(CrystalWidgets, ReciprocalLatticeOfACrystalViewDrawsItsSADPattern) {
  TCrystal* crystal = MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}});
  auto* lattice = dynamic_cast<TRecipLattice*>(CrystalWidgetFactory()->MakeReciprocalLattice(crystal));
  ASSERT_NE(lattice, nullptr);
  EXPECT_EQ(lattice->mPatternType, SADPattern);
  EXPECT_EQ(lattice->mCrystal, crystal);
  EXPECT_FALSE(lattice->mOwnsCrystal);
  crystal->mRecipLattice = lattice;
  crystal->mLatticeView = 1;
  crystal->SetObjectRect(0, 0, 399, 399);
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    crystal->Draw(painter);
  }
  int drawn = 0;
  for (int64_t i = 0; i < lattice->NumReflections(); ++i) drawn += lattice->mReflections[i].mVisible;
  EXPECT_GT(drawn, 4);
  EXPECT_FALSE(lattice->mShowZoneAxis);
  EXPECT_EQ(image.pixelColor(lattice->Center()), QColor(Qt::black));  // the central spot
  delete crystal;  // deletes its pattern
}

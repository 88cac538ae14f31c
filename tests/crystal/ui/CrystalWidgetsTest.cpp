#include "crystal/CrystalUi.h"
#include "crystal/ui/CrystalWidgets.h"

#include <gtest/gtest.h>

TEST(CrystalWidgets, InstallingPutsTheLibraryFactoryInPlace) {
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  EXPECT_EQ(GetCrystalUiFactory(), CrystalWidgetFactory());
  EXPECT_TRUE(CrystalUiAvailable());
  SetCrystalUiFactory(before);
}

// The view-direction dialog edits x, y, z of a vector in place.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "core/numeric/Vectors.h"
#include "crystal/ui/TSetViewDirectionDialog.h"

namespace {

QLineEdit* DirectionField(TSetViewDirectionDialog& d, const char* name) { return d.findChild<QLineEdit*>(name); }

TEST(SetViewDirectionDialog, ShowsTruncatedIndicesAndStoresIntegersOnOk) {
  TVector direction{1.9, -0.5, 3.0, 7.0};
  {
    TSetViewDirectionDialog dialog(&direction, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Set The View");
    EXPECT_EQ(DirectionField(dialog, "zoneAxisU")->text(), "1");
    EXPECT_EQ(DirectionField(dialog, "zoneAxisV")->text(), "0");
    EXPECT_EQ(DirectionField(dialog, "zoneAxisW")->text(), "3");
    DirectionField(dialog, "zoneAxisU")->setText("2");
    dialog.reject();
    EXPECT_EQ(direction, (TVector{1.9, -0.5, 3.0, 7.0}));
  }
  struct Case {
    const char *u, *v, *w;
    double x, y, z;
  } cases[] = {{"1", "1", "0", 1, 1, 0},
               {"1.5", "-2", "x", 0, -2, 0},
               {"0", "0", "0", 0, 0, 0},
               {"99999999999", "-7", " 4 ", 0, -7, 4}};
  for (const Case& c : cases) {
    TSetViewDirectionDialog dialog(&direction, nullptr);
    DirectionField(dialog, "zoneAxisU")->setText(c.u);
    DirectionField(dialog, "zoneAxisV")->setText(c.v);
    DirectionField(dialog, "zoneAxisW")->setText(c.w);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(direction.x, c.x) << c.u;
    EXPECT_EQ(direction.y, c.y) << c.v;
    EXPECT_EQ(direction.z, c.z) << c.w;
    EXPECT_EQ(direction.t, 7.0);
  }
}

} // namespace

// The dialogs of the crystal views: view crystal, bounding volume, and the
// CIF structure chooser with the document reader that opens it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <memory>

#include "crystal/CrystalUi.h"
#include "crystal/ui/CrystalViewRecord.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TChangeBoundingVolumeDialog.h"
#include "crystal/ui/TChooseFromMultipleCIFStructuresDialog.h"
#include "crystal/ui/TViewCrystalDialog.h"
#include "simulation/document/TQuorixDataObject.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/DialogChildren.h"
#include "tests/support/TestPaths.h"

namespace {

QString FieldOrLabelText(QWidget* parent, const char* name) {
  if (auto* edit = parent->findChild<QLineEdit*>(name)) return edit->text();
  if (auto* label = parent->findChild<QLabel*>(name)) return label->text();
  ADD_FAILURE() << name;
  return {};
}
void TypeInto(QWidget* parent, const char* name, const QString& text) {
  QLineEdit* edit = Child<QLineEdit>(parent, name);
  edit->selectAll();
  edit->insert(text);  // as typed, in one edit: textEdited and textChanged
}
// Whether the widget would show with its dialog (not hidden by the form).
bool WouldShow(QWidget* parent, const char* name) { return !Child<QWidget>(parent, name)->isHidden(); }

}  // namespace

TEST(ViewCrystalDialog, ThreeIndexRecordFillsTheFormAndCancelWritesNothing) {
  TestApplication();
  CrystalViewRecord record;
  record.viewDirection = TVector{1, 1, 0, 0};
  record.numCellsA = 2, record.numCellsB = 3, record.numCellsC = 4;
  record.planeHKL = TVector{1, 1, 1, 0};
  const CrystalViewRecord before = record;
  TViewCrystalDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "View Crystal Unit Cell");
  EXPECT_EQ(FieldOrLabelText(&dialog, "viewUH"), "1");
  EXPECT_EQ(FieldOrLabelText(&dialog, "viewVK"), "1");
  EXPECT_EQ(FieldOrLabelText(&dialog, "viewTI"), "0");
  EXPECT_TRUE(Child<QRadioButton>(&dialog, "viewDirectionUVW")->isChecked());
  EXPECT_EQ(FieldOrLabelText(&dialog, "labelH"), "U");
  EXPECT_EQ(FieldOrLabelText(&dialog, "labelK"), "V");
  EXPECT_EQ(FieldOrLabelText(&dialog, "labelI"), "W");
  EXPECT_FALSE(WouldShow(&dialog, "labelL"));
  EXPECT_FALSE(WouldShow(&dialog, "viewWL"));
  EXPECT_FALSE(WouldShow(&dialog, "threeIndexNotation"));
  EXPECT_FALSE(WouldShow(&dialog, "fourIndexNotation"));
  EXPECT_EQ(FieldOrLabelText(&dialog, "viewNumCellsC"), "4");
  EXPECT_FALSE(Child<QCheckBox>(&dialog, "viewPlaneHKL")->isChecked()) << "filling the plane fields ticks nothing";

  // Captions follow the direction mode; the numbers stay.
  Child<QRadioButton>(&dialog, "viewDirectionHKL")->setChecked(true);
  EXPECT_EQ(FieldOrLabelText(&dialog, "labelH"), "H");
  EXPECT_EQ(FieldOrLabelText(&dialog, "labelI"), "L");
  EXPECT_EQ(FieldOrLabelText(&dialog, "viewUH"), "1");
  Child<QRadioButton>(&dialog, "viewDirectionUVW")->setChecked(true);
  EXPECT_EQ(FieldOrLabelText(&dialog, "labelH"), "U");

  TypeInto(&dialog, "viewUH", "3");
  TypeInto(&dialog, "viewPlaneK", "2");
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "viewPlaneHKL")->isChecked());
  dialog.reject();
  EXPECT_EQ(record.viewDirection, before.viewDirection);
  EXPECT_EQ(record.planeHKL, before.planeHKL);
  EXPECT_EQ(record.numCellsA, 2);
}

TEST(ViewCrystalDialog, CollectInputReadsTheFields) {
  TestApplication();
  CrystalViewRecord record;
  record.planeHKL = TVector{1, 0, 0, 0};
  record.hideAtomsInside = false;
  TViewCrystalDialog dialog(&record, nullptr);
  TypeInto(&dialog, "viewNumCellsA", "");
  TypeInto(&dialog, "viewUH", "-1");
  TypeInto(&dialog, "viewVK", "2");
  TypeInto(&dialog, "viewTI", "3");
  // Without the plane ticked, the hide boxes leave the record alone.
  Child<QCheckBox>(&dialog, "hideAtomsInside")->setChecked(true);
  Child<QRadioButton>(&dialog, "viewDirectionHKL")->setChecked(true);
  dialog.collectInput();
  EXPECT_EQ(record.numCellsA, 0);
  EXPECT_EQ(record.viewDirection, (TVector{-1, 2, 3, 0}));
  EXPECT_TRUE(record.directionIsHKL);
  EXPECT_FALSE(record.showPlane);
  EXPECT_FALSE(record.hideAtomsInside);
  Child<QCheckBox>(&dialog, "viewPlaneHKL")->setChecked(true);
  TypeInto(&dialog, "viewPlaneL", "2");
  dialog.collectInput();
  EXPECT_TRUE(record.showPlane);
  EXPECT_TRUE(record.hideAtomsInside);
  EXPECT_EQ(record.planeHKL.z, 2.0);
}

TEST(ViewCrystalDialog, FourIndexNotation) {
  TestApplication();
  CrystalViewRecord record;
  record.isHexagonal = true;
  record.useFourIndex = true;
  record.viewDirection4 = TVector{1, 0, 0, -1};  // [u v w] with t in t: [1 0 -1 0]
  {
    TViewCrystalDialog dialog(&record, nullptr);
    EXPECT_TRUE(WouldShow(&dialog, "fourIndexNotation"));
    EXPECT_TRUE(Child<QRadioButton>(&dialog, "fourIndexNotation")->isChecked());
    EXPECT_EQ(FieldOrLabelText(&dialog, "labelI"), "T");
    EXPECT_EQ(FieldOrLabelText(&dialog, "labelL"), "W");
    EXPECT_EQ(FieldOrLabelText(&dialog, "viewTI"), "-1");
    EXPECT_FALSE(Child<QLineEdit>(&dialog, "viewTI")->isEnabled());
    dialog.collectInput();
    // [1 0 -1 0] is the three-index direction [2 1 0].
    EXPECT_EQ(record.viewDirection, (TVector{2, 1, 0, 0}));
    TypeInto(&dialog, "viewUH", "2");
    TypeInto(&dialog, "viewVK", "-1");
    EXPECT_EQ(FieldOrLabelText(&dialog, "viewTI"), "-1");

    // The other notation button converts what is shown: [2 -1 -1 0] is [1 0 0].
    Child<QRadioButton>(&dialog, "threeIndexNotation")->setChecked(true);
    EXPECT_EQ(FieldOrLabelText(&dialog, "viewUH"), "1");
    EXPECT_EQ(FieldOrLabelText(&dialog, "viewVK"), "0");
    EXPECT_EQ(FieldOrLabelText(&dialog, "viewTI"), "0");
    EXPECT_EQ(FieldOrLabelText(&dialog, "labelI"), "W");
    EXPECT_TRUE(Child<QLineEdit>(&dialog, "viewTI")->isEnabled());
    Child<QRadioButton>(&dialog, "fourIndexNotation")->setChecked(true);
    EXPECT_EQ(FieldOrLabelText(&dialog, "viewUH"), "2");
    EXPECT_EQ(FieldOrLabelText(&dialog, "viewTI"), "-1");
  }
  // Plane indices (h k i l) drop i: (1 0 -1 2) is the plane (1 0 2).
  record.directionIsHKL = true;
  record.viewDirection4 = TVector{1, 0, 2, -1};
  TViewCrystalDialog planes(&record, nullptr);
  EXPECT_EQ(FieldOrLabelText(&planes, "labelI"), "I");
  EXPECT_EQ(FieldOrLabelText(&planes, "labelL"), "L");
  planes.collectInput();
  EXPECT_EQ(record.viewDirection, (TVector{1, 0, 2, 0}));
  Child<QRadioButton>(&planes, "threeIndexNotation")->setChecked(true);
  EXPECT_EQ(FieldOrLabelText(&planes, "viewTI"), "2");
}

TEST(BoundingVolumeDialog, FactorAndLengthFollowEachOther) {
  TestApplication();
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(4, 5, 6, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
  float factors[3] = {7, 7, 7};
  TChangeBoundingVolumeDialog dialog(crystal.get(), factors, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Change the Bounding Volume");
  EXPECT_EQ(FieldOrLabelText(&dialog, "valueA"), "4.8");
  EXPECT_EQ(FieldOrLabelText(&dialog, "scalingA"), "1.2");
  EXPECT_EQ(FieldOrLabelText(&dialog, "valueC"), "7.2");
  TypeInto(&dialog, "scalingA", "2");
  EXPECT_EQ(FieldOrLabelText(&dialog, "valueA"), "8");
  TypeInto(&dialog, "valueA", "10");
  EXPECT_EQ(FieldOrLabelText(&dialog, "scalingA"), "2.5");
  // Within 0.001 the other field is left as it is.
  TypeInto(&dialog, "valueB", "6.0004");
  EXPECT_EQ(FieldOrLabelText(&dialog, "scalingB"), "1.2");
  TypeInto(&dialog, "scalingB", "1.2001");
  EXPECT_EQ(FieldOrLabelText(&dialog, "valueB"), "6.0004");

  // Nothing usable: OK stays off and does not close the dialog.
  QPushButton* ok = Child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok);
  for (const char* bad : {"0", "-1", "abc", ""}) {
    TypeInto(&dialog, "scalingC", bad);
    EXPECT_FALSE(ok->isEnabled()) << bad;
    EXPECT_FALSE(dialog.InputValid()) << bad;
  }
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(factors[0], 7.0f) << "nothing written before OK";
  TypeInto(&dialog, "scalingC", "1.5");
  EXPECT_TRUE(ok->isEnabled());
  dialog.collectInput();
  EXPECT_EQ(factors[0], 2.5f);
  EXPECT_EQ(factors[1], 1.2001f);
  EXPECT_EQ(factors[2], 1.5f);
}

TEST(CifStructureChooser, StepsThroughTheCrystalsAndShowsEach) {
  TestApplication();
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> copper(MakeCrystal(3.6147, 3.6147, 3.6147, 90, 90, 90, 225, false, {{"Cu", 0.25, 0, 0}}));
  std::unique_ptr<TCrystal> rutile(
      MakeCrystal(4.594, 4.594, 2.959, 90, 90, 90, 136, false, {{"Ti", 0, 0, 0}, {"O", 0.3053, 0.3053, 0}}));
  std::unique_ptr<TCrystal> silicon(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  std::strcpy(copper->mName, "copper");
  std::strcpy(rutile->mName, "rutile");
  TCrystal* crystals[] = {copper.get(), rutile.get(), silicon.get()};
  {
    TChooseFromMultipleCIFStructuresDialog dialog(crystals, 3);
    EXPECT_EQ(dialog.windowTitle(), "CIF File Structures");
    EXPECT_EQ(dialog.size(), QSize(800, 570));
    auto* previous = Child<QPushButton>(&dialog, "previousStructure");
    auto* next = Child<QPushButton>(&dialog, "nextStructure");
    EXPECT_EQ(Child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->text(), " Select ");
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(FieldOrLabelText(&dialog, "latticeParameterA"), "3.6147");
    EXPECT_EQ(FieldOrLabelText(&dialog, "alpha"), "90.00");
    EXPECT_EQ(FieldOrLabelText(&dialog, "spacegroupSymbol"), "F m -3 m");
    auto* basis = Child<QTableWidget>(&dialog, "basisList");
    ASSERT_EQ(basis->rowCount(), 1);
    EXPECT_EQ(basis->item(0, 0)->text(), "Cu");
    EXPECT_EQ(basis->item(0, 1)->text(), "0.250");
    EXPECT_EQ(Child<QTableWidget>(&dialog, "symmetryList")->rowCount(), copper->mNumSymops);
    dialog.previousCrystal();
    EXPECT_EQ(dialog.currentIndex, 0);

    next->click();
    EXPECT_EQ(dialog.currentIndex, 1);
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_EQ(Child<QGroupBox>(&dialog, "dataBlock")->title(), "rutile");
    EXPECT_EQ(FieldOrLabelText(&dialog, "latticeParameterC"), "2.9590");
    EXPECT_EQ(FieldOrLabelText(&dialog, "spacegroupSymbol"), QString::fromLatin1(gSpaceGroupSymbol[135]));
    next->click();
    EXPECT_FALSE(next->isEnabled());
    dialog.nextCrystal();
    EXPECT_EQ(dialog.currentIndex, 2);
    SaveScreenshot(&dialog, "cif_structure_chooser");
    WhenDialogShows([](QDialog* d) { d->accept(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.currentIndex, 2);
  }
  // The crystals are left as they were and no longer drawn by the dialog.
  EXPECT_EQ(copper->GetDrawingArea(), nullptr);
  EXPECT_EQ(silicon->mA, 5.431);
}

TEST(CifStructureChooser, OpensForATwoBlockFileAndReadsTheBlockChosen) {
  TestApplication();
  EnsureCrystalResources();
  const QString path = SourceTreePath("tests/crystal/ui/fixtures/two_structures.cif");
  CrystalUiFactory* before = GetCrystalUiFactory();

  // Headless (no chooser): the first block, as before.
  SetCrystalUiFactory(nullptr);
  {
    TQuorixDataObject document(path);
    ASSERT_NE(document.mCrystal, nullptr);
    EXPECT_NEAR(document.mCrystal->mA, 3.6147, 1e-6);
  }

  InstallCrystalWidgets();
  QString shownFirst;
  WhenDialogShows([&shownFirst](QDialog* d) {
    auto* chooser = qobject_cast<TChooseFromMultipleCIFStructuresDialog*>(d);
    ASSERT_NE(chooser, nullptr);
    shownFirst = chooser->findChild<QGroupBox*>("dataBlock")->title();
    chooser->nextCrystal();
    chooser->accept();
  });
  {
    TQuorixDataObject document(path);
    ASSERT_NE(document.mCrystal, nullptr);
    EXPECT_EQ(shownFirst, "copper");
    EXPECT_NEAR(document.mCrystal->mA, 4.594, 1e-6);
    EXPECT_NEAR(document.mCrystal->mC, 2.959, 1e-6);
    EXPECT_EQ(document.mCrystal->mSpaceGroup, 136);
  }

  // Cancel: no document.
  WhenDialogShows([](QDialog* d) { d->reject(); });
  bool canceled = false;
  try {
    TQuorixDataObject document(path);
  } catch (const char* text) {
    canceled = QString(text).startsWith("Canceled");
  }
  EXPECT_TRUE(canceled);
  SetCrystalUiFactory(before);
}

// The specimen's viewing-options dialog (which view of a structure to open,
// along which direction) and, for the eye, the unit-cell count dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "crystal/CrystalUi.h"
#include "crystal/ViewRecord.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TDrawUnitCellDialog.h"
#include "crystal/ui/TNumberOfUnitCellsDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/crystal/ui/DialogChildren.h"

namespace {

QRadioButton* Radio(QWidget& dialog, const char* name) { return dialog.findChild<QRadioButton*>(name); }

void SaveDialogShot(QWidget& widget, const QString& name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  widget.show();
  QApplication::processEvents();
  widget.grab().save(QDir(folder).filePath(name + ".png"));
  widget.hide();
}

bool SameRecord(const ViewRecord& a, const ViewRecord& b) {
  return a.type == b.type && a.direction == b.direction && a.direction.t == b.direction.t && a.width == b.width &&
         a.height == b.height && a.atomSizeFactor == b.atomSizeFactor && a.windowPercentage == b.windowPercentage &&
         a.hkl == b.hkl;
}

}  // namespace

TEST(ViewingOptionsDialog, ShowsTheRecordAndWritesItBackOnOK) {
  TestApplication();
  struct Case {
    const char* what;
    ViewRecord record;
    const char* selected;
    const char* u;
    const char* v;
    const char* w;
  };
  const Case cases[] = {
      {"indices rounded halves away from zero", {0, {1.5, -1.5, 2.4, 7.0}, 50, 50, 0.5f, 0.85f, false}, "viewCrystal",
       "2", "-2", "2"},
      {"cross-section", {1, {1, 1, 0, 0}, 30, 20.5f, 0.5f, 0.85f, false}, "viewCrossSection", "1", "1", "0"},
      {"specimen along a plane normal", {2, {0, 0, 1, 0}, 50, 50, 0.5f, 0.85f, true}, "viewSpecimen", "0", "0", "1"},
  };
  for (const Case& c : cases) {
    ViewRecord record = c.record;
    TDrawUnitCellDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Viewing Options") << c.what;
    EXPECT_TRUE(Radio(dialog, c.selected)->isChecked()) << c.what;
    EXPECT_EQ(Field(dialog, "U")->text(), c.u) << c.what;
    EXPECT_EQ(Field(dialog, "V")->text(), c.v) << c.what;
    EXPECT_EQ(Field(dialog, "W")->text(), c.w) << c.what;
    EXPECT_EQ(Radio(dialog, "viewDirectionHKL")->isChecked(), c.record.hkl) << c.what;
    EXPECT_EQ(Radio(dialog, "viewDirectionUVW")->isChecked(), !c.record.hkl) << c.what;
    // Cancel leaves the record exactly as it was.
    dialog.reject();
    EXPECT_TRUE(SameRecord(record, c.record)) << c.what;
    // OK without changes keeps the view and the direction's kind; the
    // indices become the whole numbers shown, the fourth stays.
    dialog.accept();
    EXPECT_EQ(record.type, c.record.type) << c.what;
    EXPECT_EQ(record.hkl, c.record.hkl) << c.what;
    EXPECT_EQ(record.direction.x, Field(dialog, "U")->text().toDouble()) << c.what;
    EXPECT_EQ(record.direction.t, c.record.direction.t) << c.what;
    EXPECT_EQ(record.width, c.record.width) << c.what;
    EXPECT_EQ(record.atomSizeFactor, c.record.atomSizeFactor) << c.what;
  }
}

TEST(ViewingOptionsDialog, EditsChooseTheCrossSectionAndMalformedNumbersReadAsZero) {
  TestApplication();
  ViewRecord record;
  record.type = 0;
  TDrawUnitCellDialog dialog(&record, nullptr);
  SaveDialogShot(dialog, "dialog_viewing_options");
  QLineEdit* width = Field(dialog, "width");
  width->selectAll();
  QTest::keyClicks(width, "abc");
  EXPECT_TRUE(Radio(dialog, "viewCrossSection")->isChecked());
  Field(dialog, "U")->setText("12.5");
  Field(dialog, "V")->setText("-3");
  Radio(dialog, "viewDirectionHKL")->setChecked(true);
  EXPECT_FALSE(Radio(dialog, "viewDirectionUVW")->isChecked());
  dialog.accept();
  EXPECT_EQ(record.type, 1);
  EXPECT_EQ(record.width, 0.0f);
  EXPECT_EQ(record.height, 50.0f);
  EXPECT_EQ(record.direction.x, 0.0);
  EXPECT_EQ(record.direction.y, -3.0);
  EXPECT_EQ(record.direction.z, 1.0);
  EXPECT_TRUE(record.hkl);
}

TEST(ViewingOptionsDialog, TheFactoryRunsItForTheSpecimen) {
  TestApplication();
  CrystalUiFactory* factory = CrystalWidgetFactory();
  EXPECT_TRUE(factory->HasViewRecordDialog());
  ViewRecord record;
  QString title;
  QTimer::singleShot(0, [&]() {
    if (auto* dialog = qobject_cast<TDrawUnitCellDialog*>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      dialog->findChild<QLineEdit*>("W")->setText("3");
      dialog->accept();
    }
  });
  EXPECT_TRUE(factory->EditViewRecord(record, "Specimen Viewing Options -  si"));
  EXPECT_EQ(title, "Specimen Viewing Options -  si");
  EXPECT_EQ(record.direction.z, 3.0);
}

TEST(NumberOfUnitCellsDialog, Picture) {
  TestApplication();
  TNumberOfUnitCellsDialog dialog(2, 3, 4, nullptr);
  SaveDialogShot(dialog, "dialog_number_of_unit_cells");
  dialog.accept();
  EXPECT_EQ(dialog.mCellsC, 4);
}

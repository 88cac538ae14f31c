// Specimen Settings... (eSpc) and Microscope Settings... (eMic) of the
// structure display window: the dialogs open through the command dispatch,
// and what they accept reaches the document's simulation. With
// QUORIN_SCREENSHOT_DIR naming a folder, both dialogs are saved there as
// they are shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTextStream>
#include <QtTest/QTest>

#include <utility>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"

namespace {

using display_test::C;

TDisplayWindow* OpenFixture(const QString& name, const QString& text) {
  const QString path = TestTemporaryFolder() + "/" + name + ".at";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return nullptr;
  QTextStream(&file) << text;
  file.close();
  return OpenInDisplayWindow(path);
}

void KeepScreenshot(QWidget* dialog, const QString& name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  dialog->grab().save(folder + "/" + name + ".png");
}

class ParameterDialogCommands : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureStructureDisplayInstalled();
    gHaveWarnedAboutIncompleteCell = false;
  }
  void TearDown() override { CloseAllDisplayWindows(); }
};

}  // namespace

TEST_F(ParameterDialogCommands, SpecimenSettingsReachTheSimulation) {
  TDisplayWindow* window = OpenFixture("cubic", parameter_dialog_fixtures::kCubic);
  ASSERT_NE(window, nullptr);
  TQuorixDataObject* document = window->GetDataObject();
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(C("eSpc"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  document->SetCalculationState(31);
  document->mModified = false;

  QString title;
  AnswerNextModal([&](QWidget* dialog) {
    title = dialog->windowTitle();
    KeepScreenshot(dialog, "specimen_settings");
    TypeIntoField(dialog, "thicknessEnd", "20");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(C("eSpc"))));
  EXPECT_EQ(title, "Specimen Settings: " + window->windowTitle());
  // The series 4 to 20 by 4 in the simulation; the potentials stay.
  TSimulation* simulation = document->mSimulation;
  EXPECT_EQ(simulation->fNumThickness, 5);
  EXPECT_FLOAT_EQ(simulation->fThicknessEnd, 20.0f);
  EXPECT_EQ(document->mCalculationState, 31 & 0xFFE3);
  EXPECT_TRUE(document->mModified);

  // A new zone rebuilds the specimen along it, and everything is to be
  // recalculated; the thicknesses move to whole repeats of 4 sqrt(2).
  TObject* shownBefore = window->GetDisplayList()->GetListObject(0);
  AnswerNextModal([](QWidget* dialog) {
    TypeIntoField(dialog, "zone4V", "1");  // [0 1 1]
    static_cast<QDialog*>(dialog)->accept();
  });
  window->handleCommand(int(C("eSpc")));
  const double repeat = 4.0 * std::sqrt(2.0);
  EXPECT_EQ(document->mSpecimen->mZoneAxis.y, 1.0);
  EXPECT_NEAR(document->mSpecimen->mC, repeat, 1e-4);
  EXPECT_NEAR(simulation->fThicknessStart, repeat, 1e-4);
  EXPECT_EQ(document->mCalculationState, 1);
  EXPECT_TRUE(window->isModified());
  EXPECT_NE(window->GetDisplayList()->GetListObject(0), shownBefore);

  // Cancel leaves the records as they were.
  const double c = document->mSpecimen->mC;
  const float gMax = document->mSpecimen->mGMax;
  AnswerNextModal([](QWidget* dialog) {
    TypeIntoField(dialog, "gMax", "5");
    static_cast<QDialog*>(dialog)->reject();
  });
  window->handleCommand(int(C("eSpc")));
  EXPECT_EQ(document->mSpecimen->mC, c);
  EXPECT_EQ(document->mSpecimen->mGMax, gMax);
}

TEST_F(ParameterDialogCommands, MicroscopeSettingsReachTheSimulation) {
  TDisplayWindow* window = OpenFixture("cubic", parameter_dialog_fixtures::kCubic);
  ASSERT_NE(window, nullptr);
  TQuorixDataObject* document = window->GetDataObject();
  bool enabled = false;
  ASSERT_TRUE(window->GetCommandStatus(C("eMic"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  document->SetCalculationState(31);

  AnswerNextModal([&](QWidget* dialog) {
    KeepScreenshot(dialog, "microscope_settings");
    TypeIntoField(dialog, "focusIncrement", "100");
    TypeIntoField(dialog, "focusStart", "-1000");
    TypeIntoField(dialog, "focusEnd", "-100");
    static_cast<QDialog*>(dialog)->accept();
  });
  ASSERT_TRUE(window->handleCommand(int(C("eMic"))));
  EXPECT_EQ(document->mSimulation->fNumFocus, 10);
  EXPECT_EQ(document->mMicroscope->focus, -1000.0f);
  // Images are to be recalculated; potentials and exit waves stay.
  EXPECT_EQ(document->mCalculationState, 31 & 0xFFE7);

  // A new voltage also invalidates the exit waves.
  AnswerNextModal([](QWidget* dialog) {
    TypeIntoField(dialog, "voltage", "200");
    static_cast<QDialog*>(dialog)->accept();
  });
  window->handleCommand(int(C("eMic")));
  EXPECT_EQ(document->mMicroscope->voltage, 200.0f);
  EXPECT_EQ(document->mCalculationState, 31 & 0xFFE3);
}

// An accepted dialog marks the document modified exactly when it changed
// what the structure file keeps, whatever the change did to the results:
// a fresh document (nothing calculated yet) given a new thickness or
// defocus asks at Close, one whose dialogs were only looked at does not.
TEST_F(ParameterDialogCommands, AcceptedChangesToWhatTheFileKeepsMarkTheDocumentModified) {
  struct Case {
    const char* what;
    unsigned int code;
    std::vector<std::pair<const char*, const char*>> typed;
    bool modified;
  };
  const Case cases[] = {
      {"thickness", C("eSpc"), {{"thicknessEnd", "200"}}, true},
      {"defocus", C("eMic"), {{"focusStart", "-200"}, {"focusEnd", "-200"}}, true},
      {"specimen looked at", C("eSpc"), {}, false},
      {"microscope looked at", C("eMic"), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDisplayWindow* window = OpenFixture("fresh", parameter_dialog_fixtures::kCubic);
    ASSERT_NE(window, nullptr);
    TQuorixDataObject* document = window->GetDataObject();
    document->SetCalculationState(1);
    document->mModified = false;
    window->setModified(false);
    AnswerNextModal([&](QWidget* dialog) {
      for (const auto& [field, text] : c.typed) TypeIntoField(dialog, field, text);
      static_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(window->handleCommand(int(c.code)));
    EXPECT_EQ(document->mModified, c.modified);
    EXPECT_EQ(window->isModified(), c.modified);
    document->mModified = false;
    CloseAllDisplayWindows();
  }
}

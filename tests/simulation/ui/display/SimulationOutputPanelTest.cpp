// The output panels of the simulation windows work the output control
// window on their own document: two calculated copper-oxide documents (2
// thicknesses, 3 foci), each with a simulation window and a simulation
// display window; a press on one document's panel makes its simulation
// current, shows its outputs in that window, and the panel's buttons show
// the control window's selection.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

#include "gui/QuorinGlobals.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "crystal/TCrystal.h"
#include "image/TImage.h"
#include "simulation/ui/display/SimulationOutputPanel.h"
#include "simulation/ui/display/TControlWindow.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/output/TSimulationDisplayWidget.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using display_test::C;

Qt::KeyboardModifiers AltAndShift() { return Qt::AltModifier | Qt::ShiftModifier; }

template <class W>
W* WindowOf(TQuorixDataObject* document) {
  for (TWindow* window : qWindowList)
    if (auto* w = qobject_cast<W*>(window); w && w->document() == document) return w;
  return nullptr;
}

// The objects of a display list of the given type, back to front.
std::vector<TObject*> ObjectsOfType(TDisplayObjectList* list, unsigned int type) {
  std::vector<TObject*> found;
  for (int i = 0; list && list->GetListObject(i); ++i)
    if (list->GetListObject(i)->GetType() == type) found.push_back(list->GetListObject(i));
  return found;
}

class OutputPanels : public ::testing::Test {
protected:
  void SetUp() override {
    gAbort = false;
    EnsureStructureDisplayInstalled();
    InstallSimulationOutputPanelHandler();
    gControlWindow = control.get();
    previousPrompts = SetControlWindowPrompts({
        [this](const char*, const char*, int& index, bool& all) {
          index = answer;
          all = false;
          return true;
        },
        [this](const char*, int) { return answer; },
        [this](short current) {
          complexAsked = current;
          return complexAnswer;
        },
    });
    QFile base(DisplayFixture("result_cell.at"));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    QString text = QString::fromLatin1(base.readAll());
    text.replace("2.000000,6.000000,2.000000", "2.000000,4.000000,2.000000");
    text.replace("-300.000000,100.000000,100.000000", "-300.000000,-100.000000,100.000000");
    const OpeningModifierSource previous = SetOpeningModifierSource(&AltAndShift);
    for (const char* name : {"first", "second"}) {
      const QString path = dir.filePath(QString::fromLatin1(name) + ".at");
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text.toLatin1());
      file.close();
      ASSERT_TRUE(OpenStructureDocument(path));
      TDisplayWindow* window = FrontDisplayWindow();
      ASSERT_TRUE(window);
      window->resize(700, 500);
      window->handleCommand(int(C("calc")));
      window->Erase();
      documents.push_back(window->GetDataObject());
    }
    SetOpeningModifierSource(previous);
  }
  void TearDown() override {
    SetControlWindowPrompts(std::move(previousPrompts));
    CloseAllDisplayWindows();
    gControlWindow = nullptr;
    gCurrentSimulation = nullptr;
  }

  TSimulationDisplayWindow* displayWindow(int i) { return WindowOf<TSimulationDisplayWindow>(documents[i]); }
  TSimulationWindow* simulationWindow(int i) { return WindowOf<TSimulationWindow>(documents[i]); }
  static QToolButton* on(QWidget* window, const char* name) {
    return window->findChild<QToolButton*>(QString::fromLatin1(name));
  }
  // The checked buttons of a panel, or of the control window, in role order.
  static QString checkedOf(QWidget* window, bool panel) {
    QString checked;
    for (const char* name : {"potential", "exitWave", "diffractionPattern", "image", "fourierTransform"}) {
      QAbstractButton* b = panel ? static_cast<QAbstractButton*>(on(window, name))
                                 : window->findChild<QPushButton*>(QString::fromLatin1(name));
      checked += b && b->isChecked() ? '1' : '0';
    }
    return checked;
  }

  KeepGlobal keepControl{gControlWindow};
  std::unique_ptr<TControlWindow> control = std::make_unique<TControlWindow>();
  ControlWindowPrompts previousPrompts;
  QTemporaryDir dir;
  std::vector<TQuorixDataObject*> documents;
  int answer = 1;
  short complexAnswer = 0;
  short complexAsked = -1;
};

}  // namespace

TEST_F(OutputPanels, APressShowsItsOwnDocumentsOutputsInItsWindow) {
  ASSERT_EQ(documents.size(), 2u);
  TSimulationDisplayWindow* first = displayWindow(0);
  TSimulationDisplayWindow* second = displayWindow(1);
  ASSERT_TRUE(first && second);
  first->resize(800, 600);
  ASSERT_TRUE(on(first, "display")->isEnabled());
  CapturingMessageSink sink;
  // The second document is the current one; the first's panel takes over.
  gCurrentSimulation = documents[1]->mSimulation;
  first->findChild<QLineEdit*>("numX")->setText("2");
  answer = 2;
  on(first, "exitWave")->click();
  EXPECT_EQ(gCurrentSimulation, documents[0]->mSimulation);
  EXPECT_EQ(control->mSource, 1);
  EXPECT_EQ(control->mIndex, 1);
  EXPECT_EQ(control->numX->text(), "2");
  EXPECT_EQ(checkedOf(first, true), "01000");
  EXPECT_EQ(checkedOf(control.get(), false), "01000");
  on(first, "display")->click();
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();

  // The first document's exit wave in the first's widget, nowhere else.
  std::vector<TObject*> shown = ObjectsOfType(first->displayWidget()->GetDisplayList(), C("simg"));
  ASSERT_EQ(shown.size(), 1u);
  auto* image = static_cast<TImage*>(shown[0]);
  EXPECT_EQ(image->GetName(), "first ExitWave-Complex T4A");
  EXPECT_STREQ(image->GetInfo()->text, "XWF Complex T4A");
  EXPECT_NEAR(image->mPhysicalWidth / image->mPhysicalHeight, 2.0f, 0.05f);  // two cells across
  EXPECT_TRUE(ObjectsOfType(second->displayWidget()->GetDisplayList(), C("simg")).empty());
  for (TQuorixDataObject* document : documents)
    EXPECT_TRUE(ObjectsOfType(document->mDisplayWindow->GetDisplayList(), C("simg")).empty());
  EXPECT_EQ(checkedOf(first, true), "00000");
  EXPECT_EQ(control->mSource, -1);
  SaveScreenshot(first, "simulation_display_window_exit_wave");

  // The second's diffraction pattern goes to the second's widget.
  on(second, "diffractionPattern")->click();
  EXPECT_EQ(gCurrentSimulation, documents[1]->mSimulation);
  EXPECT_EQ(checkedOf(second, true), "00101");  // a pattern is a Fourier transform
  on(second, "display")->click();
  EXPECT_EQ(ObjectsOfType(second->displayWidget()->GetDisplayList(), C("dpat")).size(), 1u);
  EXPECT_TRUE(ObjectsOfType(first->displayWidget()->GetDisplayList(), C("dpat")).empty());
  EXPECT_EQ(ObjectsOfType(first->displayWidget()->GetDisplayList(), C("simg")).size(), 1u);

  // The simulation window's panel shows in the window's own list, which its
  // widget paints.
  TSimulationWindow* simulation = simulationWindow(0);
  ASSERT_TRUE(simulation);
  answer = 4;
  on(simulation, "image")->click();
  on(simulation, "display")->click();
  shown = ObjectsOfType(simulation->GetDisplayList(), C("simg"));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(static_cast<TImage*>(shown[0])->GetName(), "first Image T4A F-300A");
  EXPECT_EQ(simulation->GetCurrentObject(), shown[0]);
  for (TQuorixDataObject* document : documents)
    EXPECT_TRUE(ObjectsOfType(document->mDisplayWindow->GetDisplayList(), C("simg")).empty());
  simulation->resize(948, 734);
  SaveScreenshot(simulation, "simulation_window_image");
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
}

TEST_F(OutputPanels, PanelButtonsFollowTheControlWindowsSelection) {
  ASSERT_EQ(documents.size(), 2u);
  TSimulationDisplayWindow* first = displayWindow(0);
  ASSERT_TRUE(first);
  CapturingMessageSink sink;
  // A second source replaces the first; Fourier Transform stays on for an image.
  on(first, "potential")->click();
  EXPECT_EQ(checkedOf(first, true), "10000");
  on(first, "image")->click();
  EXPECT_EQ(checkedOf(first, true), "00010");
  on(first, "fourierTransform")->click();
  EXPECT_EQ(checkedOf(first, true), "00011");
  EXPECT_EQ(control->mFourier, 1);
  // Pressing the checked source again clears it.
  on(first, "image")->click();
  EXPECT_EQ(checkedOf(control.get(), false).left(4), "0000");
  EXPECT_EQ(checkedOf(first, true).left(4), "0000");
  on(first, "cancel")->click();
  EXPECT_EQ(checkedOf(first, true), "00000");

  // Alt on Exit Wave asks for the complex representation, starting from the
  // panel's complex display mode, which then shows the answer.
  first->findChild<QComboBox*>("complexDisplay")->setCurrentIndex(2);  // Phase
  complexAnswer = 2;                                                   // amplitude
  QTest::mouseClick(on(first, "exitWave"), Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(complexAsked, 3);
  EXPECT_EQ(control->mDisplayType, 4);
  EXPECT_EQ(first->findChild<QComboBox*>("complexDisplay")->currentText(), "Amplitude");

  // "--> File..." exports the panel's document's selection.
  TSimulation* exported = nullptr;
  int exportedType = 0;
  const ControlWindowFileExport keptExport =
      SetControlWindowFileExport([&](TControlWindow& window, TSimulation& simulation) {
        exported = &simulation;
        exportedType = window.mDisplayType;
      });
  gCurrentSimulation = documents[1]->mSimulation;
  QTest::mouseClick(on(first, "file"), Qt::LeftButton);  // Alt is up again
  SetControlWindowFileExport(keptExport);
  EXPECT_EQ(exported, documents[0]->mSimulation);
  EXPECT_EQ(exportedType, 4);
  EXPECT_EQ(checkedOf(first, true), "00000");
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();

  // A document whose exit waves are out of date refuses, and the button stays up.
  documents[0]->mSimulation->fStatus &= ~kStatusExitWaves;
  on(first, "exitWave")->click();
  EXPECT_EQ(sink.messages(), QStringList{"The Exit Wave needs to be Calculated"});
  EXPECT_EQ(checkedOf(first, true), "00000");
}

TEST_F(OutputPanels, ClosingTheWindowsDetachesTheirListenersWithOutputsShown) {
  ASSERT_EQ(documents.size(), 2u);
  QPointer<TSimulationDisplayWindow> shownIn = displayWindow(0);
  QPointer<TSimulationWindow> simulation = simulationWindow(0);
  ASSERT_TRUE(shownIn && simulation);
  TQuorixDataObject* document = documents[0];
  // An image and a diffraction pattern (which listens to the widget) in the
  // widget, a pattern (listening to the window) in the simulation window.
  TDisplayWindow* structure = document->mDisplayWindow;
  structure->setAutomaticErase(false);
  on(shownIn, "image")->click();
  on(shownIn, "display")->click();
  on(shownIn, "diffractionPattern")->click();
  on(shownIn, "display")->click();
  answer = 1;
  on(simulation, "diffractionPattern")->click();
  on(simulation, "display")->click();
  ASSERT_EQ(ObjectsOfType(simulation->GetDisplayList(), C("dpat")).size(), 1u);
  EXPECT_EQ(simulation->CountListeners(), 5);
  TSimulationDisplayWidget* widget = shownIn->displayWidget();
  ASSERT_EQ(ObjectsOfType(widget->GetDisplayList(), C("dpat")).size(), 1u);
  ASSERT_EQ(ObjectsOfType(widget->GetDisplayList(), C("simg")).size(), 1u);
  EXPECT_EQ(widget->CountListeners(), 5);
  auto commanders = [document] {
    std::vector<int> counts;
    for (const TListener* l : {static_cast<TListener*>(document->mCrystal),
                               static_cast<TListener*>(document->mSpecimen),
                               static_cast<TListener*>(document->mMicroscope),
                               static_cast<TListener*>(document->mSimulation)})
      counts.push_back(l->Commanders() ? int(l->Commanders()->size()) : 0);
    return counts;
  };
  EXPECT_EQ(commanders(), (std::vector<int>{3, 3, 3, 3}));

  // Close Simulation on each window: its listeners go, the document stays.
  for (TWindow* window : {static_cast<TWindow*>(shownIn.data()), static_cast<TWindow*>(simulation.data())}) {
    EXPECT_TRUE(window->handleCommand(int(C("clos"))));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_FALSE(shownIn);
  EXPECT_FALSE(simulation);
  EXPECT_EQ(commanders(), (std::vector<int>{1, 1, 1, 1}));  // the structure display window's
  EXPECT_EQ(document->mDisplayWindow, structure);

  // The control window still shows the document's outputs in its structure
  // display window; closing that one frees the document.
  gCurrentSimulation = document->mSimulation;
  answer = 1;
  QTest::mousePress(control->findChild<QPushButton*>("exitWave"), Qt::LeftButton);
  control->findChild<QPushButton*>("display")->click();
  EXPECT_EQ(ObjectsOfType(structure->GetDisplayList(), C("simg")).size(), 1u);
  gCurrentSimulation = nullptr;
  document->mModified = false;
  delete structure;
}

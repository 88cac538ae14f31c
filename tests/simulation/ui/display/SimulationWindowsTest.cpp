// The simulation window and the simulation display window of a structure
// document: opened with Alt or Shift held when the structure file opens,
// their forms and titles, the specimen they show, the four listeners they
// register and detach, their commands sent to the document's structure
// display window with its menu state, and closing with that window.

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <string>

#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "crystal/TCrystal.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/display/TSimulationWindow.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/TSimulationDisplayWidget.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

Qt::KeyboardModifiers gHeld = Qt::NoModifier;
Qt::KeyboardModifiers Held() { return gHeld; }

template <class W>
W* Only() {
  W* found = nullptr;
  int count = 0;
  for (TWindow* window : qWindowList)
    if (auto* w = qobject_cast<W*>(window)) found = w, ++count;
  return count == 1 ? found : nullptr;
}

template <class W>
int CountOf() {
  int count = 0;
  for (TWindow* window : qWindowList)
    if (qobject_cast<W*>(window)) ++count;
  return count;
}

// The commanders the document's four objects listen to.
bool ListensTo(TQuorixDataObject* document, const TCommander* commander) {
  const TListener* listeners[] = {document->mCrystal, document->mSpecimen, document->mMicroscope,
                                  document->mSimulation};
  for (const TListener* l : listeners)
    if (!l->Commanders() || !l->Commanders()->contains(const_cast<TCommander*>(commander))) return false;
  return true;
}

class SimulationWindows : public ::testing::Test {
protected:
  void SetUp() override {
    gAbort = false;
    EnsureStructureDisplayInstalled();
    previous = SetOpeningModifierSource(&Held);
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath("Si001.at");
    ASSERT_TRUE(QFile::copy(DisplayFixture("Si001.at"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  }
  void TearDown() override {
    gHeld = Qt::NoModifier;
    SetOpeningModifierSource(previous);
    CloseAllDisplayWindows();
  }

  TDisplayWindow* Open(Qt::KeyboardModifiers held) {
    gHeld = held;
    EXPECT_TRUE(OpenStructureDocument(path));
    gHeld = Qt::NoModifier;
    return FrontDisplayWindow();
  }

  QTemporaryDir dir;
  QString path;
  OpeningModifierSource previous = nullptr;
};

}  // namespace

TEST_F(SimulationWindows, TheModifiersChooseWhichWindowsOpen) {
  struct Case {
    Qt::KeyboardModifiers held;
    int simulationWindows, displayWindows;
  };
  const std::vector<Case> cases = {{Qt::NoModifier, 0, 0},
                                   {Qt::AltModifier, 1, 0},
                                   {Qt::ShiftModifier, 0, 1},
                                   {Qt::AltModifier | Qt::ShiftModifier, 1, 1}};
  for (const Case& c : cases) {
    TDisplayWindow* structure = Open(c.held);
    ASSERT_TRUE(structure);
    EXPECT_EQ(CountOf<TSimulationWindow>(), c.simulationWindows) << int(c.held);
    EXPECT_EQ(CountOf<TSimulationDisplayWindow>(), c.displayWindows) << int(c.held);
    // They close with the structure display window.
    delete structure;
    EXPECT_EQ(CountOf<TSimulationWindow>(), 0);
    EXPECT_EQ(CountOf<TSimulationDisplayWindow>(), 0);
  }
}

TEST_F(SimulationWindows, TheSimulationWindowShowsTheDocumentAndListensToItsFourObjects) {
  {
    TSimulationWindow empty;
    EXPECT_EQ(empty.windowTitle(), "MainWindow");
    EXPECT_EQ(empty.GetDisplayList(), nullptr);
  }
  TDisplayWindow* structure = Open(Qt::AltModifier);
  ASSERT_TRUE(structure);
  QPointer<TSimulationWindow> window = Only<TSimulationWindow>();
  ASSERT_TRUE(window);
  TQuorixDataObject* document = structure->GetDataObject();
  EXPECT_EQ(window->document(), document);
  EXPECT_EQ(window->windowTitle(), "Si001");
  TDisplayObjectList* list = window->GetDisplayList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->GetListObject(0)->GetType(), FourCharCode("spec"));
  EXPECT_EQ(window->GetCurrentObject(), list->GetListObject(0));
  EXPECT_NE(list->GetListObject(0), static_cast<TObject*>(document->mSpecimen));  // a copy the window owns
  EXPECT_EQ(window->CountListeners(), 4);
  EXPECT_TRUE(ListensTo(document, window.data()));

  // The form: its menus in order, the shortcut of Save As, the dock.
  QStringList menus;
  for (QAction* a : window->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"File", "Edit", "Options", "Commands", "Parameters", "Calculate", "Tables",
                                "Quantitative"}));
  auto* saveAs = window->findChild<QAction*>("actionSave_Simulation_As");
  ASSERT_TRUE(saveAs);
  EXPECT_EQ(saveAs->shortcut(), QKeySequence("Ctrl+Shift+N"));
  auto* dock = window->findChild<QDockWidget*>("dockWidget");
  ASSERT_TRUE(dock);
  EXPECT_EQ(dock->windowTitle(), "Simulation Output");
  EXPECT_EQ(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
  for (const char* name : {"potential", "exitWave", "diffractionPattern", "image", "fourierTransform", "display",
                           "file", "cancel"})
    EXPECT_TRUE(window->findChild<QToolButton*>(name)) << name;
  EXPECT_EQ(window->findChild<QLineEdit*>("numX")->text(), "1");
  window->resize(948, 734);
  SaveScreenshot(window, "simulation_window");

  // Closing it first detaches the four listeners and leaves the document whole.
  delete window.data();
  EXPECT_FALSE(window);
  for (const TListener* l : {static_cast<TListener*>(document->mCrystal), static_cast<TListener*>(document->mSpecimen),
                             static_cast<TListener*>(document->mMicroscope),
                             static_cast<TListener*>(document->mSimulation)})
    EXPECT_EQ(l->Commanders() ? l->Commanders()->size() : 0, 1);  // the structure display window's
  EXPECT_EQ(structure->GetDataObject(), document);
  EXPECT_TRUE(document->mSpecimen && document->mCrystal && document->mSimulation && document->mMicroscope);
}

TEST_F(SimulationWindows, TheDisplayWindowGivesItsWidgetTheDocument) {
  {
    TSimulationDisplayWindow empty;
    EXPECT_EQ(empty.windowTitle(), "MainWindow");
    EXPECT_EQ(empty.centralWidget(), empty.displayWidget());
    EXPECT_EQ(empty.displayWidget()->objectName(), "displayWidget");
  }
  TDisplayWindow* structure = Open(Qt::ShiftModifier);
  ASSERT_TRUE(structure);
  QPointer<TSimulationDisplayWindow> window = Only<TSimulationDisplayWindow>();
  ASSERT_TRUE(window);
  TQuorixDataObject* document = structure->GetDataObject();
  EXPECT_EQ(window->windowTitle(), "Si001");
  TSimulationDisplayWidget* widget = window->displayWidget();
  EXPECT_EQ(widget->GetDocument(), document);
  ASSERT_TRUE(widget->GetDisplayList());
  EXPECT_EQ(widget->GetDisplayList()->count, 1);
  EXPECT_EQ(widget->GetCurrentObject()->GetType(), FourCharCode("spec"));
  EXPECT_TRUE(window->GetDisplayList() == nullptr || window->GetDisplayList()->count == 0);
  EXPECT_EQ(window->CountListeners(), 0);
  EXPECT_EQ(widget->CountListeners(), 4);
  EXPECT_TRUE(ListensTo(document, widget));
  window->resize(800, 600);
  SaveScreenshot(window, "simulation_display_window");
  delete structure;
  EXPECT_FALSE(window);
}

TEST_F(SimulationWindows, MenuCommandsReachTheDocumentWithItsMenuState) {
  TDisplayWindow* structure = Open(Qt::AltModifier);
  ASSERT_TRUE(structure);
  TSimulationWindow* window = Only<TSimulationWindow>();
  ASSERT_TRUE(window);
  TSimulation* simulation = structure->GetSimulation();
  auto* calculate = window->findChild<QMenu*>("menuCalculate");
  ASSERT_TRUE(calculate);
  auto action = [&](const char* name) { return window->findChild<QAction*>(name); };
  Q_EMIT calculate->aboutToShow();
  EXPECT_TRUE(action("actionFull_Calculation")->isEnabled());
  EXPECT_TRUE(action("actionProjected_Potential_s")->isEnabled());
  // Needs potentials first, as in the structure display window.
  bool enabled = false, ticked = false;
  structure->GetCommandStatus(FourCharCode("clim"), &enabled, &ticked);
  EXPECT_EQ(action("actionImage_s_normal_calculation")->isEnabled(), enabled);
  auto* file = window->findChild<QMenu*>("menuFile");
  Q_EMIT file->aboutToShow();
  EXPECT_FALSE(action("actionNew_SImulation")->isEnabled());
  EXPECT_FALSE(action("actionOpen_Simulation")->isEnabled());
  EXPECT_TRUE(action("actionClose_Simulation")->isEnabled());

  // Projected Potential(s) from the window's own menu runs on its document.
  CapturingMessageSink sink;
  EXPECT_FALSE(simulation->fStatus & kStatusPotentials);
  calculate->triggered(action("actionProjected_Potential_s"));
  EXPECT_TRUE(simulation->fStatus & kStatusPotentials);
  Q_EMIT calculate->aboutToShow();
  EXPECT_TRUE(action("actionExit_Wavefunctions_s")->isEnabled());

  // Close Simulation closes this window only.
  QPointer<TSimulationWindow> kept = window;
  EXPECT_TRUE(window->handleCommand(int(FourCharCode("clos"))));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(kept);
  EXPECT_EQ(FrontDisplayWindow(), structure);
}

// Rock salt along [001]: the front and back faces of the specimen cell fall
// on one square whose corners carry Na atoms. Both windows draw the copy in
// a widget of another size than the structure display window the copy was
// laid out for; the outline drawn over the atoms must still pass through
// the centres of the corner atoms, on every repaint.
TEST_F(SimulationWindows, TheCellOutlinePassesThroughTheCornerAtoms) {
  const QString salt = dir.filePath("NaCl.at");
  ASSERT_TRUE(QFile::copy(DisplayFixture("NaCl.at"), salt));
  path = salt;
  struct Case {
    Qt::KeyboardModifiers held;
    const char* picture;
  };
  for (const Case& c : {Case{Qt::ShiftModifier, "simulation_display_window_outline"},
                        Case{Qt::AltModifier, "simulation_window_outline"}}) {
    SCOPED_TRACE(c.picture);
    TDisplayWindow* structure = Open(c.held);
    ASSERT_TRUE(structure);
    structure->resize(900, 760);
    TSimulationWindowBase* window = nullptr;
    if (c.held == Qt::ShiftModifier)
      window = Only<TSimulationDisplayWindow>();
    else
      window = Only<TSimulationWindow>();
    ASSERT_TRUE(window);
    window->resize(800, 600);
    TSimulationDisplayWidget* widget = window->displayWidget();
    TDisplayObjectList* shown = widget->GetDisplayList();
    if (!shown || shown->count == 0) shown = window->GetDisplayList();
    ASSERT_TRUE(shown && shown->count == 1);
    auto* specimen = dynamic_cast<TSpecimen*>(shown->GetListObject(0));
    ASSERT_TRUE(specimen);
    widget->grab();
    const QImage picture = widget->grab().toImage();
    KeepPicture(window, (std::string(c.picture) + ".png").c_str());

    int corners = 0;
    for (int i = 0; i < specimen->mNumScreenAtoms; ++i) {
      const SAtom& a = specimen->mScreenAtoms[i];
      const bool atCorner = (a.atom.x == 0.0 || a.atom.x == 1.0) && (a.atom.y == 0.0 || a.atom.y == 1.0);
      if (!atCorner || a.atom.atomicNumber != 11) continue;
      ++corners;
      const QPoint centre(int(a.screenX), int(a.screenY));
      ASSERT_TRUE(picture.rect().contains(centre)) << centre.x() << "," << centre.y();
      // The outline is black on the white widget; the ball is not.
      const QColor seen = picture.pixelColor(centre);
      EXPECT_LT(seen.red() + seen.green() + seen.blue(), 150)
          << "atom at (" << a.atom.x << "," << a.atom.y << "," << a.atom.z << ") drawn at " << centre.x() << ","
          << centre.y();
    }
    EXPECT_GE(corners, 4);
    delete structure;
  }
}

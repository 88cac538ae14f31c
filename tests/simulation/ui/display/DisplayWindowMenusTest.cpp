// The shared menus brought into line with the front structure display
// window, and the front display window among several.

#include <gtest/gtest.h>

#include <QScreen>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QtTest/QTest>

#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "app/TQuorinApplication.h"
#include "gui/TToolWindow.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

QAction* Action(const char* name) { return TestApplication()->FindAction(name); }

void MakeFront(TDisplayWindow* window) {
  gDisplayWindow = window;
  gFrontWindow = window;
}

class DisplayWindowMenus : public ::testing::Test {
protected:
  void SetUp() override { EnsureStructureDisplayInstalled(); }
  void TearDown() override { CloseAllDisplayWindows(); }
};

}  // namespace

TEST_F(DisplayWindowMenus, FileMenuNamesTheDocument) {
  auto* empty = new TDisplayWindow(static_cast<TCommander*>(nullptr));
  MakeFront(empty);
  empty->on_actionFileMenuAboutToShow();
  EXPECT_EQ(Action("actionSave")->text(), QStringLiteral("Save "));
  EXPECT_FALSE(Action("actionSave")->isEnabled());
  EXPECT_EQ(Action("actionSave_As")->text(), QStringLiteral("Save As... "));
  EXPECT_FALSE(Action("actionSave_As")->isEnabled());
  EXPECT_TRUE(Action("actionSaveWindow")->isEnabled());

  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  MakeFront(window);
  window->on_actionFileMenuAboutToShow();
  EXPECT_EQ(Action("actionSave")->text(), QStringLiteral("Save \"Simulation: NaCl\""));
  EXPECT_TRUE(Action("actionSave")->isEnabled());
  EXPECT_EQ(Action("actionSave_As")->text(), QStringLiteral("Save \"Simulation: NaCl\" As..."));
  EXPECT_TRUE(Action("actionSave_As")->isEnabled());
  // A click with Option held offers the P 1 form.
  QTest::mouseClick(window, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
  MakeFront(window);
  window->on_actionFileMenuAboutToShow();
  EXPECT_EQ(Action("actionSave_As")->text(), QStringLiteral("Save \"Simulation: NaCl\" As (Spacegroup P1)..."));

  // A document without a file goes through Save As.
  window->GetDataObject()->mFilePath.clear();
  window->on_actionFileMenuAboutToShow();
  EXPECT_EQ(Action("actionSave")->text(), QStringLiteral("Save..."));
  EXPECT_TRUE(Action("actionSave")->isEnabled());
  EXPECT_FALSE(Action("actionSave_As")->isEnabled());
}

TEST_F(DisplayWindowMenus, EditMenuFollowsTheSelectedObject) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  MakeFront(window);
  window->setAutomaticErase(false);
  // One object: no object-order entry.
  window->on_actionEditMenuAboutToShow();
  for (const char* name : {"actionBring_To_Front", "actionBring_Forward", "actionSend_To_Back", "actionSend_Backward"})
    EXPECT_FALSE(Action(name)->isEnabled()) << name;
  EXPECT_EQ(Action("actionObject_Info")->text(), QStringLiteral("Object Info..."));
  EXPECT_FALSE(Action("actionObject_Info")->isEnabled());
  // Three objects, the newest (front-most) an image and selected.
  window->DisplaySpecimen();
  AddDisplayObject(new TImage(16, 16, FloatData, nullptr, 90.0f));
  ASSERT_EQ(ShownObjectCount(window), 3);
  window->on_actionEditMenuAboutToShow();
  EXPECT_FALSE(Action("actionBring_To_Front")->isEnabled());
  EXPECT_FALSE(Action("actionBring_Forward")->isEnabled());
  EXPECT_TRUE(Action("actionSend_To_Back")->isEnabled());
  EXPECT_TRUE(Action("actionSend_Backward")->isEnabled());
  EXPECT_EQ(Action("actionObject_Info")->text(), QStringLiteral("Image Info..."));
  EXPECT_TRUE(Action("actionObject_Info")->isEnabled());
  EXPECT_EQ(Action("actionPasteInto")->text(), QStringLiteral("Paste Into Window"));
}

// The Edit menu as the application shows it: the window's handler, then the
// state pass that asks the command chain for every item. Copy, Cut,
// Duplicate and Delete follow the selection, the pastes the clipboard.
TEST_F(DisplayWindowMenus, EditItemsOfShownObjectsSurviveTheMenuStatePass) {
  if (!gClipBoard) gClipBoard = new TClipBoard(0);
  gClipBoard->Clear();
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  MakeFront(window);
  window->setAutomaticErase(false);
  QMenu* edit = TestApplication()->FindMenu("menuEdit");
  ASSERT_NE(edit, nullptr);
  auto showEditMenu = [&] {
    window->on_actionEditMenuAboutToShow();
    TestApplication()->UpdateMenuState(edit);
  };
  const char* onSelection[] = {"actionCopy", "actionCut", "actionDuplicate", "actionDelete"};
  const char* onClipboard[] = {"actionPaste", "actionPasteInto"};

  AddDisplayObject(new TImage(16, 16, FloatData, nullptr, 90.0f));  // shown selected
  showEditMenu();
  for (const char* name : onSelection) EXPECT_TRUE(Action(name)->isEnabled()) << name;
  for (const char* name : onClipboard) EXPECT_FALSE(Action(name)->isEnabled()) << name;

  ASSERT_TRUE(TestApplication()->handleCommand(int(FourCharCode("copy"))));
  EXPECT_EQ(gClipBoard->Count(), 1);
  window->DeselectAllObjects();
  showEditMenu();
  for (const char* name : onSelection) EXPECT_FALSE(Action(name)->isEnabled()) << name;
  for (const char* name : onClipboard) EXPECT_TRUE(Action(name)->isEnabled()) << name;
  gClipBoard->Clear();
}

// Object Info (and Image Info, its twin in the Processing menu) as the
// menus show after the state pass: on for a selected image only. With
// another window in front, the display window's selection switches on none
// of the Edit items, and Object Info does not reach the objects behind.
TEST_F(DisplayWindowMenus, ObjectInfoOnlyForAnImageSelectedInTheFrontWindow) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  MakeFront(window);
  window->setAutomaticErase(false);
  window->DisplaySpecimen();
  window->SelectAllObjects();
  QMenu* edit = TestApplication()->FindMenu("menuEdit");
  QMenu* processing = TestApplication()->FindMenu("menuImages");
  ASSERT_TRUE(edit && processing);
  auto showMenus = [&](TWindow* front) {
    front->on_actionEditMenuAboutToShow();
    TestApplication()->UpdateMenuState(edit);
    TestApplication()->UpdateMenuState(processing);
  };
  showMenus(window);
  EXPECT_FALSE(Action("actionObject_Info")->isEnabled());
  EXPECT_FALSE(Action("actionImageInfo")->isEnabled());
  EXPECT_TRUE(Action("actionCopy")->isEnabled());

  TWindow other;
  gFrontWindow = &other;
  showMenus(&other);
  for (const char* name : {"actionObject_Info", "actionImageInfo", "actionCut", "actionCopy", "actionDelete",
                           "actionPlace_Object_In_Window"})
    EXPECT_FALSE(Action(name)->isEnabled()) << name;
  // Chosen anyway (from a script): nobody takes it.
  EXPECT_FALSE(TestApplication()->handleCommand(int(FourCharCode("Info"))));

  MakeFront(window);
  window->DeselectAllObjects();
  AddDisplayObject(new TImage(16, 16, FloatData, nullptr, 90.0f));  // shown selected
  showMenus(window);
  EXPECT_TRUE(Action("actionObject_Info")->isEnabled());
  EXPECT_TRUE(Action("actionImageInfo")->isEnabled());
  gFrontWindow = nullptr;
}

// The File and Edit items the window performs itself, as the user sees them
// after the application's state pass (which asks the command chain for every
// item when a menu shows): with a document, a selected image and a filled
// clipboard each of them is on.
TEST_F(DisplayWindowMenus, ItemsTheWindowPerformsStayOnInTheShownMenus) {
  if (!gClipBoard) gClipBoard = new TClipBoard(0);
  gClipBoard->Clear();
  gClipBoard->Objects()->AddObject(new TImage(8, 8, FloatData, nullptr, 90.0f));
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  MakeFront(window);
  window->setAutomaticErase(false);
  AddDisplayObject(new TImage(16, 16, FloatData, nullptr, 90.0f));  // shown selected
  window->RunDocumentMenuHandlers();
  TestApplication()->UpdateAllMenuStates();
  for (const char* name : {"actionClose", "actionSave", "actionSave_As", "actionSaveWindow", "actionPrint",
                           "actionCut", "actionCopy", "actionPaste", "actionPasteInto", "actionDelete",
                           "actionDuplicate", "actionSelect_All", "actionObject_Info"})
    EXPECT_TRUE(Action(name)->isEnabled()) << name;
  gClipBoard->Clear();
}

TEST_F(DisplayWindowMenus, ComparisonsStayOffWhateverExperimentalImageIsLoaded) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  MakeFront(window);
  TImage experimental(16, 16, FloatData, nullptr, 90.0f);
  for (TImage* image : {static_cast<TImage*>(nullptr), &experimental}) {
    gExperimentalImage = image;
    window->on_actionQuantitativeMenuAboutToShow();
    for (const char* name : {"actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
                             "actionCompare_XW_Phase_Simulation", "actionRefine_Structure", "actionRefine_Parameters"})
      EXPECT_FALSE(Action(name)->isEnabled()) << name;
  }
  gExperimentalImage = nullptr;
}

TEST_F(DisplayWindowMenus, HandlersOfAWindowBehindChangeNothing) {
  TDisplayWindow* back = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  TDisplayWindow* front = OpenInDisplayWindow(DisplayFixture("Si.at"));
  MakeFront(front);
  front->on_actionFileMenuAboutToShow();
  const QString text = Action("actionSave")->text();
  back->on_actionFileMenuAboutToShow();
  EXPECT_EQ(Action("actionSave")->text(), text);
}

TEST_F(DisplayWindowMenus, FrontDisplayWindowAmongSeveral) {
  QPointer<TDisplayWindow> older = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  QPointer<TDisplayWindow> newer = OpenInDisplayWindow(DisplayFixture("Si.at"));
  ASSERT_TRUE(older && newer);
  EXPECT_EQ(gDisplayWindow, newer.data());
  QPointer<TDisplayWindow> third = OpenInDisplayWindow(DisplayFixture("Si.at"));
  // Cascaded by the number of windows open before it where the screen has
  // room for the cascade; on a smaller screen whole on it.
  const QRect area = third->screen()->availableGeometry();
  if (area.contains(older->frameGeometry().translated(60, 60)))
    EXPECT_EQ(third->geometry().topLeft() - older->geometry().topLeft(), QPoint(60, 60));
  else
    EXPECT_TRUE(area.contains(third->frameGeometry()));
  delete third.data();
  EXPECT_EQ(gDisplayWindow, nullptr);
  MakeFront(newer);
  delete older.data();
  EXPECT_EQ(gDisplayWindow, newer.data());
  delete newer.data();
  EXPECT_EQ(gDisplayWindow, nullptr);
  EXPECT_EQ(gCurrentSimulation, nullptr);
  // Nobody shows it: the object is freed (the address sanitizer sees a leak
  // otherwise) and nothing breaks.
  AddDisplayObject(new TImage(8, 8, FloatData, nullptr, 90.0f));
  EXPECT_FALSE(GetEraseMode());
  EXPECT_FALSE(atomOverlay());
}

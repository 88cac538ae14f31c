// Which menu items are enabled with each kind of front window: none, an
// image, a structure and a graph. Each item says in the scope table beside
// the menus which kinds it acts on; an item enabled where it cannot act, or
// disabled where it should, and an item missing from the table, fail.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <string>
#include <vector>

#include "app/MenuItemScopes.h"
#include "app/WindowInstalls.h"
#include "app/TQuorinApplication.h"
#include "crystal/ui/CrystalWidgets.h"
#include "display/ui/GraphWindows.h"
#include "gui/TWindow.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/ui/window/ImageWindows.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/ui/windows/SimulationWindows.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/TestPaths.h"

namespace {

// Opens the menu and each of its submenus as the user does, so that the
// front window's handlers and the application's state pass run on them.
void ShowEveryMenu(QMenu* menu) {
  menu->popup(QPoint(300, 100));
  QCoreApplication::processEvents();
  for (QAction* action : menu->actions())
    if (QMenu* submenu = action->menu(); submenu && action->isVisible()) ShowEveryMenu(submenu);
  menu->hide();
}

// The items shown with a check mark though disabled, by kind of front window.
std::map<std::string, std::vector<std::string>> gCheckedButDisabled;

void Collect(QMenu* menu, std::map<std::string, bool>& states, std::vector<std::string>& checkedButDisabled) {
  for (QAction* action : menu->actions()) {
    if (QMenu* submenu = action->menu()) {
      Collect(submenu, states, checkedButDisabled);
      continue;
    }
    if (action->isSeparator() || action->objectName().isEmpty()) continue;
    states[action->objectName().toStdString()] = action->isEnabled();
    if (action->isChecked() && !action->isEnabled()) checkedButDisabled.push_back(action->objectName().toStdString());
  }
}

// Every named item of the menu bar and whether it is enabled, as the user
// finds it on opening each menu with the window in front.
std::map<std::string, bool> ItemStates(TWindow* front, const char* kind) {
  gFrontWindow = front;
  if (front) front->SetMenuItems();
  else TestApplication()->UpdateAllMenuStates();
  std::map<std::string, bool> states;
  QMenuBar* bar = TestApplication()->menuBar();
  for (QAction* top : bar->actions())
    if (QMenu* menu = top->menu()) {
      ShowEveryMenu(menu);
      Collect(menu, states, gCheckedButDisabled[kind]);
    }
  return states;
}

// Every window of the program installed, as the program's main installs
// them, so that each item finds the handler it has in the program.
void InstallAsTheProgramDoes() {
  static const bool installed = [] {
    InstallWindowLibraries();
    return true;
  }();
  (void)installed;
}

TDisplayWindow* OpenStructure(const char* fixture) {
  try {
    return ShowDocumentInNewDisplayWindow(new TQuorixDataObject(SourceTreePath(fixture)));
  } catch (...) {
    return nullptr;
  }
}

TImage* Picture(int width, int height, ImageDisplayMode mode) {
  std::vector<float> values(size_t(width) * height);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i % 7);
  auto* image = new TImage(width, height, FloatData, values.data(), 90.0f);
  image->SetName("lattice");
  image->SetDisplayType(mode);
  return image;
}

TWindow* Shown(TImage* image) {
  image->Display();
  QCoreApplication::processEvents();
  return dynamic_cast<TWindow*>(image->GetWindow());
}

} // namespace

// The four kinds in turn, each window alone: no window, a 64 x 64 real
// image, a 64-point line plot and a structure (Si).
TEST(MenuItemScopes, EnabledItemsActOnTheFrontWindow) {
  TestApplication();
  InstallAsTheProgramDoes();
  std::map<FrontKind, std::map<std::string, bool>> seen;
  seen[FrontKind::None] = ItemStates(nullptr, "no window");
  {
    TImage* picture = Picture(64, 64, kDisplayRaster);
    TWindow* image = Shown(picture);
    ASSERT_NE(image, nullptr);
    seen[FrontKind::Image] = ItemStates(image, "an image");
    image->setModified(false);
    delete image;
  }
  {
    TImage* trace = Picture(64, 1, kDisplayLinePlot);
    TWindow* graph = Shown(trace);
    ASSERT_NE(graph, nullptr);
    seen[FrontKind::Graph] = ItemStates(graph, "a graph");
    graph->setModified(false);
    delete graph;
  }
  // The structure last: the marks the image and the graph set (Raster Image,
  // Grayscale) must not show on its disabled items.
  {
    TDisplayWindow* structure = OpenStructure("tests/simulation/ui/display/fixtures/Si.at");
    ASSERT_NE(structure, nullptr);
    seen[FrontKind::Structure] = ItemStates(structure, "a structure");
    structure->GetDataObject()->mModified = false;
    delete structure;
  }
  QCoreApplication::processEvents();
  gFrontWindow = nullptr;

  const FrontKind kinds[] = {FrontKind::None, FrontKind::Image, FrontKind::Structure, FrontKind::Graph};
  const char* const kindNames[] = {"no window", "an image", "a structure", "a graph"};
  for (const auto& [item, unused] : seen[FrontKind::None]) {
    const MenuItemScope* scope = FindMenuItemScope(item.c_str());
    if (qEnvironmentVariableIsSet("QUORIN_DUMP_MENU_SCOPES")) {
      std::string acts = "----";
      for (int k = 0; k < 4; ++k)
        if (seen[kinds[k]][item]) acts[size_t(k)] = "nisg"[k];
      printf("    {\"%s\", \"%s\"},\n", item.c_str(), acts.c_str());
      continue;
    }
    if (!scope) {
      ADD_FAILURE() << item << " has no entry in the menu item scope table";
      continue;
    }
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(seen[kinds[k]][item], ActsOn(*scope, kinds[k]))
          << item << " with " << kindNames[k] << " in front";
  }
  // A disabled item shows no check mark (Raster Image and Grayscale with a
  // structure in front, Modulus for a real image).
  for (const char* kind : kindNames)
    EXPECT_EQ(gCheckedButDisabled[kind], std::vector<std::string>()) << "checked but disabled with " << kind << " in front";
  // Items that are disabled in the states above though a user looks for
  // them say in their status tip what they need.
  for (const char* item : {"actionCalibrate", "actionDraw_Pendellossung_Plots", "actionDefine_Phasegratings",
                           "actionStack_Phasegratings", "actionCalculate_ExitWavefunctions", "actionCalculate_Images",
                           "actionCalculate_Imageplane_Wavefunctions", "actionCalculate_Tomography_Series"}) {
    const auto* action = TestApplication()->findChild<QAction*>(QString::fromLatin1(item));
    ASSERT_NE(action, nullptr) << item;
    EXPECT_TRUE(action->statusTip().startsWith("Needs ")) << item << ": \"" << action->statusTip().toStdString() << "\"";
  }
  EXPECT_TRUE(TestApplication()->findChild<QAction*>("actionFindFocusFromImage")->statusTip().startsWith("Needs "));
}

// The items that need a complex image in front: on for a complex image, off
// for a real one (the table above sees only the real one).
TEST(MenuItemScopes, AberrationAnalysisNeedsAComplexImage) {
  TestApplication();
  InstallAsTheProgramDoes();
  for (const bool complex : {false, true}) {
    TImage* picture = Picture(64, 64, kDisplayRaster);
    if (complex) {
      TImage* wave = new TImage(*picture, *picture);
      wave->SetName("wave");
      delete picture;
      picture = wave;
    }
    TWindow* window = Shown(picture);
    ASSERT_NE(window, nullptr);
    const std::map<std::string, bool> states = ItemStates(window, complex ? "a complex image" : "a real image");
    EXPECT_EQ(states.at("actionAnalyze_Aberrations"), complex) << (complex ? "complex" : "real");
    EXPECT_TRUE(states.at("actionExperimental_Image_Front_Image"));
    window->setModified(false);
    delete window;
  }
  QCoreApplication::processEvents();
  gFrontWindow = nullptr;
}

// Average / Extract Motif takes its places from the window's peak list: off
// for an image without one, on once the window holds one.
TEST(MenuItemScopes, AverageExtractMotifNeedsAPeakList) {
  TestApplication();
  InstallAsTheProgramDoes();
  TWindow* window = Shown(Picture(64, 64, kDisplayRaster));
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(ItemStates(window, "an image without peaks").at("actionAverage_Extract_Motif"));
  auto* peaks = new TPeakList();
  TPeak peak(20.0, 30.0, 1.0f);
  peaks->AddPeak(peak);
  window->AddObject(peaks);
  EXPECT_TRUE(ItemStates(window, "an image with peaks").at("actionAverage_Extract_Motif"));
  window->setModified(false);
  delete window;
  QCoreApplication::processEvents();
  gFrontWindow = nullptr;
}

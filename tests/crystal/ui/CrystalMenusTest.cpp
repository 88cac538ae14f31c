// The context menus of the two crystal views (items, check marks and
// enabled states), and pictures of the window, its menus and the dialogs
// for QUORIN_SCREENSHOT_DIR (run under xvfb-run with QT_QPA_PLATFORM=xcb to
// see the real widgets).

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <memory>

#include "crystal/ui/NumberOfSlicesDialog.h"
#include "crystal/ui/TChangeBoundingVolumeDialog.h"
#include "crystal/ui/TCrystalDisplayWidget.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TCrystalWindow.h"
#include "crystal/ui/CrystalViewRecord.h"
#include "crystal/ui/TViewCrystalDialog.h"
#include "image/TImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/CrystalUiTestSupport.h"

namespace {

// Runs answer on the next popup menu as soon as it shows; the menu is
// closed afterwards.
void WhenMenuShows(std::function<void(QMenu*)> answer) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, answer]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr && ++*tries < 400) return;
    timer->stop();
    timer->deleteLater();
    if (!menu) return;
    answer(menu);
    menu->close();
  });
  timer->start(5);
}

// "text" for an item, "text [x]" ticked, "(text)" disabled, "text >" a
// submenu, "-" a separator.
// The text as the menu draws it: "&x" shows "x", "&&" shows "&".
QString Shown(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

QStringList Items(QMenu* menu) {
  QStringList items;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      items << "-";
      continue;
    }
    QString t = Shown(a->text());
    if (a->menu()) t += " >";
    if (a->isCheckable() && a->isChecked()) t += " [x]";
    if (!a->isEnabled()) t = "(" + t + ")";
    items << t;
  }
  return items;
}
std::string Joined(const QStringList& items) { return items.join(" | ").toStdString(); }
QMenu* Submenu(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->menu() && a->text() == text) return a->menu();
  return nullptr;
}

// A picture of the whole screen (menus are windows of their own).
void SaveScreen(const QString& name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (folder.isEmpty() || !QGuiApplication::primaryScreen()) return;
  QDir().mkpath(folder);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + ".png"));
}

void OpenContextMenu(QWidget* widget) {
  const QPoint p(30, 30);
  QContextMenuEvent event(QContextMenuEvent::Mouse, p, widget->mapToGlobal(p));
  QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

TEST(CrystalMenus, DrawingAreaMenuHoldsTheViewItemsAndTheBackgroundColours) {
  TestApplication();
  LatticeFactory factory;
  std::unique_ptr<RecordingCrystal> crystal = RecordingSilicon();
  crystal->mShowBonds = true;
  crystal->mDrawUnitCellOutline = false;
  TCrystalDrawingArea area(crystal.get(), nullptr);
  area.resize(500, 400);
  area.show();
  area.setWindowColor(kCrystalWindowWhite);
  QStringList top, colours, lattice;
  WhenMenuShows([&](QMenu* menu) {
    top = Items(menu);
    colours = Items(Submenu(menu, "Window Background Color"));
    lattice = Items(Submenu(menu, "View Options"));
    menu->setActiveAction(menu->actions().last());
  });
  OpenContextMenu(&area);
  const QStringList expectedTop = {"Model View >", "View Options >", "-", "Show Bonds [x]", "(Edit Bonds...)",
                                   "Show Polyhedra", "(Edit Polyhedra)", "-", "(Show Site Properties Inspector)", "-",
                                   "Number of Unit Cells To View...", "-", "Draw Unit Cell Outline", "Draw Origin",
                                   "Draw Labels", "Draw Zone Axis", "Plane Control...", "-",
                                   "Window Background Color >", "-", "Load Background Image...",
                                   "(Remove Background Image)"};
  EXPECT_EQ(Joined(top), Joined(expectedTop));
  EXPECT_EQ(Joined(colours), Joined({"None", "-", "Black", "White [x]", "Red", "Green", "Blue", "-", "Choose..."}));
  EXPECT_EQ(Joined(lattice), Joined({"View Real Lattice [x]", "View Reciprocal Lattice",
                                     "View Real and Reciprocal Lattice", "-", "(Reciprocal Lattice Options...)", "-"}));
}

TEST(CrystalMenus, DisplayWidgetMenuNestsTheOptions) {
  TestApplication();
  // Without a factory nothing makes the reciprocal lattice: its entries stay off.
  CrystalUiFactory* before = GetCrystalUiFactory();
  SetCrystalUiFactory(nullptr);
  std::unique_ptr<RecordingCrystal> crystal = RecordingSilicon();
  crystal->mModelView = 2;
  // The crystal's own menu takes the event first; a crystal whose handler
  // declines it leaves the widget's menu.
  crystal->mContextMenuCallback = [](TObject*, QContextMenuEvent*) { return false; };
  TCrystalDisplayWidget widget(crystal.get(), nullptr);
  widget.show();
  QStringList top, model, options;
  WhenMenuShows([&](QMenu* menu) {
    top = Items(menu);
    model = Items(Submenu(menu, "Model View"));
    options = Items(Submenu(menu, "View Options"));
  });
  OpenContextMenu(&widget);
  EXPECT_EQ(Joined(top), Joined({"Model View >", "View Options >"}));
  EXPECT_EQ(Joined(model), Joined({"Ball & Stick", "Wireframe", "Space Filling [x]"}));
  ASSERT_GE(options.size(), 8);
  EXPECT_EQ(Joined(options.mid(0, 3)),
            Joined({"View Real Lattice [x]", "(View Reciprocal Lattice)", "(View Real and Reciprocal Lattice)"}));
  EXPECT_TRUE(options.contains("Draw Zone Axis"));
  EXPECT_TRUE(options.contains("Number of Unit Cells To View..."));
  SetCrystalUiFactory(before);
}

// Pictures only: a silicon window on white and on black, both context
// menus open, and the four dialogs.
TEST(CrystalMenus, Screenshots) {
  if (qEnvironmentVariable("QUORIN_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "no QUORIN_SCREENSHOT_DIR";
  TestApplication();
  EnsureCrystalResources();
  TCrystal* si = MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}});
  si->mType = FourCharCode("crys");
  std::strcpy(si->mName, "Si");
  si->mShowBonds = true;
  si->mDrawUnitCellOutline = true;
  si->mDrawZoneAxis = true;
  TVector direction{1, 1, 0, 0};
  si->SetViewingDirection(direction);
  auto window = std::make_unique<TCrystalWindow>(si);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->move(20, 20);
  window->resize(520, 440);
  window->show();
  QApplication::processEvents();
  window->drawingArea->doCommandWhiteBackground();
  SaveScreenshot(window.get(), "crystal_window_white");
  window->drawingArea->doCommandBlackBackground();
  SaveScreenshot(window.get(), "crystal_window_black");

  WhenMenuShows([](QMenu* menu) {
    QApplication::processEvents();
    SaveScreen("crystal_window_context_menu");
  });
  OpenContextMenu(window->drawingArea);

  TCrystalDisplayWidget widget(window->crystal, nullptr);
  widget.move(600, 20);
  widget.resize(400, 400);
  widget.show();
  WhenMenuShows([](QMenu* menu) {
    QMenu* options = Submenu(menu, "View Options");
    menu->setActiveAction(options->menuAction());
    options->popup(menu->geometry().topRight());
    QApplication::processEvents();
    SaveScreen("crystal_display_widget_context_menu");
    options->close();
  });
  OpenContextMenu(&widget);
  widget.setCrystal(nullptr);
  window->crystal->SetDrawingArea(window->drawingArea);

  CrystalViewRecord record;
  record.viewDirection = TVector{1, 1, 0, 0};
  record.isHexagonal = true;
  TViewCrystalDialog view(&record, nullptr);
  view.show();
  SaveScreenshot(&view, "dialog_view_crystal");
  float factors[3];
  TChangeBoundingVolumeDialog volume(window->crystal, factors, nullptr);
  volume.show();
  SaveScreenshot(&volume, "dialog_bounding_volume");
  int slices = 2;
  getNumberOfSlicesDialog slicesDialog(4.05f, &slices, nullptr);
  slicesDialog.show();
  SaveScreenshot(&slicesDialog, "dialog_number_of_slices");
}

TEST(CrystalMenus, ASelectedBackgroundImageHasItsOwnMenu) {
  TestApplication();
  std::unique_ptr<RecordingCrystal> crystal = RecordingSilicon();
  TCrystalDrawingArea area(crystal.get(), nullptr);
  area.resize(300, 300);
  area.show();
  auto* image = new TImage(64, 64, FloatData, nullptr, 1.0f);
  area.setBackgroundImage(image);
  image->SetObjectRect(0, 0, 100, 100);
  struct Case {
    int unit;
    bool enabled;
  };
  for (const Case c : {Case{kNanometer, true}, Case{kPixels, false}}) {
    image->mCalibrationUnit = c.unit;
    image->Select(true);
    QString title;
    QStringList items;
    WhenMenuShows([&](QMenu* menu) {
      title = menu->title();
      items = Items(menu);
      if (c.enabled) menu->actions().first()->trigger();
    });
    OpenContextMenu(&area);
    EXPECT_EQ(title, "Image Options");
    // The first menu turns scaling on; the second shows it ticked, disabled
    // for an image without a length calibration.
    EXPECT_EQ(Joined(items), c.enabled ? "Scale to model" : "(Scale to model [x])");
    EXPECT_TRUE(area.scaleToModel);
  }
  // Not selected: the crystal menu, whose removal item takes the image.
  image->Select(false);
  WhenMenuShows([](QMenu* menu) {
    for (QAction* a : menu->actions())
      if (a->text() == "Remove Background Image") a->trigger();
  });
  OpenContextMenu(&area);
  EXPECT_EQ(area.GetBackgroundImage(), nullptr);
  EXPECT_FALSE(area.scaleToModel);
}

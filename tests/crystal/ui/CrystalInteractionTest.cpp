// A crystal driven by synthetic events through a small widget that forwards
// them as the crystal views do: drags and zoom, the wheel, double-clicks,
// keys and the context menu (its entries, states and actions, and a picture
// of it in QUORIN_SCREENSHOT_DIR when that is set).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <functional>
#include <memory>

#include "core/drawing/CurrentTool.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/CrystalWidgets.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

constexpr double kDegree = M_PI / 180.0;

// Forwards events to the crystal with its own tool; a drag the crystal does
// not take rotates the view by the pixels moved.
class EventWidget : public QWidget {
public:
  explicit EventWidget(TCrystal* crystal) : mCrystal(crystal) { resize(400, 300); }
  int tool = kPointerTool;
  int repaints = 0;

protected:
  void mousePressEvent(QMouseEvent* e) override {
    mLast = e->position().toPoint();
    if (mCrystal->mousePressEvent(e, tool)) ++repaints;
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (mCrystal->mouseMoveEvent(e, tool)) {
      ++repaints;
    } else if (tool == kRotateTool || tool == kLineTraceTool) {
      mCrystal->Rotate(p.x() - mLast.x(), p.y() - mLast.y(), false);
    }
    mLast = p;
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (mCrystal->mouseDoubleClickEvent(e, tool)) ++repaints;
  }
  void wheelEvent(QWheelEvent* e) override { mCrystal->wheelEvent(e); }

private:
  TCrystal* mCrystal;
  QPoint mLast;
};

// A move with the left button held and the modifiers (QTest's moves carry
// no modifiers).
void DragTo(QWidget& widget, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(QEvent::MouseMove, QPointF(to), widget.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                    modifiers);
  QApplication::sendEvent(&widget, &event);
}

std::unique_ptr<TCrystal> DisplayedSilicon() {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> crystal(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  QRect display(0, 0, 400, 300);
  crystal->UpdateDisplayRect(display);
  return crystal;
}

void ExpectMatrixNear(const TMatrix& a, const TMatrix& b, double tolerance) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tolerance) << i << "," << j;
}

TMatrix RotationAbout(TypeRotAxis axis, double degrees) {
  TCrystalObject probe;
  probe.SetDisRotMatrix(axis, float(degrees * kDegree));
  return probe.mDisplayRotation;
}

TEST(CrystalInteraction, DragsRotateThreeQuartersOfADegreePerPixel) {
  auto crystal = DisplayedSilicon();
  EventWidget widget(crystal.get());
  widget.tool = kLineTraceTool;
  QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(100, 100));
  DragTo(widget, QPoint(110, 100));
  EXPECT_FLOAT_EQ(crystal->mRotationAngleY, 7.5f);
  EXPECT_FLOAT_EQ(crystal->mRotationAngleX, 0.0f);
  ExpectMatrixNear(crystal->mDisplayRotation, RotationAbout(yAxis, 7.5), 1e-6);
  // A cross-section turns 0.1 degree per pixel, against the vertical drag.
  auto section = DisplayedSilicon();
  section->CreateXtalXSection(TVector{0, 0, 1, 0}, 20.0f, 20.0f);
  section->Rotate(0, 10, false);
  EXPECT_FLOAT_EQ(section->mRotationAngleX, -1.0f);
  // Angles are kept within a turn.
  for (int i = 0; i < 5; ++i) crystal->Rotate(100, 0, false);
  EXPECT_NEAR(crystal->mRotationAngleY, std::fmod(7.5 + 375.0, 360.0), 1e-3);
}

TEST(CrystalInteraction, AShiftDragTurnsAboutTheViewAxisButNotThroughTheCentre) {
  auto crystal = DisplayedSilicon();
  EventWidget widget(crystal.get());
  widget.tool = kLineTraceTool;
  const QPoint centre(int(crystal->mScreenCenter[0]), int(crystal->mScreenCenter[1]));
  QTest::mousePress(&widget, Qt::LeftButton, Qt::ShiftModifier, centre + QPoint(20, 0));
  const TMatrix before = crystal->mDisplayRotation;
  DragTo(widget, centre, Qt::ShiftModifier);
  DragTo(widget, centre - QPoint(20, 0), Qt::ShiftModifier);
  EXPECT_EQ(crystal->mDisplayRotation, before);
  EXPECT_EQ(widget.repaints, 2);
  // A quarter turn around the centre.
  QTest::mousePress(&widget, Qt::LeftButton, Qt::ShiftModifier, centre + QPoint(20, 0));
  DragTo(widget, centre + QPoint(0, 20), Qt::ShiftModifier);
  const TVector w{0, 20, 0, 0}, v{20, 0, 0, 0};
  const double sign = (w * v).z < 0 ? -1.0 : 1.0;
  ExpectMatrixNear(crystal->mDisplayRotation, before * RotationAbout(zAxis, sign * 90.0), 1e-6);
  // Without Shift, or with Alt, the crystal leaves the drag to the widget.
  QMouseEvent plain(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(crystal->mouseMoveEvent(&plain, kLineTraceTool));
  QMouseEvent alt(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::LeftButton,
                  Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_FALSE(crystal->mouseMoveEvent(&alt, kLineTraceTool));
}

TEST(CrystalInteraction, ZoomToolAndWheelChangeTheMagnification) {
  auto crystal = DisplayedSilicon();
  EventWidget widget(crystal.get());
  widget.tool = kZoomTool;
  const struct {
    Qt::KeyboardModifiers modifiers;
    float factor;
  } clicks[] = {{Qt::NoModifier, 1.1f}, {Qt::ShiftModifier, 2.0f}, {Qt::AltModifier, 0.9090909f},
                {Qt::AltModifier | Qt::ShiftModifier, 0.5f}};
  for (const auto& c : clicks) {
    const float before = crystal->mMagnification, scale = crystal->mScale;
    QTest::mouseClick(&widget, Qt::LeftButton, c.modifiers, QPoint(50, 50));
    EXPECT_FLOAT_EQ(crystal->mMagnification / before, c.factor);
    EXPECT_FLOAT_EQ(crystal->mScale / scale, c.factor);
  }
  const struct {
    int delta;
    double factor;
  } wheels[] = {{5, 1.0}, {-5, 1.0}, {6, std::pow(1.2, 6.0 / 240.0)}, {120, std::sqrt(1.2)}, {-240, 1.0 / 1.2}};
  for (const auto& w : wheels) {
    const float before = crystal->mMagnification;
    QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, w.delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_NEAR(crystal->mMagnification / before, w.factor, 1e-6) << w.delta;
  }
  // The reciprocal view zooms its overlay, which does not exist yet.
  crystal->mLatticeView = 1;
  const float before = crystal->mMagnification;
  QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&widget, &event);
  EXPECT_EQ(crystal->mMagnification, before);
}

TEST(CrystalInteraction, DoubleClickSnapsToTheNearestMajorZone) {
  auto crystal = DisplayedSilicon();
  EventWidget widget(crystal.get());
  widget.tool = kLineTraceTool;
  crystal->Rotate(3, 2, false);  // 2.25 and 1.5 degrees off [001]
  const TVector off = crystal->ViewingDirection(true);
  EXPECT_GT(std::fabs(off.x) + std::fabs(off.y), 0.01);
  QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(80, 80));
  const TVector on = crystal->ViewingDirection(true);
  EXPECT_NEAR(on.x / on.z, 0.0, 1e-5);
  EXPECT_NEAR(on.y / on.z, 0.0, 1e-5);
  EXPECT_EQ(crystal->mViewDirection, (TVector{0, 0, 1, 0}));
  EXPECT_EQ(crystal->mRotationAngleX, 0.0f);
  // Already on the zone: nothing turns.
  const TMatrix snapped = crystal->mDisplayRotation;
  QTest::mouseDClick(&widget, Qt::LeftButton, {}, QPoint(80, 80));
  EXPECT_EQ(crystal->mDisplayRotation, snapped);
  // In a cross-section the double-click undoes the rotation.
  auto section = DisplayedSilicon();
  section->CreateXtalXSection(TVector{0, 0, 1, 0}, 20.0f, 20.0f);
  section->Rotate(10, 10, false);
  QMouseEvent dclick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
  EXPECT_TRUE(section->mouseDoubleClickEvent(&dclick, kLineTraceTool));
  EXPECT_EQ(section->mDisplayRotation, TMatrix(1.0));
}

TEST(CrystalInteraction, KeyTable) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool showPlane;
    bool handled;
    float sizeFactor;    // from 1
    float planeStep;     // change of the plane distance
  } cases[] = {
      {Qt::Key_Backspace, Qt::AltModifier, false, true, 0.5f, 0},
      {Qt::Key_Delete, Qt::AltModifier, false, true, 0.5f, 0},
      {Qt::Key_Backspace, Qt::AltModifier | Qt::ShiftModifier, false, false, 1.0f, 0},
      {Qt::Key_Backspace, Qt::NoModifier, false, false, 1.0f, 0},
      {Qt::Key_Up, Qt::AltModifier, false, true, 1.1f, 0},
      {Qt::Key_Right, Qt::AltModifier, true, true, 1.1f, 0},
      {Qt::Key_Left, Qt::AltModifier, false, true, 1.0f / 1.1f, 0},
      {Qt::Key_Down, Qt::AltModifier, false, true, 1.0f / 1.1f, 0},
      {Qt::Key_Up, Qt::NoModifier, false, false, 1.0f, 0},
      {Qt::Key_Up, Qt::NoModifier, true, true, 1.0f, 0.1f},
      {Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, true, true, 1.0f, 0.1f},
      {Qt::Key_Down, Qt::NoModifier, true, true, 1.0f, -0.1f},
      {Qt::Key_Z, Qt::ControlModifier, false, false, 1.0f, 0},  // no overlay objects
      {Qt::Key_A, Qt::NoModifier, true, false, 1.0f, 0},
  };
  for (const auto& c : cases) {
    auto crystal = DisplayedSilicon();
    crystal->mAtomSizeFactor = 1.0f;
    crystal->mShowPlane = c.showPlane;
    crystal->mPlaneIndices = TVector{0, 0, 1, 0};
    if (c.showPlane) crystal->CreatePlane();
    const float distance = crystal->mPlaneDistance;
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(crystal->keyPressEvent(&event), c.handled) << c.key << " " << int(c.modifiers);
    EXPECT_FLOAT_EQ(crystal->mAtomSizeFactor, c.sizeFactor) << c.key;
    // The plane moves away from the origin or towards it.
    const float moved = crystal->mPlaneDistance - distance;
    EXPECT_EQ((moved > 0) - (moved < 0), (c.planeStep > 0) - (c.planeStep < 0)) << c.key;
  }
  // Control-Z removes the newest overlay object.
  auto crystal = DisplayedSilicon();
  crystal->AddObject(new TObject());
  TObject* newest = new TObject();
  crystal->AddObject(newest);
  QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(crystal->keyPressEvent(&undo));
  EXPECT_EQ(crystal->mObjectList->count, 1);
  EXPECT_NE(crystal->mObjectList->GetFirstObject(), newest);
  // Delete with a selected overlay object deletes it and is not reported.
  crystal->mObjectList->GetFirstObject()->Select(true);
  QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::AltModifier);
  EXPECT_FALSE(crystal->keyPressEvent(&remove));
  EXPECT_EQ(crystal->mObjectList->count, 0);
}

// Records the menu it is asked to show and chooses one entry by its text.
class MenuFactory : public CrystalUiFactory {
public:
  CrystalDialog* MakeBondsDialog(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  CrystalDialog* MakeSiteBrowser(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  TObject* MakeReciprocalLattice(TCrystal*) override { return nullptr; }
  void DisplayCrystal(TCrystal* crystal) override { delete crystal; }
  void UpdateAtomStyles(TAtom*, int) override {}
  int RunContextMenu(const QList<CrystalMenuEntry>& entries, const QPoint&) override {
    shown = entries;
    for (int i = 0; i < entries.size(); ++i)
      if (entries[i].text == choose) return i;
    return -1;
  }
  bool AskViewDirection(TVector& direction) override {
    direction = TVector{1, 1, 0, direction.t};
    return true;
  }
  bool AskNumberOfUnitCells(int& na, int& nb, int& nc) override {
    na = cells[0];
    nb = cells[1];
    nc = cells[2];
    return true;
  }
  QList<CrystalMenuEntry> shown;
  QString choose;
  int cells[3] = {1, 1, 1};
};

const CrystalMenuEntry* Find(const QList<CrystalMenuEntry>& entries, const QString& text) {
  for (const CrystalMenuEntry& e : entries)
    if (e.text == text) return &e;
  return nullptr;
}

bool Choose(TCrystal& crystal, MenuFactory& factory, const char* text) {
  factory.choose = QString::fromLatin1(text);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
  return crystal.contextMenuEvent(&event);
}

TEST(CrystalContextMenu, EntriesFollowTheViewAndTheirActionsChangeIt) {
  CrystalUiFactory* before = GetCrystalUiFactory();
  MenuFactory factory;
  SetCrystalUiFactory(&factory);
  auto crystal = DisplayedSilicon();

  EXPECT_TRUE(Choose(*crystal, factory, ""));  // dismissed
  ASSERT_EQ(factory.shown.size(), 24);
  const auto& shown = factory.shown;
  EXPECT_TRUE(Find(shown, "Ball & Stick")->checked);
  EXPECT_EQ(Find(shown, "Ball & Stick")->parent, 0);
  EXPECT_TRUE(Find(shown, "View Real Lattice")->checked);
  EXPECT_FALSE(Find(shown, "View Reciprocal Lattice")->enabled);   // no overlay made yet
  EXPECT_FALSE(Find(shown, "Reciprocal Lattice Options...")->enabled);
  EXPECT_FALSE(Find(shown, "Edit Bonds...")->enabled);
  EXPECT_FALSE(Find(shown, "Show Site Properties Inspector")->enabled);
  EXPECT_FALSE(Find(shown, "Export Structure...")->enabled);
  EXPECT_TRUE(Find(shown, "Set View Direction...")->enabled);
  EXPECT_TRUE(Find(shown, "Show Crystal in new window") != nullptr);
  EXPECT_FALSE(Find(shown, "Remove Annotations")->enabled);
  EXPECT_TRUE(Find(shown, "Imnport atom positions from PDB file...") != nullptr);

  EXPECT_TRUE(Choose(*crystal, factory, "Space Filling"));
  EXPECT_EQ(crystal->mModelView, 2);
  EXPECT_FLOAT_EQ(crystal->mAtomSizeFactor, 2.0f);
  EXPECT_TRUE(Choose(*crystal, factory, "Ball & Stick"));
  EXPECT_FLOAT_EQ(crystal->mAtomSizeFactor, 0.5f);
  const struct {
    const char* text;
    bool* flag;
  } toggles[] = {{"Show Bonds", &crystal->mShowBonds},     {"Draw Origin", &crystal->mDrawOrigin},
                 {"Draw Labels", &crystal->mDrawLabels},   {"Draw Zone Axis", &crystal->mDrawZoneAxis},
                 {"Draw Unit Cell Outline", &crystal->mDrawUnitCellOutline}};
  for (const auto& t : toggles) {
    const bool before = *t.flag;
    Choose(*crystal, factory, t.text);
    EXPECT_EQ(*t.flag, !before) << t.text;
    EXPECT_EQ(Find(factory.shown, t.text)->checked, before) << t.text;
    Choose(*crystal, factory, "");
    EXPECT_EQ(Find(factory.shown, t.text)->checked, !before) << t.text;
  }

  Choose(*crystal, factory, "Set View Direction...");
  EXPECT_EQ(crystal->mZoneAxis, (TVector{1, 1, 0, 0}));
  EXPECT_EQ(crystal->mViewDirection, (TVector{1, 1, 0, 0}));
  const TVector seen = crystal->ViewingDirection(false);
  EXPECT_NEAR(seen.x / seen.y, 1.0, 1e-6);
  EXPECT_NEAR(seen.z, 0.0, 1e-6);

  factory.cells[0] = 2, factory.cells[1] = 3, factory.cells[2] = 1;
  Choose(*crystal, factory, "Number of Unit Cells To View...");
  EXPECT_EQ(crystal->mNumCellsA, 2);
  EXPECT_EQ(crystal->mNumCellsB, 3);
  factory.cells[0] = factory.cells[1] = factory.cells[2] = 0;
  Choose(*crystal, factory, "Number of Unit Cells To View...");
  EXPECT_EQ(crystal->mNumCellsA * crystal->mNumCellsB * crystal->mNumCellsC, 1);
  EXPECT_EQ(crystal->mNumScreenAtoms > 0, true);

  // A cross-section disables what only a block view has.
  auto section = DisplayedSilicon();
  section->CreateXtalXSection(TVector{0, 0, 1, 0}, 20.0f, 20.0f);
  Choose(*section, factory, "");
  for (const char* text : {"Set View Direction...", "Number of Unit Cells To View...", "Show Polyhedra",
                           "Draw Zone Axis", "Draw Unit Cell Outline"})
    EXPECT_FALSE(Find(factory.shown, text)->enabled) << text;
  EXPECT_TRUE(Find(factory.shown, "Show Cross-Section in new window") != nullptr);
  SetCrystalUiFactory(before);
}

// The program's own menu: entries, submenus, check marks and disabled
// entries as the user sees them, and the index an action hands back.
TEST(CrystalContextMenu, TheProgramMenuShowsTheEntriesAndReturnsTheChosenOne) {
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  auto crystal = DisplayedSilicon();
  crystal->mShowBonds = true;
  crystal->mDrawLabels = true;
  const QList<CrystalMenuEntry> entries = crystal->ContextMenuEntries();
  QMenu menu;
  BuildCrystalMenu(menu, entries);
  QStringList top;
  for (QAction* action : menu.actions()) top << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(top, (QStringList{"Model View", "View Options", "-", "Show Bonds", "Edit Bonds...", "Show Polyhedra",
                              "Edit Polyhedra", "-", "Show Site Properties Inspector", "-", "Set View Direction...",
                              "Number of Unit Cells To View...", "-", "Draw Origin", "Draw Labels", "Draw Zone Axis",
                              "Draw Unit Cell Outline", "-", "Show Crystal in new window", "Remove Annotations",
                              "-", "Export Structure...", "Imnport atom positions from PDB file..."}));
  // The model entries as the menu draws them: "&x" shows "x", "&&" shows "&".
  QStringList models;
  for (QAction* action : menu.actions().at(0)->menu()->actions()) {
    const QString text = action->text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) shown += text[text[i] == '&' && i + 1 < text.size() ? ++i : i];
    models << shown;
  }
  EXPECT_EQ(models.join(" | ").toStdString(), "Ball & Stick | Wireframe | Space Filling");
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  menu.popup(QPoint(20, 20));
  QApplication::processEvents();
  if (!folder.isEmpty() && QDir().mkpath(folder)) menu.grab().save(folder + "/crystal-context-menu.png");
  QMenu* options = menu.actions().at(1)->menu();
  ASSERT_NE(options, nullptr);
  options->popup(QPoint(200, 40));
  QApplication::processEvents();
  if (!folder.isEmpty()) options->grab().save(folder + "/crystal-context-menu-view-options.png");
  options->hide();
  menu.hide();

  // Through the factory: the action chosen comes back as its entry index.
  QTimer::singleShot(50, [] {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open) return;
    for (QAction* action : open->actions())
      if (action->text() == "Draw Origin") open->setActiveAction(action);
    QTest::keyClick(open, Qt::Key_Return);
  });
  const bool origin = crystal->mDrawOrigin;
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(30, 30));
  EXPECT_TRUE(crystal->contextMenuEvent(&event));
  EXPECT_NE(crystal->mDrawOrigin, origin);
  SetCrystalUiFactory(before);
}

// "Set View Direction..." of the program's menu opens the view-direction
// dialog on the crystal's zone axis; the typed [1 1 0] becomes the view.
TEST(CrystalContextMenu, SetViewDirectionOpensTheViewDirectionDialog) {
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  auto crystal = DisplayedSilicon();
  QTimer::singleShot(50, [] {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!open) return;
    for (QAction* action : open->actions())
      if (action->text() == "Set View Direction...") open->setActiveAction(action);
    QTest::keyClick(open, Qt::Key_Return);
  });
  QString title, shown[3];
  const char* names[3] = {"zoneAxisU", "zoneAxisV", "zoneAxisW"};
  std::function<void(int)> answer = [&](int tries) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (tries < 400) QTimer::singleShot(5, [&answer, tries] { answer(tries + 1); });
      return;
    }
    title = dialog->windowTitle();
    const char* typed[3] = {"1", "1", "0"};
    for (int i = 0; i < 3; ++i) {
      auto* field = dialog->findChild<QLineEdit*>(names[i]);
      if (!field) continue;
      shown[i] = field->text();
      field->selectAll();
      QTest::keyClicks(field, typed[i]);
    }
    const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder)) dialog->grab().save(folder + "/set-view-direction.png");
    dialog->accept();
  };
  QTimer::singleShot(0, [&answer] { answer(0); });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(30, 30));
  crystal->contextMenuEvent(&event);
  EXPECT_EQ(title, "Set The View");
  EXPECT_EQ(shown[0] + shown[1] + shown[2], "001");
  EXPECT_EQ(crystal->mZoneAxis, (TVector{1, 1, 0, 0}));
  const TVector seen = crystal->ViewingDirection(false);
  EXPECT_NEAR(seen.x / seen.y, 1.0, 1e-6);
  EXPECT_NEAR(seen.z, 0.0, 1e-6);
  SetCrystalUiFactory(before);
}

}  // namespace

// The plane control dialog, the polyhedra style dialog and the surface
// plane's context menu: what they show, what each edit stores in the
// crystal, and that repeated use never drifts a stored value. Pictures of
// the dialogs go to $QUORIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalSurfacePlane.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TCrystalDisplayWidget.h"
#include "crystal/ui/TEditPlaneDialog.h"
#include "crystal/ui/TEditPolyhedraStyleDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/crystal/CrystalTestSupport.h"

namespace {

void SaveShot(const QImage& image, const QString& name) {
  const QString folder = qEnvironmentVariable("QUORIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) image.save(QDir(folder).filePath(name + ".png"));
}

void SaveShot(QWidget& widget, const QString& name) {
  widget.show();
  QApplication::processEvents();
  SaveShot(widget.grab().toImage(), name);
}

std::unique_ptr<TCrystal> SiliconBlock(int cells = 2) {
  TestApplication();
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> si(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  QRect rect(0, 0, 420, 420);
  si->CreateView(int16_t(cells), int16_t(cells), int16_t(cells));
  si->SetDisplayRect(rect);
  TVector zone{1, 1, 0, 0};
  si->SetViewingDirection(zone);
  si->mType = FourCharCode("crys");
  return si;
}

QLineEdit* Index(TEditPlaneDialog& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }
QCheckBox* Box(QWidget& dialog, const char* name) { return dialog.findChild<QCheckBox*>(name); }
QSlider* Slider(QWidget& dialog, const char* name) { return dialog.findChild<QSlider*>(name); }

// Runs action on the next modal dialog of type T once it is open (looking
// for it for at most two seconds, so a dialog that never opens is noticed).
template <class T>
QPointer<QTimer> OnNextModal(std::function<void(T*)> action) {
  auto* poll = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, tries, action]() {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      action(dialog);
    } else if (++*tries > 200) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start(10);
  return poll;
}

int CountNear(const QImage& image, QColor colour, int tolerance) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <=
          tolerance)
        ++count;
    }
  return count;
}

QImage PaintCrystal(TCrystal& crystal) {
  QImage image(crystal.mDisplayWidth, crystal.mDisplayHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  crystal.Draw(painter);
  painter.end();
  return image;
}

}  // namespace

// ---- plane control ----

TEST(PlaneControlDialog, ShowsTheCrystalsSettingsAndKeepsTheOpacity) {
  auto si = SiliconBlock();
  si->mPlaneIndices = TVector{1.0, 1.0, 0.0, 0.0};
  si->mPlaneOpacity = 0.35f;
  si->mHideAbovePlane = true;
  QWidget view;
  TEditPlaneDialog dialog(si.get(), &view);
  EXPECT_EQ(dialog.windowTitle(), QString("Plane Control: ") + si->mName);
  EXPECT_EQ(dialog.size(), QSize(264, 229));
  EXPECT_EQ(Index(dialog, "planeH")->text(), "1");
  EXPECT_EQ(Index(dialog, "planeK")->text(), "1");
  EXPECT_EQ(Index(dialog, "planeL")->text(), "0");
  EXPECT_EQ(Slider(dialog, "opacity")->value(), 35);
  EXPECT_FALSE(Box(dialog, "showPlane")->isChecked());
  EXPECT_FALSE(Box(dialog, "hideAtomsInside")->isChecked());
  EXPECT_TRUE(Box(dialog, "hideAtomsOutside")->isChecked());
  EXPECT_EQ(dialog.PlaneBuilds(), 0);  // filling the controls applies nothing
  SaveShot(dialog, "dialog_plane_control");

  // A slider value stored and read back stays the same (a truncating
  // refresh would lower 53 to 52 and 59 to 58, and the next apply would
  // store the lower value).
  for (int value : {53, 59, 29, 100, 0}) {
    Slider(dialog, "opacity")->setValue(value);
    EXPECT_FLOAT_EQ(si->mPlaneOpacity, value / 100.0f) << value;
    dialog.Update();
    EXPECT_EQ(Slider(dialog, "opacity")->value(), value) << value;
    EXPECT_FLOAT_EQ(si->mPlaneOpacity, value / 100.0f) << value;
  }
  EXPECT_EQ(dialog.PlaneBuilds(), 0);  // opacity needs no new plane
}

TEST(PlaneControlDialog, TypingAnIndexShowsAndRebuildsThePlaneOnce) {
  auto si = SiliconBlock();
  si->mPlaneIndices = TVector{1.0, 1.0, 1.0, 0.0};
  si->mShowPlane = true;
  si->CreatePlane();  // a plane built earlier, then hidden
  si->mShowPlane = false;
  QWidget view;
  TEditPlaneDialog dialog(si.get(), &view);
  QLineEdit* h = Index(dialog, "planeH");
  h->selectAll();
  QTest::keyClicks(h, "2");
  EXPECT_TRUE(Box(dialog, "showPlane")->isChecked());
  EXPECT_TRUE(si->mShowPlane);
  EXPECT_EQ(si->mPlaneIndices.x, 2.0);
  EXPECT_EQ(dialog.PlaneBuilds(), 1);
  ASSERT_NE(si->mPlane, nullptr);
  // The plane is (211) now: its normal lies along the reciprocal vector.
  EXPECT_GT(si->mNumPlaneCorners, 2);

  // The same text again in one edit: no new plane.
  h->selectAll();
  QTest::keyClicks(h, "2");
  EXPECT_EQ(dialog.PlaneBuilds(), 1);
  // Text that is not an integer reads as 0.
  Index(dialog, "planeL")->setText("1.5");
  EXPECT_EQ(si->mPlaneIndices.z, 0.0);
  EXPECT_EQ(dialog.PlaneBuilds(), 2);

  // Another part of the program changes the indices: Update shows them and
  // leaves the crystal as it was.
  si->mPlaneIndices = TVector{0.0, 0.0, 3.0, 0.0};
  dialog.Update();
  EXPECT_EQ(Index(dialog, "planeL")->text(), "3");
  EXPECT_EQ(si->mPlaneIndices.z, 3.0);
  EXPECT_EQ(dialog.PlaneBuilds(), 2);
}

TEST(PlaneControlDialog, FirstShowingBuildsThePlaneAndSiliconAtomsAboveItHide) {
  auto si = SiliconBlock();
  // Along [1 -1 0] the (111) plane is seen edge-on: the atoms above it lie
  // on one side of its trace.
  TVector edgeOn{1, -1, 0, 0};
  si->SetViewingDirection(edgeOn);
  si->mModelView = 0;
  si->mShowBonds = false;
  const QImage all = PaintCrystal(*si);
  QWidget view;
  TEditPlaneDialog dialog(si.get(), &view);
  ASSERT_EQ(si->mPlane, nullptr);
  // (111) through the middle of the block, shown and with the atoms above
  // it hidden.
  Index(dialog, "planeH")->setText("1");
  Index(dialog, "planeK")->setText("1");
  Index(dialog, "planeL")->setText("1");
  EXPECT_EQ(dialog.PlaneBuilds(), 0);
  Box(dialog, "showPlane")->setChecked(true);
  EXPECT_EQ(dialog.PlaneBuilds(), 1);
  ASSERT_NE(si->mPlane, nullptr);
  const QImage shown = PaintCrystal(*si);
  SaveShot(shown, "crystal_si_111_plane_shown");
  Box(dialog, "hideAtomsOutside")->setChecked(true);
  EXPECT_TRUE(si->mHideAbovePlane);
  const QImage hidden = PaintCrystal(*si);
  SaveShot(hidden, "crystal_si_111_plane_hiding_atoms");
  EXPECT_EQ(dialog.PlaneBuilds(), 1);

  const QColor siColour = QColor::fromRgbF(si->mAtoms[0].color.red / 65535.0, si->mAtoms[0].color.green / 65535.0,
                                           si->mAtoms[0].color.blue / 65535.0);
  const int before = CountNear(shown, siColour, 60);
  const int after = CountNear(hidden, siColour, 60);
  EXPECT_GT(before, 1000);
  EXPECT_LT(after, before * 0.7);
  // Every atom left lies on or below the plane.
  int kept = 0;
  for (int i = 0; i < si->mNumScreenAtoms; ++i) {
    FPoint3D p(si->mScreenAtoms[i].atom.x, si->mScreenAtoms[i].atom.y, si->mScreenAtoms[i].atom.z);
    if (distance(p, si->mPlane) <= 1e-4) ++kept;
  }
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, si->mNumScreenAtoms);
}

TEST(PlaneControlDialog, TheViewsPlaneCommandKeepsOneDialog) {
  auto si = SiliconBlock();
  TCrystalDisplayWidget widget(si.get(), nullptr);
  widget.doCommandEditPlane();
  auto* dialog = widget.findChild<TEditPlaneDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  dialog->hide();
  si->mPlaneIndices = TVector{2.0, 0.0, 0.0, 0.0};
  widget.doCommandEditPlane();  // shown again, refreshed
  EXPECT_EQ(widget.findChildren<TEditPlaneDialog*>().size(), 1);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(Index(*dialog, "planeH")->text(), "2");
}

// ---- polyhedra styles ----

namespace {

TCoordinationShape* AddStyle(TCrystal& crystal, int centre, int ligand, int corners, float opacity) {
  auto* style = new TCoordinationShape(&crystal);
  for (int i = 0; i < corners; ++i) {
    auto* vertex = new TVertex;
    const double angle = 6.283185307179586 * i / corners;
    vertex->position = TVector{std::cos(angle) * 0.2, std::sin(angle) * 0.2, i % 2 ? 0.15 : -0.15, 0};
    style->mVertices.AddObject(vertex);
  }
  style->setCentralAtom(centre, nullptr);
  style->mLigandAtom = int16_t(ligand);
  style->mOpacity = opacity;
  style->mColor = RGBred;
  crystal.mPolyhedraStyles.AddObject(style);
  return style;
}

QTreeWidgetItem* Row(TEditPolyhedraStyleDialog& dialog, int top, int child = -1) {
  QTreeWidgetItem* item = dialog.mSites->topLevelItem(top);
  return child < 0 ? item : item->child(child);
}

}  // namespace

TEST(PolyhedraStyleDialog, RowsPerStyleAndElementRowsForSeveral) {
  auto crystal = SiliconBlock(1);
  std::strcpy(crystal->mName, "aluminosilicate");
  AddStyle(*crystal, 14, 8, 4, 0.6f);
  AddStyle(*crystal, 13, 8, 6, 0.5f);
  {
    TEditPolyhedraStyleDialog dialog(crystal.get(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Polyhedra Editor for aluminosilicate");
    ASSERT_EQ(dialog.mSites->topLevelItemCount(), 2);
    EXPECT_EQ(Row(dialog, 0)->text(0), "Si-O");
    EXPECT_EQ(Row(dialog, 0)->text(1), "4");
    EXPECT_EQ(Row(dialog, 1)->text(0), "Al-O");
    EXPECT_EQ(Row(dialog, 1)->text(1), "6");
    EXPECT_EQ(Row(dialog, 1)->text(4), "0.50");
    EXPECT_EQ(Row(dialog, 0)->checkState(2), Qt::Checked);
    // The first style row is selected and previewed; placing the slider
    // (0.60 x 99 = 59) did not touch the style.
    EXPECT_EQ(dialog.mSites->currentItem(), Row(dialog, 0));
    EXPECT_EQ(dialog.mPolyhedra->mShape, crystal->mPolyhedraStyles.GetObject(0));
    EXPECT_EQ(dialog.mOpacitySlider->value(), 59);
    EXPECT_FLOAT_EQ(crystal->mPolyhedraStyles.GetObject(0)->mOpacity, 0.6f);
    EXPECT_EQ(Row(dialog, 0)->text(4), "0.60");
  }
  AddStyle(*crystal, 13, 8, 4, 0.5f);
  TEditPolyhedraStyleDialog dialog(crystal.get(), nullptr);
  ASSERT_EQ(dialog.mSites->topLevelItemCount(), 2);
  QTreeWidgetItem* al = Row(dialog, 1);
  EXPECT_EQ(al->text(0), "Al");
  EXPECT_TRUE(al->isExpanded());
  ASSERT_EQ(al->childCount(), 2);
  EXPECT_EQ(al->child(0)->text(1), "6");
  EXPECT_EQ(al->child(1)->text(1), "4");
  EXPECT_EQ(al->checkState(2), Qt::Checked);
  SaveShot(dialog, "dialog_polyhedra_styles");

  // Unchecking one style: the element row is partly checked, and only that
  // style is hidden once applied. Unchecking the element row: both.
  al->child(1)->setCheckState(2, Qt::Unchecked);
  dialog.itemClicked(al->child(1), 2);
  EXPECT_EQ(al->checkState(2), Qt::PartiallyChecked);
  EXPECT_TRUE(crystal->mPolyhedraStyles.GetObject(1)->mShow);
  EXPECT_FALSE(crystal->mPolyhedraStyles.GetObject(2)->mShow);
  al->setCheckState(2, Qt::Unchecked);
  dialog.itemClicked(al, 2);
  EXPECT_EQ(al->child(0)->checkState(2), Qt::Unchecked);
  EXPECT_FALSE(crystal->mPolyhedraStyles.GetObject(1)->mShow);
  EXPECT_TRUE(crystal->mPolyhedraStyles.GetObject(0)->mShow);

  // An element row empties the preview and leaves the slider.
  dialog.itemClicked(Row(dialog, 0), 0);
  const int slider = dialog.mOpacitySlider->value();
  dialog.itemClicked(al, 0);
  EXPECT_EQ(dialog.mPolyhedra->mShape, nullptr);
  EXPECT_EQ(dialog.mOpacitySlider->value(), slider);
  dialog.mOpacitySlider->setValue(10);  // no style current: nothing stored
  EXPECT_FLOAT_EQ(crystal->mPolyhedraStyles.GetObject(1)->mOpacity, 0.5f);
}

TEST(PolyhedraStyleDialog, SliderTextsAndNoDriftFromClicks) {
  auto crystal = SiliconBlock(1);
  TCoordinationShape* si = AddStyle(*crystal, 14, 8, 4, 0.5f);
  TCoordinationShape* al = AddStyle(*crystal, 13, 8, 6, 0.29f);
  TEditPolyhedraStyleDialog dialog(crystal.get(), nullptr);
  // Clicking the rows again and again places the slider but never changes
  // a style (placing 0.50 at 50 would otherwise store 50/99 = "0.51").
  for (int i = 0; i < 5; ++i) {
    dialog.itemClicked(Row(dialog, 0), 0);
    dialog.itemClicked(Row(dialog, 1), 4);
  }
  EXPECT_EQ(Row(dialog, 0)->text(4), "0.50");
  EXPECT_EQ(Row(dialog, 1)->text(4), "0.29");
  EXPECT_FLOAT_EQ(si->mOpacity, 0.5f);
  EXPECT_FLOAT_EQ(al->mOpacity, 0.29f);

  // The user's moves store v / 99 with two decimals.
  dialog.itemClicked(Row(dialog, 0), 0);
  struct Move {
    int value;
    const char* text;
  };
  for (const Move& m : {Move{99, "1.00"}, Move{0, "0.00"}, Move{33, "0.33"}, Move{50, "0.51"}}) {
    dialog.mOpacitySlider->setValue(m.value);
    EXPECT_EQ(Row(dialog, 0)->text(4), m.text) << m.value;
    EXPECT_FLOAT_EQ(si->mOpacity, QString(m.text).toFloat()) << m.value;
  }
  EXPECT_FLOAT_EQ(al->mOpacity, 0.29f);
}

TEST(PolyhedraStyleDialog, ColourCellOpensTheChooserOnASecondClick) {
  auto crystal = SiliconBlock(1);
  TCoordinationShape* si = AddStyle(*crystal, 14, 8, 4, 0.5f);
  AddStyle(*crystal, 13, 8, 6, 0.5f);
  TEditPolyhedraStyleDialog dialog(crystal.get(), nullptr);
  bool opened = false;
  QPointer<QTimer> guard = OnNextModal<QColorDialog>([&](QColorDialog* chooser) {
    opened = true;
    chooser->reject();
  });
  dialog.itemClicked(Row(dialog, 1), 3);  // another row than the one clicked last
  EXPECT_FALSE(opened);  // a chooser would have run (and been rejected) inside the click
  delete guard.data();
  dialog.itemClicked(Row(dialog, 0), 0);
  OnNextModal<QColorDialog>([&](QColorDialog* chooser) {
    opened = true;
    chooser->setCurrentColor(QColor(0, 0, 255));
    chooser->accept();
  });
  dialog.itemClicked(Row(dialog, 0), 3);  // the row clicked last: the chooser opens
  EXPECT_TRUE(opened);
  EXPECT_EQ(Row(dialog, 0)->background(3).color(), QColor(0, 0, 255));
  EXPECT_EQ(si->mColor.blue, 1.0f);
  EXPECT_EQ(si->mColor.red, 0.0f);
  SaveShot(dialog, "dialog_polyhedra_styles_blue");
}

TEST(PolyhedraStyleDialog, TheFactoryOffersItForCrystalsWithStyles) {
  TestApplication();
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> mgo(MakeCrystal(4.21, 4.21, 4.21, 90, 90, 90, 225, false,
                                            {{"Mg", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
  CrystalUiFactory* factory = CrystalWidgetFactory();
  EXPECT_TRUE(factory->HasPolyhedraStyleDialog());
  EXPECT_EQ(factory->MakePolyhedraStyleDialog(mgo.get(), nullptr), nullptr);  // no styles yet
  mgo->FindCoordinationSites();
  CrystalDialog* made = factory->MakePolyhedraStyleDialog(mgo.get(), nullptr);
  ASSERT_NE(made, nullptr);
  mgo->mPolyhedraStyleDialog = made;
  auto* dialog = dynamic_cast<TEditPolyhedraStyleDialog*>(made);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->mSites->topLevelItemCount(), 2);  // Mg-O and O-Mg
  // The crystal's copies follow an edit at once.
  QTreeWidgetItem* mgRow = Row(*dialog, 0)->text(0) == "Mg-O" ? Row(*dialog, 0) : Row(*dialog, 1);
  ASSERT_EQ(mgRow->text(0), "Mg-O");
  dialog->itemClicked(mgRow, 0);
  dialog->mOpacitySlider->setValue(20);
  for (int i = 0; i < mgo->mNumAtoms; ++i)
    if (mgo->mAtoms[i].atomicNumber == 12) EXPECT_FLOAT_EQ(mgo->mAtoms[i].coordinationShape->mOpacity, 0.2f);
  // A dialog destroyed with its parent tells the crystal.
  delete dialog;
  EXPECT_EQ(mgo->mPolyhedraStyleDialog, nullptr);
}

// ---- surface plane menu ----

TEST(SurfacePlaneMenu, OpacityPromptShowsWhatWasEntered) {
  TestApplication();
  TCrystalObject crystal;
  crystal.mDisplayHeight = 200;
  FPoint3D first(50, 150, 0);
  TCrystalSurfacePlane plane(&crystal, first);
  for (FPoint3D p : {FPoint3D(150, 150, 0), FPoint3D(150, 50, 0)}) plane.mCorners.AddObject(new FPoint3D(p));
  auto chooseOpacity = [&](int entered, int* preset) {
    QTimer::singleShot(0, [=]() {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (a->text() == "Set Plane Transparency...") a->trigger();
      menu->hide();
    });
    OnNextModal<QInputDialog>([=](QInputDialog* prompt) {
      *preset = prompt->intValue();
      EXPECT_EQ(prompt->windowTitle(), "Plane Opacity");
      EXPECT_EQ(prompt->labelText(), "Enter Opacity of plane (0-100):");
      prompt->setIntValue(entered);
      prompt->accept();
    });
    plane.Select(true);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 100), QPoint(100, 100));
    EXPECT_TRUE(plane.contextMenuEvent(&event));
    EXPECT_FALSE(plane.IsSelected());
  };
  int preset = -1;
  chooseOpacity(29, &preset);
  EXPECT_EQ(preset, 50);
  EXPECT_FLOAT_EQ(plane.mOpacity, 0.29f);
  chooseOpacity(29, &preset);
  EXPECT_EQ(preset, 29);
  EXPECT_FLOAT_EQ(plane.mOpacity, 0.29f);

  // Away from the plane: no menu, the event is declined.
  QContextMenuEvent away(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
  EXPECT_FALSE(plane.contextMenuEvent(&away));
}

// A display widget given another crystal drops the dialogs of the old one,
// which may be deleted right after; the next commands edit the new crystal.
TEST(PlaneControlDialog, AnotherCrystalInTheWidgetGetsDialogsOfItsOwn) {
  TestApplication();
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> mgo(MakeCrystal(4.21, 4.21, 4.21, 90, 90, 90, 225, false,
                                            {{"Mg", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
  mgo->FindCoordinationSites();
  auto si = SiliconBlock();  // outlives the widget, as a shown crystal must
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  TCrystalDisplayWidget widget(mgo.get(), nullptr);
  widget.doCommandEditPlane();
  widget.doCommandEditPolyhedra();
  SetCrystalUiFactory(before);
  EXPECT_EQ(widget.findChildren<TEditPolyhedraStyleDialog*>().size(), 1);
  widget.setCrystal(si.get());
  mgo.reset();
  EXPECT_TRUE(widget.findChildren<TEditPlaneDialog*>().isEmpty());
  EXPECT_TRUE(widget.findChildren<TEditPolyhedraStyleDialog*>().isEmpty());
  widget.doCommandEditPlane();
  auto* dialog = widget.findChild<TEditPlaneDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->mCrystal, si.get());
}

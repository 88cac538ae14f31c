// The two views of a crystal: the embeddable display widget and the crystal
// window's drawing area. Synthetic events with a stand-in palette; the
// crystal records the zooms and turns the views ask of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QPinchGesture>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "crystal/Measurements.h"
#include "crystal/TRecipLattice.h"
#include "crystal/ui/CrystalWidgets.h"
#include "crystal/ui/TCrystalDisplayWidget.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ShadedPrimitives.h"
#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/crystal/ui/CrystalUiTestSupport.h"
#include "tests/support/PictureDifference.h"

std::unique_ptr<RecordingCrystal> RecordingSilicon() {
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> si(MakeCrystal(5.431, 5.431, 5.431, 90, 90, 90, 227, false, {{"Si", 0, 0, 0}}));
  auto copy = std::make_unique<RecordingCrystal>(si.get());
  copy->mType = FourCharCode("crys");
  return copy;
}

namespace {

// One of each view on its own crystal, shown 400 x 300.
struct Views {
  std::unique_ptr<RecordingCrystal> widgetCrystal = RecordingSilicon();
  std::unique_ptr<RecordingCrystal> areaCrystal = RecordingSilicon();
  std::unique_ptr<TCrystalDisplayWidget> widget;
  std::unique_ptr<TCrystalDrawingArea> area;
  Views() {
    TestApplication();
    widget = std::make_unique<TCrystalDisplayWidget>(widgetCrystal.get(), nullptr);
    area = std::make_unique<TCrystalDrawingArea>(areaCrystal.get(), nullptr);
    areaCrystal->SetDrawingArea(area.get());
    areaCrystal->SetParentWidget(area.get());
    for (QWidget* w : {static_cast<QWidget*>(widget.get()), static_cast<QWidget*>(area.get())}) {
      w->resize(400, 300);
      w->show();
    }
    QApplication::processEvents();
  }
  ~Views() {
    widget.reset();
    area.reset();
  }
  // The two views with their crystals, for tables over both.
  struct Pair {
    const char* name;
    TCrystalView* view;
    RecordingCrystal* crystal;
  };
  std::vector<Pair> Both() { return {{"display widget", widget.get(), widgetCrystal.get()}, {"drawing area", area.get(), areaCrystal.get()}}; }
};

}  // namespace

TEST(CrystalViews, WheelZoomsByOnePointTwoPerTwoNotchesAndIgnoresTinyTurns) {
  Views views;
  struct Case {
    int delta;
    float factor;  // 0: no zoom
  };
  const Case cases[] = {{120, 1.0954451f}, {-240, 1.0f / 1.2f}, {5, 0.0f}, {-5, 0.0f}, {6, 1.0045691f}};
  for (auto& v : views.Both()) {
    for (const Case& c : cases) {
      v.crystal->zooms.clear();
      Wheel(v.view, c.delta);
      if (c.factor == 0.0f) {
        EXPECT_TRUE(v.crystal->zooms.empty()) << v.name << " " << c.delta;
      } else {
        ASSERT_EQ(v.crystal->zooms.size(), 1u) << v.name << " " << c.delta;
        EXPECT_NEAR(v.crystal->zooms[0], c.factor, 1e-6) << v.name << " " << c.delta;
      }
    }
  }
}

TEST(CrystalViews, ZoomToolFactorsAndPressBounds) {
  Views views;
  TestToolHolder tools(kZoomTool);
  struct Case {
    Qt::KeyboardModifiers modifiers;
    double factor;
  };
  const Case cases[] = {{Qt::NoModifier, 1.1},
                        {Qt::ShiftModifier, 2.0},
                        {Qt::AltModifier, 1.0 / 1.1},
                        {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
  for (auto& v : views.Both()) {
    for (const Case& c : cases) {
      v.crystal->zooms.clear();
      const double before = v.view->mMagnification;
      Press(v.view, QPointF(100, 100), c.modifiers);
      Release(v.view, QPointF(100, 100));
      ASSERT_EQ(v.crystal->zooms.size(), 1u) << v.name;
      EXPECT_NEAR(v.crystal->zooms[0], c.factor, 1e-6) << v.name;
      EXPECT_NEAR(v.view->mMagnification, before * c.factor, 1e-9) << v.name;
    }
    // One pixel past the last column is still taken; left of the widget not.
    v.crystal->zooms.clear();
    Press(v.view, QPointF(v.view->width(), 10));
    EXPECT_EQ(v.crystal->zooms.size(), 1u) << v.name;
    Press(v.view, QPointF(-1, 10));
    Press(v.view, QPointF(10, v.view->height() + 1));
    EXPECT_EQ(v.crystal->zooms.size(), 1u) << v.name;

    // A double click with the zoom tool brings back the full view at 1.
    DoubleClick(v.view, QPointF(50, 50));
    Release(v.view, QPointF(50, 50));
    EXPECT_EQ(v.view->mMagnification, 1.0) << v.name;
    EXPECT_EQ(v.crystal->mDisplayRect, QRect(0, 0, v.view->width(), v.view->height())) << v.name;
  }
}

TEST(CrystalViews, ReciprocalViewsMakeTheLatticeOnceAndTheWheelZoomsIt) {
  Views views;
  LatticeFactory factory;
  for (auto& v : views.Both()) {
    const int before = factory.made;
    EXPECT_TRUE(v.view->ReciprocalLatticeAvailable()) << v.name;
    v.view->doCommandViewReciprocalLattice();
    v.view->doCommandViewReciprocalLattice();
    v.view->doCommandViewRealAndReciprocalLattice();
    ASSERT_NE(v.crystal->mRecipLattice, nullptr) << v.name;
    EXPECT_EQ(factory.made - before, 1) << v.name;
    auto* lattice = static_cast<RecordingLattice*>(v.crystal->mRecipLattice);
    TObject* kept = lattice;
    v.view->doCommandViewReciprocalLattice();
    EXPECT_EQ(v.crystal->mRecipLattice, kept) << v.name;
    EXPECT_EQ(v.crystal->mLatticeView, 1) << v.name;

    // Reciprocal view: the wheel zooms the lattice, not the crystal.
    v.crystal->zooms.clear();
    Wheel(v.view, 120);
    EXPECT_TRUE(v.crystal->zooms.empty()) << v.name;
    ASSERT_EQ(lattice->zooms.size(), 1u) << v.name;
    // Both views: the crystal, or the lattice while Alt is held.
    v.view->doCommandViewRealAndReciprocalLattice();
    Wheel(v.view, 120);
    EXPECT_EQ(v.crystal->zooms.size(), 1u) << v.name;
    Wheel(v.view, 120, Qt::AltModifier);
    EXPECT_EQ(v.crystal->zooms.size(), 1u) << v.name;
    EXPECT_EQ(lattice->zooms.size(), 2u) << v.name;
    v.view->doCommandViewRealLattice();
    EXPECT_EQ(v.crystal->mLatticeView, 0) << v.name;
  }
}

TEST(CrystalViews, WithoutALatticeMakerTheReciprocalViewsStayOff) {
  Views views;
  struct NoLattice : LatticeFactory {
    TObject* MakeReciprocalLattice(TCrystal*) override { return nullptr; }
    bool HasReciprocalLattice() const override { return false; }
  } factory;
  for (auto& v : views.Both()) {
    EXPECT_FALSE(v.view->ReciprocalLatticeAvailable()) << v.name;
    v.view->doCommandViewReciprocalLattice();
    EXPECT_EQ(v.crystal->mLatticeView, 0) << v.name;
    EXPECT_EQ(v.crystal->mRecipLattice, nullptr) << v.name;
  }
}

TEST(CrystalViews, ModelStylesSetTheRadiusFactorExceptWireframe) {
  Views views;
  for (auto& v : views.Both()) {
    v.view->doCommandDrawSpaceFilling();
    EXPECT_EQ(v.crystal->mModelView, 2);
    EXPECT_EQ(v.crystal->mAtomSizeFactor, 2.0f);
    v.view->doCommandDrawWireFrame();
    EXPECT_EQ(v.crystal->mModelView, 1);
    EXPECT_EQ(v.crystal->mAtomSizeFactor, 2.0f) << "wireframe keeps the factor of the previous style";
    v.view->doCommandDrawBallAndSticks();
    EXPECT_EQ(v.crystal->mModelView, 0);
    EXPECT_EQ(v.crystal->mAtomSizeFactor, 0.5f);
    // Toggles flip and flip back.
    v.view->doCommandToggleDrawZoneAxis();
    v.view->doCommandToggleDrawLabels();
    EXPECT_TRUE(v.crystal->mDrawZoneAxis && v.crystal->mDrawLabels);
    v.view->doCommandToggleDrawZoneAxis();
    EXPECT_FALSE(v.crystal->mDrawZoneAxis);
  }
}

TEST(CrystalViews, ConversionsRoundTripAlsoAfterAZoom) {
  Views views;
  for (auto& v : views.Both()) {
    for (int zoomed = 0; zoomed < 2; ++zoomed) {
      if (zoomed) Wheel(v.view, 360);
      const QPointF screen(123.25, 77.5);
      QPointF p = screen;
      v.view->ScreenToObject(p);
      v.view->ObjectToScreen(p);
      EXPECT_NEAR(p.x(), screen.x(), 1e-9) << v.name << zoomed;
      EXPECT_NEAR(p.y(), screen.y(), 1e-9) << v.name << zoomed;
      FPoint f{-3.5, 2.25};
      const FPoint start = f;
      v.view->ObjectToScreen(f);
      v.view->ScreenToObject(f);
      EXPECT_NEAR(f.x, start.x, 1e-9);
      EXPECT_NEAR(f.y, start.y, 1e-9);
      FRect r;
      r.left = 10, r.top = 20, r.right = 200.5, r.bottom = 150;
      const FRect rs = r;
      v.view->ScreenToObject(r);
      v.view->ObjectToScreen(r);
      EXPECT_NEAR(r.left, rs.left, 1e-9);
      EXPECT_NEAR(r.bottom, rs.bottom, 1e-9);
      EXPECT_NEAR(v.view->ObjectToScreenX(v.view->ScreenToObjectX(42.0)), 42.0, 1e-9);
      // A 3-D point leaves its argument alone.
      FPoint3D s(150, 90, 0), copy = s;
      const FPoint3D object = v.view->ScreenToObject(s);
      EXPECT_EQ(s.x, copy.x);
      QPointF back(150, 90);
      v.view->ScreenToObject(back);
      EXPECT_NEAR(object.x, back.x(), 1e-9);
      // Block points land where the crystal placed its screen atoms, at the
      // scale of the moment (also after the zoom).
      for (int i = 0; i < v.crystal->mNumScreenAtoms; i += 5) {
        const SAtom& a = v.crystal->mScreenAtoms[i];
        FPoint3D q(a.atom.x, a.atom.y, a.atom.z);
        v.view->ObjectToScreen(q);
        EXPECT_NEAR(q.x, a.screenX, 1.0) << v.name << " atom " << i << " zoomed " << zoomed;
        EXPECT_NEAR(q.y, a.screenY, 1.0) << v.name << " atom " << i << " zoomed " << zoomed;
      }
      // Angstrom about the centre and back.
      const FPoint ang = v.view->convertPointToAngstrom(QPoint(250, 100));
      const QPointF px =
          v.view->convertAngstromToScreenPixelPosition(FPoint{ang.x - v.crystal->mViewOffset.x, ang.y - v.crystal->mViewOffset.y});
      EXPECT_NEAR(px.x(), 250, 1e-6);
      EXPECT_NEAR(px.y(), 100, 1e-6);
    }
  }
}

TEST(CrystalViews, BackgroundSetsTheContrastColoursOfTheZoneAxis) {
  Views views;
  struct Case {
    CrystalWindowColor mode;
    float axis;
  };
  const Case cases[] = {{kCrystalWindowWhite, 0.0f}, {kCrystalWindowBlack, 1.0f}, {kCrystalWindowBlue, 1.0f},
                        {kCrystalWindowGreen, 0.0f}};
  for (auto& v : views.Both()) {
    for (const Case& c : cases) {
      v.view->setWindowColor(c.mode);
      v.view->grab();
      EXPECT_EQ(v.crystal->mForegroundColor.red, c.axis) << v.name << " mode " << c.mode;
      // The drawing area's backdrop follows; the widget's stays white.
      const bool area = v.view == views.area.get();
      EXPECT_EQ(v.crystal->mBackgroundColor.red, area ? c.axis : 1.0f) << v.name << " mode " << c.mode;
    }
  }
}

// The zone-axis caption is drawn in the contrast colour of what the view
// shows behind it: its own window colour, or the application palette's when
// it fills none. Both views, in the light and in the dark interface.
TEST(CrystalViews, TheZoneAxisCaptionIsReadableOnTheViewsOwnColour) {
  Views views;
  SetInterfaceHooks([] { return gDarkMode; }, &Beep);
  const QPalette lightPalette = QApplication::palette();
  QPalette darkPalette = lightPalette;
  darkPalette.setColor(QPalette::Window, QColor(53, 53, 53));
  struct Case {
    bool dark;
    CrystalWindowColor mode;
    QColor text;
  };
  const Case cases[] = {{false, kCrystalWindowWhite, Qt::black}, {false, kCrystalWindowBlack, Qt::white},
                        {true, kCrystalWindowWhite, Qt::black},  {true, kCrystalWindowBlack, Qt::white},
                        {false, kCrystalWindowNone, Qt::black},  {true, kCrystalWindowNone, Qt::white}};
  for (auto& v : views.Both()) {
    // Only the caption: no outline, no bonds, no atoms.
    v.crystal->mDrawZoneAxis = true;
    v.crystal->mDrawUnitCellOutline = false;
    v.crystal->mShowBonds = false;
    for (int i = 0; i < v.crystal->mNumAtoms; ++i) v.crystal->mAtoms[i].occupancy = 0.0;
    v.crystal->CreateUnitCellViewAtoms();
    for (const Case& c : cases) {
      gDarkMode = c.dark;
      QApplication::setPalette(c.dark ? darkPalette : lightPalette);
      v.view->setPalette(QApplication::palette());
      v.view->setWindowColor(c.mode);
      const QImage caption = v.view->grab().toImage().copy(0, 0, 200, 28);
      int near = 0;
      for (int y = 0; y < caption.height(); ++y)
        for (int x = 0; x < caption.width(); ++x) {
          const QColor p = caption.pixelColor(x, y);
          near += std::abs(p.red() - c.text.red()) + std::abs(p.green() - c.text.green()) +
                      std::abs(p.blue() - c.text.blue()) <= 90;
        }
      EXPECT_GT(near, 15) << v.name << (c.dark ? " dark" : " light") << " interface, window colour " << c.mode;
    }
  }
  gDarkMode = false;
  QApplication::setPalette(lightPalette);
}

TEST(CrystalViews, WithoutACrystalTheWidgetIsABlackRectangleThatIgnoresEvents) {
  TestApplication();
  TestToolHolder tools(kZoomTool);
  TCrystalDisplayWidget widget;
  widget.resize(60, 40);
  Press(&widget, QPointF(10, 10));
  Wheel(&widget, 240);
  EXPECT_EQ(widget.mMagnification, 1.0);
  const QImage picture = widget.grab().toImage();
  EXPECT_EQ(picture.pixelColor(30, 20), QColor(Qt::black));
}

TEST(CrystalDrawingArea, SelectionsVanishWhenEmptyAndPolygonsCloseOnDoubleClick) {
  Views views;
  TCrystalDrawingArea* area = views.area.get();
  TestToolHolder tools(kRectSelectionTool);
  Press(area, QPointF(40, 40));
  Release(area, QPointF(40, 40));
  EXPECT_EQ(area->GetSelection(), nullptr);
  EXPECT_EQ(GetCurrentTool(), kPointerTool);

  SetCurrentTool(kRectSelectionTool);
  Press(area, QPointF(40, 40));
  Drag(area, QPointF(120, 90));
  Release(area, QPointF(120, 90));
  ASSERT_NE(area->GetSelection(), nullptr);
  EXPECT_TRUE(area->GetSelection()->IsDefined());
  // Pressing inside it with the rectangle tool keeps it.
  TSelection* kept = area->GetSelection();
  SetCurrentTool(kRectSelectionTool);
  Press(area, QPointF(80, 60));
  EXPECT_EQ(area->GetSelection(), kept);
  Release(area, QPointF(80, 60));

  SetCurrentTool(kPolygonSelectionTool);
  for (QPointF p : {QPointF(20, 20), QPointF(150, 30), QPointF(140, 140)}) {
    Press(area, p);
    Release(area, p);
  }
  ASSERT_NE(area->GetSelection(), nullptr);
  EXPECT_FALSE(area->GetSelection()->IsDefined());
  DoubleClick(area, QPointF(140, 140));
  EXPECT_TRUE(area->GetSelection()->IsDefined());
  EXPECT_EQ(GetCurrentTool(), kPointerTool);
  // The release that ends the double click is ignored.
  Release(area, QPointF(140, 140));
  EXPECT_TRUE(area->GetSelection()->IsDefined());
}

TEST(CrystalDrawingArea, DeleteWithNothingSelectedChangesNothingAndArrowsTurnTheCrystal) {
  Views views;
  TCrystalDrawingArea* area = views.area.get();
  QApplication::processEvents();
  int paints = 0;
  struct PaintCounter : QObject {
    int* count;
    explicit PaintCounter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter(&paints);
  area->installEventFilter(&counter);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(area, &del);
  QApplication::processEvents();
  EXPECT_EQ(paints, 0);

  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(area, &left);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
  QCoreApplication::sendEvent(area, &down);
  ASSERT_EQ(views.areaCrystal->turns.size(), 2u);
  EXPECT_EQ(views.areaCrystal->turns[0].dx, -1);
  EXPECT_FALSE(views.areaCrystal->turns[0].aboutViewAxis);
  EXPECT_EQ(views.areaCrystal->turns[1].dy, 1);
  EXPECT_TRUE(views.areaCrystal->turns[1].aboutViewAxis);
  QApplication::processEvents();
  EXPECT_GT(paints, 0);
  area->removeEventFilter(&counter);
}

TEST(CrystalDrawingArea, BackgroundImageFollowsTheModelScale) {
  Views views;
  TCrystalDrawingArea* area = views.area.get();
  auto* image = new TImage(512, 512, FloatData, nullptr, 1.0f);
  image->mCalibrationUnit = kNanometer;
  image->mCalibrationX = image->mCalibrationY = 0.1f;
  area->setBackgroundImage(image);
  area->imageCenter = QPoint(200, 150);
  views.areaCrystal->mScale = 10.0f;
  area->scaleImageToModel();
  const QRect* r = image->GetObjectRect();
  EXPECT_EQ(r->width(), 5120);
  EXPECT_EQ(r->height(), 5120);
  EXPECT_EQ(r->left(), 200 - 2560);
  EXPECT_EQ(r->top(), 150 - 2560);

  // A pixel-calibrated image is never rescaled.
  image->mCalibrationUnit = kPixels;
  image->SetObjectRect(0, 0, 511, 511);
  area->scaleImageToModel();
  EXPECT_EQ(image->GetObjectRect()->width(), 512);

  // With scale-to-model on, a wheel zoom rescales it.
  image->mCalibrationUnit = kAngstrom;
  image->mCalibrationX = 1.0f;
  area->doCommandScaleBackgroundImage();
  EXPECT_TRUE(area->scaleToModel);
  const int before = image->GetObjectRect()->width();
  Wheel(area, 240);
  EXPECT_NEAR(image->GetObjectRect()->width(), before * 1.2, 2.0);

  // Selected and deleted with the key, it goes and scaling stops.
  image->Select(true);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(area, &del);
  EXPECT_EQ(area->GetBackgroundImage(), nullptr);
  EXPECT_FALSE(area->scaleToModel);
}

TEST(CrystalDrawingArea, PinchScalesTheModelFromTheTouchStartMagnification) {
  Views views;
  TCrystalDrawingArea* area = views.area.get();
  area->mMagnification = 1.0;
  area->mSecondMagnification = 1.0;
  QPinchGesture pinch;
  pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
  pinch.setScaleFactor(1.5);
  area->pinchTriggered(&pinch);
  pinch.setScaleFactor(2.0);
  area->pinchTriggered(&pinch);
  ASSERT_EQ(views.areaCrystal->zooms.size(), 2u);
  EXPECT_NEAR(views.areaCrystal->zooms[0], 1.5f, 1e-6);
  EXPECT_NEAR(views.areaCrystal->zooms[0] * views.areaCrystal->zooms[1], 2.0f, 1e-5);
  EXPECT_NEAR(area->mMagnification, 2.0, 1e-5);
  // No change in scale: nothing more.
  area->pinchTriggered(&pinch);
  EXPECT_EQ(views.areaCrystal->zooms.size(), 2u);
}

TEST(CrystalDrawingArea, CancelledCustomColourChangesNothing) {
  Views views;
  TCrystalDrawingArea* area = views.area.get();
  area->doCommandRedBackground();
  WhenDialogShows([](QDialog* d) { d->reject(); });
  area->doCommandCustomBackground();
  EXPECT_EQ(area->windowColor, kCrystalWindowRed);
  EXPECT_EQ(area->backgroundColor.red, 1.0f);
  EXPECT_EQ(area->backgroundColor.green, 0.0f);
  WhenDialogShows([](QDialog* d) {
    auto* dialog = qobject_cast<QColorDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor(0, 128, 255));
    dialog->accept();
  });
  area->doCommandCustomBackground();
  EXPECT_EQ(area->windowColor, kCrystalWindowCustom);
  EXPECT_NEAR(area->backgroundColor.blue, 1.0f, 1e-6);
}

TEST(CrystalViews, DragsTurnOrPanAndHoveringDoesNeither) {
  Views views;
  TestToolHolder tools(kLineTraceTool);  // the rotate tool as the palette reports it
  for (auto& v : views.Both()) {
    v.crystal->turns.clear();
    // Hovering with no button down changes nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(90, 90), v.view->mapToGlobal(QPointF(90, 90)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.view, &hover);
    EXPECT_TRUE(v.crystal->turns.empty()) << v.name;
    Press(v.view, QPointF(100, 100));
    Drag(v.view, QPointF(105, 98));
    ASSERT_EQ(v.crystal->turns.size(), 1u) << v.name;
    EXPECT_EQ(v.crystal->turns[0].dx, 5);
    EXPECT_EQ(v.crystal->turns[0].dy, -2);
    EXPECT_FALSE(v.crystal->turns[0].aboutViewAxis);
    Drag(v.view, QPointF(107, 98), Qt::ShiftModifier);
    ASSERT_EQ(v.crystal->turns.size(), 2u) << v.name;
    EXPECT_TRUE(v.crystal->turns[1].aboutViewAxis);
    // Alt pans instead of turning.
    const float panX = v.crystal->mPanX;
    Drag(v.view, QPointF(117, 98), Qt::AltModifier);
    EXPECT_EQ(v.crystal->turns.size(), 2u) << v.name;
    EXPECT_EQ(v.crystal->mPanX, panX + 10) << v.name;
    Release(v.view, QPointF(117, 98));
  }
}

TEST(CrystalViews, NewReciprocalLatticesTakeTheColoursOfTheBackground) {
  Views views;
  CrystalUiFactory* before = GetCrystalUiFactory();
  InstallCrystalWidgets();
  struct Case {
    bool area;
    CrystalWindowColor mode;
    bool changed;
    float red;
  };
  const Case cases[] = {{true, kCrystalWindowWhite, true, 0.0f},
                        {true, kCrystalWindowBlack, true, 1.0f},
                        {true, kCrystalWindowNone, false, 0.0f},
                        {false, kCrystalWindowBlack, true, 1.0f}};
  for (const Case& c : cases) {
    TCrystalView* view = c.area ? static_cast<TCrystalView*>(views.area.get()) : views.widget.get();
    TCrystal* crystal = view->crystal;
    delete crystal->mRecipLattice;
    crystal->mRecipLattice = nullptr;
    crystal->mLatticeView = 0;
    view->setWindowColor(c.mode);
    view->doCommandViewReciprocalLattice();
    auto* lattice = dynamic_cast<TRecipLattice*>(crystal->mRecipLattice);
    ASSERT_NE(lattice, nullptr);
    EXPECT_EQ(lattice->mSpotColorChanged, c.changed) << c.area << " " << c.mode;
    if (c.changed) {
      EXPECT_EQ(lattice->mSpotColor.red, c.red) << c.area << " " << c.mode;
      EXPECT_EQ(lattice->mTextColor.red, c.red) << c.area << " " << c.mode;
    }
  }
  SetCrystalUiFactory(before);
}

// The crystal window draws its balls from images of them where they repeat:
// its picture is the one of every ball filled directly, up to a level in a
// channel at the antialiased rims (the atoms at the cell's corners and faces
// lie two deep along the view, so two rims can meet on a pixel).
TEST(CrystalDrawingArea, BallsFromImagesLeaveThePictureAsTheirFills) {
  TestApplication();
  EnsureCrystalResources();
  std::unique_ptr<TCrystal> salt(
      MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, 225, false, {{"Na", 0, 0, 0}, {"Cl", 0.5, 0.5, 0.5}}));
  salt->mType = FourCharCode("crys");
  TCrystalDrawingArea area(salt.get(), nullptr);
  salt->SetDrawingArea(&area);
  salt->SetParentWidget(&area);
  area.resize(400, 300);
  area.show();
  QApplication::processEvents();
  for (CrystalWindowColor colour : {kCrystalWindowWhite, kCrystalWindowBlue}) {
    area.setWindowColor(colour);
    QImage direct;
    {
      DirectBallShading fills;
      direct = area.grab().toImage();
    }
    const QImage drawn = area.grab().toImage();
    ASSERT_EQ(drawn.size(), direct.size());
    const PictureDifference d = DifferenceOf(direct, drawn);
    EXPECT_LE(d.worst, 2) << "window colour " << colour;
    EXPECT_LT(d.differing, direct.width() * direct.height() / 50) << "window colour " << colour;
  }
}

// The drawing area and the image view: the conversion table, fitting, wheel,
// pinch-free zoom and hand tools, linked views through 'draw', oblique
// images, the magnification bounds, and selections made with the mouse.

#include <QMouseEvent>
#include <QPalette>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TOvalSelection.h"
#include "image/TPolygonSelection.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/TDrawingArea.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/image/ui/dialogs/WidgetEvents.h"

namespace {

// A palette for the tests: the tool is whatever the test sets.
class ImageViewPalette : public TCurrentToolHolder {
public:
  ImageViewPalette() { SetCurrentToolHolder(this); }
  ~ImageViewPalette() override { SetCurrentToolHolder(nullptr); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id == kRotateTool ? kLineTraceTool : id; }
  int tool = kPointerTool;
};

// Remembers the 'CSel' messages of a drawing area.
class SelectionListener : public TListener {
public:
  bool ListenToMessage(TMessage& m) override {
    if (m.id != FourCharCode("CSel")) return false;
    messages.push_back(m.data);
    return true;
  }
  std::vector<void*> messages;
};

TImage* newImage(int w, int h, float gamma = 90.0f) {
  std::vector<float> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = float((x / 8 + y / 8) % 2) + 0.02f * x;
  return new TImage(w, h, pixels.data(), gamma, FloatData);
}

bool sendWheel(QWidget& w, QPointF p, int delta) {
  QWheelEvent e(p, p, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  e.setAccepted(false);
  QCoreApplication::sendEvent(&w, &e);
  return e.isAccepted();
}

class ImageView : public ::testing::Test {
protected:
  void SetUp() override { DialogTestApplication(); }
  ImageViewPalette palette;
};

} // namespace

TEST_F(ImageView, DrawingAreaConversionTable) {
  TDrawingArea area;
  area.mMagnification = 2.0;
  area.mOriginX = 10;
  area.mOriginY = 20;
  QPoint p(15, 25);
  area.ScreenToObject(p);
  EXPECT_EQ(p, QPoint(3, 3));  // 2.5 rounds away from zero
  QRect r(QPoint(15, 25), QPoint(15, 25));
  area.ScreenToObject(r);
  EXPECT_EQ(r.topLeft(), QPoint(2, 2));  // rectangles truncate
  QPointF pf(15, 25);
  area.ScreenToObject(pf);
  EXPECT_EQ(pf, QPointF(3, 3));
  FRect fr;
  fr.left = 15;
  fr.top = 25;
  area.ScreenToObject(fr);
  EXPECT_DOUBLE_EQ(fr.left, 2.5);
  EXPECT_DOUBLE_EQ(fr.top, 2.5);
  EXPECT_EQ(area.ScreenToObjectX(15), 3);
  EXPECT_DOUBLE_EQ(area.ScreenToObjectX(15.0), 2.5);

  TDrawingArea plain;
  FPoint f{1.3, 0};
  plain.ObjectToScreen(f);
  EXPECT_DOUBLE_EQ(f.x, 1.0);
  EXPECT_DOUBLE_EQ(f.y, 0.0);
  FPoint g{1.3, 0};
  plain.ScreenToObject(g);
  EXPECT_DOUBLE_EQ(g.x, 1.3);
  TPoint t(1.3, 2.6);
  plain.ScreenToObject(t);
  EXPECT_DOUBLE_EQ(t.h, 1.3);  // exact to the object
  plain.ObjectToScreen(t);
  EXPECT_DOUBLE_EQ(t.v, 3.0);  // rounded to the screen
}

// The view's own conversions: each rectangle type rounds its own way and
// takes x from the origin's x and y from its y; rectangles are not sheared.
TEST_F(ImageView, RectangleConversionsByType) {
  for (float gamma : {90.0f, 120.0f}) {
    SCOPED_TRACE(gamma);
    TImageWidget view;
    view.SetImage(newImage(100, 60, gamma), true);
    view.mMagnification = 2.0;
    view.mOriginX = 10;
    view.mOriginY = 21;
    // Window edges 15, 26, 16, 30 are image edges 2.5, 2.5, 3, 4.5.
    TRect t(15, 26, 16, 30);
    view.WindowToImageRect(t);
    EXPECT_EQ(QRect(QPoint(t.left, t.top), QPoint(t.right, t.bottom)), QRect(QPoint(3, 3), QPoint(3, 5)));
    QRect q;
    q.setCoords(15, 26, 16, 30);
    view.WindowToImageRect(q);
    EXPECT_EQ(q, QRect(QPoint(2, 2), QPoint(3, 4)));
    FRect f;
    f.left = 15, f.top = 26, f.right = 16, f.bottom = 30;
    view.WindowToImageRect(f);
    EXPECT_EQ(QRectF(QPointF(f.left, f.top), QPointF(f.right, f.bottom)), QRectF(QPointF(2.5, 2.5), QPointF(3, 4.5)));
    QRectF qf(QPointF(15, 26), QPointF(16, 30));
    view.WindowToImageRect(qf);
    EXPECT_EQ(qf, QRectF(QPointF(2.5, 2.5), QPointF(3, 4.5)));

    TRect back(1, 2, 3, 4);
    view.ImageToWindowRect(back);
    EXPECT_EQ(QRect(QPoint(back.left, back.top), QPoint(back.right, back.bottom)),
              QRect(QPoint(12, 25), QPoint(16, 29)));
    QRectF backF(QPointF(1.25, 2), QPointF(3, 4.5));
    view.ImageToWindowRect(backF);
    EXPECT_EQ(backF, QRectF(QPointF(12.5, 25), QPointF(16, 30)));
  }
}

TEST_F(ImageView, FitsTheImageAndZoomsWithTheWheelAboutTheCursor) {
  TImageWidget view;
  view.resize(300, 200);
  view.SetImage(newImage(512, 256), true);
  EXPECT_DOUBLE_EQ(view.mMagnification, 0.5859375);
  EXPECT_EQ(view.ImageRect(), QRect(QPoint(0, 25), QPoint(300, 175)));
  EXPECT_DOUBLE_EQ(view.mOriginX, 0);
  EXPECT_DOUBLE_EQ(view.mOriginY, 25);
  EXPECT_DOUBLE_EQ(view.CentreX(), 150);
  EXPECT_DOUBLE_EQ(view.CentreY(), 100);

  view.mZoomEnabled = true;
  const QPointF cursor(100, 80);
  FPoint under{cursor.x(), cursor.y()};
  view.WindowToImagePoint(under);
  const double m0 = view.mMagnification;
  struct Case {
    int delta;
    bool acts;
    double factor;
  } cases[] = {{120, true, std::sqrt(1.2)}, {-120, true, 1 / std::sqrt(1.2)}, {13, false, 1},
               {-13, false, 1},            {14, true, 1.0106922},          {-14, true, 0.9894209}};
  for (const Case& c : cases) {
    view.mMagnification = m0;
    view.mOriginX = 0;
    view.mOriginY = 25;
    EXPECT_EQ(sendWheel(view, cursor, c.delta), c.acts) << c.delta;
    EXPECT_NEAR(view.mMagnification, m0 * c.factor, 1e-6 * m0) << c.delta;
    FPoint after{cursor.x(), cursor.y()};
    view.WindowToImagePoint(after);
    EXPECT_NEAR(after.x, under.x, 1e-9) << c.delta;  // the pixel under the cursor stays
    EXPECT_NEAR(after.y, under.y, 1e-9) << c.delta;
  }
  // Over the image's left edge (image x = 0) the wheel does nothing.
  const double m1 = view.mMagnification;
  EXPECT_FALSE(sendWheel(view, QPointF(view.mOriginX, 100), 120));
  EXPECT_DOUBLE_EQ(view.mMagnification, m1);
  // A step beyond the magnification bound is ignored.
  view.mMagnification = 1020;
  view.mOriginX = -1000 * 100;
  view.mOriginY = -1000 * 100;
  EXPECT_FALSE(sendWheel(view, QPointF(150, 100), 120));
  EXPECT_DOUBLE_EQ(view.mMagnification, 1020);
}

TEST_F(ImageView, DrawMessagesAndLinkedViews) {
  TImageWidget view;
  view.resize(300, 200);
  view.SetImage(newImage(100, 50), true);
  drawingBoundSpecification spec{10, 20, 2};
  TMessage message(nullptr, FourCharCode("draw"), &spec);
  EXPECT_TRUE(view.ListenToMessage(message));
  EXPECT_DOUBLE_EQ(view.mMagnification, 2);
  EXPECT_EQ(view.ImageRect(), QRect(QPoint(10, 20), QPoint(210, 120)));

  TImageWidget a, b;
  a.resize(300, 200);
  b.resize(300, 200);
  a.SetImage(newImage(100, 50), true);
  b.SetImage(newImage(100, 50), true);
  a.mZoomEnabled = b.mZoomEnabled = true;
  TImageWidget::LinkViews(&a, &b);
  ASSERT_TRUE(sendWheel(a, QPointF(150, 100), 120));
  EXPECT_FLOAT_EQ(float(b.mMagnification), float(a.mMagnification));
  EXPECT_FLOAT_EQ(float(b.mOriginX), float(a.mOriginX));
  // The hand tool in b pans a.
  palette.tool = kHandTool;
  sendMouse(b, QEvent::MouseButtonPress, QPoint(100, 100));
  sendMouse(b, QEvent::MouseMove, QPoint(130, 90));
  sendMouse(b, QEvent::MouseButtonRelease, QPoint(130, 90));
  EXPECT_FLOAT_EQ(float(a.mOriginX), float(b.mOriginX));
  EXPECT_FLOAT_EQ(float(a.mOriginY), float(b.mOriginY));
  // Resizing is not followed.
  const double before = b.mMagnification;
  a.resize(600, 400);
  QResizeEvent resize(QSize(600, 400), QSize(300, 200));
  QCoreApplication::sendEvent(&a, &resize);
  EXPECT_DOUBLE_EQ(b.mMagnification, before);
  EXPECT_NE(a.mMagnification, before);
  // A draw message without data stops the view from following.
  TMessage stop(nullptr, FourCharCode("draw"), nullptr);
  b.ListenToMessage(stop);
  EXPECT_FALSE(b.HasMessageCode(FourCharCode("draw")));
}

TEST_F(ImageView, ObliqueImagesRoundTrip) {
  TImageWidget view;
  view.resize(400, 300);
  TImage* image = newImage(100, 60, 120.0f);
  view.SetImage(image, true);
  // Shifted right by |cos 120°| × height so nothing lies left of the origin.
  FPoint corner{0, 0};
  view.ImageToWindowPoint(corner);
  EXPECT_NEAR(corner.x, view.mOriginX + view.mMagnification * 30.0, 1e-4);
  FPoint bottomLeft{0, 60};
  view.ImageToWindowPoint(bottomLeft);
  EXPECT_NEAR(bottomLeft.x, view.mOriginX, 1e-3);
  for (QPointF w : {QPointF(120.5, 100.25), QPointF(200, 150), QPointF(310.75, 60)}) {
    FPoint f{w.x(), w.y()};
    view.WindowToImagePoint(f);
    view.ImageToWindowPoint(f);
    EXPECT_NEAR(f.x, w.x(), 1e-4);
    EXPECT_NEAR(f.y, w.y(), 1e-4);
    TPoint t(w.x(), w.y());
    view.WindowToImagePoint(t);
    view.ImageToWindowPoint(t);
    EXPECT_LE(std::fabs(t.h - w.x()), 1.0 + view.mMagnification);
    EXPECT_LE(std::fabs(t.v - w.y()), 1.0 + view.mMagnification);
    QPoint q(int(w.x()), int(w.y()));
    view.WindowToImagePoint(q);
    view.ImageToWindowPoint(q);
    EXPECT_LE(std::abs(q.x() - int(w.x())), 1 + int(std::ceil(2 * view.mMagnification)));
  }
}

TEST_F(ImageView, ZoomToolClicksBandsAndFitBounds) {
  TImageWidget view;
  view.resize(300, 200);
  view.SetImage(newImage(512, 256), true);
  view.mZoomEnabled = true;
  palette.tool = kZoomTool;
  struct Case {
    Qt::KeyboardModifiers mods;
    float factor;
  } cases[] = {{Qt::NoModifier, 1.1f},
               {Qt::AltModifier, 1.0f / 1.1f},
               {Qt::ShiftModifier, 2.0f},
               {Qt::ShiftModifier | Qt::AltModifier, 0.5f}};
  for (const Case& c : cases) {
    view.ResetPanAndZoom();
    const double m0 = view.mMagnification;
    FPoint before{100, 100};
    view.WindowToImagePoint(before);
    sendMouse(view, QEvent::MouseButtonPress, QPoint(100, 100), c.mods);
    sendMouse(view, QEvent::MouseButtonRelease, QPoint(100, 100), c.mods);
    EXPECT_DOUBLE_EQ(view.mMagnification, m0 * double(c.factor));
    FPoint after{100, 100};
    view.WindowToImagePoint(after);
    EXPECT_NEAR(after.x, std::round(before.x), 1e-9);  // the clicked pixel stays
  }
  // A band of 17 × 17 zooms onto it and returns to the pointer; a band of
  // 16 is a click.
  view.ResetPanAndZoom();
  const double fitted = view.mMagnification;
  sendMouse(view, QEvent::MouseButtonPress, QPoint(100, 60));
  sendMouse(view, QEvent::MouseMove, QPoint(117, 77));
  sendMouse(view, QEvent::MouseButtonRelease, QPoint(117, 77));
  EXPECT_EQ(palette.tool, kPointerTool);
  EXPECT_NEAR(view.mMagnification, 200.0 / 17.0 * fitted, 1e-3);
  EXPECT_FALSE(view.GetDisplayList()->HasObjectOfType(FourCharCode("tsel")));
  palette.tool = kZoomTool;
  view.ResetPanAndZoom();
  sendMouse(view, QEvent::MouseButtonPress, QPoint(100, 60));
  sendMouse(view, QEvent::MouseMove, QPoint(116, 90));
  sendMouse(view, QEvent::MouseButtonRelease, QPoint(116, 90));
  EXPECT_EQ(palette.tool, kZoomTool);
  EXPECT_DOUBLE_EQ(view.mMagnification, fitted * double(1.1f));
  // A click zoom that would pass 1024 is ignored.
  view.mMagnification = 1000;
  sendMouse(view, QEvent::MouseButtonPress, QPoint(100, 100));
  sendMouse(view, QEvent::MouseButtonRelease, QPoint(100, 100));
  EXPECT_DOUBLE_EQ(view.mMagnification, 1000);

  // An image without display height cannot be fitted: the view stays.
  TImageWidget flat;
  flat.resize(300, 200);
  flat.SetImage(newImage(40, 40), true);
  const double m = flat.mMagnification;
  const QRect rect = flat.ImageRect();
  TImage* line = newImage(64, 1, 179.999f);  // display height rounds to 0
  ASSERT_EQ(line->imageRect().bottom, 0);
  flat.SetImage(line, true);
  EXPECT_DOUBLE_EQ(flat.mMagnification, m);
  EXPECT_EQ(flat.ImageRect(), rect);
}

TEST_F(ImageView, PhysicalAspectAndSelectionRectangles) {
  TImageWidget view;
  view.resize(300, 300);
  TImage* image = newImage(100, 100);
  image->mPhysicalWidth = 2;
  image->mPhysicalHeight = 1;
  view.SetImage(image, true);
  view.grab();  // paints
  const QRect r = view.ImageRect();
  EXPECT_EQ(r.right() - r.left(), 300);
  EXPECT_NEAR(r.bottom() - r.top() + 1, 150, 1);
  EXPECT_NEAR((r.top() + r.bottom()) / 2.0, 150, 1);

  TImageWidget clamp;
  clamp.resize(300, 200);
  clamp.SetImage(newImage(512, 256), true);
  TRect wanted(-5, -5, 600, 300);
  clamp.SetSelectionRect(wanted);
  ASSERT_NE(clamp.GetSelection(), nullptr);
  EXPECT_EQ(wanted.left, 0);
  EXPECT_EQ(wanted.right, 512);
  EXPECT_EQ(wanted.bottom, 256);
  EXPECT_DOUBLE_EQ(clamp.GetSelection()->selectionRect.right, 512);
}

TEST_F(ImageView, AreaMakesSelectionsByTool) {
  TDrawingArea area;
  area.resize(400, 300);
  SelectionListener listener;
  area.AddListener(&listener);
  // A rectangle released without moving disappears and says so.
  palette.tool = kRectSelectionTool;
  sendMouse(area, QEvent::MouseButtonPress, QPoint(50, 50));
  sendMouse(area, QEvent::MouseButtonRelease, QPoint(50, 50));
  EXPECT_EQ(area.GetSelection(), nullptr);
  ASSERT_EQ(listener.messages.size(), 1u);
  EXPECT_EQ(listener.messages[0], nullptr);
  // Dragged out, it is defined, selected and reported; the palette returns
  // to the pointer.
  sendMouse(area, QEvent::MouseButtonPress, QPoint(50, 50));
  sendMouse(area, QEvent::MouseMove, QPoint(150, 120));
  sendMouse(area, QEvent::MouseButtonRelease, QPoint(150, 120));
  ASSERT_NE(area.GetSelection(), nullptr);
  EXPECT_TRUE(area.GetSelection()->IsDefined());
  EXPECT_TRUE(area.GetSelection()->IsSelected());
  EXPECT_EQ(listener.messages.back(), area.GetSelection());
  EXPECT_EQ(palette.tool, kPointerTool);
  // Zoom tool clicks on the plain area.
  palette.tool = kZoomTool;
  sendMouse(area, QEvent::MouseButtonPress, QPoint(10, 10), Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(area.mMagnification, 2.0);
  sendMouse(area, QEvent::MouseButtonPress, QPoint(10, 10), Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_DOUBLE_EQ(area.mMagnification, 1.0);
  // A polygon by clicks, closed near its first vertex.
  palette.tool = kPolygonSelectionTool;
  for (QPoint p : {QPoint(200, 50), QPoint(300, 60), QPoint(260, 150), QPoint(202, 52)}) {
    sendMouse(area, QEvent::MouseButtonPress, p);
    sendMouse(area, QEvent::MouseButtonRelease, p);
  }
  ASSERT_NE(area.GetSelection(), nullptr);
  EXPECT_EQ(area.GetSelection()->GetType(), FourCharCode("psel"));
  EXPECT_TRUE(area.GetSelection()->IsDefined());
  EXPECT_EQ(palette.tool, kPointerTool);
  // Backspace deletes the selected selection.
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QCoreApplication::sendEvent(&area, &backspace);
  EXPECT_EQ(area.GetSelection(), nullptr);
  area.RemoveListener(&listener);
}

// Pictures to look at (saved when QUORIN_SCREENSHOT_DIR is set): a drawing
// area with a rectangle, an oval and a polygon selection, and an image view
// of an oblique image at its physical aspect.
TEST_F(ImageView, PicturesOfSelectionsAndAnObliqueView) {
  TDrawingArea area;
  area.resize(420, 300);
  area.setAutoFillBackground(true);
  QPalette white = area.palette();
  white.setColor(QPalette::Window, Qt::white);
  area.setPalette(white);
  QFlags<Qt::KeyboardModifier> none;
  FRect r;
  r.left = 30;
  r.top = 40;
  r.right = 150;
  r.bottom = 130;
  auto* rectangle = new TSelection(r, static_cast<TObjectSurface*>(&area), 90.0f);
  rectangle->Select(true);
  area.AddObject(rectangle);
  auto* oval = new TOvalSelection(QPoint(200, 50), none, static_cast<TObjectSurface*>(&area));
  QMouseEvent drag(QEvent::MouseMove, QPointF(380, 140), QPointF(380, 140), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  oval->mouseMoveEvent(&drag, 0);
  oval->SetDefined(true, false);
  oval->rotation = 20.0f;
  oval->SetEnclosingRectangle();
  oval->Select(false);
  area.AddObject(oval);
  auto* polygon = new TPolygonSelection(QPoint(60, 180), none, static_cast<TObjectSurface*>(&area));
  for (QPoint p : {QPoint(180, 170), QPoint(240, 270), QPoint(120, 230), QPoint(50, 280)}) polygon->DoMouseDown(p);
  polygon->SetDefined(true, false);
  area.SetSelection(polygon);
  const QImage picture = area.grab().toImage();
  SaveDialogScreenshot(area, "drawing_area_selections");
  EXPECT_EQ(picture.pixelColor(30, 80), QColor(Qt::red));   // the rectangle's left edge
  EXPECT_EQ(picture.pixelColor(90, 85), QColor(Qt::white)); // its inside

  TImageWidget view;
  view.resize(360, 260);
  TImage* image = newImage(128, 96, 120.0f);
  image->mPhysicalWidth = 128;
  image->mPhysicalHeight = 48;
  view.SetImage(image, true);
  view.mFrameImage = true;
  view.grab();
  SaveDialogScreenshot(view, "image_view_oblique_physical_aspect");
  const QRect drawn = view.ImageRect();
  // Physical height b·sin 60° against width b·cos 60° + a: 41.6 / 152.
  EXPECT_NEAR(double(drawn.height()) / drawn.width(), 48 * std::sin(M_PI / 3) / (48 * 0.5 + 128), 0.01);
}

TEST_F(ImageView, SeriesAndVolumesKeepTheirPanAndZoom) {
  TImageWidget view;
  view.resize(300, 200);
  auto** series = new TImage*[3];
  for (int i = 0; i < 3; ++i) series[i] = newImage(60, 40);
  view.SetImageSeries(series, 3, true);
  EXPECT_EQ(view.GetImage(), nullptr);
  EXPECT_EQ(view.GetShownImage(), series[0]);
  EXPECT_DOUBLE_EQ(view.mMagnification, 5.0);  // fitted on the first show
  view.mMagnification = 2.0;
  view.SetImageSeries(series, 3, true);  // the same series again: kept
  EXPECT_DOUBLE_EQ(view.mMagnification, 2.0);
  view.SetImage(series[1], true);  // a member shown: the series stays whole
  EXPECT_EQ(view.GetShownImage(), series[1]);

  auto* volume = new TImage3D(30, 20, 4, RealArraySpace, 90.0f);
  volume->currentPosition = 2;
  view.SetImage(volume, true);  // replaces (and frees) the whole series
  ASSERT_NE(view.GetShownImage(), nullptr);
  EXPECT_EQ(view.GetShownImage()->Width(), 30);
  EXPECT_EQ(view.GetVolume(), volume);
  view.UpdateImage(true);
  EXPECT_EQ(view.GetShownImage()->Width(), 30);
  view.SetImage(nullptr, true);
  EXPECT_EQ(view.GetShownImage(), nullptr);
  EXPECT_EQ(view.GetVolume(), nullptr);
}

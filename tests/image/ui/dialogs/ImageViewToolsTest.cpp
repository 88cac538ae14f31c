// The tools, keys and reports of the image view: rulers and lines, the
// selections and what they tell their listeners, the press bounds, the
// delete and arrow keys with the live transform, the selection rectangle,
// the cursor read-out, the statistics reports and the calibration.

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/LinePropertiesDialog.h"
#include "core/drawing/CurrentTool.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TLineTrace.h"
#include "image/TMask.h"
#include "image/TSelection.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/image/ui/dialogs/WidgetEvents.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class RestoringToolPalette : public TCurrentToolHolder {
public:
  RestoringToolPalette() : mPrevious(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~RestoringToolPalette() override { SetCurrentToolHolder(mPrevious); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* mPrevious;
};

// Records the codes it registered, with the size of a transform sent.
class Recorder : public TListener {
public:
  explicit Recorder(TCommander& commander, std::initializer_list<unsigned long long> codes) : wanted(codes) {
    for (unsigned long long c : codes) AddMessageCode(c);
    commander.AddListener(this);
  }
  bool ListenToMessage(TMessage& m) override {
    if (std::find(wanted.begin(), wanted.end(), m.id) == wanted.end()) return false;
    codes.push_back(m.id);
    if (m.id == FourCharCode("Lfft")) {
      auto* image = static_cast<TImage*>(m.data);
      sizes.push_back(image ? QSize(image->Width(), image->Height()) : QSize());
    }
    return true;
  }
  using TListener::ListenToMessage;
  std::vector<unsigned long long> wanted;
  std::vector<unsigned long long> codes;
  std::vector<QSize> sizes;
};

// A 64 x 32 float image, pixel (x, y) = x + 100 y, shown at magnification 2.
TImage* rampImage() {
  std::vector<float> pixels(64 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) pixels[size_t(y) * 64 + x] = float(x + 100 * y);
  return new TImage(64, 32, pixels.data(), 90.0f, FloatData);
}

void hover(QWidget& w, QPoint p) {
  QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

void sendKey(QWidget& w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &e);
}

struct CursorLine {
  int x = -1, y = -1;
  float value = 0, phase = 0;
  bool complex = false;
};
CursorLine gCursor;

class ImageViewTools : public ::testing::Test {
protected:
  void SetUp() override {
    DialogTestApplication();
    view = std::make_unique<TImageWidget>();
    view->resize(128, 64);
    view->SetImage(rampImage(), true);
    ASSERT_DOUBLE_EQ(view->mMagnification, 2.0);
    SetCursorInfoWriters([](int x, int y, float v) { gCursor = CursorLine{x, y, v, 0, false}; },
                         [](int x, int y, float a, float p) { gCursor = CursorLine{x, y, a, p, true}; });
  }
  void TearDown() override { SetCursorInfoWriters(nullptr, nullptr); }
  int countOf(unsigned int kind) const {
    TDisplayObjectList* list = view->GetDisplayList();
    return list ? list->NumberOfObjectsOfType(kind) : 0;
  }
  RestoringToolPalette palette;
  std::unique_ptr<TImageWidget> view;
};

} // namespace

TEST_F(ImageViewTools, RulersAndLinesShorterThan5PixelsAreRemoved) {
  struct Case {
    int tool;
    unsigned int kind;
    double length;
    bool kept;
  } cases[] = {{kRulerTool, FourCharCode("rulr"), 4.9, false},
               {kRulerTool, FourCharCode("rulr"), 5.0, true},
               {kLineTool, FourCharCode("line"), 4.9, false},
               {kLineTool, FourCharCode("line"), 5.0, true}};
  for (const Case& c : cases) {
    palette.tool = c.tool;
    sendMouse(*view, QEvent::MouseButtonPress, QPoint(20, 20));
    auto* line = dynamic_cast<TLine*>(view->GetDisplayList()->GetObjectOfType(c.kind, 0));
    ASSERT_TRUE(line);
    // Lengths are measured in image pixels.
    line->mEnd2 = FPoint{line->mEnd1.x + c.length, line->mEnd1.y};
    sendMouse(*view, QEvent::MouseButtonRelease, QPoint(30, 20));
    EXPECT_EQ(countOf(c.kind), c.kept ? 1 : 0) << c.length;
    EXPECT_EQ(view->GetCurrentObject() == line, c.kept) << c.length;
    EXPECT_EQ(palette.tool, c.kept ? kPointerTool : c.tool) << c.length;
    if (c.kept) view->GetDisplayList()->RemoveObject(line);
    view->SetCurrentObject(nullptr);
  }
}

// The lattice tool makes a lattice at the press in image pixels, drawn over
// the view's image, replacing the view's lattice; the pointer follows.
TEST_F(ImageViewTools, TheLatticeToolReplacesTheViewsLattice) {
  for (QPoint at : {QPoint(20, 20), QPoint(101, 41)}) {
    palette.tool = kLatticeTool;
    sendMouse(*view, QEvent::MouseButtonPress, at);
    sendMouse(*view, QEvent::MouseButtonRelease, at);
    EXPECT_EQ(countOf(FourCharCode("latt")), 1);
    auto* lattice = dynamic_cast<TLattice*>(view->GetDisplayList()->GetObjectOfType(FourCharCode("latt"), 0));
    ASSERT_TRUE(lattice);
    // Magnification 2: image pixel = view pixel / 2, truncated.
    EXPECT_EQ(lattice->origin.x, at.x() / 2);
    EXPECT_EQ(lattice->origin.y, at.y() / 2);
    EXPECT_EQ(lattice->image, view->GetImage());
    EXPECT_EQ(palette.tool, kPointerTool);
  }
}

// A line trace stays when longer than 4 image pixels; the view then follows
// its markers and the trace the view's complex mode.
TEST_F(ImageViewTools, LineTracesLongerThan4PixelsStayAndAreLinked) {
  struct Case {
    double length;
    bool kept;
  } cases[] = {{4.0, false}, {4.01, true}};
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    palette.tool = kLineTraceTool;
    sendMouse(*view, QEvent::MouseButtonPress, QPoint(20, 20));
    auto* trace = dynamic_cast<TLineTrace*>(view->GetDisplayList()->GetObjectOfType(FourCharCode("trac"), 0));
    ASSERT_TRUE(trace);
    trace->mEnd2 = FPoint{trace->mEnd1.x + c.length, trace->mEnd1.y};
    sendMouse(*view, QEvent::MouseButtonRelease, QPoint(30, 20));
    EXPECT_EQ(countOf(FourCharCode("trac")), c.kept ? 1 : 0) << c.length;
    EXPECT_EQ(palette.tool, c.kept ? kPointerTool : kLineTraceTool) << c.length;
    if (!c.kept) continue;
    EXPECT_EQ(view->GetCurrentObject(), trace);
    EXPECT_EQ(trace->SampleCount(), 4);
    EXPECT_TRUE(trace->HasListener(view.get()));
    EXPECT_TRUE(view->HasListener(trace));
  }
}

// "Options..." of a trace's menu: the dialog's values reach the trace, "set
// globally" writes the trace keys (not the width of the band), and a band
// width that is no number leaves the band one pixel wide.
TEST_F(ImageViewTools, LineTraceOptionsStoreTheTraceDefaults) {
  QTemporaryDir settingsDir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  QPoint press(0, 0);
  TLineTrace trace(press, view->GetImage(), nullptr, true);
  trace.mEnd1 = FPoint{2, 5};
  trace.mEnd2 = FPoint{40, 5};
  ASSERT_TRUE(trace.finishCreate());
  QTimer::singleShot(0, [&]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QStringList entries;
    for (QAction* action : menu->actions()) entries << action->text();
    EXPECT_EQ(entries, QStringList({"Options...", "", "Copy"}));
    QTimer::singleShot(0, [&]() {
      auto* dialog = qobject_cast<TLineTracePropertiesDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      dialog->findChild<QLineEdit*>("lineWidth")->setText("3.5");
      dialog->findChild<QLineEdit*>("integrationWidth")->setText("wide");
      dialog->findChild<QCheckBox*>("global")->setChecked(true);
      dialog->accept();
    });
    menu->actions().first()->trigger();
    menu->hide();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  EXPECT_TRUE(trace.contextMenuEvent(&event));
  EXPECT_FLOAT_EQ(trace.mWidth, 3.5f);
  EXPECT_EQ(trace.integrationWidth, 1.0f);
  EXPECT_EQ(trace.SampleCount(), 38);
  QSettings settings;
  EXPECT_FLOAT_EQ(settings.value("LineTraceLineWidth").toFloat(), 3.5f);
  EXPECT_TRUE(settings.contains("LineTraceHandleColorBlue"));
  EXPECT_FALSE(settings.contains("LineWidth"));
}

TEST_F(ImageViewTools, SelectionsTellTheirListenersEvenWhenDropped) {
  Recorder recorder(*view, {FourCharCode("chsl")});
  palette.tool = kRectSelectionTool;
  sendMouse(*view, QEvent::MouseButtonPress, QPoint(40, 40));
  sendMouse(*view, QEvent::MouseButtonRelease, QPoint(40, 40));
  EXPECT_EQ(view->GetSelection(), nullptr);
  EXPECT_EQ(recorder.codes.size(), 1u);

  sendMouse(*view, QEvent::MouseButtonPress, QPoint(10, 10));
  sendMouse(*view, QEvent::MouseMove, QPoint(30, 20));
  sendMouse(*view, QEvent::MouseMove, QPoint(50, 30));
  sendMouse(*view, QEvent::MouseButtonRelease, QPoint(50, 30));
  ASSERT_TRUE(view->GetSelection());
  EXPECT_TRUE(view->GetSelection()->IsDefined());
  EXPECT_EQ(palette.tool, kPointerTool);
  EXPECT_EQ(recorder.codes.size(), 2u);
  // In image pixels at magnification 2.
  EXPECT_NEAR(view->GetSelection()->selectionRect.right, 25.0, 0.6);
  SaveDialogScreenshot(*view, "image_view_selection");
}

TEST_F(ImageViewTools, PressesUpToTheFarEdgeAreTakenAndBeyondIgnored) {
  Recorder clicks(*view, {FourCharCode("clik")});
  sendMouse(*view, QEvent::MouseButtonPress, QPoint(128, 10));
  sendMouse(*view, QEvent::MouseButtonRelease, QPoint(128, 10));
  sendMouse(*view, QEvent::MouseButtonPress, QPoint(129, 10));
  sendMouse(*view, QEvent::MouseButtonRelease, QPoint(129, 10));
  EXPECT_EQ(clicks.codes.size(), 1u);
}

TEST_F(ImageViewTools, DeleteKeysTakeObjectsFirstThenTheSelectionAndEndTheLink) {
  TRect r(4, 4, 20, 12);
  view->SetSelectionRect(r);
  view->GetSelection()->Select(true);
  FPoint a{2.0, 2.0}, b{30.0, 20.0};
  auto* line = new TLine(a, b, static_cast<TObjectSurface*>(view.get()), nullptr);
  view->AddObject(line);
  line->Select(true);
  Recorder follower(*view, {FourCharCode("chsl"), FourCharCode("Lfft")});

  sendKey(*view, Qt::Key_Backspace);
  EXPECT_EQ(countOf(FourCharCode("line")), 0);
  EXPECT_TRUE(view->GetSelection());
  EXPECT_TRUE(follower.codes.empty());
  sendKey(*view, Qt::Key_Backspace);
  EXPECT_EQ(view->GetSelection(), nullptr);
  ASSERT_EQ(follower.codes.size(), 2u);
  EXPECT_EQ(follower.codes[0], FourCharCode("chsl"));
  EXPECT_EQ(follower.codes[1], FourCharCode("Lfft"));
  EXPECT_FALSE(follower.sizes[0].isValid()); // no data: the link ends
}

TEST_F(ImageViewTools, ArrowsMoveTheSelectionAndSendItsTransform) {
  TRect r(4, 4, 20, 12);
  view->SetSelectionRect(r);
  view->GetSelection()->Select(true);
  Recorder follower(*view, {FourCharCode("chsl"), FourCharCode("Lfft")});
  const int keys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
  const QPointF steps[] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    const FRect before = view->GetSelection()->selectionRect;
    sendKey(*view, keys[i]);
    const FRect& after = view->GetSelection()->selectionRect;
    EXPECT_DOUBLE_EQ(after.left - before.left, steps[i].x());
    EXPECT_DOUBLE_EQ(after.top - before.top, steps[i].y());
  }
  ASSERT_EQ(follower.codes.size(), 8u);
  EXPECT_EQ(follower.sizes.size(), 4u);
  EXPECT_EQ(follower.sizes.back(), QSize(16, 8));
}

TEST_F(ImageViewTools, SelectionRectIsClampedToTheImage) {
  auto big = std::make_unique<TImageWidget>();
  big->resize(256, 128);
  big->SetImage(new TImage(512, 256, nullptr, 90.0f, FloatData), true);
  TRect r(-5, -5, 600, 300);
  big->SetSelectionRect(r);
  EXPECT_EQ(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)), QRect(QPoint(0, 0), QPoint(512, 256)));
  const FRect& s = big->GetSelection()->selectionRect;
  EXPECT_EQ(QRectF(QPointF(s.left, s.top), QPointF(s.right, s.bottom)), QRectF(QPointF(0, 0), QPointF(512, 256)));
}

TEST_F(ImageViewTools, CursorReadOutShowsValuesAndComplexPhaseInDegrees) {
  hover(*view, QPoint(21, 11)); // image (10.5, 5.5) rounds to (11, 6)
  EXPECT_EQ(gCursor.x, 11);
  EXPECT_EQ(gCursor.y, 6);
  EXPECT_FLOAT_EQ(gCursor.value, 611.0f);
  EXPECT_FALSE(gCursor.complex);

  std::vector<float> pixels(8 * 8 * 2);
  for (int i = 0; i < 64; ++i) {
    pixels[2 * i] = 0.0f;
    pixels[2 * i + 1] = 2.0f;
  }
  view->SetImage(new TImage(8, 8, pixels.data(), 90.0f, ComplexFloatData), true);
  hover(*view, QPoint(view->ImageRect().left() + 4, view->ImageRect().top() + 4));
  EXPECT_TRUE(gCursor.complex);
  EXPECT_FLOAT_EQ(gCursor.value, 2.0f);
  EXPECT_NEAR(gCursor.phase, 90.0f, 1e-4);
}

TEST_F(ImageViewTools, ReportsWriteTheStatisticsOfTheImage) {
  CapturingMessageSink sink;
  view->doReportMinMax();
  view->doReportMeanStdDeviation();
  view->doReportAllStatistics();
  // Pixel x + 100 y over 64 x 32: mean 31.5 + 1550, sum = mean * 2048.
  TArray* a = view->GetImage()->GetArray();
  const double mean = a->Mean(), stdv = a->Stdv();
  EXPECT_NEAR(mean, 1581.5, 1e-3);
  char expected[512];
  std::snprintf(expected, sizeof expected,
                "Min = 0.000000 at (0,0)\nMax = 3163.000000 at (63,31)\n"
                "Mean = %f\nStdv = %.2f\n"
                "Min = 0.000000 at (0,0)\nMax = 3163.000000 at (63,31)\nMean = %f\nStdv = %.2f\nSum = %.2f\n",
                double(float(mean)), double(float(stdv)), double(float(mean)), double(float(stdv)),
                double(float(mean) * 64.0f * 32.0f));
  EXPECT_EQ(sink.log(), QString::fromLatin1(expected));
}

TEST_F(ImageViewTools, CalibrateHandsTheRulerLengthAndTakesTheNewCalibration) {
  FPoint a{0.0, 0.0}, b{3.0, 4.0};
  TLine shape(a, b, static_cast<TObjectSurface*>(view.get()), nullptr);
  auto* ruler = new TRuler(&shape);
  view->AddObject(ruler);
  view->doCalibrate(); // without a dialog nothing happens
  EXPECT_EQ(ruler->mCalibrationUnit, 0);

  ImageInteractionHooks saved = GetImageInteractionHooks();
  ImageInteractionHooks hooks = saved;
  float asked = 0.0f;
  hooks.calibrate = [&asked](TImage* image, float length, QWidget*) {
    asked = length;
    image->mCalibrationX = 0.25f;
    image->mCalibrationUnit = kNanometer;
    return true;
  };
  SetImageInteractionHooks(hooks);
  view->SetCurrentObject(ruler);
  view->doCalibrate();
  SetImageInteractionHooks(saved);
  EXPECT_FLOAT_EQ(asked, 5.0f);
  EXPECT_FLOAT_EQ(ruler->mCalibrationFactor, 0.25f);
  EXPECT_EQ(ruler->mCalibrationUnit, kNanometer);
}

TEST_F(ImageViewTools, MaskToolsMakeMasksOnlyWhereTheViewAllowsThem) {
  const int tools[] = {kSpotMaskTool, kAnnularMaskTool, kWedgeMaskTool, kLineMaskTool, kLatticeMaskTool};
  for (int tool : tools) {
    palette.tool = tool;
    sendMouse(*view, QEvent::MouseButtonPress, QPoint(20, 20));
    sendMouse(*view, QEvent::MouseButtonRelease, QPoint(20, 20));
    EXPECT_EQ(countOf(FourCharCode("mask")), 0) << tool;
    EXPECT_EQ(palette.tool, tool);
  }
  view->mMasksAllowed = true;
  const uint32_t kinds[] = {kSpotMaskKind, kCircleMaskKind, kWedgeMaskKind, kLineMaskKind, kLatticeMaskKind};
  for (int i = 0; i < 5; ++i) {
    palette.tool = tools[i];
    sendMouse(*view, QEvent::MouseButtonPress, QPoint(20, 20));
    sendMouse(*view, QEvent::MouseButtonRelease, QPoint(20, 20));
    auto* mask = dynamic_cast<TMask*>(view->GetCurrentObject());
    ASSERT_TRUE(mask) << tools[i];
    EXPECT_EQ(mask->kind, kinds[i]);
    EXPECT_TRUE(mask->IsSelected());
    EXPECT_TRUE(mask->HasListener(view.get()));
    // Centred on the 64 x 32 image.
    EXPECT_EQ(mask->center[0], 32.0f);
    EXPECT_EQ(mask->center[1], 16.0f);
    EXPECT_EQ(palette.tool, kPointerTool);
  }
  EXPECT_EQ(countOf(FourCharCode("mask")), 5);
}

TEST_F(ImageViewTools, AltDragOfAMaskMakesOneCopyThatTheViewHears) {
  view->mMasksAllowed = true;
  view->mHandToolAllowed = false;  // else Alt pans the view
  palette.tool = kAnnularMaskTool;
  sendMouse(*view, QEvent::MouseButtonPress, QPoint(20, 20));
  sendMouse(*view, QEvent::MouseButtonRelease, QPoint(20, 20));
  ASSERT_EQ(countOf(FourCharCode("mask")), 1);
  // The right handle of the outer circle (radius 8 image pixels, shown at 2x).
  const QPoint handle(64 + 16, 32);
  sendMouse(*view, QEvent::MouseButtonPress, handle, Qt::AltModifier);
  for (int i = 1; i <= 4; ++i) sendMouse(*view, QEvent::MouseMove, handle + QPoint(2 * i, 0), Qt::AltModifier);
  sendMouse(*view, QEvent::MouseButtonRelease, handle + QPoint(8, 0), Qt::AltModifier);
  EXPECT_EQ(countOf(FourCharCode("mask")), 2);
  auto* copy = dynamic_cast<TMask*>(view->GetCurrentObject());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->HasListener(view.get()));
}

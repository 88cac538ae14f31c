// Line traces: the band sampling against hand-worked cases and an
// independent numpy implementation (make_trace_references.py), the checks
// at creation, markers and their cMrk, the image messages, and the two-way
// link with the graph that shows the profile.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/drawing/CurrentTool.h"
#include "core/drawing/TLine.h"
#include "core/drawing/TObjectSurface.h"
#include "core/numeric/TArray.h"
#include "image/ImageWindowHooks.h"
#include "image/LineTraceGraph.h"
#include "image/TImage.h"
#include "image/TLineArray.h"
#include "image/TLineTrace.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/masks/MaskTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// An image whose pixel (x, y) holds f(x, y).
template <typename F>
std::unique_ptr<TImage> ImageOf(int w, int h, F f) {
  std::vector<float> data(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) data[size_t(y) * w + x] = float(f(x, y));
  return std::make_unique<TImage>(w, h, data.data(), 90.0f, FloatData);
}

// A trace on the image between two ends in image pixels, finished.
std::unique_ptr<TLineTrace> TraceOn(TImage* image, double x1, double y1, double x2, double y2, float width = 1.0f) {
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, image, nullptr, true);
  trace->mEnd1 = FPoint{x1, y1};
  trace->mEnd2 = FPoint{x2, y2};
  trace->integrationWidth = width;
  EXPECT_TRUE(trace->finishCreate());
  return trace;
}

std::vector<float> ProfileValues(const TLineTrace& trace) {
  const TArray* profile = trace.Profile();
  if (profile == nullptr) return {};
  return std::vector<float>(profile->data + profile->width, profile->data + 2 * profile->width);
}

// Counts the messages of one id from the commanders it listens to.
class MessageCounter : public TListener {
public:
  explicit MessageCounter(unsigned long long id) : mId(id) {}
  bool ListenToMessage(TMessage& message) override {
    if (message.id != mId) return false;
    ++count;
    return true;
  }
  using TListener::ListenToMessage;
  int count = 0;

private:
  unsigned long long mId;
};

// A surface without a widget, so that a trace lies "in a drawing area".
class PlainSurface : public TObjectSurface {
public:
  QWidget* SurfaceWidget() override { return nullptr; }
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return {}; }
};

// A graph that records what its trace asks of it and, like the graph
// window, unlinks itself from the trace when it goes first.
class RecordingGraph : public TLineTraceGraph {
public:
  explicit RecordingGraph(TLineTrace* trace) : trace(trace) { ++made; }
  ~RecordingGraph() override {
    if (trace != nullptr) trace->GraphClosed(this);
  }
  void Update(TLineTrace* t) override {
    ++updates;
    lastCount = t->SampleCount();
  }
  void updateLimits() override { ++limitUpdates; }
  void MoveBy(int dx, int dy) override { moved += QPoint(dx, dy); }
  void Repaint() override { ++repaints; }
  void DetachLineTrace() override {
    trace = nullptr;
    ++detached;
  }

  TLineTrace* trace;
  int updates = 0, limitUpdates = 0, repaints = 0, lastCount = 0;
  QPoint moved;
  static inline int made = 0;
  static inline int detached = 0;
  static inline RecordingGraph* last = nullptr;
};

TLineTraceGraph* MakeRecordingGraph(TLineTrace* trace) { return RecordingGraph::last = new RecordingGraph(trace); }

class LineTraceTest : public ::testing::Test {
protected:
  void SetUp() override {
    static QTemporaryDir folder;
    QCoreApplication::setOrganizationName("veltroimaging");
    QCoreApplication::setApplicationName("QuorinLineTraceTest");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QSettings().clear();
    RecordingGraph::made = RecordingGraph::detached = 0;
    RecordingGraph::last = nullptr;
  }
  void TearDown() override { SetLineTraceGraphMaker(nullptr); }
};

}  // namespace

TEST_F(LineTraceTest, HorizontalTraceSamplesOnePixelApart) {
  auto image = ImageOf(64, 48, [](int x, int y) { return x + 100 * y; });
  auto trace = TraceOn(image.get(), 10, 20, 30, 20);
  const std::vector<float> values = ProfileValues(*trace);
  ASSERT_EQ(values.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_FLOAT_EQ(trace->Profile()->data[i], float(i));
    EXPECT_FLOAT_EQ(values[i], float(2000 + 10 + i)) << i;
  }
  EXPECT_FLOAT_EQ(trace->GetLength(), 20.0f);
  EXPECT_FLOAT_EQ(trace->GetAngle(), 0.0f);
  EXPECT_FLOAT_EQ(trace->minimum, 2010.0f);
  EXPECT_FLOAT_EQ(trace->maximum, 2029.0f);
  float at = -1.0f;
  EXPECT_FLOAT_EQ(trace->Max(at), 2029.0f);
  EXPECT_FLOAT_EQ(at, 19.0f);
  EXPECT_FLOAT_EQ(trace->Mean(), 2019.5f);
  EXPECT_NEAR(trace->Stdv(), std::sqrt((20.0 * 20.0 - 1.0) / 12.0), 1e-4);
}

TEST_F(LineTraceTest, TracesOfFourPixelsOrLessAreRejected) {
  auto image = ImageOf(64, 48, [](int, int) { return 1.0; });
  struct Case {
    double x2;
    bool accepted;
  } cases[] = {{14.0, false}, {14.01, true}, {12.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x2);
    CapturingMessageSink sink;
    QPoint press(0, 0);
    TLineTrace trace(press, image.get(), nullptr, true);
    trace.mEnd1 = FPoint{10.0, 20.0};
    trace.mEnd2 = FPoint{c.x2, 20.0};
    EXPECT_EQ(trace.finishCreate(), c.accepted);
    EXPECT_EQ(trace.mFinished, c.accepted);
    EXPECT_EQ(trace.Profile() != nullptr, c.accepted);
    if (!c.accepted)
      EXPECT_TRUE(sink.log().contains(QString::asprintf("Invalid Linetrace, Length = %.2f", c.x2 - 10.0)));
  }
}

// The band covers the whole offsets -n..n across the line, n the integer
// part of half the width: rows (or columns) 18..22 for widths 4 and 5.
TEST_F(LineTraceTest, BandWidthsAverageWholeOffsetsAcrossTheLine) {
  auto rows = ImageOf(64, 48, [](int, int y) { return y * y; });
  auto columns = ImageOf(48, 64, [](int x, int) { return x * x; });
  auto meanOfSquares = [](int from, int to) {
    double sum = 0;
    for (int v = from; v <= to; ++v) sum += v * v;
    return sum / (to - from + 1);
  };
  struct Case {
    float width;
    int from, to;
  } cases[] = {{1, 20, 20}, {2, 19, 21}, {3, 19, 21}, {4, 18, 22}, {5, 18, 22}, {6, 17, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto horizontal = TraceOn(rows.get(), 5, 20, 40, 20, c.width);
    auto vertical = TraceOn(columns.get(), 20, 5, 20, 40, c.width);
    EXPECT_FLOAT_EQ(vertical->GetAngle(), 90.0f);
    for (float v : ProfileValues(*horizontal)) EXPECT_NEAR(v, meanOfSquares(c.from, c.to), 1e-3);
    for (float v : ProfileValues(*vertical)) EXPECT_NEAR(v, meanOfSquares(c.from, c.to), 1e-3);
  }
}

TEST_F(LineTraceTest, SamplesOutsideTheImageLeaveTheAverage) {
  auto image = ImageOf(64, 48, [](int, int y) { return y * y; });
  // Rows -1..3 of which 0..3 exist: (0 + 1 + 4 + 9) / 4, not / 5.
  auto trace = TraceOn(image.get(), 5, 1, 40, 1, 5.0f);
  for (float v : ProfileValues(*trace)) EXPECT_FLOAT_EQ(v, 3.5f);
  // A trace dragged out of the image is pulled back to its border.
  auto outside = TraceOn(image.get(), -10, 47, 100, 60);
  EXPECT_EQ(outside->mEnd1.x, 0.0);
  EXPECT_EQ(outside->mEnd2.x, 63.0);
  EXPECT_EQ(outside->mEnd2.y, 47.0);
  EXPECT_EQ(outside->SampleCount(), 63);
  for (float v : ProfileValues(*outside)) EXPECT_FLOAT_EQ(v, 47.0f * 47.0f);
}

TEST_F(LineTraceTest, AnglesAreCounterClockwiseWithYDown) {
  auto image = ImageOf(64, 48, [](int, int) { return 0.0; });
  struct Case {
    double x1, y1, x2, y2;
    float angle;
  } cases[] = {{0, 0, 10, 10, -45.0f}, {0, 10, 10, 0, 45.0f}, {5, 0, 5, 10, 90.0f}, {30, 7, 10, 7, 0.0f}};
  for (const Case& c : cases) {
    auto trace = TraceOn(image.get(), c.x1, c.y1, c.x2, c.y2);
    EXPECT_NEAR(trace->GetAngle(), c.angle, 1e-5);
    EXPECT_LE(trace->mEnd1.x, trace->mEnd2.x);
  }
}

// A sinusoid of wavelength 8 px running at 30 degrees, traced along the wave
// with a 5-pixel band: the profile is that of the numpy implementation, and
// its spectrum peaks at 80 / 8 = bin 10.
TEST_F(LineTraceTest, SinusoidAtThirtyDegreesMatchesNumpyAndItsFrequency) {
  const double angle = 30.0 * M_PI / 180.0;
  auto image = ImageOf(128, 128, [angle](int x, int y) {
    return std::sin(2.0 * M_PI * (x * std::cos(angle) - y * std::sin(angle)) / 8.0);
  });
  auto trace = TraceOn(image.get(), 20.0, 100.0, 20.0 + 80.0 * std::cos(angle), 100.0 - 80.0 * std::sin(angle), 5.0f);
  QFile file(SourceTreePath("tests/image/traces/sinusoid30_profile.f32"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  std::vector<float> reference(size_t(bytes.size()) / sizeof(float));
  std::memcpy(reference.data(), bytes.data(), reference.size() * sizeof(float));
  const std::vector<float> values = ProfileValues(*trace);
  ASSERT_EQ(values.size(), reference.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], reference[i], 1e-5) << i;

  const int n = int(values.size());
  const float mean = trace->Mean();
  int peak = 0;
  double strongest = 0.0;
  for (int k = 1; k <= n / 2; ++k) {
    std::complex<double> sum;
    for (int i = 0; i < n; ++i) sum += double(values[i] - mean) * std::polar(1.0, -2.0 * M_PI * k * i / n);
    if (std::abs(sum) > strongest) {
      strongest = std::abs(sum);
      peak = k;
    }
  }
  EXPECT_EQ(peak, n / 8);
}

// A complex image gives the part its display mode shows; a mode outside
// 1..5 gives the modulus.
TEST_F(LineTraceTest, ComplexImagesFollowTheDisplayMode) {
  std::vector<float> pairs;
  for (int i = 0; i < 32 * 16; ++i) pairs.insert(pairs.end(), {3.0f, -4.0f});
  TImage image(32, 16, pairs.data(), 90.0f, ComplexFloatData);
  ASSERT_TRUE(image.IsComplex());
  struct Case {
    int mode;
    float value;
  } cases[] = {{1, 5.0f}, {2, float(std::atan2(-4.0, 3.0))}, {3, 25.0f}, {4, 3.0f}, {5, -4.0f}, {0, 5.0f}, {9, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    image.mComplexDisplayMode = c.mode;
    auto trace = TraceOn(&image, 2, 8, 20, 8, 3.0f);
    for (float v : ProfileValues(*trace)) EXPECT_FLOAT_EQ(v, c.value);
  }
}

TEST_F(LineTraceTest, MarkersSendTheirChangeMessage) {
  auto image = ImageOf(64, 48, [](int, int) { return 1.0; });
  auto trace = TraceOn(image.get(), 10, 20, 30, 20);
  MessageCounter markers(kLineTraceMarkersMessage);
  trace->AddListener(&markers, kLineTraceMarkersMessage);
  trace->ShowMarkerPosition(3.0f, 7.0f);
  trace->ShowMarkerPosition(5.0f, -1.0f);
  EXPECT_EQ(markers.count, 2);
  EXPECT_TRUE(trace->showMarker && trace->showSecondMarker);
  EXPECT_FLOAT_EQ(trace->markerPosition, 5.0f);
  EXPECT_FLOAT_EQ(trace->secondMarkerPosition, 7.0f);
  trace->RemoveMarkerPosition();
  EXPECT_EQ(markers.count, 3);
  EXPECT_FALSE(trace->showMarker || trace->showSecondMarker);

  // Its destruction tells the listeners with cMsk.
  MessageCounter gone(MessageId("cMsk"));
  trace->AddListener(&gone, MessageId("cMsk"));
  trace.reset();
  EXPECT_EQ(gone.count, 1);
}

TEST_F(LineTraceTest, ImageMessagesResampleTheNewImage) {
  auto first = ImageOf(64, 48, [](int, int) { return 1.0; });
  auto second = ImageOf(64, 48, [](int, int) { return 7.0; });
  auto trace = TraceOn(first.get(), 10, 20, 30, 20);
  TCommander window;
  window.AddListener(trace.get(), kImageReplacedMessage);
  TMessage replaced(&window, kImageReplacedMessage, second.get());
  window.BroadCastMessage(replaced);
  EXPECT_TRUE(window.WasHandled());
  EXPECT_EQ(trace->GetImage(), second.get());
  for (float v : ProfileValues(*trace)) EXPECT_FLOAT_EQ(v, 7.0f);
  // A window that lets its image go leaves the trace without one.
  TMessage released(&window, kImageReplacedMessage, nullptr);
  window.BroadCastMessage(released);
  EXPECT_EQ(trace->GetImage(), nullptr);
  trace->SetTraceData();
  EXPECT_EQ(trace->SampleCount(), 20);
  // Other messages are not the trace's.
  TMessage other(&window, MessageId("cMsk"), second.get());
  EXPECT_FALSE(trace->ListenToMessage(other));
}

TEST_F(LineTraceTest, ShiftKeepsBothEndsNearTheImage) {
  auto image = ImageOf(64, 48, [](int x, int) { return x; });
  auto trace = TraceOn(image.get(), 10, 20, 30, 20);
  trace->Shift(2, 1);
  EXPECT_EQ(trace->mEnd1.x, 12.0);
  EXPECT_EQ(trace->mEnd2.y, 21.0);
  EXPECT_FLOAT_EQ(ProfileValues(*trace)[0], 12.0f);
  trace->Shift(31, 0);
  EXPECT_EQ(trace->mEnd2.x, 63.0);
  // Past one pixel beyond the last column the trace stays where it is.
  trace->Shift(3, 0);
  EXPECT_EQ(trace->mEnd1.x, 43.0);
  // Up to it, it moves and its end is pulled back into the image.
  trace->Shift(2, 0);
  EXPECT_EQ(trace->mEnd1.x, 45.0);
  EXPECT_EQ(trace->mEnd2.x, 63.0);
  EXPECT_EQ(trace->SampleCount(), 18);
}

TEST_F(LineTraceTest, IntegrationWidthsFollowThePromptRules) {
  auto image = ImageOf(64, 48, [](int, int) { return 0.0; });
  auto trace = TraceOn(image.get(), 10, 20, 30, 20);
  struct Case {
    int asked;
    float width;
  } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {9, 9}, {64, 64}, {500, 64}};
  for (const Case& c : cases) {
    trace->SetIntegrationWidth(c.asked);
    EXPECT_EQ(trace->integrationWidth, c.width) << c.asked;
  }
}

TEST_F(LineTraceTest, DefaultsComeFromTheTraceKeys) {
  auto image = ImageOf(64, 48, [](int, int) { return 0.0; });
  QPoint press(0, 0);
  TLineTrace plain(press, image.get(), nullptr, true);
  EXPECT_EQ(plain.mWidth, 2.0f);
  QSettings().setValue("LineTraceLineWidth", 3.5);
  QSettings().setValue("LineWidth", 7.0);
  QSettings().setValue("LineTraceColorGreen", 0.25);
  TLineTrace stored(press, image.get(), nullptr, true);
  EXPECT_EQ(stored.mWidth, 3.5f);
  EXPECT_EQ(stored.mColor.green, 0.25f);
  stored.mHandleSize = 6.5f;
  stored.integrationWidth = 9.0f;
  stored.StoreTraceDefaults();
  EXPECT_EQ(QSettings().value("LineTraceHandleSize").toFloat(), 6.5f);
  EXPECT_FALSE(QSettings().contains("LineTraceIntegrationWidth"));
}

TEST_F(LineTraceTest, InfoTextNamesTheTraceInTheImagesUnit) {
  auto image = ImageOf(64, 48, [](int, int) { return 0.0; });
  image->mCalibrationX = 0.5f;
  image->mCalibrationUnit = kNanometer;
  auto trace = TraceOn(image.get(), 10, 20, 30, 20);
  char text[256];
  trace->GetObjectInfoText(text);
  EXPECT_STREQ(text, "LineTrace=10.00nm (20.0px) \nAngle=0.00\nx1,y1 = 10,20\nx2,y2 = 30,20");
}

// The graph opens once the trace lies in a window or drawing area, 40 px
// right and 100 px up, and follows every recomputation.
TEST_F(LineTraceTest, GraphOpensBesideTheImageAndFollowsTheProfile) {
  SetLineTraceGraphMaker(MakeRecordingGraph);
  auto image = ImageOf(64, 48, [](int x, int) { return x; });
  auto loose = TraceOn(image.get(), 10, 20, 30, 20);
  EXPECT_EQ(loose->GetGraph(), nullptr);

  PlainSurface surface;
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, image.get(), nullptr, true);
  trace->SetDrawingArea(&surface);
  trace->mEnd1 = FPoint{10, 20};
  trace->mEnd2 = FPoint{30, 20};
  ASSERT_TRUE(trace->finishCreate());
  RecordingGraph* graph = RecordingGraph::last;
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(trace->GetGraph(), graph);
  EXPECT_EQ(graph->moved, QPoint(40, -100));
  EXPECT_EQ(graph->repaints, 1);
  trace->Shift(0, 1);
  EXPECT_EQ(graph->updates, 1);
  EXPECT_EQ(graph->lastCount, 20);
  EXPECT_EQ(RecordingGraph::made, 1);
  trace->DoCommand(kComplexModeChangedMessage, nullptr);
  EXPECT_EQ(graph->limitUpdates, 1);
  // The graph outlives its trace.
  trace.reset();
  delete graph;
}

// Whichever of trace and graph goes first, the other forgets it.
TEST_F(LineTraceTest, TraceAndGraphUnlinkEitherWay) {
  SetLineTraceGraphMaker(MakeRecordingGraph);
  auto image = ImageOf(64, 48, [](int x, int) { return x; });
  PlainSurface surface;
  QPoint press(0, 0);
  auto trace = std::make_unique<TLineTrace>(press, image.get(), nullptr, true);
  trace->SetDrawingArea(&surface);
  trace->mEnd1 = FPoint{10, 20};
  trace->mEnd2 = FPoint{30, 20};
  ASSERT_TRUE(trace->finishCreate());
  MessageCounter markers(kLineTraceMarkersMessage);
  trace->AddListener(&markers, kLineTraceMarkersMessage);
  trace->ShowMarkerPosition(4.0f, -1.0f);

  // The graph closed first: the trace drops its markers and opens a new
  // graph on its next recomputation.
  delete RecordingGraph::last;
  EXPECT_EQ(trace->GetGraph(), nullptr);
  EXPECT_FALSE(trace->showMarker);
  EXPECT_EQ(markers.count, 2);
  trace->Shift(1, 0);
  ASSERT_NE(trace->GetGraph(), nullptr);
  EXPECT_EQ(RecordingGraph::made, 2);

  // The trace deleted first: its graph stays and forgets it.
  std::unique_ptr<RecordingGraph> graph(RecordingGraph::last);
  trace.reset();
  EXPECT_EQ(RecordingGraph::detached, 1);
  EXPECT_EQ(graph->trace, nullptr);
}

TEST_F(LineTraceTest, CopiesKeepTheProfileButNoGraph) {
  SetLineTraceGraphMaker(MakeRecordingGraph);
  auto image = ImageOf(64, 48, [](int x, int) { return x; });
  auto trace = TraceOn(image.get(), 10, 20, 30, 20, 3.0f);
  trace->ShowMarkerPosition(2.0f, -1.0f);
  std::unique_ptr<TLineTrace> copy(static_cast<TLineTrace*>(trace->Copy()));
  EXPECT_EQ(copy->GetType(), FourCharCode("trac"));
  EXPECT_EQ(ProfileValues(*copy), ProfileValues(*trace));
  EXPECT_EQ(copy->integrationWidth, 3.0f);
  EXPECT_EQ(copy->GetImage(), image.get());
  EXPECT_TRUE(copy->mFinished);
  EXPECT_FALSE(copy->showMarker);
  EXPECT_EQ(copy->GetGraph(), nullptr);
  EXPECT_EQ(copy->GetWindow(), nullptr);
}

// An image shown as an object (in a structure display window) keeps one
// trace: the line-trace tool starts it, drags its end and finishes it on
// release; the image then tells it of its replacement and the palette goes
// back to the pointer. A new trace replaces the old one.
TEST_F(LineTraceTest, ImagesOwnTheTraceTheirToolDraws) {
  EnsureGuiApplication();  // the mouse events' pointing device
  auto image = ImageOf(64, 48, [](int x, int y) { return x + 100 * y; });
  image->mRect = QRect(0, 0, 64, 48);
  int toolAfter = -1;
  ImageInteractionHooks saved = GetImageInteractionHooks(), hooks = saved;
  hooks.setCurrentTool = [&toolAfter](int tool) { toolAfter = tool; };
  SetImageInteractionHooks(hooks);
  auto drag = [&](QPointF from, QPointF to) {
    QMouseEvent press = MouseEventAt(QEvent::MouseButtonPress, from);
    QMouseEvent move = MouseEventAt(QEvent::MouseMove, to);
    QMouseEvent release = MouseEventAt(QEvent::MouseButtonRelease, to);
    EXPECT_TRUE(image->mousePressEvent(&press, kLineTraceTool));
    EXPECT_TRUE(image->mouseMoveEvent(&move, kLineTraceTool));
    image->mouseReleaseEvent(&release, kLineTraceTool);
  };
  CapturingMessageSink sink;
  drag({10, 20}, {13, 20});
  EXPECT_EQ(image->mLineTrace, nullptr);
  EXPECT_EQ(toolAfter, -1);
  drag({30, 20}, {10, 20});
  ASSERT_NE(image->mLineTrace, nullptr);
  TLineTrace* trace = image->mLineTrace;
  EXPECT_EQ(trace->mEnd1.x, 10.0);
  EXPECT_EQ(ProfileValues(*trace).front(), 2010.0f);
  EXPECT_EQ(trace->SampleCount(), 20);
  EXPECT_TRUE(image->HasListener(trace));
  EXPECT_EQ(toolAfter, kPointerTool);
  // Moving the image on its surface leaves the trace on the same pixels.
  image->Shift(5, 5);
  EXPECT_EQ(trace->mEnd1.x, 10.0);
  SetImageInteractionHooks(saved);
}

// Drawn at magnification 1: the line, a bar across its middle as long as
// the band is wide, and a yellow frame of +-4 pixels around a marker.
TEST_F(LineTraceTest, DrawsTheBandBarAndTheMarkers) {
  EnsureGuiApplication();
  auto image = ImageOf(64, 48, [](int, int) { return 0.0; });
  image->mRect = QRect(0, 0, 64, 48);
  auto trace = TraceOn(image.get(), 10, 20, 30, 20, 9.0f);
  trace->Select(false);
  trace->ShowMarkerPosition(2.0f, -1.0f);
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::black);
  {
    QPainter painter(&picture);
    trace->Draw(painter);
  }
  SaveRendering(picture, "line_trace_band_and_marker");
  const QColor red(255, 0, 0), yellow(255, 255, 0), black(0, 0, 0);
  EXPECT_EQ(picture.pixelColor(25, 20), red);   // the line
  EXPECT_EQ(picture.pixelColor(20, 17), red);   // the bar across, above
  EXPECT_EQ(picture.pixelColor(20, 23), red);   // and below the line
  EXPECT_EQ(picture.pixelColor(20, 27), black); // no further than the band
  EXPECT_EQ(picture.pixelColor(8, 18), yellow);  // the marker's frame at x = 12 - 4
  EXPECT_EQ(picture.pixelColor(12, 16), yellow);
}

TEST_F(LineTraceTest, LineArraysKeepTheirLinesNewestFirst) {
  TObjectWindow* none = nullptr;
  TLineArray lines;
  TLine* added[3] = {new TLine(0, 0, 10, 0, none, nullptr), new TArrow(0, 5, 10, 5, none, nullptr),
                     new TLineVector(0, 9, 10, 9, none, nullptr)};
  for (TLine* line : added) lines.AddLine(line);
  std::vector<uint32_t> types;
  for (TObjectEntry* e = lines.Lines().head; e; e = e->next) types.push_back(e->object->GetType());
  EXPECT_EQ(types, (std::vector<uint32_t>{FourCharCode("vect"), FourCharCode("arow"), FourCharCode("line")}));
  std::unique_ptr<TLineArray> copy(static_cast<TLineArray*>(lines.Copy()));
  types.clear();
  for (TObjectEntry* e = copy->Lines().head; e; e = e->next) types.push_back(e->object->GetType());
  EXPECT_EQ(types, (std::vector<uint32_t>{FourCharCode("line"), FourCharCode("arow"), FourCharCode("vect")}));
  lines.Select(true);
  for (TLine* line : added) EXPECT_TRUE(line->IsSelected());
  QPoint onArrow(5, 5), nowhere(5, 30);
  EXPECT_TRUE(lines.InObject(onArrow));
  EXPECT_FALSE(lines.InObject(nowhere));
}

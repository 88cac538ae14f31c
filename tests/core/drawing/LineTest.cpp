#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "DrawingTestSupport.h"
#include "core/drawing/LineImageSource.h"
#include "core/drawing/LinePropertiesDialog.h"
#include "core/drawing/TColorButton.h"
#include "core/drawing/TLine.h"
#include "core/messaging/FourCharCode.h"

namespace {

// An image window for lines: screen = object * magnification + origin, with
// a calibration, and a record of the rotations it was asked for.
class TestImageWindow : public TObjectWindow, public TLineImageSource {
public:
  float GetMagnification() const override { return magnification; }
  QPointF GetOrigin() const override { return origin; }
  QRect GetContentRect() override { return QRect(0, 0, 200, 100); }
  void GetLineCalibration(int32_t& u, float& f) override {
    u = unit;
    f = factor;
  }
  QString LineImageName() override { return "test.tif"; }
  bool ShowRotatedCrop(float degrees, const QString& name) override {
    rotations.push_back(degrees);
    names.push_back(name);
    return true;
  }
  void doCommandCopy() override { ++copies; }

  float magnification = 1.0f;
  QPointF origin{0.0, 0.0};
  int32_t unit = 0;
  float factor = 1.0f;
  std::vector<float> rotations;
  QStringList names;
  int copies = 0;
};

TObjectWindow* const kNoWindow = nullptr;

QMouseEvent moveTo(double x, double y, bool shift) {
  return QMouseEvent(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::LeftButton,
                     shift ? Qt::ShiftModifier : Qt::NoModifier);
}

std::string firstLine(TLine& line) {
  char text[256];
  line.GetObjectInfoText(text);
  std::string s(text);
  return s.substr(0, s.find('\n'));
}

class LineTest : public ::testing::Test {
protected:
  void SetUp() override {
    settingsFile = UseTemporarySettings();
    QSettings().clear();
  }
  QString settingsFile;
};

} // namespace

TEST_F(LineTest, LengthsAndAngles) {
  struct Case {
    int x1, y1, x2, y2;
    float length, lineAngle, vectorAngle;
  } cases[] = {
      {0, 0, 3, 4, 5.0f, -53.13f, -53.13f},  {3, 4, 0, 0, 5.0f, -53.13f, 126.87f},
      {5, 0, 5, 10, 10.0f, 90.0f, -90.0f},   {5, 10, 5, 0, 10.0f, 90.0f, 90.0f},
      {0, 0, 10, 10, 14.142f, -45.0f, -45.0f}, {0, 10, 10, 0, 14.142f, 45.0f, 45.0f},
      {0, 7, 10, 7, 10.0f, 0.0f, 0.0f},      {10, 7, 0, 7, 10.0f, 0.0f, 180.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    TLine line(c.x1, c.y1, c.x2, c.y2, kNoWindow, nullptr);
    TLineVector vector(c.x1, c.y1, c.x2, c.y2, kNoWindow, nullptr);
    EXPECT_NEAR(line.GetLength(), c.length, 1e-3);
    EXPECT_NEAR(line.GetAngle(), c.lineAngle, 5e-3);
    EXPECT_NEAR(vector.GetAngle(), c.vectorAngle, 5e-3);
  }
  // The diagonal is exactly -45, not an arctangent's rounding of it.
  TLine diagonal(0, 0, 10, 10, kNoWindow, nullptr);
  EXPECT_EQ(diagonal.GetAngle(), -45.0f);
}

TEST_F(LineTest, ConstructorsSetFinishedSelectionAndRectangle) {
  TestImageWindow window;
  window.magnification = 2.0f;
  window.origin = QPointF(10, 20);
  TLine made(1, 2, 11, 7, &window, nullptr);
  EXPECT_TRUE(made.mFinished);
  EXPECT_TRUE(made.IsSelected());
  EXPECT_EQ(made.GetType(), FourCharCode("line"));
  // Screen ends (12, 24) and (32, 34), box grown by 4.
  EXPECT_EQ(made.mRect, QRect(QPoint(8, 20), QPoint(36, 38)));
  EXPECT_EQ(made.mRealRect.right, 199.0);

  TLine point(5, 5, 5, 5, &window, nullptr);
  EXPECT_FALSE(point.mFinished);
  EXPECT_FALSE(point.IsSelected());

  QPoint press(30, 40);
  TArrow drawn(press, &window, nullptr, nullptr);
  EXPECT_FALSE(drawn.mFinished);
  EXPECT_EQ(drawn.mDragPart, 11);
  EXPECT_EQ(drawn.GetType(), FourCharCode("arow"));
  EXPECT_DOUBLE_EQ(drawn.mEnd1.x, 10.0);  // (30 - 10) / 2
  EXPECT_DOUBLE_EQ(drawn.mEnd1.y, 10.0);

  TLineVector copied(&made);
  EXPECT_EQ(copied.GetType(), FourCharCode("vect"));
  TObject* copy = made.Copy();
  EXPECT_EQ(copy->GetType(), FourCharCode("line"));
  EXPECT_EQ(static_cast<TLine*>(copy)->mEnd2.x, 11.0);
  EXPECT_EQ(copy->mRealRect.left, -32767.0);
  delete copy;
}

// Every window constructor and its drawing-area twin: where the ends go,
// end 2 held, the colour, the bounds (given, else the content rectangle)
// and the calibration of the image the line lies on.
TEST_F(LineTest, WindowAndSurfaceConstructorsAgree) {
  TestImageWindow window;
  window.magnification = 2.0f;
  window.origin = QPointF(10, 20);
  window.unit = 2;
  window.factor = 0.5f;
  TObjectSurface* surface = &window;
  QRect bounds(5, 5, 50, 40);
  TRGBColor blue = RGBblue;
  QPoint press(30, 40);
  TPoint a(30, 40), b(50, 60);
  FPoint fa{10, 10}, fb{20, 20};
  struct Case {
    const char* form;
    std::function<TLine*()> make;
    bool onWindow, pressed, blue, bounded;
  } cases[] = {
      {"press, window", [&] { return new TLine(press, &window, &blue, &bounds); }, true, true, true, true},
      {"press, surface", [&] { return new TLine(press, surface, &blue, &bounds); }, false, true, true, true},
      {"press, surface, defaults", [&] { return new TLine(press, surface, nullptr, nullptr); }, false, true, false,
       false},
      {"screen ends, window", [&] { return new TLine(a, b, &window, nullptr); }, true, false, false, false},
      {"screen ends, surface", [&] { return new TLine(a, b, surface, &bounds); }, false, false, false, true},
      {"object ends, window", [&] { return new TLine(fa, fb, &window, &bounds); }, true, false, false, true},
      {"object ends, surface", [&] { return new TLine(fa, fb, surface, nullptr); }, false, false, false, false},
      {"int screen ends, surface", [&] { return new TLine(30, 40, 50, 60, surface, nullptr); }, false, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    std::unique_ptr<TLine> line(c.make());
    EXPECT_EQ(line->GetWindow(), c.onWindow ? &window : nullptr);
    EXPECT_EQ(line->GetDrawingArea(), c.onWindow ? nullptr : surface);
    // Screen (30, 40) is object (10, 10); screen (50, 60) object (20, 20).
    const double far = c.pressed ? 10.0 : 20.0;
    EXPECT_DOUBLE_EQ(line->mEnd1.x, 10.0);
    EXPECT_DOUBLE_EQ(line->mEnd1.y, 10.0);
    EXPECT_DOUBLE_EQ(line->mEnd2.x, far);
    EXPECT_DOUBLE_EQ(line->mEnd2.y, far);
    EXPECT_DOUBLE_EQ(line->mScreenEnd2.y, far * 2.0 + 20.0);
    EXPECT_EQ(line->mDragPart, 11);
    EXPECT_DOUBLE_EQ(line->mAnchor.x, 30.0);
    EXPECT_FALSE(line->mFinished);
    EXPECT_EQ(line->GetType(), FourCharCode("line"));
    EXPECT_FLOAT_EQ(line->mColor.red, c.blue ? 0.0f : 1.0f);
    EXPECT_FLOAT_EQ(line->mColor.blue, c.blue ? 1.0f : 0.0f);
    EXPECT_DOUBLE_EQ(line->mRealRect.left, c.bounded ? 5.0 : 0.0);
    EXPECT_DOUBLE_EQ(line->mRealRect.bottom, c.bounded ? 44.0 : 99.0);
    EXPECT_EQ(line->mCalibrationUnit, 2);
    EXPECT_FLOAT_EQ(line->mCalibrationFactor, 0.5f);
  }
}

// The segment test the lines and the line annotations share, on a slanted
// segment from (0, 0) to (40, 30), |3x - 4y| / 5 from its line.
TEST_F(LineTest, PointOnSegmentNearTheBodyAndTheEnds) {
  const FPoint a{0, 0}, b{40, 30};
  struct Case {
    int x, y;
    bool on;
  } cases[] = {
      {20, 15, true},    // the middle
      {20, 19, true},    // 3.2 px beside it
      {17, 19, false},   // 5 px beside it
      {44, 33, true},    // on the extension, at the edge of the box grown by 4
      {48, 36, false},   // on the extension, past that box
      {-4, -3, true},    // the same before end a
      {-8, -6, false},
      {42, 29, true},    // 2 px beside the line just past b
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(PointOnSegment(a, b, QPoint(c.x, c.y)), c.on);
    EXPECT_EQ(PointOnSegment(b, a, QPoint(c.x, c.y)), c.on);
  }
  EXPECT_FALSE(PointOnSegment(a, a, QPoint(0, 0)));
}

TEST_F(LineTest, HandleAtPrefersTheFirstEndAndRoundsTheSquares) {
  struct Case {
    FPoint a, b;
    int x, y;
    int end;
  } cases[] = {
      {{0, 0}, {6, 0}, 3, 0, 1},       // in both squares: a first
      {{0, 0}, {6, 0}, 9, 0, 2},
      {{0, 0}, {6, 0}, 11, 0, 0},
      {{0, 0}, {6, 0}, 4, 4, 1},       // the corner counts
      {{0.5, 0.5}, {50, 50}, 5, 5, 1}, // the square of (0.5, 0.5) is -4..5
      {{0.5, 0.5}, {50, 50}, -5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(HandleAt(c.a, c.b, QPoint(c.x, c.y), 4.0), c.end);
  }
}

TEST_F(LineTest, BodyAndHandleHits) {
  TLine line(0, 50, 100, 50, kNoWindow, nullptr);
  struct Case {
    int x, y;
    bool hit;
    int part;
  } cases[] = {
      {50, 53, true, 1},   // 3 px beside the body
      {50, 54, false, 0},  // 4 px: d² = 16 is not below 16
      {105, 50, false, 0}, // on the extension, outside the box grown by 4
      {104, 50, true, 11}, // 4 beyond the end: in its handle square
      {104, 54, true, 11}, // the square's far corner
      {-4, 46, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    QPoint p(c.x, c.y);
    EXPECT_EQ(line.InObject(p), c.hit);
    EXPECT_EQ(line.mDragPart, c.part);
  }

  // Handle size 8 draws bigger squares, but only a line vector takes them.
  TLine wide(0, 50, 100, 50, kNoWindow, nullptr);
  TLineVector vector(0, 50, 100, 50, kNoWindow, nullptr);
  wide.mHandleSize = vector.mHandleSize = 8.0f;
  QPoint p(108, 50);
  EXPECT_FALSE(wide.InObject(p));
  EXPECT_TRUE(vector.InObject(p));
  EXPECT_EQ(vector.mDragPart, 11);

  // A line of no length is hit only on its handles.
  TLine dot(20, 20, 20, 20, kNoWindow, nullptr);
  QPoint onIt(20, 20), beside(20, 25);
  EXPECT_TRUE(dot.InObject(onIt));
  EXPECT_FALSE(dot.InObject(beside));
}

TEST_F(LineTest, ShiftConstrainsTheHeldEnd) {
  struct Case {
    int x, y;
    double ex, ey;
  } cases[] = {{10, 4, 10, 0},  {10, 5, 10, 10}, {10, 15, 10, 10}, {10, 16, 0, 16},
               {0, 7, 0, 7},    {-10, 12, -10, 10}, {10, 3, 10, 0},  {10, 20, 0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    QPoint press(0, 0);
    TLine line(press, kNoWindow, nullptr, nullptr);
    QMouseEvent move = moveTo(c.x, c.y, true);
    EXPECT_TRUE(line.mouseMoveEvent(&move, 25));
    EXPECT_DOUBLE_EQ(line.mEnd2.x, c.ex);
    EXPECT_DOUBLE_EQ(line.mEnd2.y, c.ey);
    EXPECT_DOUBLE_EQ(line.mEnd1.x, 0.0);
  }
  // Without Shift the end follows the pointer; outside the bounds it stays.
  TestImageWindow window;
  QPoint press(10, 10);
  TLine bounded(press, &window, nullptr, nullptr);
  QMouseEvent inside = moveTo(50, 30, false), outside = moveTo(250, 30, false);
  bounded.mouseMoveEvent(&inside, 25);
  bounded.mouseMoveEvent(&outside, 25);
  EXPECT_DOUBLE_EQ(bounded.mEnd2.x, 50.0);
  EXPECT_DOUBLE_EQ(bounded.mEnd2.y, 30.0);
}

// With Shift, a diagonal end is refused where it would go, the others where
// the pointer is (bounds: the window's content, 0..199 by 0..99).
TEST_F(LineTest, ShiftDragChecksTheBoundsByItsCase) {
  TestImageWindow window;
  struct Case {
    int px, py, x, y;
    double ex, ey;
    bool diagonal;
  } cases[] = {
      {10, 80, 30, 95, 10, 80, true},    // the diagonal end (30, 100) lies outside
      {10, 80, 25, 92, 25, 95, true},
      {10, 80, 30, 85, 30, 80, false},   // level
      {190, 50, 205, 90, 190, 50, false}, // steep: the pointer lies outside
      {190, 50, 195, 90, 190, 90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    QPoint press(c.px, c.py);
    TLine line(press, &window, nullptr, nullptr);
    QMouseEvent move = moveTo(c.x, c.y, true);
    line.mouseMoveEvent(&move, 25);
    EXPECT_DOUBLE_EQ(line.mEnd2.x, c.ex);
    EXPECT_DOUBLE_EQ(line.mEnd2.y, c.ey);
    bool diagonal = !c.diagonal;
    ConstrainedEnd(FPoint{double(c.px), double(c.py)}, FPoint{double(c.x), double(c.y)}, &diagonal);
    EXPECT_EQ(diagonal, c.diagonal);
  }
}

TEST_F(LineTest, DragAndShiftStayInsideTheBounds) {
  TestImageWindow window;
  TLine line(10, 10, 60, 10, &window, nullptr);  // selected
  QPoint press(30, 10);
  ASSERT_TRUE(line.InObject(press));
  ASSERT_EQ(line.mDragPart, 1);
  QMouseEvent move = moveTo(35, 20, false);
  line.mouseMoveEvent(&move, 0);
  EXPECT_DOUBLE_EQ(line.mEnd1.x, 15.0);
  EXPECT_DOUBLE_EQ(line.mEnd2.y, 20.0);
  // A drag that would take end 2 past the right edge (200) moves nothing,
  // but the next step is measured from the new pointer position.
  QMouseEvent far = moveTo(180, 20, false), back = moveTo(175, 20, false);
  line.mouseMoveEvent(&far, 0);
  EXPECT_DOUBLE_EQ(line.mEnd2.x, 65.0);
  line.mouseMoveEvent(&back, 0);
  EXPECT_DOUBLE_EQ(line.mEnd2.x, 60.0);

  line.Shift(200, 0);
  EXPECT_DOUBLE_EQ(line.mEnd1.x, 10.0);
  line.Shift(5, 5);
  EXPECT_DOUBLE_EQ(line.mEnd1.x, 15.0);
  EXPECT_DOUBLE_EQ(line.mEnd1.y, 25.0);
}

TEST_F(LineTest, InfoTextFollowsTheCalibration) {
  TestImageWindow window;
  window.unit = 2;
  window.factor = 0.05f;
  TLine line(0, 0, 100, 0, &window, nullptr);
  EXPECT_EQ(firstLine(line), "Line=5.00nm (100.0px) ");
  char text[256];
  line.GetObjectInfoText(text);
  EXPECT_STREQ(text, "Line=5.00nm (100.0px) \nAngle=0.00\nx1,y1 = 0,0\nx2,y2 = 100,0");

  struct Case {
    int unit;
    const char* first;
  } cases[] = {{0, "Line=100.0px "},
               {1, "Line=5.0A (100.0px) "},
               {3, "Line=5.00 1/px (100.0px) "},
               {4, "Line=5.00 1/A (100.0px) "},
               {5, "Line=5.00 1/nm (100.0px) "}};
  for (const Case& c : cases) {
    line.mCalibrationUnit = c.unit;
    EXPECT_EQ(firstLine(line), c.first);
  }
  // The last line of the reciprocal-nanometre text ends with the number.
  line.GetObjectInfoText(text);
  EXPECT_EQ(std::string(text).back(), '0');

  // A unit the line does not know leaves the text as it was.
  std::strcpy(text, "untouched");
  line.mCalibrationUnit = 6;
  line.GetObjectInfoText(text);
  EXPECT_STREQ(text, "untouched");

  QPoint press(0, 0);
  TRuler ruler(press, &window, nullptr, nullptr);
  ruler.Set(0, 0, 30, 40);
  EXPECT_EQ(firstLine(ruler), "Ruler=2.50nm (50.0px) ");
}

TEST_F(LineTest, ArrowHeadFromLengthFive) {
  EnsureApplication();
  auto inkHeight = [](double length) {
    FPoint a{10, 20}, b{10 + length, 20};
    TArrow arrow(a, b, kNoWindow, nullptr);
    return InkBounds(Render([&](QPainter& p) { arrow.Draw(p); })).height();
  };
  EXPECT_GE(inkHeight(5.0), 8);   // the head spreads 4 px to either side
  EXPECT_LE(inkHeight(4.99), 3);  // only the 2 px shaft
  // A line vector has a head at any length.
  FPoint a{10, 20}, b{13, 20};
  TLineVector vector(a, b, kNoWindow, nullptr);
  EXPECT_GE(InkBounds(Render([&](QPainter& p) { vector.Draw(p); })).height(), 8);
}

TEST_F(LineTest, ArrowHeadBaseIsEightBackFourAside) {
  struct Case {
    double sx, sy, tx, ty;
    FPoint b1, b2;
  } cases[] = {{0, 0, 20, 0, {12, 4}, {12, -4}},
               {0, 0, 0, 20, {-4, 12}, {4, 12}},
               {0, 0, 30, 40, {25.2 - 3.2, 33.6 + 2.4}, {25.2 + 3.2, 33.6 - 2.4}}};
  for (const Case& c : cases) {
    FPoint b1, b2;
    ASSERT_TRUE(ArrowHeadBase(c.sx, c.sy, c.tx, c.ty, b1, b2));
    EXPECT_NEAR(b1.x, c.b1.x, 1e-9);
    EXPECT_NEAR(b1.y, c.b1.y, 1e-9);
    EXPECT_NEAR(b2.x, c.b2.x, 1e-9);
    EXPECT_NEAR(b2.y, c.b2.y, 1e-9);
  }
  FPoint b1, b2;
  EXPECT_FALSE(ArrowHeadBase(3, 3, 3, 3, b1, b2));
}

TEST_F(LineTest, RulerIsCyanUnlessItsStoredColourSaysOtherwise) {
  TestImageWindow window;
  QPoint press(5, 5);
  TRGBColor black = RGBblack;
  TRuler ruler(press, &window, &black, nullptr);
  EXPECT_EQ(ruler.GetType(), FourCharCode("rulr"));
  EXPECT_FLOAT_EQ(ruler.mColor.red, 0.0f);
  EXPECT_FLOAT_EQ(ruler.mColor.green, 1.0f);
  EXPECT_FLOAT_EQ(ruler.mColor.blue, 1.0f);

  QSettings settings;
  settings.setValue("RulerColorRed", 1.0);
  settings.setValue("RulerColorGreen", 0.5);
  settings.setValue("RulerColorBlue", 0.0);
  settings.setValue("LineWidth", 3.5);
  TRuler stored(press, &window, &black, nullptr);
  EXPECT_FLOAT_EQ(stored.mColor.red, 1.0f);
  EXPECT_FLOAT_EQ(stored.mColor.green, 0.5f);
  // The ruler's width defaults to the line's stored width.
  EXPECT_FLOAT_EQ(stored.mWidth, 3.5f);
  // A line made with a colour keeps it unless the line keys say otherwise.
  TLine line(press, &window, &black, nullptr);
  EXPECT_FLOAT_EQ(line.mColor.red, 0.0f);
  EXPECT_FLOAT_EQ(line.mWidth, 3.5f);
}

namespace {

// The keys of the settings file's general section, read by Python's
// configparser; empty when python3 is not there.
QStringList keysReadByConfigParser(const QString& file, bool* ran) {
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import configparser,sys\n"
                "c=configparser.ConfigParser(interpolation=None)\n"
                "c.optionxform=str\n"
                "c.read(sys.argv[1])\n"
                "print('\\n'.join(k+'='+v for k,v in c['General'].items()))\n",
                file});
  *ran = python.waitForFinished(20000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
  return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(LineTest, SetGloballyWritesTheEightKeysOfItsClass) {
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  QPoint press(5, 5);
  struct Case {
    bool ruler;
    const char* prefix;
  } cases[] = {{false, "Line"}, {true, "Ruler"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    QSettings().clear();
    TLine* line = c.ruler ? static_cast<TLine*>(new TRuler(press, kNoWindow, nullptr, nullptr))
                          : new TArrow(press, kNoWindow, nullptr, nullptr);
    line->mWidth = 2.5f;
    line->mHandleSize = 6.0f;
    line->mColor = TRGBColor{0.25f, 0.5f, 0.75f, 1.0f};
    line->StoreDefaults();
    delete line;
    QSettings().sync();

    bool ran = false;
    QStringList keys = keysReadByConfigParser(settingsFile, &ran);
    ASSERT_TRUE(ran);
    keys.sort();
    const QString p = c.prefix;
    QStringList expected = {p + "ColorBlue=0.75",      p + "ColorGreen=0.5",      p + "ColorRed=0.25",
                            p + "HandleColorBlue=0",   p + "HandleColorGreen=1",  p + "HandleColorRed=0",
                            p + "HandleSize=6",        p + "Width=2.5"};
    expected.sort();
    EXPECT_EQ(keys, expected);
  }
}

TEST_F(LineTest, PropertiesDialogShowsAndStoresWhatItShows) {
  EnsureApplication();
  float width = 2.26f, handle = 4.0f;
  TRGBColor colour = RGBred, handleColour = RGBgreen;
  TLineProperties record{&width, &handle, &colour, &handleColour, false};

  {
    TLinePropertiesDialog dialog(&record, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Line Properties");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("lineWidth")->text(), "2.3");
    dialog.findChild<QCheckBox*>("global")->setChecked(true);
    dialog.accept();
  }
  EXPECT_FLOAT_EQ(width, 2.3f);
  EXPECT_TRUE(record.global);

  record.global = false;
  {
    TLinePropertiesDialog dialog(&record, nullptr);
    dialog.findChild<QLineEdit*>("lineWidth")->setText("abc");
    dialog.findChild<QLineEdit*>("handleSize")->setText("-3");
    dialog.accept();
  }
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(handle, -3.0f);
  EXPECT_FALSE(record.global);

  width = 7.0f;
  {
    TLinePropertiesDialog dialog(&record, nullptr);
    dialog.findChild<QLineEdit*>("lineWidth")->setText("1.5");
    dialog.findChild<QCheckBox*>("global")->setChecked(true);
    TRGBColor blue = RGBblue;
    dialog.findChild<TColorButton*>("lineColor")->setColor(blue);
    dialog.reject();
  }
  EXPECT_EQ(width, 7.0f);
  EXPECT_FLOAT_EQ(colour.red, 1.0f);
  EXPECT_FALSE(record.global);

  float integration = 3.04f;
  TLineTraceProperties trace{&width, &handle, &integration, &colour, &handleColour, false};
  TLineTracePropertiesDialog traceDialog(&trace, nullptr);
  EXPECT_EQ(traceDialog.windowTitle(), "Line Trace Properties");
  EXPECT_EQ(traceDialog.findChild<QLineEdit*>("integrationWidth")->text(), "3.0");
  traceDialog.findChild<QLineEdit*>("integrationWidth")->setText("5.5");
  traceDialog.accept();
  EXPECT_FLOAT_EQ(integration, 5.5f);
}

TEST_F(LineTest, RotateEntriesAlignTheVectorOnItsImage) {
  TestImageWindow window;
  struct Case {
    int x2, y2;  // from (100, 50)
    float horizontal, vertical;
  } cases[] = {
      {10, -10, 45.0f, -45.0f},    // pointing up-right at 45 degrees
      {10, 10, -45.0f, 45.0f},     // down-right, -45
      {-10, -10, -45.0f, 45.0f},   // up-left, 135
      {-10, 10, 45.0f, -45.0f},    // down-left, -135
      {0, -10, 90.0f, 0.0f},       // straight up
      {-10, 0, -0.0f, 90.0f},      // pointing left, 180
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x2 << "," << c.y2);
    TLineVector vector(100, 50, 100 + c.x2, 50 + c.y2, &window, nullptr);
    EXPECT_NEAR(vector.HorizontalAlignmentAngle(), c.horizontal, 1e-4);
    EXPECT_NEAR(vector.VerticalAlignmentAngle(), c.vertical, 1e-4);
  }

  TLineVector vector(100, 50, 130, 10, &window, nullptr);  // 53.13 degrees
  EXPECT_TRUE(vector.RotateImageAligningLine(true));
  EXPECT_TRUE(vector.RotateImageAligningLine(false));
  ASSERT_EQ(window.rotations.size(), 2u);
  EXPECT_NEAR(window.rotations[0], 53.13f, 1e-2);
  EXPECT_NEAR(window.rotations[1], -36.87f, 1e-2);
  EXPECT_EQ(window.names, QStringList({"Rotated-Cropped-test.tif", "Rotated-Cropped-test.tif"}));

  // A vector that lies on no image has nothing to rotate.
  TLineVector loose(0, 0, 10, 10, kNoWindow, nullptr);
  EXPECT_FALSE(loose.RotateImageAligningLine(true));
}

// The ruler's "Options..." entry end to end: the menu, the dialog titled
// "Ruler Properties" with the ruler's values, and on OK with "set globally"
// the ruler keys in the settings.
TEST_F(LineTest, OptionsEntryEditsTheRulerAndStoresItsDefaults) {
  QPoint press(5, 5);
  TRuler ruler(press, kNoWindow, nullptr, nullptr);
  ruler.mWidth = 2.26f;
  QString title, shownWidth;
  QTimer::singleShot(0, [&]() {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* options = menu->actions().value(0);
    ASSERT_EQ(options->text(), "Options...");
    // The dialog opens from the menu's entry; fill it once it shows.
    QTimer::singleShot(0, [&]() {
      auto* dialog = qobject_cast<TLinePropertiesDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle();
      shownWidth = dialog->findChild<QLineEdit*>("lineWidth")->text();
      SaveScreenshot(dialog->grab().toImage(), "ruler_properties_dialog");
      dialog->findChild<QLineEdit*>("handleSize")->setText("7");
      dialog->findChild<QCheckBox*>("global")->setChecked(true);
      dialog->accept();
    });
    options->trigger();
    menu->hide();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  EXPECT_TRUE(ruler.contextMenuEvent(&event));
  EXPECT_EQ(title, "Ruler Properties");
  EXPECT_EQ(shownWidth, "2.3");
  EXPECT_FLOAT_EQ(ruler.mWidth, 2.3f);
  EXPECT_FLOAT_EQ(ruler.mHandleSize, 7.0f);
  QSettings settings;
  EXPECT_FLOAT_EQ(settings.value("RulerHandleSize").toFloat(), 7.0f);
  EXPECT_FALSE(settings.contains("LineHandleSize"));
}

// The microscope-parameter refinement: its record, the trial changes of each
// kind of parameter, refinements back to a known truth (focus and thickness
// of an image the engine's calculation chain made, with either cost, and a
// shifted target), its log file, a stop, and the refined structure file.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/ImageMatching.h"
#include "analysis/refinement/MicroscopeRefinementRun.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Random.h"
#include "core/numeric/TArray.h"
#include "core/progress/RunningCalculations.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "image/TImage.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/analysis/refinement/SaveChooser.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"
#include "tests/support/FileBytes.h"

extern TImage* gExperimentalImage;
extern TImage* gStandardDeviationImage;

namespace microscope_refinement_test {

constexpr double kPi = 3.14159265358979323846;

// The committed cell at defocus -400 A and eight slices, its image made by
// the engine's calculation chain, and the start: -300 A and six slices.
struct FocusTruth {
  QTemporaryDir dir;
  QString truthPath, startPath;
  std::unique_ptr<TImage> target;
  std::unique_ptr<TQuorixDataObject> start;

  FocusTruth() {
    EnsureCrystalResources();
    gAbort = false;
    gStandardDeviationImage = nullptr;
    truthPath = dir.filePath("truth.at");
    startPath = dir.filePath("start.at");
    const QByteArray cell = ReadAll(SourceTreePath("tests/analysis/refinement/fixtures/focus_cell.at"));
    EXPECT_TRUE(WriteAll(truthPath, cell));
    QByteArray moved = cell;
    moved.replace("24.000000,24.000000,3.000000", "18.000000,18.000000,3.000000");
    moved.replace("-400.000000,-400.000000,100.000000", "-300.000000,-300.000000,100.000000");
    EXPECT_NE(moved, cell);
    EXPECT_TRUE(WriteAll(startPath, moved));
    target = ImageOf(truthPath);
    start = std::make_unique<TQuorixDataObject>(startPath);
  }
  ~FocusTruth() {
    if (gExperimentalImage == target.get()) gExperimentalImage = nullptr;
  }

  static std::unique_ptr<TImage> ImageOf(const QString& path) {
    CapturingMessageSink quiet;
    TQuorixDataObject document(path);
    TSimulation& s = *document.mSimulation;
    bool handled = false;
    s.DoCommand(MessageId("calc"), &handled);
    std::unique_ptr<TArray> image(s.ImageLoadImage(0, kRealSpace));
    if (!image) return nullptr;
    auto made = std::make_unique<TImage>(image->Width(), image->Height(), FloatData, image->data, 90.0f);
    FlipCellRows(*made);
    made->mPhysicalWidth = made->mPhysicalHeight = 8.0f;
    made->mCalibrationX = 8.0f / float(made->Width()), made->mCalibrationY = 8.0f / float(made->Height());
    made->mCalibrationUnit = kAngstrom;
    made->UpdateCalibrationUnitString();
    return made;
  }

  std::shared_ptr<TMicroscopeRefinement> refinement() const {
    auto r = std::make_shared<TMicroscopeRefinement>(start->mSimulation);
    r->mOutputDirectory = dir.path();
    return r;
  }
};

void AddParameter(TMicroscopeRefinement& r, uint32_t code, float start, float step, float min, float max,
                  float start2 = 0.0f) {
  FittingParameter& p = r.parameters[r.numParameters++];
  p.code = code, p.startValue = start, p.startValue2 = start2, p.step = step, p.minValue = min, p.maxValue = max;
}

// A focus and thickness refinement from the start, on the truth's image or
// a given target.
void SetUpFocusAndThickness(TMicroscopeRefinement& r, int comparisonType) {
  r.comparisonType = comparisonType;
  AddParameter(r, DEFO, -300.0f, 100.0f, -100000.0f, 100000.0f);
  AddParameter(r, THIC, 18.0f, 3.0f, 0.0f, 1000.0f);
  r.startTemperature = 0.01f;
  r.endTemperature = 0.0001f;
  r.deltaTemperature = 0.7f;
  r.numAttemptsPerTemp = 6;
  r.numSuccessfulAttempts = 3;
  r.agreementLimit = 1.0e-6f;
}

// ---- the record ----

TEST(MicroscopeRefinementRecord, DefaultsAndCodes) {
  const FRect kept = gComparisonRect;
  gComparisonRect.top = 0.1, gComparisonRect.left = 0.2, gComparisonRect.bottom = 0.7, gComparisonRect.right = 0.9;
  const TMicroscopeRefinement r;
  gComparisonRect = kept;
  EXPECT_EQ(r.numParameters, 0);
  EXPECT_EQ(r.comparisonType, 0);
  EXPECT_EQ(r.numAttemptsAtTemperature, 0);
  EXPECT_FLOAT_EQ(r.startTemperature, 0.01f);
  EXPECT_FLOAT_EQ(r.endTemperature, 0.0001f);
  EXPECT_FLOAT_EQ(r.deltaTemperature, 0.9f);
  EXPECT_EQ(r.numAttemptsPerTemp, 25);
  EXPECT_EQ(r.numSuccessfulAttempts, 5);
  EXPECT_FLOAT_EQ(r.agreementLimit, 0.0001f);
  EXPECT_EQ(r.mLastParameterIndex, -1);
  EXPECT_EQ(r.mMovieFrameInterval, 1);
  EXPECT_FALSE(r.mWriteLog || r.mRecordMovie || r.mStopRequested);
  EXPECT_DOUBLE_EQ(r.comparisonRect.left, 0.2);
  EXPECT_DOUBLE_EQ(r.comparisonRect.bottom, 0.7);
  EXPECT_DOUBLE_EQ(ParameterFittingRecord().comparisonRect.right, 1.0);

  const struct {
    uint32_t code;
    const char* text;
  } codes[] = {{THIC, "THIC"}, {DEFO, "DEFO"}, {CS, "CS  "}, {DEL, "DEL "},
               {DIV, "DIV "},  {CTLT, "CTLT"}, {ASTI, "ASTI"}, {AST3, "AST3"}};
  for (const auto& c : codes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.code, (uint32_t(uint8_t(c.text[0])) << 24) | (uint32_t(uint8_t(c.text[1])) << 16) |
                          (uint32_t(uint8_t(c.text[2])) << 8) | uint32_t(uint8_t(c.text[3])));
  }
}

// ---- trial changes ----

// The draws one trial of a record with a single parameter makes.
struct Draws {
  double index, first, second;
};
Draws DrawsOf(uint64_t seed, double step, bool two) {
  Random::seedThisThread(seed);
  Draws d{};
  d.index = CreateRandomValue(1.0);
  if (two) {
    d.first = CreateRandomValue(step);
    d.second = CreateRandomValue(2.0 * kPi);
  } else {
    d.first = CreateRandomDisplacement(step);
  }
  return d;
}

TEST(MicroscopeRefinementTrials, ThicknessStepsInWholeSlicesFromTheSpecimen) {
  FocusTruth truth;
  auto r = truth.refinement();
  TRefinementSimulation& s = *r->refinementSimulation();
  ASSERT_FLOAT_EQ(s.fSliceThickness, 3.0f);
  ASSERT_FLOAT_EQ(float(r->mSpecimen->mThickness.x), 18.0f);
  // The current thickness is not the base: 30 A (the specimen's 18 plus
  // four slices), or the specimen's own 18 A.
  struct Case {
    const char* what;
    float current, step, min, max;
  } cases[] = {{"a step rounding to no slice, back to the specimen's thickness", 30.0f, 0.45f, 0.0f, 1000.0f},
               {"a step rounding to no slice at the specimen's thickness", 18.0f, 0.45f, 0.0f, 1000.0f},
               {"at or below the lower bound", 30.0f, 3.0f, 1000.0f, 5000.0f},
               {"beyond the upper bound", 30.0f, 3.0f, 0.0f, 18.5f},
               {"within the bounds", 30.0f, 5.0f, 0.0f, 1000.0f},
               {"within the bounds from the specimen's thickness", 18.0f, 3.0f, 0.0f, 1000.0f}};
  int returns = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    r->numParameters = 0;
    AddParameter(*r, THIC, 18.0f, c.step, c.min, c.max);
    for (uint64_t seed = 1; seed <= 40; ++seed) {
      s.SetImageThickness(c.current);
      const Draws d = DrawsOf(seed, c.step, false);
      const int n = inear(d.first);
      Random::seedThisThread(seed);
      int32_t index = 7;
      r->ModifyParameter(&index);
      float expected = 18.0f + 3.0f * float(n);
      if (expected <= c.min) expected = 3.0f;
      if (expected > c.max) expected -= 3.0f * float(n);
      // A draw of the slices there are changes nothing.
      if (std::fabs(expected - c.current) < 1.5f) {
        EXPECT_EQ(index, -1) << "n = " << n;
        EXPECT_FLOAT_EQ(s.fCurrentThickness, c.current);
        continue;
      }
      EXPECT_EQ(index, 0) << "n = " << n;
      if (n == 0) ++returns;
      EXPECT_FLOAT_EQ(s.fCurrentThickness, expected) << "n = " << n;
      EXPECT_FLOAT_EQ(r->parameters[0].value, expected);
      EXPECT_EQ(s.PropagatedSlices(), std::max(1, int(std::lround(expected / 3.0f))));
      if (c.max < 100.0f) EXPECT_LE(s.fCurrentThickness, 18.0f);
      if (c.min > 100.0f) EXPECT_FLOAT_EQ(s.fCurrentThickness, 3.0f);
    }
  }
  // A thickness refinement that has left the specimen's thickness comes
  // back to it by a draw of no slice.
  EXPECT_GT(returns, 0);
  // A restore brings the propagated slices back with the thickness.
  s.SetImageThickness(18.0f);
  s.SaveParameters();
  s.SetImageThickness(27.0f);
  s.RestoreParameters();
  EXPECT_EQ(s.PropagatedSlices(), 6);
}

TEST(MicroscopeRefinementTrials, ScalarStepsAreReversedAtTheirBounds) {
  FocusTruth truth;
  auto r = truth.refinement();
  TRefinementSimulation& s = *r->refinementSimulation();
  TMicroscope& m = *r->mMicroscope;
  struct Case {
    uint32_t code;
    float start, step, min, max;
  } cases[] = {{DEFO, -300.0f, 100.0f, -320.0f, -290.0f}, {DEFO, -300.0f, 100.0f, -100000.0f, 100000.0f},
               {CS, 1.2f, 0.5f, 1.0f, 1.3f},                {DIV, 0.2f, 0.3f, 0.0f, 0.25f},
               {DEL, 20.0f, 30.0f, 0.0f, 1000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(QByteArray::fromRawData(reinterpret_cast<const char*>(&c.code), 4)).toStdString());
    r->numParameters = 0;
    AddParameter(*r, c.code, c.start, c.step, c.min, c.max);
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      s.fCurrentFocus = m.focus = -300.0f, m.cs = 1.2e7f, m.divergence = 0.0002f, m.delta = 20.0f;
      const double d = DrawsOf(seed, c.step, false).first;
      double v = c.start + d;
      if (v < c.min) v -= d;
      if (v > c.max) v -= d;
      Random::seedThisThread(seed);
      int32_t index = -1;
      r->ModifyParameter(&index);
      EXPECT_EQ(index, 0);
      EXPECT_NEAR(r->parameters[0].value, v, 1e-4 * std::max(1.0, std::fabs(v)));
      switch (c.code) {
        case DEFO:
          EXPECT_FLOAT_EQ(m.focus, r->parameters[0].value);
          EXPECT_FLOAT_EQ(s.fCurrentFocus, r->parameters[0].value);
          break;
        case CS: EXPECT_NEAR(m.cs, v * 1e7, 10.0); break;
        case DIV: EXPECT_NEAR(m.divergence, v * 0.001, 1e-8); break;
        case DEL: EXPECT_NEAR(m.delta, v, 1e-4); break;
        default: break;
      }
    }
  }
}

TEST(MicroscopeRefinementTrials, AstigmatismStepsAndTheirAngleQuadrants) {
  FocusTruth truth;
  auto r = truth.refinement();
  TMicroscope& m = *r->mMicroscope;
  // No step: the vector is rebuilt from its magnitude and angle, each angle
  // in (-90, 270).
  const struct {
    float angle, expected;
  } quadrants[] = {{30.0f, 30.0f}, {120.0f, 120.0f}, {200.0f, 200.0f}, {300.0f, -60.0f}, {-100.0f, 260.0f},
                   {-45.0f, -45.0f}};
  for (uint32_t code : {ASTI, AST3}) {
    float& magnitude = code == ASTI ? m.astig2 : m.astig3;
    float& angle = code == ASTI ? m.astig2Angle : m.astig3Angle;
    for (const auto& q : quadrants) {
      SCOPED_TRACE(q.angle);
      r->numParameters = 0;
      AddParameter(*r, code, 0.0f, 0.0f, 0.0f, 100000.0f);
      magnitude = 50.0f, angle = q.angle;
      int32_t index = -1;
      r->ModifyParameter(&index);
      EXPECT_EQ(index, 0);
      EXPECT_NEAR(magnitude, 50.0f, 1e-3);
      EXPECT_NEAR(angle, q.expected, 1e-3);
      EXPECT_FLOAT_EQ(r->parameters[0].value2, angle);
    }
    magnitude = 0.0f, angle = 77.0f;
    int32_t index = -1;
    r->ModifyParameter(&index);
    EXPECT_FLOAT_EQ(angle, 0.0f) << "no vector has the angle 0";
  }
  // A step that would leave the bound is taken the other way.
  for (uint64_t seed = 1; seed <= 30; ++seed) {
    r->numParameters = 0;
    AddParameter(*r, ASTI, 0.0f, 40.0f, 0.0f, 100.0f);
    m.astig2 = 100.0f, m.astig2Angle = 30.0f;
    const Draws d = DrawsOf(seed, 40.0, true);
    const double u = 100.0 * std::sin(kPi / 6), v = 100.0 * std::cos(kPi / 6);
    double nu = u + d.first * std::sin(d.second), nv = v + d.first * std::cos(d.second);
    if (std::hypot(nu, nv) > 100.0) nu -= 2 * d.first * std::sin(d.second), nv -= 2 * d.first * std::cos(d.second);
    Random::seedThisThread(seed);
    int32_t index = -1;
    r->ModifyParameter(&index);
    EXPECT_NEAR(m.astig2, std::hypot(nu, nv), 1e-3);
    EXPECT_NEAR(m.astig2 * std::sin(m.astig2Angle * kPi / 180), nu, 1e-3);
    EXPECT_NEAR(m.astig2 * std::cos(m.astig2Angle * kPi / 180), nv, 1e-3);
  }
}

// g = h a* + k b* in Cartesian components, a along x, for a cell of
// lengths a, b and angle gamma (c perpendicular to both).
struct Cell {
  double a, b, gamma;
  void g(double h, double k, double& x, double& y) const {
    const double c = std::cos(gamma * kPi / 180), s = std::sin(gamma * kPi / 180);
    // Reciprocal vectors of a = (a, 0), b = (b c, b s).
    const double asx = 1.0 / a, asy = -c / (a * s), bsx = 0.0, bsy = 1.0 / (b * s);
    x = h * asx + k * bsx, y = h * asy + k * bsy;
  }
};

TEST(MicroscopeRefinementTrials, TiltStepsHaveTheirLengthInReciprocalSpace) {
  // An oblique cell: the Laue-circle centre moves by l = step 0.001 / lambda
  // in the direction drawn, whatever the cell's angle.
  QTemporaryDir dir;
  EnsureCrystalResources();
  QByteArray cell = ReadAll(SourceTreePath("tests/analysis/refinement/fixtures/focus_cell.at"));
  cell.replace("8.000000 8.000000 3.000000 90.000000 90.000000 90.000000",
               "7.000000 9.000000 3.000000 90.000000 90.000000 110.000000");
  ASSERT_TRUE(WriteAll(dir.filePath("oblique.at"), cell));
  CapturingMessageSink quiet;
  TQuorixDataObject document(dir.filePath("oblique.at"));
  auto r = std::make_shared<TMicroscopeRefinement>(document.mSimulation);
  TRefinementSimulation& s = *r->refinementSimulation();
  const Cell geometry{r->mSpecimen->mA, r->mSpecimen->mB, r->mSpecimen->mGamma * 180.0 / kPi};
  ASSERT_NEAR(geometry.gamma, 110.0, 1e-6);
  const double lambda = r->mMicroscope->wavelength;
  AddParameter(*r, CTLT, 0.0f, 5.0f, 0.0f, 10000.0f);
  s.fCrystalTilt.x = 0.7, s.fCrystalTilt.y = -0.4;
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    geometry.g(s.fCrystalTilt.x, s.fCrystalTilt.y, x0, y0);
    const Draws d = DrawsOf(seed, 5.0, true);
    Random::seedThisThread(seed);
    int32_t index = -1;
    r->ModifyParameter(&index);
    ASSERT_EQ(index, 0);
    geometry.g(s.fCrystalTilt.x, s.fCrystalTilt.y, x1, y1);
    const double l = d.first * 0.001 / lambda;
    EXPECT_NEAR(std::hypot(x1 - x0, y1 - y0), l, 1e-6 * std::max(1.0, l));
    EXPECT_NEAR(std::atan2(y1 - y0, x1 - x0), std::remainder(d.second, 2 * kPi), 1e-4);
    EXPECT_NEAR(r->parameters[0].value, 1000.0 * std::asin(lambda * std::hypot(x1, y1)), 1e-3);
    EXPECT_FLOAT_EQ(r->parameters[0].value2, float(s.fCrystalTilt.x));
    EXPECT_FLOAT_EQ(float(r->mSpecimen->mCrystalTilt.y), float(s.fCrystalTilt.y));
  }
}

// ---- runs ----

// Records what the run posts; may ask for a stop at a given point.
class RecordingProgress final : public ParameterRefinementProgress {
public:
  explicit RecordingProgress(std::shared_ptr<TMicroscopeRefinement> r) : refinement(std::move(r)) {}
  void setWindowTitle(const QString& t) override { title = t; }
  void setRunning() override { status = "Running..."; }
  void setStatus(const QString& t) override { status = t; }
  void postTemperature(const QString&) override {}
  void setEnergy(const QString& t) override { energies.append(t); }
  void setThickness(const QString&) override {}
  void setFocus(const QString& t) override { foci.append(t); }
  void setCs(const QString&) override {}
  void setDivergence(const QString&) override {}
  void setSpreadOfFocus(const QString&) override {}
  void setCrystalTilt(const QString&) override {}
  void setLaueHK(const QString&) override {}
  void setLaueHKL(const QString&) override {}
  void setTwoFoldAstigmatismMagnitude(const QString&) override {}
  void setTwoFoldAstigmatismAngle(const QString&) override {}
  void setThreeFoldAstigmatismMagnitude(const QString&) override {}
  void setThreeFoldAstigmatismAngle(const QString&) override {}
  void postChiSquare(int n, double value) override {
    points.push_back(value);
    EXPECT_EQ(n, int(points.size()));
    if (stopAtPoint == n) {
      stoppedFocus = refinement->refinementSimulation()->fCurrentFocus;
      // Control+Period and a script's Stop set gAbort; the window's Stop asks.
      if (stopWithAbort)
        gAbort = true;
      else
        refinement->mStopRequested = true;
      status = "Canceled";
    }
  }
  void setExperimentalImage(std::shared_ptr<TImage> image) override { experimental = std::move(image); }
  void setCalculatedImage(std::shared_ptr<TImage> image) override { calculated = std::move(image); }
  void updateCalculatedImage() override {}
  void setLogFileName(const QString& path) override { logPath = path; }
  void setMovieFileName(const QString& path) override { moviePath = path; }
  void setStopped() override { status = "Finished"; }
  void runEnded() override { ++ends; }
  QImage grabFrame() override {
    QImage frame(96, 64, QImage::Format_RGB32);
    frame.fill(QColor(20 * (++frames % 10), 100, 200));
    return frame;
  }

  std::shared_ptr<TMicroscopeRefinement> refinement;
  QString title, status, logPath, moviePath;
  int frames = 0;
  QStringList energies, foci;
  std::vector<double> points;
  std::shared_ptr<TImage> experimental, calculated;
  int stopAtPoint = -1, ends = 0;
  bool stopWithAbort = false;
  float stoppedFocus = 0.0f;
};

// Installs a recording window for the length of a test.
struct RecordingWindows {
  std::unique_ptr<RecordingProgress> window;
  ParameterRefinementProgressMaker kept;
  int stopAtPoint = -1;
  bool stopWithAbort = false;
  RecordingWindows() {
    kept = SetParameterRefinementProgressMaker([this](std::shared_ptr<TMicroscopeRefinement> r) {
      window = std::make_unique<RecordingProgress>(std::move(r));
      window->stopAtPoint = stopAtPoint;
      window->stopWithAbort = stopWithAbort;
      return window.get();
    });
  }
  ~RecordingWindows() { SetParameterRefinementProgressMaker(kept); }
};

TEST(MicroscopeRefinementRun, FocusAndThicknessBackToTheKnownTruth) {
  FocusTruth truth;
  ASSERT_NE(truth.target, nullptr);
  for (int type : {kParameterFitXCF, kParameterFitChiSquare}) {
    SCOPED_TRACE(type);
    gExperimentalImage = truth.target.get();
    RecordingWindows windows;
    CapturingMessageSink sink;
    // The cell has a second minimum at seven slices and -411 A, where about
    // a third of the runs from this start end; this seed's runs of both
    // costs reach the truth.
    Random::seedThisThread(6);
    auto r = truth.refinement();
    SetUpFocusAndThickness(*r, type);
    if (type == kParameterFitChiSquare) r->startTemperature = 0.1f, r->endTemperature = 0.001f;
    r->mWriteLog = true;
    ASSERT_TRUE(r->execute()) << sink.messages().join("\n").toStdString();
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join("\n").toStdString();
    const TRefinementSimulation& s = *r->refinementSimulation();
    EXPECT_NEAR(s.fCurrentFocus, -400.0f, 20.0f);
    EXPECT_FLOAT_EQ(s.fCurrentThickness, 24.0f);
    EXPECT_EQ(s.PropagatedSlices(), 8);
    EXPECT_FLOAT_EQ(r->mMicroscope->focus, s.fCurrentFocus);
    ASSERT_NE(windows.window, nullptr);
    EXPECT_EQ(windows.window->status, "Finished");
    EXPECT_EQ(windows.window->ends, 1);
    EXPECT_EQ(windows.window->title, "Parameter Refinement - start");
    ASSERT_GE(windows.window->points.size(), 2u);
    EXPECT_LT(windows.window->points.back(), windows.window->points.front());
    ASSERT_NE(r->mFinalImage, nullptr);
    EXPECT_EQ(r->mFinalImage->Width(), truth.target->Width());
    EXPECT_EQ(r->mFinalImage->GetName(), "Final Image at the end of Refinement");

    // The log: a header line, then accepted number, acceptances at the
    // temperature and cost, read by numpy as a table.
    const QString log = windows.window->logPath;
    EXPECT_TRUE(QFileInfo(log).fileName().startsWith("start_")) << log.toStdString();
    EXPECT_TRUE(ReadAll(log).startsWith("SuccessIndex\t#Successful Tries\tChi-Square\n"));
    QProcess python;
    python.start("/usr/bin/python3", {"-c", "import sys, numpy\nt = numpy.loadtxt(sys.argv[1], skiprows=1)\n"
                                   "assert t.ndim == 2 and t.shape[1] == 3\n"
                                   "assert (numpy.diff(t[:, 0]) == 1).all() and t[0, 0] == 1\n"
                                   "print(t.shape[0])",
                             log});
    if (!python.waitForFinished(20000) || python.exitCode() != 0) {
      ADD_FAILURE() << python.readAllStandardError().toStdString();
    } else {
      EXPECT_GT(python.readAllStandardOutput().trimmed().toInt(), 1);
    }
  }
}

TEST(MicroscopeRefinementRun, FourierAmplitudesFindTheFocusOfAShiftedTargetAndItsShift) {
  FocusTruth truth;
  ASSERT_NE(truth.target, nullptr);
  // The target moved cyclically by (5, -3) pixels.
  TImage shifted(*truth.target);
  const int w = shifted.Width(), h = shifted.Height();
  const float* from = truth.target->GetArray()->data;
  float* to = shifted.GetArray()->data;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) to[((y - 3 + h) % h) * w + (x + 5) % w] = from[y * w + x];
  shifted.GetArray()->InvalidateStatistics();
  gExperimentalImage = &shifted;
  RecordingWindows windows;
  CapturingMessageSink sink;
  Random::seedThisThread(23);
  auto r = truth.refinement();
  SetUpFocusAndThickness(*r, kParameterFitFourierXCF);
  // The amplitudes change slowly with the focus: the cost near the truth is
  // a few 1e-5.
  r->endTemperature = 1.0e-6f;
  r->deltaTemperature = 0.6f;
  ASSERT_TRUE(r->execute()) << sink.messages().join("\n").toStdString();
  gExperimentalImage = nullptr;
  EXPECT_NEAR(r->refinementSimulation()->fCurrentFocus, -400.0f, 20.0f);
  EXPECT_FLOAT_EQ(r->refinementSimulation()->fCurrentThickness, 24.0f);
  ASSERT_NE(windows.window, nullptr);
  const QString last = windows.window->energies.last();
  const QRegularExpression form(R"(^\d+\.\d{4}, Shift: \((-?\d+),(-?\d+)\)$)");
  const QRegularExpressionMatch match = form.match(last);
  ASSERT_TRUE(match.hasMatch()) << last.toStdString();
  const int sx = match.captured(1).toInt(), sy = match.captured(2).toInt();
  EXPECT_EQ(((sx + 5) % w + w) % w, 0) << last.toStdString();
  EXPECT_EQ(((sy - 3) % h + h) % h, 0) << last.toStdString();
  EXPECT_TRUE(gEstimateImageShift == false && gCalculateExactFTXCF == true) << "the settings are put back";
}

TEST(MicroscopeRefinementRun, AStopKeepsTheLastAcceptedParametersAndAnUnwritableLogDoesNotEndTheRun) {
  FocusTruth truth;
  gExperimentalImage = truth.target.get();
  RecordingWindows windows;
  windows.stopAtPoint = 2;
  CapturingMessageSink sink;
  Random::seedThisThread(5);
  auto r = truth.refinement();
  SetUpFocusAndThickness(*r, kParameterFitXCF);
  r->numParameters = 1;
  r->mWriteLog = true;
  r->mOutputDirectory = truth.dir.filePath("missing/folder");
  ASSERT_TRUE(r->execute());
  gExperimentalImage = nullptr;
  ASSERT_NE(windows.window, nullptr);
  EXPECT_EQ(windows.window->points.size(), 2u);
  EXPECT_EQ(windows.window->status, "Canceled");
  EXPECT_EQ(windows.window->ends, 1);
  EXPECT_FLOAT_EQ(r->refinementSimulation()->fCurrentFocus, windows.window->stoppedFocus);
  EXPECT_FLOAT_EQ(r->mMicroscope->focus, windows.window->stoppedFocus);
  EXPECT_TRUE(sink.log().contains("could not be created")) << sink.log().toStdString();
  EXPECT_TRUE(sink.messages().isEmpty());
  ASSERT_NE(r->mFinalImage, nullptr);
  EXPECT_EQ(r->mFinalImage->GetName(), "Last Accepted Image for Refinement");
}

// A stop (gAbort) ends the run with the last accepted image; the run takes
// it back when it is the one work and leaves it to the script whose step it
// is.
TEST(MicroscopeRefinementRun, AStopIsTakenBackAloneAndStaysForTheScript) {
  FocusTruth truth;
  for (const bool inScript : {false, true}) {
    SCOPED_TRACE(inScript ? "in a script" : "alone");
    gExperimentalImage = truth.target.get();
    RecordingWindows windows;
    windows.stopAtPoint = 2;
    windows.stopWithAbort = true;
    CapturingMessageSink sink;
    Random::seedThisThread(5);
    auto r = truth.refinement();
    SetUpFocusAndThickness(*r, kParameterFitXCF);
    r->numParameters = 1;
    std::optional<WorkScope> script;
    if (inScript) script.emplace(QStringLiteral("the script \"a\""));
    ASSERT_TRUE(r->execute());
    gExperimentalImage = nullptr;
    EXPECT_EQ(gAbort.load(), inScript);
    gAbort = false;
    ASSERT_NE(windows.window, nullptr);
    EXPECT_EQ(windows.window->points.size(), 2u);
    ASSERT_NE(r->mFinalImage, nullptr);
    EXPECT_EQ(r->mFinalImage->GetName(), "Last Accepted Image for Refinement");
  }
}

TEST(MicroscopeRefinementRun, TheMovieOfTheWindowIsReadByFfprobe) {
  FocusTruth truth;
  gExperimentalImage = truth.target.get();
  RecordingWindows windows;
  CapturingMessageSink sink;
  auto r = truth.refinement();
  SetUpFocusAndThickness(*r, kParameterFitXCF);
  r->numParameters = 1;
  r->deltaTemperature = 0.2f, r->numAttemptsPerTemp = 3;
  r->mRecordMovie = true;
  r->mMovieFrameInterval = 0;
  ASSERT_TRUE(r->execute());
  gExperimentalImage = nullptr;
  ASSERT_NE(windows.window, nullptr);
  const QString movie = windows.window->moviePath;
  EXPECT_TRUE(QFileInfo(movie).fileName().startsWith("start_") && movie.endsWith(".mpg")) << movie.toStdString();
  EXPECT_GE(windows.window->frames, 3) << "the first frame, frames of the run and the last";
  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", movie});
  if (!ffprobe.waitForStarted(10000)) GTEST_SKIP() << "no ffprobe";
  ASSERT_TRUE(ffprobe.waitForFinished(30000));
  const QStringList probed = QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().split(',');
  ASSERT_GE(probed.size(), 4) << ffprobe.readAllStandardError().toStdString();
  EXPECT_EQ(probed.mid(0, 4), (QStringList{"mpeg2video", "96", "64", QString::number(windows.window->frames)}));
}

TEST(MicroscopeRefinementRun, ChecksRefuseTheRunWithTheirMessages) {
  FocusTruth truth;
  TImage pixels(*truth.target), wide(*truth.target), nanometres(*truth.target);
  pixels.mCalibrationUnit = kPixels;
  wide.mPhysicalWidth = 8.6f;
  nanometres.mCalibrationUnit = kNanometer;
  nanometres.mCalibrationX = nanometres.mCalibrationY = truth.target->mCalibrationX / 10.0f;
  struct Case {
    const char* what;
    TImage* image;
    int parameters;
    float cooling;
    int attempts;
    const char* message;  // null: runs
  } cases[] = {
      {"no parameter", truth.target.get(), 0, 0.8f, 10, "No fitting parameters have been specified"},
      {"no image", nullptr, 1, 0.8f, 10, "You haven't loaded an experimental image"},
      {"pixels", &pixels, 1, 0.8f, 10, "The Image has not been calibrated. Please calibrate first"},
      {"cooling 1", truth.target.get(), 1, 1.0f, 10, "The cooling factor 1 must lie between 0 and 1"},
      {"cooling 0", truth.target.get(), 1, 0.0f, 10, "The cooling factor 0 must lie between 0 and 1"},
      {"no attempts", truth.target.get(), 1, 0.8f, 0, "The number of attempts per temperature (0) must be at least 1"},
      {"width", &wide, 1, 0.8f, 10,
       "The dimensions do not match. Simulated Image: 8.0x8.0 A, Experimental Image: 8.6x8.0 A"},
      {"nanometres", &nanometres, 1, 0.8f, 10, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gExperimentalImage = c.image;
    CapturingMessageSink sink;
    auto r = truth.refinement();
    SetUpFocusAndThickness(*r, kParameterFitXCF);
    r->numParameters = c.parameters;
    r->deltaTemperature = c.cooling;
    r->numAttemptsPerTemp = c.attempts;
    r->endTemperature = 0.005f;
    EXPECT_EQ(r->execute(), c.message == nullptr);
    if (c.message)
      EXPECT_EQ(sink.messages(), QStringList{c.message});
    else
      EXPECT_EQ(c.image->mCalibrationUnit, kNanometer) << "the loaded image keeps its calibration";
  }
  gExperimentalImage = nullptr;
}

TEST(MicroscopeRefinementRecord, SavedParametersAreReadBack) {
  FocusTruth truth;
  auto r = truth.refinement();
  TRefinementSimulation& s = *r->refinementSimulation();
  TMicroscope& m = *r->mMicroscope;
  s.fCurrentFocus = m.focus = -432.5f;
  s.SetImageThickness(27.0f);
  m.cs = 0.85e7f, m.divergence = 0.00035f, m.delta = 33.0f;
  m.astig2 = 12.5f, m.astig2Angle = 40.0f, m.astig3 = 250.0f, m.astig3Angle = -20.0f;
  s.fCrystalTilt.x = 0.25, s.fCrystalTilt.y = -0.5;
  InstalledSaveChooser installed(truth.dir.filePath("refined.at"));
  const SaveChooser& dialogs = installed.chooser;
  ASSERT_TRUE(r->SaveRefinedParameters());
  EXPECT_EQ(dialogs.prompt, "Save structure file as:");
  EXPECT_EQ(dialogs.proposed, truth.dir.path() + "/Refined start.at");
  TQuorixDataRec record;
  const QByteArray text = ReadAll(dialogs.path);
  ASSERT_TRUE(ReadStructureText(text.constData(), record, StructureTextReader::Record)) << text.constData();
  EXPECT_FLOAT_EQ(record.defocus[0], -432.5f);
  EXPECT_FLOAT_EQ(record.thickness[0], 27.0f);
  EXPECT_NEAR(record.cs, 0.85f, 1e-5);
  EXPECT_NEAR(record.divergence, 0.35f, 1e-5);
  EXPECT_FLOAT_EQ(record.spreadOfFocus, 33.0f);
  EXPECT_FLOAT_EQ(record.astig2, 12.5f);
  EXPECT_FLOAT_EQ(record.astig2Angle, 40.0f);
  EXPECT_FLOAT_EQ(record.astig3, 250.0f);
  EXPECT_FLOAT_EQ(record.astig3Angle, -20.0f);
  EXPECT_FLOAT_EQ(record.laueCentre[0], 0.25f);
  EXPECT_FLOAT_EQ(record.laueCentre[1], -0.5f);
  EXPECT_EQ(record.numAtoms, 2);
}

}  // namespace microscope_refinement_test

#pragma once
// The analysis of a complex exit wave propagated through focus at its atom
// columns. The value of the wave at a column, followed through a focus
// series, traces a curve close to a circle in the complex plane, and the
// circles of all columns pass near one common point. The analysis fits a
// circle to every column, estimates and refines the common point, refits the
// circles through it, measures how fast each column's value moves from focus
// to focus (the separations) and turns the angle of every value about its
// circle centre, counted from the common point, into a focus offset per
// column.
//
// One state serves both propagation windows: the column window (a script's
// table of column values and the wave) and the peak window (a wave and its
// peak list). The windows read their forms and hand the settings in; the
// status line, the progress bar, the wave pane, the plot and the log go
// through ColumnPropagationDisplay. Everything runs on the interface thread;
// the loops hand the interface its events (at most every 50 ms in the
// iterations), poll gAbort and clear it when they end. While one operation
// runs, any other called on the same state returns at once.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/progress/EngineHooks.h"

class TArray;
class TImage;
class TImage3D;

// The settings the two windows share: a new window opens with those of the
// last propagation.
struct TPropagateColumnsRecord {
  int64_t numSteps = 20;
  int64_t averageRadius = 0;  // pixels
  float sampling = 0.2f;      // Å per pixel
  float voltage = 300.0f;     // kV
  float focusStep = 1.0f;     // Å
  float startFocus = 0.0f;    // Å, peak window
  float endFocus = 20.0f;     // Å, peak window
  bool twoSided = false;      // column window: the series centred on the wave
};
extern TPropagateColumnsRecord gPropagateColumnsRecord;

struct FittedCircleRecord {
  float startX = 0.0f, startY = 0.0f;  // the column's position (column 0 of its values)
  float centerX = 0.0f, centerY = 0.0f;
  float radius = 0.0f;
};

// A point of the complex plane; (-1, -1) stands for "not set".
struct ComplexPlanePoint {
  double x = -1.0, y = -1.0;
  bool isSet() const { return !(x == -1.0 && y == -1.0); }
};

// What the windows show of a running analysis. Every call has a default
// that does nothing, so tests implement only what they look at.
class ColumnPropagationDisplay {
public:
  virtual ~ColumnPropagationDisplay() = default;
  virtual void setStatus(const QString&) {}
  // The wave pane shows the image (the working copy of a series); null: the
  // window's own wave again.
  virtual void showWave(TImage*) {}
  // The peak window's pane shows its focus series.
  virtual void showFocusSeries(TImage3D*) {}
  virtual void openProgress(const QString&) {}
  virtual void setProgress(int) {}
  virtual void closeProgress() {}
  virtual void handleEvents() { ProcessEngineEvents(); }
  virtual void repaintPlot() {}
  // The plot rectangle in pixels (the peak window keeps equal scales on
  // both axes); 0 when there is no plot.
  virtual int plotWidth() const { return 0; }
  virtual int plotHeight() const { return 0; }
  // The plot's home range (min real, max real, min imaginary, max
  // imaginary) and its view (left, right, bottom, top).
  virtual void setPlotRanges(const float (&)[4], const float (&)[4]) {}
  // The window's Option (Alt) key: FindCommonPoint then starts from the
  // circle intersections.
  virtual bool optionKeyDown() const { return false; }
  virtual void openLog() {}
  // A graph window of the image under the title; the window takes it.
  virtual void showGraph(TImage* image, const QString& title);
};

enum class PropagationWindowKind { Columns, Peaks };

// The column window's form: n steps on one side of the wave (2n + 1 values
// centred on it when two-sided, n + 1 from it otherwise).
struct ColumnSeriesSettings {
  int numSteps = 20;
  float focusStep = 1.0f;
  float voltage = 300.0f;
  float sampling = 0.2f;
  bool twoSided = false;
};

// The peak window's form: start to end by about the step (the step is
// adjusted to divide the range).
struct PeakSeriesSettings {
  float startFocus = 0.0f;
  float endFocus = 20.0f;
  float focusStep = 1.0f;
  int averageRadius = 0;
  float voltage = 300.0f;
  float sampling = 0.2f;
};

struct ColumnPosition {
  float x = 0.0f, y = 0.0f;
};

class TColumnPropagation {
public:
  TColumnPropagation(PropagationWindowKind kind, ColumnPropagationDisplay* display);
  ~TColumnPropagation();
  TColumnPropagation(const TColumnPropagation&) = delete;
  TColumnPropagation& operator=(const TColumnPropagation&) = delete;

  // ---- inputs ----
  // A copy of the complex exit wave; it is never changed.
  void SetWave(const TImage* wave);
  const TImage* Wave() const { return mWave.get(); }
  // The columns' positions in pixels, from the peak list.
  void SetPositions(std::vector<ColumnPosition> positions) { mPositions = std::move(positions); }
  const std::vector<ColumnPosition>& Positions() const { return mPositions; }
  // A script's table: N rows of F + 1 complex values, the position
  // (x + i y) first, then the value at every focus; step and two-sidedness
  // give the foci. The propagated stage without a propagation.
  bool SetColumnValues(const TArray& table, float focusStep, bool twoSided);

  // ---- the focus series ----
  // Each fills the values of every column at every focus (the propagated
  // stage; earlier results are cleared). False after a message for a zero
  // step, no columns or no wave, or while another operation runs.
  bool PropagateColumns(const ColumnSeriesSettings& settings);
  bool PropagatePeaks(const PeakSeriesSettings& settings);
  // The peak window's focus series volume (section i: the wave at start +
  // i·step, reached step by step).
  bool PropagateExitWave(const PeakSeriesSettings& settings);

  // ---- circles and the common point ----
  bool FitCircles();
  bool FitCircleToCenters();
  // Least-squares radical centre; false after a message for centres on one
  // line (the arguments then keep their values).
  bool EstimateCommonPoint(float& x, float& y);
  // The mean of the chosen circle intersections; false after a message when
  // none is kept.
  bool EstimateCommonPoint2(float& x, float& y);
  bool FindCommonPoint();
  bool FitToCommonPoint();
  // Shifts every column's values so that its circle centre is the origin.
  bool CenterCircles();

  // ---- separations and focus offsets ----
  bool FindPropagatedPeakSeparations();
  bool FitPeakSeparationsToCosines();
  bool FitCommonPointToCosineFittedPeaks();
  bool FitCosineFittedPeaksToCommonPoint();
  bool FindFocusOffsets();

  // ---- peaks ----
  // Removes column k and its entry from every per-column result (values,
  // circles, fit quality, separations, the fitted separation points,
  // opposite points, focus offsets, positions); the means follow. False
  // for an index out of range or while an operation runs.
  bool RemovePeak(int k);
  // Drops the values and every result, back to the stage before a
  // propagation (the positions stay). False while an operation runs.
  bool ClearValues();

  // ---- reading the state ----
  PropagationWindowKind Kind() const { return mKind; }
  bool Running() const { return mRunning; }
  bool Propagated() const { return !mPeakValues.empty(); }
  int NumPeaks() const { return mNumPeaks; }
  int NumFocusValues() const { return mNumFocusValues; }
  // Column j (0: the position, 1..F: focus j - 1) of column i's values.
  float Real(int i, int j) const { return mPeakValues[size_t(i) * rowLength() + size_t(j)]; }
  float Imag(int i, int j) const { return mPeakValues[size_t(mNumPeaks + i) * rowLength() + size_t(j)]; }
  // The focus of value column j (1..F) in Å.
  double FocusOfValue(int j) const { return mFirstFocus + double(j - 1) * mFocusStep; }
  double FirstFocus() const { return mFirstFocus; }
  // The mean over all columns of the value at each focus (re, im pairs).
  const std::vector<float>& MeanValues() const { return mMeanValues; }

  // ---- state the windows and the plot read and set ----
  // Values: 2N rows of F + 1 (row i the real parts of column i, row N + i
  // its imaginary parts), and a copy taken right after propagation.
  std::vector<float> mPeakValues, mOriginalPeakValues;
  std::vector<float> mMeanValues;
  float mMinReal = 0.0f, mMaxReal = 0.0f, mMinImag = 0.0f, mMaxImag = 0.0f;
  float mPlotLeft = 0.0f, mPlotRight = 0.0f, mPlotBottom = 0.0f, mPlotTop = 0.0f;
  std::unique_ptr<TImage3D> mFocusSeries;
  int mNumFocusSteps = 0;
  float mFocusStart = 0.0f, mFocusEnd = 0.0f;
  float mFocusStep = 0.0f;
  float mVoltage = 300.0f, mSampling = 0.2f;
  int mAverageRadius = 0, mAveragePixelCount = 1;
  bool mTwoSided = false;
  bool mFitAmplitudeMaximum = false, mFitPhaseMaximum = false, mUseMeanValues = false;

  std::vector<FittedCircleRecord> mCircles;
  std::vector<float> mChiSquares;
  float mCenterCircle[3] = {0.0f, 0.0f, 0.0f};
  ComplexPlanePoint mCommonPointEstimate, mSpecifiedCommonPoint, mCommonPoint;
  int mNumIntersections = 0;
  // The passes of the last FindCommonPoint before the one that ended it.
  int mCommonPointPasses = 0;
  // Separations: N rows of F - 1; the value after the largest separation of
  // each column (re, im) and its pair index; the stretch of values each
  // separation circle was fitted to (row 0 real parts, row 1 imaginary).
  std::vector<float> mPeakSeparations;
  std::vector<float> mMaxSeparationValues;
  std::vector<int> mMaxSeparationIndices;
  std::vector<std::vector<float>> mSeparationFitPoints;
  std::vector<float> mFocusOffsets;
  std::vector<ComplexPlanePoint> mOppositePoints;

  // Fit settings: the step factor multiplies the Gauss-Newton step (1: the
  // full step).
  int mMaxIterations = 1000000;
  float mGamma = 1.0f;
  float mTargetChiSquare = 1e-5f;
  short mFitMethod = 1;
  bool mLogProgress = false;
  bool mUseSpecifiedEstimate = false;
  bool mFitting = false;

private:
  class RunGuard;
  void refreshMeans();
  size_t rowLength() const { return size_t(mNumFocusValues) + 1; }
  void clearAnalysis();
  // False after a message without a wave, without columns (when they are
  // needed) or for a zero step.
  bool canPropagate(float focusStep, bool needsPositions) const;
  // The peak window's range: the steps, and the step adjusted to divide it,
  // into the state and the record (which keeps the typed step or that one).
  void takePeakRange(const PeakSeriesSettings& settings, bool recordTypedStep);
  void clearOppositePoints() { mOppositePoints.clear(); }
  bool fillValues(int numValues, double firstFocus, float step, bool peakWindow);
  void setRanges();
  void squarePlotWindow();
  void report(const QString& text) const;
  void keepResponsive(bool force);
  bool refitThroughCommonPoint(int peak, const std::vector<float>& points, float& chi, bool& stopAll);
  std::vector<float> valuesOf(int peak) const;

  PropagationWindowKind mKind;
  ColumnPropagationDisplay* mDisplay;
  std::unique_ptr<ColumnPropagationDisplay> mOwnDisplay;
  std::unique_ptr<TImage> mWave;
  std::vector<ColumnPosition> mPositions;
  int mNumPeaks = 0;
  int mNumFocusValues = 0;
  double mFirstFocus = 0.0;
  bool mRunning = false;
  int64_t mLastEvents = 0;
};

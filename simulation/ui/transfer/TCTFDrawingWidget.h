#pragma once
// The plot of the one-dimensional transfer-function window: sin χ(g) damped
// by the envelopes of temporal and spatial coherence, optionally with the
// undamped curve and the envelope, and bars at the lengths of the current
// simulation's zone-axis reflections scaled by their structure factors.
// χ and the envelopes come from the microscope's TransferFunction.

#include <QWidget>
#include <vector>

#include "display/plot/GraphProperties.h"

class QColor;
class QPainter;
class TMicroscope;

// Structure factors of the zone reflections in the order of the
// zone-reflection table (gHKL); a first entry of 0 means not computed. Every
// new 1-D window clears it.
constexpr int kMaxStructureFactors = 10000;
extern float gStructureFactor[kMaxStructureFactors];

// One bar of the reflection marks: its length g (1/Å), its height (the
// structure factor relative to the first) and its indices.
struct CTFReflectionBar {
  float g;
  float height;
  int h, k, l;
};
// The bars below gmax: of reflections of equal length only the first, none
// whose relative structure factor is 0.01 or less; none at all while the
// factors are not computed.
std::vector<CTFReflectionBar> CTFReflectionBars(float gmax);

class TCTFDrawingWidget : public QWidget {
  Q_OBJECT

public:
  explicit TCTFDrawingWidget(QWidget* parent = nullptr);

  void SetMicroscope(TMicroscope* microscope) { mMicroscope = microscope; }
  // Recomputes every curve from the microscope.
  void updateCTF();
  void PlotReflections(QPainter& painter);

  int NumberOfSamples() const { return mNumSamples; }
  float PlottedGMax() const { return mPlottedGMax; }
  float FixedGMax() const { return mFixedGMax; }
  const std::vector<float>& Frequencies() const { return mG; }
  const std::vector<float>& DampedCurve() const { return mDamped; }
  const std::vector<float>& UndampedCurve() const { return mUndamped; }
  const std::vector<float>& UpperEnvelope() const { return mPlusEnvelope; }
  const GraphProperties& CurveProperties() const { return mCurveProperties; }

public Q_SLOTS:
  void setUseGridOption(bool on);
  void setDrawDampingOption(bool on);
  void setUseReciprocalUnitsOption(bool on);
  // On: computes the structure factors of the current simulation's zone
  // reflections when they are not computed yet.
  void setMarkReflectionsOption(bool on);
  void setLabelReflectionsOption(bool on);
  void setDrawFilled(bool on);
  void setDrawLine(bool on);
  void setDrawFilledLine(bool on);
  void setGraphColor(QColor color);
  void setAutoScale(bool on);
  // A number above 0.1 becomes the fixed g max; other texts change nothing.
  void setGMax(QString text);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TMicroscope* mMicroscope = nullptr;  // the window's, not owned
  GraphProperties mCurveProperties;
  bool mUseReciprocalUnits = true;
  bool mUseGrid = true;
  bool mDrawDamping = false;
  bool mMarkReflections = false;
  bool mLabelReflections = false;
  bool mAutoScale = true;
  float mFixedGMax = 1.2f;
  int mNumSamples = 2048;
  std::vector<float> mSpatialEnvelope, mTemporalEnvelope, mUndamped, mDamped, mG, mPlusEnvelope, mMinusEnvelope;
  float mPlottedGMax = 1.2f;
};

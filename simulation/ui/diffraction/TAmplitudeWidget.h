#pragma once
// The Pendellösung plot of the amplitude window: the amplitude (or its
// square) of every visible stored reflection against specimen thickness,
// and with the phase switch on, their unwrapped phases (units of π) in a
// second plot below, each reflection in a colour of its own with a legend.
// Drawn with the plotting layer; the widget keeps its own copy of the record
// and of the amplitude array, whose phases it unwraps once in setData.

#include <QWidget>

#include <vector>

#include "core/drawing/Colors.h"
#include "core/numeric/Vectors.h"
#include "simulation/multislice/StoredAmplitudes.h"

class QListWidgetItem;
class QPainter;

class TAmplitudeWidget : public QWidget {
  Q_OBJECT

public:
  explicit TAmplitudeWidget(QWidget* parent = nullptr);
  ~TAmplitudeWidget() override;

  // Copies the record and its amplitudes, gives every reflection its colour
  // (hue stepped by 1/N from red), unwraps the phases and takes the maxima.
  void setData(const TAmplitudeDataRecord& record);

  bool hasData() const { return mDataSet; }
  bool drawsIntensity() const { return mDrawIntensity; }
  bool drawsPhase() const { return mDrawPhase; }
  const TAmplitudeDataRecord& record() const { return mRecord; }
  // N × T (modulus, unwrapped phase / π), reflection-minor.
  const Cmplx* amplitudes() const { return mAmplitudes.data(); }
  bool isVisible(int reflection) const { return mVisible[size_t(reflection)]; }
  TRGBColor color(int reflection) const { return mColors[size_t(reflection)]; }
  // Over the visible reflections: 1.2 × the largest amplitude and 1.2 × the
  // largest absolute unwrapped phase; 0 when none is visible.
  float maxAmplitude() const { return mMaxAmplitude; }
  float maxPhase() const { return mMaxPhase; }

  void plotAmplitudes(QPainter& painter);
  void plotPhases(QPainter& painter);
  // The curves and legend entries of one reflection; with the frame, its
  // plots' frames, axes and titles as well.
  void plotReflection(QPainter& painter, int index, bool withFrame);

public Q_SLOTS:
  void setDrawIntensity(bool on);
  void setDrawAmplitude(bool on);
  void setDrawPhase(bool on);
  // A click on the reflection list: the reflection shows exactly when its
  // item is checked, and the vertical ranges follow the visible ones.
  void reflectionClicked(QListWidgetItem* item);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void computeOverallMaxima();
  float curveValue(int reflection, int t, bool phase) const;
  void drawCurve(QPainter& painter, int reflection, bool phase);
  void drawLegendEntry(QPainter& painter, int reflection, float squareY, float textY);
  void setAmplitudePlotArea();
  void setPhasePlotArea();
  void drawAmplitudeAxes(QPainter& painter);
  void drawPhaseAxes(QPainter& painter);

  TAmplitudeDataRecord mRecord;
  std::vector<Cmplx> mAmplitudes;
  std::vector<float> mThicknesses;
  std::vector<float> mCurve;  // the values of one curve
  std::vector<TRGBColor> mColors;
  std::vector<float> mReflectionMaxAmplitude;
  std::vector<float> mReflectionMaxPhase;
  std::vector<bool> mVisible;
  float mMaxAmplitude = 0.0f;
  float mMaxPhase = 0.0f;
  bool mDataSet = false;
  bool mDrawIntensity = true;
  bool mDrawPhase = false;
};

#pragma once
// The 1-D transfer-function window ("Contrast Transfer Function"): sin χ(g)
// damped by the coherence envelopes against spatial frequency, with the
// undamped curve and the envelope on request and bars at the current
// simulation's zone-axis reflections. Six spin boxes (focus, Cs, C5,
// divergence, spread of focus, voltage) change the window's own copy of the
// microscope; the curve follows at once.

#include "gui/TWindow.h"
#include "image/microscope/TMicroscope.h"

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class TCTFDrawingWidget;

class TCTFWindow : public TWindow {
  Q_OBJECT

public:
  TCTFWindow(const TMicroscope* microscope, QWidget* parent);
  ~TCTFWindow() override;

  TCTFDrawingWidget* Graph() const { return mGraph; }
  const TMicroscope& Microscope() const { return mMicroscope; }

public Q_SLOTS:
  void updateFocus(double value);
  void updateCs(double value);
  void updateCs5(double value);
  void updateDivergence(double value);
  void updateDelta(double value);
  void updateVoltage(double value);
  void setFocusStep(const QString& text);
  void setCsStep(const QString& text);
  void setCs5Step(const QString& text);
  void setDivergenceStep(const QString& text);
  void setDeltaStep(const QString& text);
  void setVoltageStep(const QString& text);
  void enableLabelGVectors(bool on);

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void connectControls();
  void recompute();
  // "Draw Zone Axis G-Vectors" needs a current simulation.
  void updateReflectionChoice();

  TMicroscope mMicroscope;
  TCTFDrawingWidget* mGraph = nullptr;
  QDoubleSpinBox* mSpins[6] = {};  // focus, cs, cs5, divergence, delta, voltage
  QLineEdit* mSteps[6] = {};
  bool mReady = false;
};

#pragma once
// "Focus Determination": the result of the single-image focus search for
// checking and adjusting by eye. Left, the radial profile of the power
// spectrum as bars with the squared transfer function of the current values
// and the numbered ring markers; right, the 512 x 512 power spectrum with
// the ring circles in its lower half. Spin boxes hold focus, Cs, fifth-order
// Cs, divergence, spread of focus and voltage, each with an editable step;
// a change redraws the curve, and dragging a ring marker sets the focus at
// which that ring lies where it was dropped (the other rings follow).

#include <QString>

#include <vector>

#include "gui/TWindow.h"
#include "analysis/focus/FocusRings.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class TDefocusWindowGraphWidget;
class TDefocusWindowImageWidget;
class TImage;

class TDefocusWindow : public TWindow {
  Q_OBJECT

public:
  // The record's values, the radial profile (copied) of count points spaced
  // by sampling (1/Å), and whether the rings are numbered positively.
  TDefocusWindow(const CTFRecord* record, const float* profile, short count, float sampling, bool positive,
                 QWidget* parent = nullptr);
  ~TDefocusWindow() override;

  // Hands the power-spectrum picture to the picture view, which owns it.
  void setPowerSpectrum(TImage* picture);
  // Recomputes the curve and repaints the graph.
  void updateCTF();
  // Re-places all rings from a record and repaints both views.
  void UpdateRings(const CTFRecord* record);

  // The graph's pixels of the profile and the curve.
  const std::vector<float>& ScaledProfile() const { return mScaledProfile; }
  const std::vector<float>& Curve() const { return mCurve; }
  bool LogarithmicProfile() const { return mLogarithmic; }
  float Focus() const { return mFocus; }
  CFocusRingList& Rings() { return mRings; }
  TDefocusWindowGraphWidget* Graph() const { return mGraph; }
  TDefocusWindowImageWidget* Picture() const { return mPicture; }
  // Shows a line of text under the graph (the search's own note).
  void SetMessage(const QString& text);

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
  void SetFocusValue(float focus);
  void setTrackCTF(bool on);

private:
  void buildForm(const CTFRecord& record);
  void scaleProfile(const float* profile);
  QDoubleSpinBox* spinBox(const char* name) const;

  float mFocus = 0.0f;      // Å
  float mCs = 0.6f;         // mm
  float mDivergence = 0.2f; // mrad
  float mDelta = 30.0f;     // Å
  float mVoltage = 300.0f;  // kV
  CTFRecord mRecordSteps;   // the record's step fields, kept
  std::vector<float> mCurve;
  std::vector<float> mScaledProfile;
  short mCount = 0;
  float mSampling = 1.0f;
  bool mTracking = true;
  bool mLogarithmic = false;
  CFocusRingList mRings;
  TDefocusWindowGraphWidget* mGraph = nullptr;
  TDefocusWindowImageWidget* mPicture = nullptr;
  QCheckBox* mTrackFocus = nullptr;
  QLabel* mMessage = nullptr;
};

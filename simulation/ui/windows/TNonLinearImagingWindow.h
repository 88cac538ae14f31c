#pragma once
// The non-linear imaging window: pairs of reflections g1, g2 entered by their
// indices, each contributing to the image Fourier component G = g1 − g2 with
// the weight of its cross transmission function (CrossTransmission.h). The
// plot shows that function of the current pair against focus, or one bar
// per pair at |G| at the current focus; the microscope parameters are edited
// in fields or stepped with the arrow keys. The window works on its own
// copies of the simulation's microscope and specimen. Controls by item
// number: 0, 1 the plot modes; 2, 3 the focus range; 4-33 the parameters
// (button, value, step per row); 34-39 the indices h1 k1 l1 h2 k2 l2.

#include <memory>
#include <utility>
#include <vector>

#include "gui/TWindow.h"
#include "image/microscope/CrossTransmission.h"
#include "simulation/ui/setup/TDialogResponder.h"
#include "simulation/ui/output/TNLDisplayWidget.h"

class QLabel;
class QListWidget;
class TMicroscope;
class TSimulation;
class TSpecimen;

class TNonLinearImagingWindow : public TWindow, public TDialogResponder {
  Q_OBJECT

public:
  explicit TNonLinearImagingWindow(TSimulation* simulation);
  ~TNonLinearImagingWindow() override;

  void ComputeCrossTransmissionFunction();
  void UpdateCrossTransmissionFunction();
  // g1 and g2 of the pair in the list-widget row; false without one.
  bool GetImageComponentContributionPair(short row, TVector& g1, TVector& g2) const;
  float CalculateLengthOfGVector(TVector g) const;
  float CalculateAngleBetweenGVectors(TVector g1, TVector g2) const;

  const GVectorPairList& Pairs() const { return mPairs; }
  int CurrentPairRow() const { return mCurrentPairRow; }
  int SelectedParameter() const { return mSelectedParameter; }
  int SampleCount() const { return mSampleCount; }
  const std::vector<float>& FocusAxis() const { return mFocusAxis; }
  const std::vector<float>& Curve() const { return mCurve; }
  const TMicroscope& Microscope() const { return *mMicroscope; }
  TNLDisplayWidget* Plot() const { return mPlot; }
  QListWidget* PairList() const { return mList; }

public Q_SLOTS:
  void selectControl(int item);
  void gVectorEdited(const QString& text);
  void addGVectorPair();
  // Removes the current pair; the others keep their colours and the row
  // now in its place becomes current.
  void deleteGVectorPair();
  void drawingModeChanged();
  void minFocusEdited(const QString& text);
  void maxFocusEdited(const QString& text);
  void focusEdited(const QString& text);
  void csEdited(const QString& text);
  void divEdited(const QString& text);
  void deltaEdited(const QString& text);
  void astigmatismEdited(const QString& text);
  void threeFoldAstigmatismEdited(const QString& text);
  void comaEdited(const QString& text);
  void astigmatismAngleEdited(const QString& text);
  void astigmatism3AngleEdited(const QString& text);
  void comaAngleEdited(const QString& text);
  void gVectorPairSelected(int row);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The arrow keys on the parameter and mode buttons step the selected
  // value instead of moving between the buttons.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Form;
  void setMappings();
  void fillValueFields();
  void writeParameterField(int item);
  std::pair<ZonePlaneFrequency, ZonePlaneFrequency> zonePlanePair(const GVectorPairRecord& pair) const;
  QString pairText(const GVectorPairRecord& pair) const;
  TRGBColor nextPairColor() const;
  void stepSelectedParameter(bool lower);

  int mCurrentPairRow = -1;
  std::unique_ptr<Form> mForm;
  QListWidget* mList = nullptr;
  QLabel* mGLabel = nullptr;
  TNLDisplayWidget* mPlot = nullptr;
  int mSelectedParameter = 4;
  GVectorPairList mPairs;
  float mFrequencyMaximum = 1.5f;
  int mSampleCount = 0;
  std::vector<float> mCurve, mFocusAxis, mFrequencyAxis;
  float mFocusLimits[2] = {-2000.0f, -2500.0f};
  std::unique_ptr<TMicroscope> mMicroscope;
  std::unique_ptr<TSpecimen> mSpecimen;
};

// Opens the window on the current simulation and shows it; null (after a
// message) when the simulation has no specimen.
TNonLinearImagingWindow* OpenNonLinearImagingWindow(TSimulation* simulation);

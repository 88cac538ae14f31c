#pragma once
// "Geometric Phase Analysis Window": the geometric phase analysis of one
// lattice image. The window keeps a list of named images (the analysed
// image, its power spectrum and every result), shows one at a time in its
// view beside a colour bar, lets the user mark g1 and g2 on the power
// spectrum (tool buttons "G1", "G2": a click circles the nearest peak) and
// runs the analysis from its buttons: the phase images of the active
// reflection, the g refinement and moiré images, unwrapping and adding a
// phase, displacements, strain, the local lattice, vector maps and the
// export of the shown image. The button rules are those of
// analysis/gpa/GeometricPhaseControls.h; the numerics are in analysis/gpa/.
//
// A circle the user deletes through the view's object editing is forgotten
// at once (the circle clears the pointers that track it).

#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/gpa/GeometricPhase.h"
#include "analysis/gpa/GeometricPhaseControls.h"
#include "analysis/gpa/GeometricPhaseRecords.h"
#include "core/drawing/Colors.h"
#include "gui/TWindow.h"
#include "image/ui/dialogs/TImageWidget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TColorButton;
class TColorTableFrame;
class TGSelectionCircle;
class TGeometricPhaseAnalysisWindow;
class TGeometricPhaseImage;
class TImage;
class TObjectList;
class TSelection;

class TGPImageWidget : public TImageWidget {
  Q_OBJECT
public:
  explicit TGPImageWidget(QWidget* parent = nullptr);
  ~TGPImageWidget() override;

  TGeometricPhaseAnalysisWindow* ownerWindow = nullptr;
  TGeometricPhaseImage* currentGPImage = nullptr;
  TGSelectionCircle* g1Circle = nullptr;  // in the display list, which owns them
  TGSelectionCircle* g2Circle = nullptr;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void pickReflection(int which, QPoint imagePoint);
};

class TGeometricPhaseAnalysisWindow : public TWindow {
  Q_OBJECT
public:
  // Works on copies of the image; the caller keeps it.
  explicit TGeometricPhaseAnalysisWindow(TImage* image, QWidget* parent = nullptr);
  ~TGeometricPhaseAnalysisWindow() override;

  bool ListenToMessage(TMessage& message) override;
  // The palette commands of the menus ("gray", "blbd", "rnbo") colour the
  // shown entry as the radio buttons do; Close and the other shared
  // commands are the window's.
  bool handleCommand(int code) override;
  using TWindow::GetCommandStatus;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;

  void AddImage(TGeometricPhaseImage* entry);
  void SetCurrentImage(TGeometricPhaseImage* entry);
  void SetCurrentImage(const char* name);
  TGeometricPhaseImage* FindGeometricPhaseImage(const QString& name, int* index = nullptr) const;
  TGeometricPhaseImage* FindGeometricPhaseImage(int index) const;
  void UpdateImageSelector();
  void UpdateControls(unsigned int code);
  void CalculatePhaseImage();
  void RefineGVector();
  void CreateMoireImage();
  void CalculateDisplacements();
  void CalculateStrain();
  void CalculateLocalLattice();
  void UnwrapPhaseXY() { unwrapCurrent(true); }
  void UnwrapPhaseYX() { unwrapCurrent(false); }
  void AddPhase();
  void DeleteImage(TGeometricPhaseImage* entry);

  // The option dialogs and prompts of the calculations; replaceable by tests.
  std::function<bool(TCalculateGeometricPhaseData&)> runPhaseDialog;
  std::function<bool(TCalculateGeometricPhaseDisplacementData&)> runDisplacementDialog;
  std::function<bool(TCalculateGeometricPhaseStrainData&)> runStrainDialog;
  std::function<bool(TCalculateGeometricPhaseLatticeData&)> runLatticeDialog;
  std::function<int(int)> promptMagnification;           // the moiré magnification; cancel keeps the offer
  std::function<bool(int&, int&)> promptStartPoint;      // false: cancelled
  std::function<float(float)> promptTolerance;           // -9999: cancelled

  int EntryCount() const;
  TGPImageWidget* View() const { return imageWidget; }

  unsigned int sourceUnits = 0;
  float sourceSampling = 1.0f;
  GPATransform fftData;  // forward transform of the analysed image
  TImage* currentImage = nullptr;
  TRGBColor vectorMapColor{1, 0, 0, 1};
  TGPImageWidget* imageWidget = nullptr;
  TColorTableFrame* colorBar = nullptr;
  TObjectList* imageList = nullptr;  // owned; index 0 is the oldest
  int currentIndex = -1;
  int pickingG = 0;
  double g1Position[2] = {0, 0};
  double g2Position[2] = {0, 0};
  float reciprocalSampling[2] = {1, 1};
  TGSelectionCircle* g1Circle = nullptr;
  TGSelectionCircle* g2Circle = nullptr;
  TSelection* selection = nullptr;
  int activeG = 0;
  TGeometricPhaseImage* currentGPImage = nullptr;

public Q_SLOTS:
  void doRefineGVector();
  void doCalculatePhaseImage();
  void doCreateVectorMap();
  void doCreateImage();
  void doCreateMoireImage();
  void doCalculateLocalLattice();
  void doCalculateDisplacements();
  void doCalculateStrain();
  void doAddPhase() { AddPhase(); }
  void doUnwrapPhaseXY();
  void doUnwrapPhaseYX();
  void doSetAsPhaseImage();
  void doSetG1Radius() { setRadius(1); }
  void doSetG2Radius() { setRadius(2); }
  void doSetGrayscale();
  void doSetLava();
  void doSetRainbow();
  void SelectCurrentImage(int index);
  void g1RadioButtonClicked() { radioClicked(1); }
  void g2RadioButtonClicked() { radioClicked(2); }
  void g1ToolClicked() { toolClicked(1); }
  void g2ToolClicked() { toolClicked(2); }
  void updateColorBar();
  // The view's survey sets an image's limits as it draws it: the labels
  // follow when they changed.
  void colorBarFollowLimits();
  void updatePalette(TImage* image);
  void handleBackgroundChanged(BackgroundMode mode);

private:
  void buildForm();
  void showEntry(int index);
  void applyChanges(const GPAControlChanges& changes);
  void setPhaseButtonsByName(bool selected);
  void radioClicked(int g);
  void toolClicked(int g);
  void setRadius(int g);
  bool circleMessage(int g, TGSelectionCircle* circle);
  void styleTool(QToolButton* tool, int g, bool checked);
  void storeResult(const QString& name, TImage* image);
  void storeWithLimits(const QString& name, TImage* image);
  void unwrapCurrent(bool rowsFirst);
  bool phaseImages(TGeometricPhaseImage*& p1, TGeometricPhaseImage*& p2) const;
  // The reciprocal scale per Fourier pixel, the result sampling and unit of
  // the displacement and lattice images.
  void resultScale(float& cx, float& cy, float& sampling, int& unit) const;
  std::unique_ptr<TImage> resultImage(const float* pixels, const QString& name) const;
  bool Offered(GPAControl c) const;
  GPAControlState controlState() const;
  QWidget* control(GPAControl c) const;

  QList<QRgb> barColors;
  float barLimits[2] = {0, 0};
  QRadioButton* g1RadioButton = nullptr;
  QRadioButton* g2RadioButton = nullptr;
  QRadioButton* grayscale = nullptr;
  QRadioButton* lava = nullptr;
  QRadioButton* rainbow = nullptr;
  QToolButton* g1Tool = nullptr;
  QToolButton* g2Tool = nullptr;
  QLineEdit* g1Radius = nullptr;
  QLineEdit* g2Radius = nullptr;
  QLineEdit* addPhaseValue = nullptr;
  QLineEdit* samplingX = nullptr;
  QLineEdit* samplingY = nullptr;
  QLineEdit* magnification = nullptr;
  QCheckBox* overlayOnImage = nullptr;
  TColorButton* lineColor = nullptr;
  QPushButton* buttons[size_t(GPAControl::g1Tool)] = {};  // the push buttons by control, up to g2Set
  QPushButton* createImage = nullptr;
  QLabel* g1X = nullptr;
  QLabel* g1Y = nullptr;
  QLabel* g2X = nullptr;
  QLabel* g2Y = nullptr;
  QLabel* values[5] = {};
  QComboBox* imageSelector = nullptr;
};

#pragma once
// "Geometric Phase Analysis Window": the geometric phase analysis of one
// lattice image. The window keeps a list of named images (the analysed
// image, its power spectrum and every result), shows one at a time in its
// view beside a colour bar, lets the user mark g1 and g2 on the power
// spectrum (tool buttons "G1", "G2": a click circles the nearest peak) and
// computes the phase images of the active reflection. The button rules are
// those of analysis/gpa/GeometricPhaseControls.h; the steps after the phase
// images (g refinement, moiré, unwrapping, displacements, strain, lattice,
// vector maps, export) are not built yet, and their buttons stay disabled.
//
// A circle the user deletes through the view's object editing is forgotten
// at once (the circle clears the pointers that track it).

#include <complex>
#include <functional>
#include <vector>

#include "analysis/gpa/GeometricPhaseControls.h"
#include "analysis/gpa/GeometricPhaseRecords.h"
#include "core/drawing/Colors.h"
#include "gui/TWindow.h"
#include "image/ui/dialogs/TImageWidget.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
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

  void AddImage(TGeometricPhaseImage* entry);
  void SetCurrentImage(TGeometricPhaseImage* entry);
  void SetCurrentImage(const char* name);
  TGeometricPhaseImage* FindGeometricPhaseImage(const QString& name, int* index = nullptr) const;
  TGeometricPhaseImage* FindGeometricPhaseImage(int index) const;
  void UpdateImageSelector();
  void UpdateControls(unsigned int code);
  void CalculatePhaseImage();
  // The options dialog of the phase calculation; replaceable by tests.
  std::function<bool(TCalculateGeometricPhaseData&)> runPhaseDialog;

  int EntryCount() const;
  TGPImageWidget* View() const { return imageWidget; }

  unsigned int sourceUnits = 0;
  float sourceSampling = 1.0f;
  std::vector<std::complex<float>> fftData;  // forward transform of the analysed image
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
  void doCalculatePhaseImage();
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
  QPushButton* buttons[size_t(GPAControl::g1Tool)] = {};  // the push buttons by control, up to g2Set
  QPushButton* createImage = nullptr;
  QLabel* g1X = nullptr;
  QLabel* g1Y = nullptr;
  QLabel* g2X = nullptr;
  QLabel* g2Y = nullptr;
  QLabel* values[5] = {};
  QComboBox* imageSelector = nullptr;
};

#pragma once
// The lattice views of the crystallographic windows: an image view over a
// power spectrum or a diffraction pattern that turns clicks into the marked
// spots and the crisp radius the lattice tools need, picks reflections, and
// draws the markers, the lattice grid and the found peaks over the image.
//
// One class serves the four windows; the kind says where they differ:
// - Fourier view (Fourier analysis window): tool 0 picks reflections of
//   peakList; an Alt click is left to the image view; the markers and the
//   found peaks are drawn only while drawAnnotations is set; the view fits
//   reciprocal lengths up to maxGVector; a white frame.
// - Crisp view (image processing window) and phase-align view (stack phase
//   alignment): tool 0 is the image view's; found peaks as peakAnnotations;
//   an Alt click marks spots in the crisp view, never in the phase-align view.
// - Diffraction view (pattern quantification): three spots (tool 3 marks the
//   third), tool 4 adds and tool 5 excludes a peak of the window's spots.
// Control held counts as Alt for a click, as in the image windows.
//
// Tool ids: 0 none, 1 and 2 spots 1 and 2, 3 the crisp radius (diffraction
// view: spot 3), 4 add and 5 exclude a peak (diffraction view).

#include <QCursor>
#include <QModelIndex>

#include "analysis/ui/crystallography/LatticeRecords.h"
#include "image/ui/dialogs/TImageWidget.h"

class QWidget;
class TImage;
class TLattice;
class TPeak;
class TPeakAnnotations;
class TPeakList;

enum class LatticeViewKind { Fourier, Crisp, PhaseAlign, Diffraction };

// What a lattice view asks of the window it sits in.
class TLatticeToolHost {
public:
  virtual ~TLatticeToolHost() = default;
  virtual int CurrentLatticeTool() const = 0;
  virtual void setCurrentTool(int tool) = 0;
  // The last missing spot of a two-spot view was marked.
  virtual void notifyLatticeDefined() = 0;
  // A radius click set the record's crisp radius.
  virtual void setCrispRadius() = 0;
  // The form whose controls the view enables and checks by object name.
  virtual QWidget* LatticeForm() = 0;
  // The plane-group setting (1 to 22) whose symmetry relates reflections.
  virtual int CurrentPlaneGroup() const { return 1; }
  virtual void selectPeakInPeakTable(int) {}
  virtual void WriteLatticeInfo(const char*) {}
  // The diffraction view's tools 4 and 5 work on these (may be null).
  virtual TPeakList* FoundSpots() { return nullptr; }
  virtual TImage* AveragePeakMotif() { return nullptr; }
};

// The tool cursors: the spot-selection and the cross-hair cursor.
QCursor SpotSelectionCursor();
QCursor CrossHairCursor();

class TLatticeImageWidget : public TImageWidget {
  Q_OBJECT

public:
  TLatticeImageWidget(LatticeViewKind kind, QWidget* parent);
  ~TLatticeImageWidget() override;
  LatticeViewKind Kind() const { return mKind; }
  bool IsDiffractionView() const { return mKind == LatticeViewKind::Diffraction; }

  // Fourier view: a copy of the list as yellow circles (null clears), and
  // the reflections the symmetry asks for but the data lack, in cyan.
  void UpdatePeakAnnotations(TPeakList* list);
  void UpdateMissingPeakAnnotations(TPeakList* list);
  // The other views: boxes of half-size 3 over the list (null clears).
  void UpdatePeakBoxes(TPeakList* list);
  // Marks the reflections related to selectedPeak by the window's group.
  void selectAllSymmetryRelatedPeaks();
  // Takes the spot markers and the radius circle out and drops the record.
  void RemoveCRISPAnnotations();
  void RemoveEDDAnnotations() { RemoveCRISPAnnotations(); }
  // Replaces the lattice (the view owns it; null deletes it), attached to
  // the view and not drawn until drawLattice is set again.
  void SetLattice(TLattice* newLattice);
  // The image-processing view's cursor for tools 1 to 3.
  void SetCursor();
  // The magnification of the fit (resize) for a largest reciprocal length.
  double FittingMagnification(double maxLength) const;

  double maxGVector = -1.0;
  TPeakList* peakList = nullptr;         // owned
  TPeakList* missingPeakList = nullptr;  // owned
  TPeakAnnotations* peakAnnotations = nullptr;  // owned
  TLatticeToolHost* window = nullptr;
  TCRISPRecord* crispRecord = nullptr;  // owned
  TEDDRecord* eddRecord = nullptr;      // owned
  TLattice* lattice = nullptr;          // owned
  bool drawLattice = true;
  bool drawAnnotations = true;
  bool drawPeaks = false;
  bool drawIndices = false;
  int selectedPeakIndex = -1;
  TPeak* selectedPeak = nullptr;

public Q_SLOTS:
  void setGrayScale();
  void setBlackbody();
  void selectPeak(QModelIndex index);
  void resetLatticeDefine();
  void setAnnotationDisplay(bool on);
  void setPeaksDisplay(bool on);
  void setLatticeDisplay(bool on);
  void showIndicies(bool on);
  void setShowPeaks(bool on);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  bool takesAltClicks() const;
  bool handlesTool(int tool) const;
  void markSpot(int spot, QPoint imagePoint);
  void setRadius(QPoint imagePoint);
  bool pickReflection(QPoint imagePoint);
  void addPeak(QPoint imagePoint);
  void excludePeak(QPoint imagePoint);
  void rebuildSpotBoxes();
  void clearPeakSelection();
  void removeObject(TObject* object);
  void enableControl(const char* name, bool on);
  void checkControl(const char* name, bool on);
  void drawIndexLabels(QPainter& painter);
  void applyFit();

  LatticeViewKind mKind;
};

class TFourierImageWidget : public TLatticeImageWidget {
  Q_OBJECT
public:
  explicit TFourierImageWidget(QWidget* parent = nullptr) : TLatticeImageWidget(LatticeViewKind::Fourier, parent) {}
};

class TCrispImageWidget : public TLatticeImageWidget {
  Q_OBJECT
public:
  explicit TCrispImageWidget(QWidget* parent = nullptr) : TLatticeImageWidget(LatticeViewKind::Crisp, parent) {}
};

class TPhaseAlignImageWidget : public TLatticeImageWidget {
  Q_OBJECT
public:
  explicit TPhaseAlignImageWidget(QWidget* parent = nullptr)
      : TLatticeImageWidget(LatticeViewKind::PhaseAlign, parent) {}
};

class TDiffractionImageWidget : public TLatticeImageWidget {
  Q_OBJECT
public:
  explicit TDiffractionImageWidget(QWidget* parent = nullptr)
      : TLatticeImageWidget(LatticeViewKind::Diffraction, parent) {}
};

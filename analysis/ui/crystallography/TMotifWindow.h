#pragma once
// The symmetrised motif windows. From the reflections of an HRTEM image the
// window compares the plane groups by their phase residuals, lets the user
// pick the origin of the symmetry elements on the residual map of a group,
// and shows the motif the reflections give when symmetrised by that group
// at that origin: one unit cell shifted to the middle and tiled 2 x 2, with
// an outline around one cell. From there it builds a block of cells or an
// image matching the analysed image ("Create Image..."), saves one cell,
// hands one cell to the image comparison as the experimental image, and
// lists the symmetrised reflections.
//
//   TMotifWindow             opened by "Find Motif" of the image processing
//                            window; the seventeen groups, tested here
//                            ("Test All Plane Groups").
//   TSymmetrizedMotifWindow  opened by "Create Symmetrized Motifs" of the
//                            Fourier analysis window; its 22 settings, with
//                            the maps, residuals and origins it found.
//
// Each window copies what it needs when it opens (the reflections, the mean
// of the analysed image, and for the second kind the residual maps), so its
// opener may close at once. Images it makes belong to the windows that show
// them. Interface thread only.

#include <array>
#include <memory>

#include "gui/TWindow.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TArray;
class TCrystallographicFourierAnalysisWindow;
class TDiffractionPeaks;
class TImage;
class TImageWidget;

class TMotifWindow : public TWindow {
  Q_OBJECT

public:
  // Copies the peak set (the caller may delete it at once); the parent is
  // not used. The opener sets the title and shows the window.
  TMotifWindow(TDiffractionPeaks* peaks, QWidget* parent);
  ~TMotifWindow() override;

  using TWindow::ListenToMessage;
  // A press on the residual map ('clik').
  bool ListenToMessage(TMessage& message) override;

  void DisplayResiduals();
  // The symmetrised unit cell of group at the origin (x, y), real, the
  // origin at pixel (0, 0), the mean of the analysed image added; updates
  // residual from the group's map (degrees) and sets the cell angle. The
  // caller owns it.
  TArray* Symmetrize(short group, int& x, int& y, float& residual);

  // ---- state, for the tests and the processing window ----
  int GroupCount() const { return mCount; }
  int CurrentGroup() const { return currentGroup; }
  float CellAngle() const { return cellAngle; }
  float PhaseResidual(int group) const { return phaseResiduals[size_t(group)]; }
  std::array<double, 2> Origin(int group) const { return origins[size_t(group)]; }
  const TArray* ResidualMap(int group) const { return residualMaps[size_t(group)]; }
  TImage* MotifImage() const { return motifImage; }
  TImage* MapImage() const { return mapImage; }
  TImageWidget* MotifView() const { return mMotifView; }
  TImageWidget* MapView() const { return mMapView; }
  const TDiffractionPeaks* ReflectionSet() const { return reflectionSet; }
  // The name of a group in the window's numbering.
  const char* GroupName(int group) const;
  // The unit cell of the current group as an image: calibrated with the
  // group's display lengths, equal sampling; oblique re-expresses an obtuse
  // cell as the acute one. The caller owns it.
  TImage* UnitCellImage(bool oblique);

public Q_SLOTS:
  void ExportUnitCellImage();
  void LoadAsExperimentalImage();
  void CreateImage();
  virtual void DisplayHKs();
  void setOriginP1();
  virtual void CalculatePhaseResiduals();
  void residualMapClicked(QPoint point);
  void planeGroupClicked(QListWidgetItem* item);
  void showUnitCellOutline(bool show);
  void clickSetsOrigin(bool setOrigin);

protected:
  // count 17: the seventeen groups; 22: the settings.
  explicit TMotifWindow(int count);
  // Builds and connects the form; the symmetrised window leaves out the
  // test and table buttons.
  void buildForm(bool testsAndTable);
  // The steps of the opening after the data are in place.
  void finishOpening();
  // The origin label after a group was chosen or an origin picked.
  virtual QString OriginText(int group) const;
  // After an origin was picked: the symmetrised window takes the group's
  // residual from the neighbourhood minimum.
  virtual void OriginPicked(int group, float minimum);
  // The residual loop over groups 2 to count under a progress window titled so.
  void RunPhaseResiduals(const char* title);

  TDiffractionPeaks* reflectionSet = nullptr;
  std::array<TArray*, 23> residualMaps{};
  std::array<float, 23> phaseResiduals{};
  std::array<std::array<double, 2>, 23> origins{};
  short currentGroup = 1;
  float cellAngle = 90.0f;
  TImage* motifImage = nullptr;
  TImage* mapImage = nullptr;
  bool outlineShown = true;
  bool originOnClick = false;
  // The mean of the analysed image, taken when the window opens.
  float mMean = 0.0f;

  TImageWidget* mMotifView = nullptr;
  TImageWidget* mMapView = nullptr;
  QListWidget* mList = nullptr;
  QLabel* mOriginLabel = nullptr;
  QCheckBox* mShowOutline = nullptr;
  QCheckBox* mClickDefinesOrigin = nullptr;
  QPushButton* mShowHKs = nullptr;

private:
  void ShowMotif(int group);
  void DrawCrossHair(int ox, int oy);
  // The display lengths of a group: the cell lengths, their mean for square
  // and hexagonal groups.
  void DisplayLengths(int group, float& La, float& Lb) const;
  // A new image of the cell with the cell angle and the display lengths.
  TImage* CellImage(const TArray& cell, int group) const;
  float SnappedObliqueAngle() const;
  void CreateBlockOfCells(int across, int down);
  void CreateMatchingImage();

  int mCount = 17;
};

class TSymmetrizedMotifWindow : public TMotifWindow {
  Q_OBJECT

public:
  // Copies the source's reflections, residual maps, residuals and origins;
  // the parent is not used. Titled "Symmetrized Motif Window"; the opener
  // shows it.
  TSymmetrizedMotifWindow(TCrystallographicFourierAnalysisWindow* source, QWidget* parent);

public Q_SLOTS:
  void CalculatePhaseResiduals() override;

protected:
  QString OriginText(int group) const override;
  void OriginPicked(int group, float minimum) override;
};

#pragma once
// "Fourier Spectrum Analysis": crystallographic image processing of one
// high-resolution image. The window Hanning-masks and transforms its copy of
// the image and shows the power spectrum in its lattice view; the user marks
// two spots with their indices and refines the lattice (the lattice tools),
// "Quantify Pattern" measures the Fourier coefficients at the lattice
// points into a reflection set and lists them, "Check Symmetries" computes
// the amplitude and phase residuals of the 22 plane-group settings, and a
// click on a listed setting symmetrises the coefficients by it and shows
// the reflections its symmetry requires but the data lack.
//
// Every residual search runs on its own copy of the measured set, so the
// metric a square or hexagonal setting forces never reaches the other
// settings nor the lattice values shown. While the residual loop runs (the
// progress window lets events through) the action buttons are disabled and
// a close request waits until the loop has ended.

#include <array>
#include <memory>
#include <vector>

#include "analysis/ui/crystallography/LatticeTools.h"
#include "analysis/ui/crystallography/TLatticeImageWidget.h"
#include "gui/TWindow.h"

class QListWidget;
class QListWidgetItem;
class QSignalMapper;
class QTableWidget;
class TArray;
class TDiffractionPeaks;
class TImage;
class TPeakList;

// The mean of the image last opened for crystallographic processing; the
// motif windows add it back to what they synthesise.
extern float gMeanOfCrispImage;

// The families "Monaco", "Times" and "Lucida Grande" of the crystallographic
// forms resolve to the installed fixed-pitch, serif and sans-serif families.
void SubstituteCrystallographicFonts();

class TCrystallographicFourierAnalysisWindow : public TWindow, public TLatticeToolHost {
  Q_OBJECT

public:
  // Takes over the image (even width and height); the parent is not used.
  explicit TCrystallographicFourierAnalysisWindow(TImage* image, QWidget* parent = nullptr);
  ~TCrystallographicFourierAnalysisWindow() override;

  void WriteInfo(const char* text) override;

  // ---- the view's questions ----
  int CurrentLatticeTool() const override { return mTools.currentTool; }
  void notifyLatticeDefined() override { mTools.notifyLatticeDefined(); }
  void setCrispRadius() override { mTools.setCrispRadius(); }
  QWidget* LatticeForm() override { return this; }
  int CurrentPlaneGroup() const override { return currentPlaneGroup; }
  void selectPeakInPeakTable(int row) override { mTools.selectPeakInPeakTable(row); }
  void WriteLatticeInfo(const char* text) override { WriteInfo(text); }

  TLatticeImageWidget* View() const { return mView; }
  TLatticeTools& Tools() { return mTools; }
  bool ResidualsRunning() const { return mResidualsRunning; }

  // The state the motif windows copy.
  TImage* transform = nullptr;
  double reciprocalCalibration = 1.0;
  int reciprocalUnit = 3;
  TDiffractionPeaks* reflectionSet = nullptr;
  TDiffractionPeaks* symmetrizedSet = nullptr;
  std::array<TArray*, 23> residualMaps{};  // by setting number, 1 to 22
  std::array<float, 23> phaseResiduals{};
  std::array<float, 23> amplitudeResiduals{};
  std::array<std::array<double, 2>, 23> origins{};
  int currentPlaneGroup = 1;
  int reflectionCount = 0;
  std::vector<float> gLengths, amplitudes, phases;
  std::vector<short> hIndices, kIndices;
  TPeakList* presentPeaks = nullptr;
  TPeakList* missingPeaks = nullptr;

public Q_SLOTS:
  void setCurrentTool(int tool) override;
  void DisplayHKs();
  void CalculatePhaseResiduals();
  void CalculateAmplitudeResiduals();
  void CalculateResiduals();
  void planeGroupClicked(QListWidgetItem* item);
  void onBackgroundChanged(BackgroundMode mode);
  void doRefineLattice() { mTools.doRefineLattice(); }
  void doDeleteLattice() { mTools.doDeleteLattice(); }
  void doQuantifyPattern();
  void reset();
  void doCreateSymmetrizedMotif();
  void setShowLattice(bool on);

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void connectForm();
  void styleToolButton(const char* name, bool checked);
  void SymmetrizeReflections();
  void setPeakReflections();
  void SortOnG();
  void createPeakList();
  void releaseResidualMaps();
  // Keeps a setting's search: its map, its origin and its orientation.
  void keepSearch(int setting, const TDiffractionPeaks& trial, TArray* map, short x, short y);
  // The list of one residual per setting after its symbol and a tab, "-"
  // where the setting is refused.
  void listTabbed(const char* first, const std::array<float, 23>& values, const char* format);
  void fillLatticeValues();
  // The action buttons off while a residual loop runs, back after it.
  void holdActions(bool hold);

  TLatticeImageWidget* mView = nullptr;
  QTableWidget* mTable = nullptr;
  QListWidget* mPlaneGroups = nullptr;
  QSignalMapper* mToolMapper = nullptr;
  TLatticeTools mTools;
  bool mResidualsRunning = false;
  std::vector<std::pair<QWidget*, bool>> mHeldActions;
  float mMean = 0.0f;
};

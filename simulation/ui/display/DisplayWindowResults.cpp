// The calculated results in the structure display window: after a
// calculation the simulation asks the window of its own document to show
// what it stored (potentials, exit waves, images, image-plane waves). Each
// result is one calculation cell, calibrated in Å, resampled to right angles
// and equal sampling and flipped so that y runs up; one result is a
// simulated image, several an image stack. Also the five display modes of a
// selected complex image.
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "simulation/multislice/CellImageRows.h"
#include "gui/TImageControlWindow.h"
#include "gui/TToolWindow.h"
#include "crystal/TCrystalObject.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "simulation/ui/display/DisplayWindowResults.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/SimulationObjectInfo.h"
#include "simulation/ui/output/TSImage.h"

ResultDisplaySize ResultDisplaySizeFor(float targetHeight, int windowWidth, int nx, int ny) {
  ResultDisplaySize size;
  if (nx < 1 || ny < 1) return size;
  const float available = float(windowWidth - 40);
  const float natural = targetHeight * float(nx) / float(ny);
  if (natural > available) {
    size.width = inear(available);
    size.height = inear(float(ny) * available / float(nx));
    size.magnification = available / float(nx);
  } else {
    size.width = inear(natural);
    size.height = inear(targetHeight);
    size.magnification = targetHeight / float(ny);
  }
  return size;
}

int ResultStackRowHeight(int windowHeight, int thicknesses) {
  const int fitted = int(0.8 * double(windowHeight) / double(thicknesses + 1));
  return fitted < 300 ? fitted : 300;
}

namespace {

using CellFrame = SimulationCell;

// The loaded array as a calibrated image of one cell at right angles with
// equal sampling, as shown; the array stays the caller's.
TSImage* AdjustedCellImage(TArray* array, const CellFrame& cell) {
  return ShownCellImage<TSImage>(*array, cell, [](std::unique_ptr<TSImage>& image) {
           image->AdjustAngle();
           image->AdjustSampling();
           return true;
         })
      .release();
}

void SetShownSize(TObject& object, float targetHeight, int windowWidth, int nx, int ny) {
  const ResultDisplaySize size = ResultDisplaySizeFor(targetHeight, windowWidth, nx, ny);
  object.Size(size.width, size.height);
  object.SetMagnification(size.magnification);
}

// The image through which the window shows the volume: its current section.
TImage* SectionImageOf(TImage3D* volume) { return volume->currentImage; }

void CalibrateInAngstrom(TImage& image) {
  image.mCalibrationUnit = kAngstrom;
  image.UpdateCalibrationUnitString();
}

QString Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
QString Formatted(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return QString::fromLatin1(buffer);
}

// Several results as one 3-D image of the shown window: members are added
// one by one; Show hands the volume's section image to the window, whose
// display list then owns both. A stack never shown is deleted with its
// builder.
class ResultStack {
public:
  ResultStack(TDisplayWindow& window, const CellFrame& cell, int count)
      : mWindow(window), mCell(cell), mCount(count) {}
  ~ResultStack() {
    if (!mShown) delete mVolume;
  }
  ResultStack(const ResultStack&) = delete;
  ResultStack& operator=(const ResultStack&) = delete;

  void Add(TArray* array, int index, const QString& title) {
    std::unique_ptr<TSImage> member(AdjustedCellImage(array, mCell));
    mWidth = member->mPhysicalWidth;
    mHeight = member->mPhysicalHeight;
    if (!mVolume) {
      mVolume = new TImage3D(member->mWidth, member->mHeight, mCount,
                             member->IsComplex() ? ComplexArraySpace : RealArraySpace, 90.0f);
      calibrate(member->mWidth, member->mHeight);
      mVolume->SetName(title);
    }
    mVolume->SetImage(member.get(), index);
  }

  void Show(float targetHeight, int centreY) {
    if (!mVolume) return;
    TImage* section = SectionImageOf(mVolume);
    calibrate(mVolume->width, mVolume->height);
    SetShownSize(*section, targetHeight, mWindow.width(), mVolume->width, mVolume->height);
    section->PositionCenter((mWindow.width() - 1) / 2, centreY);
    section->SetSurveyMode(kSurveyEntireImage);
    mShown = true;
    mWindow.AddDisplayObjectHere(section);
    DrawImageDisplaySettings(section, true);
  }

private:
  // The volume and its section image in Å over the last member's size.
  void calibrate(int nx, int ny) {
    mVolume->sizeX = mWidth;
    mVolume->sizeY = mHeight;
    mVolume->samplingX = mWidth / float(nx);
    mVolume->samplingY = mHeight / float(ny);
    mVolume->calibrationUnit = kAngstrom;
    mVolume->UpdateCalibrationUnitString();
    TImage* section = SectionImageOf(mVolume);
    section->mPhysicalWidth = mWidth;
    section->mPhysicalHeight = mHeight;
    section->mCalibrationX = mWidth / float(nx);
    section->mCalibrationY = mHeight / float(ny);
    CalibrateInAngstrom(*section);
  }

  TDisplayWindow& mWindow;
  CellFrame mCell;
  int mCount;
  TImage3D* mVolume = nullptr;
  float mWidth = 0.0f, mHeight = 0.0f;
  bool mShown = false;
};

void ShowSingleResult(TDisplayWindow& window, TSImage* image, const char* logLine) {
  SetShownSize(*image, 300.0f, window.width(), image->mWidth, image->mHeight);
  image->PositionCenter((window.width() - 1) / 2, (window.height() - 1) / 2);
  image->SetSurveyMode(kSurveyEntireImage);
  CalibrateInAngstrom(*image);
  window.AddDisplayObjectHere(image);
  DrawImageDisplaySettings(image, true);
  Report(logLine);
  window.UpdateWindow();
}

}  // namespace

// ---- showing ----

void TDisplayWindow::AddDisplayObjectHere(TObject* object) {
  if (!object) return;
  if (mAutomaticErase) RemoveAllObjects();
  const uint32_t type = object->GetType();
  if (type == FourCharCode("crys") || type == FourCharCode("spec") || type == FourCharCode("xsec")) {
    setRotateIcon();
    // An object new to the window takes the window's rectangle when it is
    // added (SetWindow places its view there once); one already of it is
    // placed here.
    if (object->GetWindow() == this) {
      QRect client(0, 0, width(), height());
      static_cast<TCrystalObject*>(object)->SetDisplayRect(client);
    }
  } else if (type == FourCharCode("diff")) {
    setRotateIcon();  // a diffraction pattern turns like a crystal
  } else {
    setLineTraceIcon();
  }
  AddObject(object);
  object->SetWindow(this);
  recordShownResult(object, mShownResultBit, GetDisplayList(), this);
  UpdateWindow();
}

void TDisplayWindow::recordShownResult(TObject* object, uint16_t bit, TDisplayObjectList* list, QWidget* holder) {
  // Entries of the list whose objects are gone are dropped first: the new
  // object may have taken the address of one of them.
  mShownResults.removeIf([list](const ShownResult& entry) {
    return entry.list == list && entry.list->IndexOfObject(entry.object) < 0;
  });
  if (!bit || !list || !mSimulation || !(mSimulation->fStatus & bit)) return;
  mShownResults.append({object, bit, list, holder});
}

void TDisplayWindow::RemoveOutdatedResults() {
  const uint16_t status = mSimulation ? uint16_t(mSimulation->fStatus) : uint16_t(0);
  QList<QWidget*> changed;
  for (qsizetype i = mShownResults.size() - 1; i >= 0; --i) {
    const ShownResult entry = mShownResults[i];
    // Objects erased, deleted or closed with their window are only forgotten.
    const bool shown = entry.holder && entry.list->IndexOfObject(entry.object) >= 0;
    if (shown && (status & entry.bit)) continue;
    mShownResults.removeAt(i);
    if (!shown) continue;
    if (entry.holder == this) {
      if (GetCurrentObject() == entry.object) SetCurrentObject(nullptr);
      if (mSelectedObject == entry.object) mSelectedObject = nullptr;
    }
    entry.list->RemoveObject(entry.object);
    if (!changed.contains(entry.holder.data())) changed.append(entry.holder.data());
  }
  for (QWidget* holder : changed) {
    if (holder == this)
      UpdateWindow();
    else
      holder->update();
  }
}

namespace {
// The objects a display operation adds are the result of that status bit.
class ShowingResult {
public:
  ShowingResult(TDisplayWindow& window, uint16_t bit) : mWindow(window) { window.setShownResultBit(bit); }
  ~ShowingResult() { mWindow.setShownResultBit(0); }
  ShowingResult(const ShowingResult&) = delete;
  ShowingResult& operator=(const ShowingResult&) = delete;

private:
  TDisplayWindow& mWindow;
};
}  // namespace

// Common start: the erase step. Images and image-plane waves keep automatic
// erase off while they add their stacks and put it back on every way out.
namespace {
class EraseStep {
public:
  EraseStep(TDisplayWindow& window, bool holdOff) : mWindow(window), mFormer(window.automaticErase()) {
    if (mFormer) {
      window.RemoveAllObjects();
      window.SetCurrentObject(nullptr);
      window.UpdateWindow();
    }
    if (holdOff) window.setAutomaticErase(false);
  }
  ~EraseStep() { mWindow.setAutomaticErase(mFormer); }

private:
  TDisplayWindow& mWindow;
  bool mFormer;
};
}  // namespace

void TDisplayWindow::DisplayPotentials() {
  if (!mDocument || !mDocument->mSimulation) return;
  TSimulation& simulation = *mDocument->mSimulation;
  EraseStep erase(*this, false);
  ShowingResult result(*this, kStatusPotentials);
  const CellFrame cell = SimulationCellOf(simulation);
  TSpecimen* specimen = simulation.fSpecimen;
  int count = 1;
  if (specimen && (simulation.fUse3DPotential || specimen->mNumSlices > 1)) count = specimen->mNumSlices;
  if (count < 1) {
    PutMessage("Error occurred attempting to display the calculated Potentials");
    return;
  }
  if (count == 1) {
    std::unique_ptr<TArray> array(simulation.ImageLoadPotential(0, kRealSpace));
    if (!array) {
      PutMessage("Unable to load the Potential for Display");
      return;
    }
    TSImage* image = AdjustedCellImage(array.get(), cell);
    image->SetName(Formatted("%s Potential", simulation.fNameC));
    ShowSingleResult(*this, image, "\nDisplaying 1x1 Unit Cells of Calculated Projected Potential\n");
    return;
  }
  ResultStack stack(*this, cell, count);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<TArray> array(simulation.ImageLoadPotential(i, kRealSpace));
    if (!array) {
      PutMessage(Formatted("Unable to load the Potential # %d", i + 1));
      return;
    }
    stack.Add(array.get(), i, Formatted("%s Potential 1-%d", simulation.fNameC, count));
  }
  stack.Show(300.0f, (height() - 1) / 2);
  Report(Formatted("\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Projected Potentials\n", count));
  UpdateWindow();
}

void TDisplayWindow::DisplayExitWaves() {
  if (!mSimulation) return;
  TSimulation& simulation = *mSimulation;
  EraseStep erase(*this, false);
  ShowingResult result(*this, kStatusExitWaves);
  const CellFrame cell = SimulationCellOf(simulation);
  const int count = simulation.fNumThickness;
  if (count < 1) {
    PutMessage("Error occurred attempting to display the calculated Exit Waves");
    return;
  }
  const float firstThickness = simulation.GetImageThickness(0);
  if (count == 1) {
    std::unique_ptr<TArray> array(simulation.ImageLoadExitWaveFunction(0, kExitWaveComplex, kRealSpace));
    if (!array) {
      PutMessage("Unable to load the Exit Wave for Display");
      return;
    }
    TSImage* image = AdjustedCellImage(array.get(), cell);
    auto* info = new TExitWaveInfo(0, firstThickness);
    std::snprintf(info->text, sizeof info->text, "XWF Complex T%.0fA", double(firstThickness));
    image->SetInfo(info);
    image->SetName(Formatted("%s ExitWave-Complex T%.0fA", simulation.fNameC, double(firstThickness)));
    ShowSingleResult(*this, image, "\nDisplaying 1x1 Unit Cells of the Calculated Exit Wavefunction\n");
    return;
  }
  ResultStack stack(*this, cell, count);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<TArray> array(simulation.ImageLoadExitWaveFunction(i, kExitWaveComplex, kRealSpace));
    if (!array) {
      PutMessage(Formatted("Unable to load the Wavefunction for thickness # %d", i + 1));
      return;
    }
    stack.Add(array.get(), i, Formatted("%s ExitWaves 1-%d", simulation.fNameC, count));
  }
  stack.Show(300.0f, (height() - 1) / 2);
  Report(Formatted("\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Exit Wavefunctions\n", count));
  UpdateWindow();
}

namespace {
// What differs between images and image-plane waves.
struct FocalSeriesKind {
  bool waves;
  const char* singleFailure;
  const char* singleTitle;   // name, thickness, focus
  const char* singleLog;
  const char* stackTitle;    // name, thickness, foci
  const char* stackLog;      // foci, thickness number
  const char* seriesFailure;
  const char* memberFailure; // result number
};
const FocalSeriesKind kImages{false,
                              "Unable to load the Image for Display",
                              "%s Image T%.0fA F%.0fA",
                              "\nDisplaying 1x1 Unit Cells of the Calculated Image\n",
                              "%s Images T%.0fA 1-%d",
                              "\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Images at Thickness #%d\n",
                              "Error Displaying Calculated Images",
                              "Unable to load the Image # %d"};
const FocalSeriesKind kImagePlaneWaves{
    true,
    "Unable to load the Image Plane Wavefunctions for Display",
    "%s ImagePlane WaveFunction-Complex T%.0fA F%.0fA",
    "\nDisplaying 1x1 Unit Cells of the Calculated Image Plane Wavefunction\n",
    "%s ImagePlane Waves T%.0fA 1-%d",
    "\nDisplaying Stack of 1x1 Unit Cells of %d Calculated Image Plane Wavefunctions at Thickness #%d",
    "Error Displaying Calculated Image-Plane Waves",
    "Unable to load the Image Plane Wavefunction # %d"};

TArray* LoadFocalResult(TSimulation& simulation, const FocalSeriesKind& kind, int n) {
  return kind.waves ? simulation.ImageLoadImagePlaneXWF(n, kImagePlaneWaveComplex, kRealSpace)
                    : simulation.ImageLoadImage(n, kRealSpace);
}

void ShowFocalSeries(TDisplayWindow& window, const FocalSeriesKind& kind) {
  if (!window.GetSimulation()) return;
  TSimulation& simulation = *window.GetSimulation();
  EraseStep erase(window, true);
  ShowingResult result(window, kind.waves ? kStatusImagePlaneWaves : kStatusImages);
  const CellFrame cell = SimulationCellOf(simulation);
  const int thicknesses = simulation.fNumThickness, foci = simulation.fNumFocus;
  if (int64_t(thicknesses) * foci == 1) {
    std::unique_ptr<TArray> array(LoadFocalResult(simulation, kind, 0));
    if (!array) {
      PutMessage(kind.singleFailure);
      return;
    }
    const float thickness = simulation.GetImageThickness(0), focus = simulation.GetImageFocus(0);
    TSImage* image = AdjustedCellImage(array.get(), cell);
    if (!kind.waves) image->SetInfo(new TImageInfo(1, thickness, focus));
    image->SetName(Formatted(kind.singleTitle, simulation.fNameC, double(thickness), double(focus)));
    ShowSingleResult(window, image, kind.singleLog);
    return;
  }
  if (thicknesses <= 0) {
    window.UpdateWindow();
    return;
  }
  const int row = ResultStackRowHeight(window.height(), thicknesses);
  for (int t = 0; t < thicknesses; ++t) {
    if (foci <= 0) {
      PutMessage(kind.seriesFailure);
      return;
    }
    const QString title =
        Formatted(kind.stackTitle, simulation.fNameC, double(simulation.GetImageThickness(t * foci)), foci);
    ResultStack stack(window, cell, foci);
    for (int f = 0; f < foci; ++f) {
      const int n = t * foci + f;
      std::unique_ptr<TArray> array(LoadFocalResult(simulation, kind, n));
      if (!array) {
        // The stacks of the thicknesses before stay shown.
        PutMessage(Formatted(kind.memberFailure, n + 1));
        window.UpdateWindow();
        return;
      }
      stack.Add(array.get(), f, title);
    }
    stack.Show(float(row), int(int64_t(window.height()) * (t + 1) / (thicknesses + 1)));
    Report(Formatted(kind.stackLog, foci, t + 1));
  }
  window.UpdateWindow();
}
}  // namespace

void TDisplayWindow::DisplayImages() { ShowFocalSeries(*this, kImages); }
void TDisplayWindow::DisplayImagePlaneWavefunctions() { ShowFocalSeries(*this, kImagePlaneWaves); }

// ---- display modes of a complex image ----

TImage* TDisplayWindow::selectedImage() const {
  TDisplayObjectList* list = GetDisplayList();
  if (!list) return nullptr;
  TObject* selected = mSelectedObject && list->FindObject(mSelectedObject) ? mSelectedObject : list->GetSelectedObject();
  return selected && selected->IsImage() ? static_cast<TImage*>(selected) : nullptr;
}

void TDisplayWindow::setSelectedImageDisplayMode(int mode) {
  TImage* image = selectedImage();
  if (!image) return;
  image->mComplexDisplayMode = mode;
  image->Update(true);
  DrawImageDisplaySettings(image, true);
  const unsigned long long changed = MessageId("chIM");
  if (IsAnyoneListeningToMessage(changed)) {
    TMessage message(this, changed, image);
    BroadCastMessage(message);
  }
  UpdateWindow();
}

void TDisplayWindow::displayImageModulus() { setSelectedImageDisplayMode(kModulus); }
void TDisplayWindow::displayImagePhase() { setSelectedImageDisplayMode(kPhase); }
void TDisplayWindow::displayImageModulusSquare() { setSelectedImageDisplayMode(kIntensity); }
void TDisplayWindow::displayImageRealPart() { setSelectedImageDisplayMode(kRealPart); }
void TDisplayWindow::displayImageImaginaryPart() { setSelectedImageDisplayMode(kImaginaryPart); }

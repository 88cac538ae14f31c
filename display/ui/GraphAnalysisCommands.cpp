// The analysis commands of graph windows and graph widgets: the commands
// that derive a new graph from the graph's image (transforms, filters,
// extraction of a complex component, oversampling, padding), the choice of
// the plotted component of complex data, the statistics written to the log,
// and the peaks and the one-dimensional lattice drawn over the graph.

#include <QDialog>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphWindow.h"
#include "gui/ImageCommandDialogs.h"
#include "gui/PromptDialogs.h"
#include "gui/QuorinGlobals.h"
#include "gui/TInfoWindow.h"
#include "image/PeakFiles.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/TKernelConvolutionDialog.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/peaks/TLattice.h"

namespace {

// Fit Lattice refines until two residuals differ by at most this much, and
// at most this many times.
constexpr float kGraphSettledResidual = 0.001f;
constexpr int kGraphMostRefinements = 10;
constexpr float kGraphFilterTolerance = 0.15f;

void showDerivedImage(TImage* copy, const TImage* source, const QString& prefix) {
  copy->SetName(prefix + source->GetName());
  copy->Display(nullptr, nullptr);
}

// The sample columns a selection covers along x (inclusive), or false.
bool selectedColumns(const TGraphHost& host, TObject* selection, const TImage* image, int* first, int* last) {
  auto* area = dynamic_cast<TSelection*>(selection);
  if (!area || !image || image->Width() < 1) return false;
  const TRect r(area->selectionRect);
  double x0 = 0, x1 = 0, y = 0;
  host.GetGraphXYFromWindowPosition(std::min(r.left, r.right), 0, x0, y);
  host.GetGraphXYFromWindowPosition(std::max(r.left, r.right), 0, x1, y);
  const double step = image->mCalibrationX != 0.0f ? image->mCalibrationX : 1.0;
  const double offset = image->mRealSpace ? image->mCalibrationOffset : 0.0;
  const int w = image->Width();
  *first = std::clamp(int(std::lround((x0 - offset) / step)), 0, w - 1);
  *last = std::clamp(int(std::lround((x1 - offset) / step)), 0, w - 1);
  return *last >= *first;
}

// The copy the Fourier transform works on: the selected columns of every
// graph when a selection is current, else the whole image.
TImage* transformCopy(const TGraphHost& host, TImage* image, TObject* selection) {
  int first = 0, last = 0;
  if (!selectedColumns(host, selection, image, &first, &last)) return new TImage(image, static_cast<const TRect*>(nullptr));
  const TRect region(first, 0, last + 1, image->Height());
  auto* copy = new TImage(image, &region);
  if (copy->Height() == 1)
    copy->SetDisplayType(copy->IsComplex() ? kDisplayComplexLinePlot : kDisplayLinePlot);
  return copy;
}

void statisticsReport(TImage* image, bool minMax, bool meanStdv, bool sum) {
  if (!image || !image->GetArray()) return;
  TArray* pixels = image->GetArray();
  char text[256];
  size_t used = 0;
  text[0] = 0;
  if (minMax) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const float lo = pixels->Min(&x0, &y0);
    const float hi = pixels->Max(&x1, &y1);
    used += size_t(std::snprintf(text + used, sizeof text - used, "Min = %f at (%d,%d)\nMax = %f at (%d,%d)\n", lo, x0,
                                 y0, hi, x1, y1));
  }
  const double mean = pixels->Mean();
  const double stdv = pixels->Stdv();
  if (meanStdv && used < sizeof text)
    used += size_t(std::snprintf(text + used, sizeof text - used, "Mean = %f\nStdv = %.2f\n", mean, stdv));
  if (sum && used < sizeof text)
    std::snprintf(text + used, sizeof text - used, "Sum = %.2f\n", mean * pixels->width * pixels->height);
  Report(text);
}

// The peaks a lattice fit takes on a graph: all of them, or those whose
// sample position lies in the columns of the selection.
TPeakArray* graphPeaksForFit(const TGraphHost& host, TPeakList* peaks, TObject* selection, TImage* image) {
  int first = 0, last = 0;
  if (!selectedColumns(host, selection, image, &first, &last)) return new TPeakArray(peaks, nullptr);
  TPeakList inside(peaks);
  for (int i = inside.NumberOfPeaks() - 1; i >= 0; --i) {
    const TPeak* peak = inside.GetPeak(i);
    if (peak && (peak->x < first || peak->x > last)) inside.RemovePeak(i);
  }
  return new TPeakArray(&inside, nullptr);
}


// The Fit Lattice dialog and the refinements; false when cancelled.
bool fitGraphLattice(const TGraphHost& host, TLattice* lattice, TPeakList* peaks, TObject* selection, TImage* image,
                     const char* title, QWidget* parent, int* passes) {
  RefineLatticeRecord record;
  record.lattice.origin = lattice->origin;
  record.lattice.u = lattice->u;
  record.lattice.v = lattice->v;
  record.tolerance = 0.1f;
  const auto& ask = GetLatticeDialogs().refine;
  if (!ask || !ask(&record, title, parent)) return false;
  lattice->origin = lattice->handleOrigin = record.lattice.origin;
  lattice->u = record.lattice.u;
  lattice->v = record.lattice.v;
  const int nU = lattice->numLatticeVectorsU > 0 ? lattice->numLatticeVectorsU : 1;
  lattice->handleU.x = lattice->u.x * nU;
  lattice->handleU.y = lattice->u.y * nU;
  std::unique_ptr<TPeakArray> array(graphPeaksForFit(host, peaks, selection, image));
  TPeakArray* fitted = array.get();
  const float tolerance = record.tolerance;
  *passes = TGraphWindow::RefineUntilSettled([=] { return lattice->Refine(fitted, tolerance); });
  return true;
}

bool askTolerance(bool keep, float& tolerance, QWidget* parent) {
  tolerance = kGraphFilterTolerance;
  return GetRealNumber(keep ? "Keep Peaks ALONG lattice" : "Keep Peaks NOT on lattice",
                       "Enter tolerance in fractional distance", tolerance, parent);
}

} // namespace

int TGraphWindow::RefineUntilSettled(const std::function<float()>& refine) {
  float previous = 10.0f;
  int passes = 0;
  while (passes < kGraphMostRefinements) {
    const float residual = refine();
    ++passes;
    if (std::fabs(residual - previous) <= kGraphSettledResidual) break;
    previous = residual;
  }
  return passes;
}

// ---- window: derived graphs ----------------------------------------------------------------------

template <typename Operation> void TGraphWindow::deriveImage(const char* prefix, Operation operation) {
  if (!mImage) return;
  auto* copy = new TImage(mImage, static_cast<const TRect*>(nullptr));
  operation(copy);
  showDerivedImage(copy, mImage, QString::fromUtf8(prefix));
}

void TGraphWindow::doFFT() {
  if (gFrontWindow == this) ShowTransformInNewWindow();
}

void TGraphWindow::ShowTransformInNewWindow() {
  if (!mImage) return;
  TImage* copy = transformCopy(*this, mImage, GetSelection());
  copy->FFT();
  showDerivedImage(copy, mImage, "Fourier Transform of ");
}

void TGraphWindow::doInverseFFT() {
  if (gFrontWindow != this) return;
  deriveImage("Inverse Fourier Transform of ", [](TImage* c) { c->IFFT(false); });
}

void TGraphWindow::doPowerSpectrum() {
  if (gFrontWindow == this) ShowPowerSpectrumInNewWindow();
}

void TGraphWindow::ShowPowerSpectrumInNewWindow() {
  deriveImage("Power Spectrum of ", [](TImage* c) {
    c->FFT();
    c->Intensity();
  });
}

void TGraphWindow::doInvert() {
  if (gFrontWindow != this) return;
  deriveImage("Inverse of ", [](TImage* c) { c->Invert(); });
}

void TGraphWindow::doAutoCorrelate() {
  deriveImage("AutoCorrelation Function of ", [](TImage* c) {
    c->GetArray()->CentredAutoCorrelation();
  });
}

void TGraphWindow::doSmooth() { deriveImage("Smoothed ", [](TImage* c) { c->Smooth(); }); }
void TGraphWindow::doLaplacian() { deriveImage("Laplacian of ", [](TImage* c) { c->Laplacian(); }); }
void TGraphWindow::doSobel() { deriveImage("Sobel of ", [](TImage* c) { c->Sobel(); }); }

void TGraphWindow::doKernelConvolution() {
  if (!mImage) return;
  std::unique_ptr<TKernel> kernel;
  {
    TKernelConvolutionDialog dialog(1, this);
    if (dialog.exec() != QDialog::Accepted) return;
    kernel.reset(dialog.GetKernel());
  }
  if (kernel) deriveImage("Convoluted ", [&kernel](TImage* c) { *c *= *kernel; });
}
void TGraphWindow::extractImageRealPart() { deriveImage("Real Part of ", [](TImage* c) { c->Real(false); }); }
void TGraphWindow::extractImageImaginaryPart() {
  deriveImage("Imaginary Part of ", [](TImage* c) { c->Imaginary(false); });
}
void TGraphWindow::extractImageModulus() { deriveImage("Modulus of ", [](TImage* c) { c->Modulus(); }); }
void TGraphWindow::extractImageModulusSquare() { deriveImage("Modulus Square of ", [](TImage* c) { c->Intensity(); }); }
void TGraphWindow::extractImagePhase() { deriveImage("Phase of ", [](TImage* c) { c->Phase(0); }); }
void TGraphWindow::doCommandCreateArgandPlot() {
  deriveImage("Argand Plots of ", [](TImage* c) { c->SetDisplayType(kDisplayArgandPlot); });
}

void TGraphWindow::doOversample() {
  if (!mImage) return;
  // Cancel leaves the graph alone; a factor below 1, or text that is no
  // whole number, is refused.
  int factor = 2;
  if (!GetIntegerNumber(nullptr, "Enter oversampling factor (2,3,4..):", factor, this)) return;
  if (factor < 1) {
    PutMessage("The oversampling factor must be a whole number of 1 or more.");
    return;
  }
  deriveImage(QString::asprintf("Oversampled (x%d) ", factor).toUtf8().constData(),
              [factor](TImage* c) { c->Oversample(factor); });
}

void TGraphWindow::doPad() {
  if (!mImage) return;
  TNewPaddedImageDialogRecord record;
  const int w = mImage->Width(), h = mImage->Height();
  record.width = w > 1 ? 2 * w : 1;
  record.height = h > 1 ? 2 * h : 1;
  record.value = 0.0f;
  record.padWithMean = false;
  {
    TNewPaddedImageDialog dialog(&record, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (record.width < w || record.height < h) {
    PutMessage("New Dimensions must be greater than the original image dimension");
    return;
  }
  float value = record.value;
  if (record.padWithMean) {
    value = float(mImage->GetArray()->Mean());
    mImage->mMean = value;
  }
  QByteArray name = mImage->GetName().toUtf8();
  if (name.size() > 248) name.truncate(248);
  auto* copy = new TImage(mImage, static_cast<const TRect*>(nullptr));
  copy->PadWithConstant(record.width, record.height, TImage::kPadCenter, value, 0.0f);
  copy->SetName(QString("Padded ") + QString::fromUtf8(name));
  copy->Display(nullptr, nullptr);
}

void TGraphWindow::setComplexDisplayMode(int mode) {
  if (gFrontWindow != this || !mImage) return;
  mImage->mComplexDisplayMode = ComplexImageDisplayMode(mode);
  TGraphHost::DoUpdate(true);
  UpdateWindow();
}

void TGraphWindow::displayImageModulus() { setComplexDisplayMode(1); }
void TGraphWindow::displayImagePhase() { setComplexDisplayMode(2); }
void TGraphWindow::displayImageModulusSquare() { setComplexDisplayMode(3); }
void TGraphWindow::displayImageRealPart() { setComplexDisplayMode(4); }
void TGraphWindow::displayImageImaginaryPart() { setComplexDisplayMode(5); }

void TGraphWindow::doReportMinMax() { statisticsReport(mImage, true, false, false); }
void TGraphWindow::doReportMeanStdDeviation() { statisticsReport(mImage, false, true, false); }
void TGraphWindow::doReportAllStatistics() { statisticsReport(mImage, true, true, true); }

// ---- window: peaks and lattice -----------------------------------------------------------------

void TGraphWindow::replacePeakList(TPeakList* peaks) {
  if (TPeakList* old = GetPeakList()) RemoveHostObject(old);
  AddObject(peaks);
}

void TGraphWindow::doFindPeaks() {
  if (gFrontWindow != this || !mImage) return;
  TPeakList* peaks = FindPeaksInImage(mImage, nullptr);
  if (!peaks) return;
  replacePeakList(peaks);
  UpdateWindow();
}

void TGraphWindow::doLoadPeaksFromTextFile() {
  std::unique_ptr<TImage> table(ReadPeakListFromFile(QString()));
  if (!table || !table->GetArray()) return;
  const TArray* values = table->GetArray();
  auto* peaks = new TPeakList;
  // Adding each at the front, from the last row up, keeps the file's order.
  for (int row = values->height - 1; row >= 0 && values->width >= 3; --row) {
    const float* r = values->data + size_t(row) * values->width;
    TPeak peak(r[0], r[1], r[2]);
    peaks->AddPeak(peak);
  }
  replacePeakList(peaks);
  UpdateWindow();
}

void TGraphWindow::doSavePeaksToTextFile() {
  if (TPeakList* peaks = GetPeakList()) peaks->SaveAsTextFile();
}

void TGraphWindow::doSavePeaksToStructureFile() {
  if (TPeakList* peaks = GetPeakList()) peaks->SaveAsQuorixFile();
}

void TGraphWindow::doAddLattice() {
  if (gFrontWindow != this || !mImage) return;
  DeselectAllObjects();
  QPoint centre(width() / 2, height() / 2);
  AddObject(new TLattice(centre, mImage));
  UpdateWindow();
}

void TGraphWindow::doEditLattice() {
  if (gFrontWindow != this) return;
  TLattice* lattice = GetLattice();
  if (!lattice) return;
  lattice->EditLatticeParameters();
  UpdateWindow();
  WriteObjectInfo(lattice);
}

void TGraphWindow::doFitLattice() {
  if (gFrontWindow != this) return;
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  if (!lattice || !peaks) return;
  if (!fitGraphLattice(*this, lattice, peaks, GetSelection(), mImage, "Fit Lattice", this, &mLastFitRefinements))
    return;
  if (GetSelection()) SetSelection(nullptr);
  UpdateWindow();
  WriteObjectInfo(lattice);
}

void TGraphWindow::doKeepPeaksAtLattice() {
  if (gFrontWindow != this) return;
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  float tolerance = 0.0f;
  if (!lattice || !peaks || !askTolerance(true, tolerance, this)) return;
  peaks->KeepPeaksAtLatticePoints(lattice, tolerance);
  UpdateWindow();
}

void TGraphWindow::doKeepPeaksNotAtLattice() {
  if (gFrontWindow != this) return;
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  float tolerance = 0.0f;
  if (!lattice || !peaks || !askTolerance(false, tolerance, this)) return;
  peaks->RemovePeaksAtLatticePoints(lattice, tolerance);
  UpdateWindow();
}

// ---- widget ------------------------------------------------------------------------------------

template <typename Operation> void TGraphWidget::deriveImage(const char* prefix, Operation operation) {
  if (!mImage) return;
  auto* copy = new TImage(mImage, static_cast<const TRect*>(nullptr));
  operation(copy);
  showDerivedImage(copy, mImage, QString::fromUtf8(prefix));
}

void TGraphWidget::doFFT() {
  if (!mImage) return;
  TImage* copy = transformCopy(*this, mImage, mSelection);
  copy->FFT();
  showDerivedImage(copy, mImage, "Fourier Transform of ");
}

void TGraphWidget::doInverseFFT() {
  deriveImage("Inverse Fourier Transform of ", [](TImage* c) { c->IFFT(false); });
}

void TGraphWidget::doPowerSpectrum() {
  deriveImage("Power Spectrum of ", [](TImage* c) {
    c->FFT();
    c->Intensity();
  });
}

void TGraphWidget::doInvert() { deriveImage("Inverse of ", [](TImage* c) { c->Invert(); }); }

void TGraphWidget::setComplexDisplayMode(int mode) {
  if (!mImage) return;
  mImage->mComplexDisplayMode = ComplexImageDisplayMode(mode);
  TGraphHost::DoUpdate(true);
  update();
}

void TGraphWidget::displayImageModulus() { setComplexDisplayMode(1); }
void TGraphWidget::displayImagePhase() { setComplexDisplayMode(2); }
void TGraphWidget::displayImageModulusSquare() { setComplexDisplayMode(3); }
void TGraphWidget::displayImageRealPart() { setComplexDisplayMode(4); }
void TGraphWidget::displayImageImaginaryPart() { setComplexDisplayMode(5); }

void TGraphWidget::doFindPeaks() {
  if (!mImage) return;
  TPeakList* peaks = FindPeaksInImage(mImage, nullptr);
  if (!peaks) return;
  if (TPeakList* old = GetPeakList()) RemoveHostObject(old);
  HostAddObject(peaks);
  mCurrentObject = peaks;
  update();
}

void TGraphWidget::doAddLattice() {
  if (!mImage) return;
  DeselectAllObjects();
  QPoint centre(width() / 2, height() / 2);
  auto* lattice = new TLattice(centre, mImage);
  HostAddObject(lattice);
  mCurrentObject = lattice;
  update();
}

void TGraphWidget::doEditLattice() {
  TLattice* lattice = GetLattice();
  if (!lattice) return;
  lattice->EditLatticeParameters();
  update();
  WriteObjectInfo(lattice);
}

void TGraphWidget::doFitLattice() {
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  if (!lattice || !peaks) return;
  int passes = 0;
  if (!fitGraphLattice(*this, lattice, peaks, mSelection, mImage, nullptr, this, &passes)) return;
  if (mSelection) SetSelection(nullptr);
  update();
  WriteObjectInfo(lattice);
}

void TGraphWidget::doKeepPeaksAtLattice() {
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  float tolerance = 0.0f;
  if (!lattice || !peaks || !askTolerance(true, tolerance, this)) return;
  peaks->KeepPeaksAtLatticePoints(lattice, tolerance);
  update();
}

void TGraphWidget::doKeepPeaksNotAtLattice() {
  TLattice* lattice = GetLattice();
  TPeakList* peaks = GetPeakList();
  float tolerance = 0.0f;
  if (!lattice || !peaks || !askTolerance(false, tolerance, this)) return;
  peaks->RemovePeaksAtLatticePoints(lattice, tolerance);
  update();
}

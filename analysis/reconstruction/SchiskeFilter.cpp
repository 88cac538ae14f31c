#include "analysis/reconstruction/SchiskeFilter.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/FocalSeriesPlanes.h"
#include "analysis/reconstruction/FourierField.h"
#include "analysis/reconstruction/SeriesAlignment.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/StackKernels.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TPhasePlate.h"
#include "image/microscope/TransferFunction.h"
#include "core/progress/RunningCalculations.h"

using namespace fourier_field;

namespace {

constexpr char kSchiskeStopText[] = "Shiske Projected Potential Reconstruction in Progress";

// The filtered spectrum of one contribution cut to the window around zero
// frequency, back in real space and enlarged eightfold: what the
// contributions' alignment is measured on.
std::unique_ptr<TImage> alignmentView(const Field& spectrum, int width, int height, int side) {
  const int half = side / 2;
  Field w(size_t(side) * size_t(side));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int u = (x - half + width) % width, v = (y - half + height) % height;
      const int wx = (x - half + side) % side, wy = (y - half + side) % side;
      w[size_t(wy) * size_t(side) + size_t(wx)] = spectrum[size_t(v) * size_t(width) + size_t(u)];
    }
  Inverse(w, side, side);
  auto image = std::unique_ptr<TImage>(NewRealImage(RealPart(w), side, side));
  image->Scale(800.0f, 800.0f);
  return image;
}

} // namespace

int SchiskeAlignmentWindow(int width, int height) {
  const float m = std::min(std::log2(float(width)), std::log2(float(height)));
  int e = int(std::floor(m));
  if (m - std::floor(m) < 0.1f) --e;
  return 2 * ((1 << std::max(e, 0)) / 16);
}

std::vector<std::vector<float>> SchiskeTransferFunctions(const TIERecord& record, int width, int height,
                                                         const std::vector<float>& focus) {
  TMicroscope m = ImagingMicroscopeOf(record);
  m.focus = 0.0f;
  // χ at zero focus: ComputeTIECTF adds the defocus.
  TIECTFComponents c = MakeStandardTIECTFComponents(m, width, height, record.sampling);
  // The defocus-independent phase with every aberration of the microscope.
  TransferFunction tf(m);
  tf.SetFocus(0.0);
  const double du = 1.0 / (width * double(record.sampling)), dv = 1.0 / (height * double(record.sampling));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      c.c4->GetArray()->data[size_t(j) * size_t(width) + size_t(i)] =
          float(tf.Chi((i - width / 2) * du, (j - height / 2) * dv));
  c.c4->GetArray()->InvalidateStatistics();
  // A phase plate multiplies the aperture; its grid is centred, the
  // transfer function's in transform storage.
  Field plate;
  if (record.microscope.phasePlate) {
    std::unique_ptr<TArray> centred(PhasePlate(width, height, float(du), float(dv), 90.0f, record.microscope.phasePlate));
    if (centred && centred->IsComplex()) {
      plate.resize(size_t(width) * size_t(height));
      const Cmplx* z = centred->ComplexData();
      for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
          plate[size_t((j - height / 2 + height) % height) * size_t(width) + size_t((i - width / 2 + width) % width)] =
              Complex(z[size_t(j) * size_t(width) + size_t(i)].re, z[size_t(j) * size_t(width) + size_t(i)].im);
    }
  }
  TImage transfer(width, height, ComplexFloatData, nullptr, 90.0f);
  std::vector<std::vector<float>> T;
  for (float f : focus) {
    ComputeTIECTF(*c.c3, *c.c3, *c.c3, *c.c4, *c.c5, *c.c6, *c.c7, *c.c8, *c.c9, f, transfer);
    const Cmplx* t = transfer.GetArray()->ComplexData();
    std::vector<float> s(size_t(width) * size_t(height));
    for (size_t p = 0; p < s.size(); ++p)
      s[p] = plate.empty() ? -t[p].im : -(Complex(t[p].re, t[p].im) * plate[p]).imag();
    T.push_back(std::move(s));
  }
  c.release();
  return T;
}

void ApplyShiskeFilters(TIERecord* record) {
  if (!record) return;
  CalculationScope running(record);
  Report("\n\n*** Setup Shiske Filter Reconstruction ***\n\n");
  RunStopDialog stop(QString::fromLatin1(kSchiskeStopText));
  const int increment = std::max(1, int(record->increment));
  if (!record->imageStack) record->lastIndex = (record->numImages - 1) * increment + record->firstIndex;
  QElapsedTimer clock;
  clock.start();
  auto canceled = [] {
    if (!RunCanceled()) return false;
    Report("---- Canceled ----\n");
    return true;
  };
  Report("Setting Starting Images\n");
  if (canceled()) return;
  Report(" Reconstruction based on the following Images:\n\n");
  std::vector<std::unique_ptr<TImage>> images;
  if (!ReadFocalSeriesPlanes(*record, images)) {
    Report("---- Canceled ----\n");
    return;
  }
  const int n = int(images.size());
  const int W = images[0]->Width(), H = images[0]->Height();
  std::vector<float> focus;
  Report("\n --- Initial set up ----\n");
  for (int i = 0; i < n; ++i) {
    focus.push_back(FoundFocus(*record, i));
    QString line = QString::asprintf("Image %d: Assigned Focus = %.0f", i + 1, focus.back());
    if (record->imageShifts && i < record->numImages)
      line += QString::asprintf(" , Initial Shift = (%.2f , %.2f)\n", record->imageShifts[i].x,
                                record->imageShifts[i].y);
    else
      line += "\n";
    Report(line);
  }
  for (auto& image : images) CalibrateInAngstrom(*image, record->sampling);
  QList<TImage*> list;
  for (auto& image : images) list.append(image.get());
  if (!record->imagesAreSimulated) {
    Report("\n--- Removing any CCD defects...\n");
    for (TImage* p : list) stack_removeCCDDefects(p, 10.0f);
    if (canceled()) return;
  }
  if (record->preProcessing) {
    Report("\n --- Initial Filtering of Images ----\n");
    if (record->subtractBackground && record->backgroundValue > 0.0f) {
      Report("Subtracting Background\n");
      for (TImage* p : list) {
        stack_MinusEqualConstant(p, record->backgroundValue);
        stack_removeCCDDefects(p, 0.0f);
      }
    }
    if (!record->imagesAreSimulated) {
      Report("Filtering the Images...\n");
      if (record->lowFrequencyFilter) ApplyHighPassFilter(list, record->lowFrequencyCutoff, 0, true);
      if (record->highFrequencyFilter) ApplyLowPassFilter(list, record->highFrequencyCutoff, 0);
      if (record->wienerFilter) ApplyWienerFilter(list, 1.0f);
      SubtractNegativeMinima(list);
    }
  }
  if (canceled()) return;
  Report("\n\n*** Starting Shiske Filter Reconstruction ***\n\n");
  if (record->normalize) {
    Report("\n --- Normalizing Images ---\n");
    NormalizeSeriesPlanes(*record, list);
  }
  for (TImage* p : list) {
    p->GetArray()->InvalidateStatistics();
    image_onlyPositiveValue(p);
    p->GetArray()->InvalidateStatistics();
  }
  if (canceled()) return;
  const bool align = !record->imagesAreSimulated && record->alignImages;
  if (align) {
    WriteStatus("\n --- Aligning Images ---");
    std::vector<TImage*> raw(list.begin(), list.end());
    const float step = float(increment) * record->microscope.focusStep;
    const bool hadShifts = record->imageShifts != nullptr && record->numImages >= n;
    if (hadShifts) {
      for (int i = 0; i < n; ++i) {
        if (!ShiftImageBandLimited(*raw[size_t(i)], record->imageShifts[i].x, record->imageShifts[i].y)) {
          Report(QString::asprintf("Image %d could not be moved by its previous estimate x = %.4f , y = %.4f (no "
                                   "Fourier transform could be made)\n",
                                   i + 1, record->imageShifts[i].x, record->imageShifts[i].y));
          record->imageShifts[i] = TIEImageShift{};
          continue;
        }
        Report(QString::asprintf("Based on previous estimate: Shifted  Image %d  x = %.4f , y = %.4f\n", i + 1,
                                 record->imageShifts[i].x, record->imageShifts[i].y));
      }
      Report("\nPerforming a Second Alignment\n");
    }
    const std::vector<ImageShift> shifts =
        AlignImages(raw.data(), n, record->alignmentMethod, record->phaseCorrelationCutoff, step, 0.0f, nullptr,
                    record->integerPixelShifts, ShiftInterpolation::BandLimited);
    if (hadShifts) {
      Report("\nFinal Initial Alignment\n");
      for (int i = 0; i < n && i < int(shifts.size()); ++i) {
        record->imageShifts[i].x += shifts[size_t(i)].x;
        record->imageShifts[i].y += shifts[size_t(i)].y;
        Report(QString::asprintf("Shift of Image %d  x = %.4f , y = %.4f\n", i + 1, record->imageShifts[i].x,
                                 record->imageShifts[i].y));
      }
    } else if (record->arraysAllocated && record->numImages >= n) {
      delete[] record->imageShifts;
      record->imageShifts = new TIEImageShift[size_t(record->numImages)];
      for (int i = 0; i < n && i < int(shifts.size()); ++i) {
        record->imageShifts[i].x = shifts[size_t(i)].x;
        record->imageShifts[i].y = shifts[size_t(i)].y;
        Report(QString::asprintf("Shift of Image %d : x = %.4f , y = %.4f\n", i + 1, shifts[size_t(i)].x,
                                 shifts[size_t(i)].y));
      }
    }
    if (canceled()) return;
  }
  Report("\n--- Precomputing arrays...\n\n");
  Report("\n--- Computing CTFs ---\n");
  const size_t N = size_t(W) * size_t(H);
  const auto T = SchiskeTransferFunctions(*record, W, H, focus);
  RealField D(N, record->wienerConstant);
  for (const auto& t : T)
    for (size_t p = 0; p < N; ++p) D[p] += t[p] * t[p];
  if (canceled()) return;
  for (float& v : D) v += record->wienerConstant;
  Report("\n--- Summing up each Image contribution to the potential --- \n\n");
  const int side = SchiskeAlignmentWindow(W, H);
  Field P(N, Complex(0.0f, 0.0f));
  std::unique_ptr<TImage> previous;
  for (int k = 0; k < n; ++k) {
    Field s = ToComplex(PixelsOf(*images[size_t(k)]));
    Forward(s, W, H);
    for (size_t p = 0; p < N; ++p) s[p] *= T[size_t(k)][p] / D[p];
    if (align && side >= 2 && side <= std::min(W, H)) {
      std::unique_ptr<TImage> view = alignmentView(s, W, H, side);
      if (k == 0) Report("\n--- Checking Alignment on the reconstructed potential...\n\n");
      if (k > 0 && previous && (record->alignmentMethod == 0 || record->alignmentMethod == 1)) {
        // The views hold the lowest frequencies only (a view pixel is
        // W / side image pixels along x, H / side along y) of contributions
        // the alignment of the images has just put in register to a
        // hundredth of a pixel: what the check finds is the noise of those
        // frequencies (tenths of a pixel at a thousand counts, past a view
        // pixel at a hundred), never a better shift. It is reported in
        // image pixels and the contribution stays at the shift logged for
        // its image, the image's drift. A view whose correlation has no
        // peak out of its noise, or one past a view pixel (the rings a
        // focus leaves without contrast), measures nothing: the log says
        // the check could not be made.
        const CorrelationShift found =
            MeasureImageShift(*previous, *view, record->alignmentMethod, record->phaseCorrelationCutoff);
        const double x = found.shift.x * W / (8.0 * side) + 0.0, y = found.shift.y * H / (8.0 * side) + 0.0;
        if (std::fabs(x) <= double(W) / side && std::fabs(y) <= double(H) / side &&
            found.significance >= kShiftNotMeasured)
          Report(QString::asprintf("Alignment check of image %d: %.2f , %.2f pixels from image %d at the %d "
                                   "pixels of its low-frequency view; not moved\n",
                                   k + 1, x, y, k, W / side));
        else
          Report(QString::asprintf("Alignment check of image %d against image %d could not be made: its "
                                   "low-frequency view of %d pixels holds too little to compare; not moved\n",
                                   k + 1, k, W / side));
      }
      previous = std::move(view);
    }
    for (size_t p = 0; p < N; ++p) P[p] += s[p];
  }
  Inverse(P, W, H);
  TImage* result = NewRealImage(RealPart(P), W, H);
  CalibrateInAngstrom(*result, record->sampling);
  if (record->postLowFrequencyFilter)
    result->AnnularHighPassFilter(record->postLowFrequencyCutoff, 0, false);
  TArray& r = *result->GetArray();
  const float sigma = float(InteractionConstant(record->microscope.voltage));
  r /= 38.0f * sigma;
  r.InvalidateStatistics();
  r -= r.Min();
  r.InvalidateStatistics();
  result->SetName("Reconstructed Potential");
  result->Display(nullptr, nullptr);
  images.clear();
  Report("\nFinished Shiske Filter Reconstruction\n");
  Report("\n// //////////////////////////////////////////////////////////////// \n");
  Report(QString::asprintf("Elapsed Time for Main Shiske Filter Reconstruction  %f seconds\n",
                           double(clock.elapsed()) / 1000.0));
  Report("// //////////////////////////////////////////////////////////////// \n");
}

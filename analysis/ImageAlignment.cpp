#include "analysis/ImageAlignment.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/PhaseCorrelation.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/ImageOwner.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "simulation/microscope/ElectronWavelength.h"
#include "image/TImageStack.h"
#include "image/TPeak.h"
#include "image/peaks/SinglePeakFit.h"
#include "image/formats/ImageFileData.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"

namespace {

// The position of the largest value of a real correlation image.
void correlationMaximum(const TArray& a, int& px, int& py) {
  px = py = 0;
  float best = -INFINITY;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const float v = a.data[int64_t(y) * a.width + x];
      if (v > best) {
        best = v;
        px = x;
        py = y;
      }
    }
}

} // namespace

namespace {

bool gAlignmentFitFailureShown = false;

// A copy of the image under the name, in a window of its own.
void showAlignmentCopy(const TImage& image, const char* name) {
  auto* copy = new TImage(image, nullptr);
  copy->SetName(name);
  copy->Display(nullptr, nullptr);
  if (copy->GetWindow() == nullptr) delete copy;
}

} // namespace

void ShowNextAlignmentFitFailure() { gAlignmentFitFailureShown = false; }

// The one shift measurement of the alignments: the correlation maximum, refined
// by a Gaussian fit when it lies 11 pixels or more inside the correlation.
// With showFitFailure the first failed fit of a phase correlation in a run
// shows both images and the correlation.
static bool measureImageShift(TImage& first, TImage& second, AlignmentMethod method, float cutoff, float focusShift,
                              float wavelength, const TRect* area, FPoint& shift, bool showFitFailure = false) {
  std::unique_ptr<TImage> correlation;
  if (method == 1) {
    FRect f;
    if (area) f = *area;
    correlation.reset(PhaseCorrelate(first, second, area ? &f : nullptr, area ? &f : nullptr, cutoff, focusShift,
                                     wavelength, false));
  } else {
    TRect a, b;
    if (area) a = b = *area;
    correlation.reset(CrossCorrelate(&first, &second, area ? &a : nullptr, area ? &b : nullptr));
  }
  if (!correlation || !correlation->GetArray()) return false;
  TArray& c = *correlation->GetArray();
  if (c.isComplex) c.Modulus(false);
  int px = 0, py = 0;
  correlationMaximum(c, px, py);
  // A maximum well inside the correlation is refined to sub-pixel precision
  // by a Gaussian fit; a failed fit keeps the pixel.
  double x = px, y = py;
  if (px >= 11 && px <= c.width - 11 && py >= 11 && py <= c.height - 11) {
    TPeak peak(px, py, c.data[size_t(py) * size_t(c.width) + size_t(px)]);
    const float chisqLimit = method == 1 ? 100.0f : 10.0f;
    if (FitPeak(&peak, correlation.get(), chisqLimit, 25, 100, 10, GaussianPeakShape)) {
      x = peak.x;
      y = peak.y;
    } else if (showFitFailure && method == 1 && !gAlignmentFitFailureShown) {
      // The first failure of a run shows what was correlated, to look into.
      gAlignmentFitFailureShown = true;
      showAlignmentCopy(first, "First Image in Alignment");
      showAlignmentCopy(second, "Second Image in Alignment");
      showAlignmentCopy(*correlation, "Corresponding PhaseCorrelation Image");
    }
  }
  shift.x = x - c.width / 2;
  shift.y = c.height / 2 - y;
  // A fit that ran onto the far edge is no shift along that axis.
  if (std::lround(x) == c.width) shift.x = 0.0;
  if (std::lround(y) == c.height) shift.y = 0.0;
  return true;
}

namespace {

// The shift (x right, y down, pixels) of the second area against the first
// by the chosen correlation; false when it was refused.
bool measureShift(TImage& first, TImage& second, AlignmentMethod method, float cutoff, float focusShift,
                  float wavelength, const TRect& area, ImageShift& shift) {
  FPoint s;
  if (!measureImageShift(first, second, method, cutoff, focusShift, wavelength, &area, s)) return false;
  shift.x = float(s.x);
  shift.y = float(s.y);
  return true;
}

} // namespace

std::vector<ImageShift> AlignImages(TImage** images, int n, AlignmentMethod method, float cutoff, float focusShift,
                                    float wavelength, const TRect* area, bool searchFocus) {
  std::vector<ImageShift> shifts;
  if (images == nullptr || n < 1 || images[0] == nullptr) return shifts;
  if (searchFocus) {
    PutMessage("The focus search belongs to the alignment of focal series");
    return shifts;
  }
  const int w = images[0]->Width(), h = images[0]->Height();
  for (int i = 0; i < n; ++i) {
    if (images[i] == nullptr || images[i]->Width() != w || images[i]->Height() != h) {
      PutMessage("Images need to have the same dimensions");
      return {};
    }
    if (images[i]->IsComplex()) {
      PutMessage("Images need to be real");
      return {};
    }
  }
  TRect square;
  if (area) {
    square = *area;
  } else {
    const int side = std::max(2, int(0.8 * std::min(w, h)) / 2 * 2);
    square = TRect((w - side) / 2, (h - side) / 2, (w - side) / 2 + side, (h - side) / 2 + side);
  }
  shifts.resize(size_t(n));
  for (int i = 1; i < n; ++i) {
    ImageShift s;
    if (!measureShift(*images[i - 1], *images[i], method, cutoff, focusShift, wavelength, square, s)) return {};
    // The image is moved back onto its predecessor.
    images[i]->ShiftOrigin(s.x, s.y);
    images[i]->Update(true);
    shifts[size_t(i)] = s;
    Report(QString::asprintf("Shift of image # %d is (%.3f , %.3f) pixels\n", i + 1, double(s.x), double(s.y)));
  }
  return shifts;
}

bool AlignImageStack(TImageStack& stack, AlignmentMethod method, float cutoff, float focusShift, float voltage) {
  if (stack.mFileBacked) {
    PutMessage("The images of a stack kept in its file cannot be aligned in place. Save the stack as an MRC file "
               "small enough to be held in memory, or extract a part of it, and align that");
    return false;
  }
  std::vector<TImage*> images;
  for (int i = 0; i < stack.NumberOfImages(); ++i)
    if (TImage* image = stack.GetImage(i)) images.push_back(image);
  const double lambda = ElectronWavelength(voltage);
  const std::vector<ImageShift> shifts = AlignImages(images.data(), int(images.size()), method, cutoff, focusShift,
                                                     float(lambda), nullptr, false);
  WriteStatus("Idle");
  for (TImage* image : images) image->Update(true);
  return !shifts.empty();
}

QString SeriesImagePath(const TIERecord& record, int k) {
  const int number = record.firstIndex + k * std::max(1, record.increment);
  const int digits = record.numberFormat == 1 ? 2 : record.numberFormat == 2 ? 3 : 1;
  QString extension = record.extension;
  if (extension.startsWith('.')) extension.remove(0, 1);
  return record.directory + '/' + record.baseName + QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0')) +
         (extension.isEmpty() ? QString() : '.' + extension);
}

int SeriesImageCount(const TIERecord& record) {
  const int increment = std::max(1, record.increment);
  return std::max(1, (record.numImages + increment - 1) / increment);
}

TImage* ReadSeriesImage(const TIERecord& record, const QString& path) {
  TImage* image = nullptr;
  if (record.imageFileFormat == 0) {
    RawImageFileRecord raw;
    raw.fileName = QFileInfo(path).completeBaseName();
    raw.fileLength = QFileInfo(path).size();
    raw.imageWidth = int32_t(record.imageWidth);
    raw.imageHeight = int32_t(record.imageHeight);
    raw.byteOffset = record.dataOffset;
    raw.dataType = ImageDataType(record.imageDataType);
    raw.bytesPerPixel = int16_t(BytesPerPixel(raw.dataType));
    raw.swapBytes = record.byteSwap;
    image = ImportRawFile(path, raw);
  } else {
    image = ReadImageFromFile(path);
  }
  // The shown image of a stack or section of a volume of its own (a
  // multi-image file) is copied out of it.
  if (image && ImageHasOwner(image)) {
    TImage* owned = image;
    image = new TImage(owned, nullptr);
    DeleteImageWithOwner(owned);
  }
  return image;
}

TImageStack* CreateImageStack(TIERecord* record) {
  if (record == nullptr) return nullptr;
  const int count = SeriesImageCount(*record);
  auto stack = std::make_unique<TImageStack>();
  for (int k = 0; k < count; ++k) {
    const QString path = SeriesImagePath(*record, k);
    WriteStatus(QString::asprintf("Reading Image # %d", k + 1).toUtf8().constData());
    TImage* image = ReadSeriesImage(*record, path);
    if (image == nullptr) {
      const QString text = QStringLiteral("Canceled. Could not create an Image from file: %1").arg(path);
      Report(text + '\n');
      PutMessage(text);
      return nullptr;
    }
    stack->AddImage(image);
  }
  stack->SetName(record->baseName);
  return stack.release();
}

bool CalculateCCImageShift(TImage& first, TImage& second, FPoint& shift) {
  shift = FPoint();
  return measureImageShift(first, second, 0, 0.0f, 0.0f, 0.0f, nullptr, shift);
}

bool CalculateImageShift(TImage& first, TImage& second, float cutoff, float focus, float wavelength, FPoint& shift) {
  shift = FPoint();
  return measureImageShift(first, second, 1, cutoff, focus, wavelength, nullptr, shift, true);
}

FPoint AlignTwoImages(TImage* first, TImage* second, AlignmentMethod method, float cutoff, float focus,
                      float wavelength) {
  FPoint shift;
  if (first == nullptr || second == nullptr) return shift;
  // The wavelength is not passed on: the focus term is the focal series' own.
  (void)wavelength;
  const bool measured = method == 1 ? CalculateImageShift(*first, *second, cutoff, focus, 0.0f, shift)
                                    : CalculateCCImageShift(*first, *second, shift);
  if (!measured) return FPoint();
  if (shift.x != 0.0 || shift.y != 0.0) {
    second->ShiftOrigin(float(shift.x), float(shift.y));
    second->Update(true);
  }
  return shift;
}

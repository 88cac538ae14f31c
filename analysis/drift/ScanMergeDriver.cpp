#include "analysis/drift/ScanMergeDriver.h"

#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "analysis/drift/ParallelPasses.h"
#include "core/progress/RunningCalculations.h"
#include "analysis/drift/ScanMergeFinalImage.h"
#include "analysis/drift/ScanMergeHelperFunctions.h"
#include "analysis/drift/ScanMergeStages.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "image/formats/ImageFileData.h"
#include "image/formats/ImageImport.h"
#include "image/formats/RawReaders.h"

namespace drift_driver {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[1024];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

int imageCount(const STEMdriftCorrectionRecord& r) {
  if (r.imageStack) return r.imageStack->NumberOfImages();
  if (r.useFileSeries)
    return r.endingNumber >= r.startingNumber ? (r.endingNumber - r.startingNumber) / r.increment + 1 : 0;
  return int(r.scanFiles.size());
}

bool usesFileList(const STEMdriftCorrectionRecord& r) { return !r.imageStack && !r.useFileSeries; }

std::string seriesFileName(const STEMdriftCorrectionRecord& r, int number) {
  static const char* patterns[] = {"%s%d%s", "%s%02d%s", "%s%03d%s"};
  const char* pattern = patterns[r.numberFormat >= 1 && r.numberFormat <= 2 ? r.numberFormat : 0];
  return format(pattern, r.baseName, number, r.fileExtension);
}

TImage* readSeriesFile(const STEMdriftCorrectionRecord& r, const QString& path) {
  switch (r.imageFileType) {
    case 0: {
      RawImageFileRecord raw;
      raw.fileName = QFileInfo(path).completeBaseName();
      raw.fileLength = QFileInfo(path).size();
      raw.imageWidth = r.imageWidth;
      raw.imageHeight = r.imageHeight;
      raw.byteOffset = r.rawHeaderOffset;
      raw.dataType = ImageDataType(r.rawDataType);
      raw.bytesPerPixel = int16_t(BytesPerPixel(raw.dataType));
      raw.swapBytes = r.rawSwapBytes;
      raw.rowOrder = true;
      TImage* image = nullptr;
      try {
        image = new TImage(path, raw);
      } catch (...) {
        return nullptr;
      }
      if (image->Width() < 1 || image->Height() < 1) {  // the reader said why
        delete image;
        return nullptr;
      }
      return image;
    }
    default: return ImportImageOfFileKind(r.imageFileType, path);
  }
}

// Plane k of the array from the image's real parts.
void copyPlane(const TImage& image, NArray3D<double>& a, uint64_t k) {
  const uint64_t step = image.IsComplex() ? 2 : 1;
  for (uint64_t l = 0; l < a.ny; ++l)
    for (uint64_t t = 0; t < a.nx; ++t) a(t, l, k) = image.mData[step * (t + a.nx * l)];
}

struct GatheredScans {
  NArray3D<double> images;
  bool ok = false;
};

std::string sizeMismatch(const QString& path, const TImage& image, uint64_t p, uint64_t l) {
  return format("The image %s is %d x %d pixels, the first one %d x %d.", path.toUtf8().constData(), image.Width(),
                image.Height(), int(p), int(l));
}

// A file list or a numbered series read into one array; false (with the
// message and log lines) when a file cannot be read or has another size.
GatheredScans readFiles(const STEMdriftCorrectionRecord& r, const std::vector<QString>& paths, bool series) {
  GatheredScans g;
  for (size_t k = 0; k < paths.size(); ++k) {
    const QString& path = paths[k];
    TImage* image = series ? readSeriesFile(r, path) : ReadImageFromFile(path);
    if (image == nullptr) {
      const QString shown = series ? QFileInfo(path).fileName() : path;
      PutMessage(QString("Unable to open '%1'. Aborting!").arg(shown));
      if (series) {
        Report(QString("Canceled. Could not open file %1\n").arg(shown));
        Report("---- Canceled ----\n");
      }
      return g;
    }
    if (k == 0) {
      g.images = NArray3D<double>(uint64_t(image->Width()), uint64_t(image->Height()), paths.size());
    } else if (uint64_t(image->Width()) != g.images.nx || uint64_t(image->Height()) != g.images.ny) {
      PutMessage(sizeMismatch(path, *image, g.images.nx, g.images.ny).c_str());
      delete image;
      return g;
    }
    copyPlane(*image, g.images, k);
    delete image;
  }
  g.ok = true;
  return g;
}

GatheredScans gatherScans(const STEMdriftCorrectionRecord& r, DriftCorrectionDisplay& display) {
  if (r.imageStack) {
    TImageStack& stack = *r.imageStack;
    if (!r.displayedImageStack) {
      auto* copy = new TImageStack(&stack, static_cast<const TRect*>(nullptr));
      copy->SetName("Starting Images");
      display.showStack(copy);
    }
    const TImage* first = stack.GetImage(0);
    GatheredScans g;
    g.images = NArray3D<double>(uint64_t(first->Width()), uint64_t(first->Height()), uint64_t(stack.NumberOfImages()));
    for (int k = 0; k < stack.NumberOfImages(); ++k) {
      const TImage* image = stack.GetImage(k);
      if (uint64_t(image->Width()) != g.images.nx || uint64_t(image->Height()) != g.images.ny) {
        PutMessage(format("Image %d of the stack is %d x %d pixels, the first one %d x %d.", k + 1, image->Width(),
                          image->Height(), int(g.images.nx), int(g.images.ny)).c_str());
        return {};
      }
      copyPlane(*image, g.images, uint64_t(k));
    }
    g.ok = true;
    return g;
  }
  std::vector<QString> paths;
  if (r.useFileSeries) {
    const int count = imageCount(r);
    for (int u = 0; u < count; ++u)
      paths.push_back(QString::fromStdString(r.imageDirectory) + "/" +
                      QString::fromStdString(seriesFileName(r, r.increment * u + r.startingNumber)));
  } else {
    for (const ScanFileEntry& e : r.scanFiles) paths.push_back(QString::fromStdString(e.fileName));
  }
  GatheredScans g = readFiles(r, paths, r.useFileSeries);
  if (g.ok) {
    TImageStack* stack = makeImageStackFromArray(g.images);
    stack->SetName("Starting Images");
    display.showStack(stack);
  }
  return g;
}

void copySettings(const STEMdriftCorrectionRecord& r, NSMergeStruct& m) {
  m.edgeWidth = 16;
  m.alignPhaseCorrelation = r.alignPhaseCorrelation == 1;
  m.numInitialGlobalIterations = r.numInitialGlobalIterations;
  m.numRefinementCycles = r.numRefinementCycles;
  m.upsamplefactor = r.upsamplefactor;
  m.phaseCorrelationCutoff = r.phaseCorrelationCutoff;
  m.sigmaDensity = r.sigmaDensity;
  m.KDEsigma = r.KDEsigma;
  m.paddingScale = r.paddingScale;
  m.densityCutoff = r.densityCutoff;
  m.initialShiftMaximum = r.initialShiftMaximum;
  m.refineInitialStep = r.refineInitialStep;
  m.pixelsMovedThreshold = r.pixelsMovedThreshold;
  m.stepSizeReduce = r.stepSizeReduce;
  m.minGlobalShift = r.minGlobalShift;
  m.originWindowAverage = r.originWindowAverage;
  m.sampling = r.sampling;
  m.calibrated = r.calibrated;
  m.reportProgress = r.reportProgress;
  m.graphProgress = r.graphProgress;
  m.extractRectangularSection = r.extractRectangularSection;
  m.performWienerFilter = r.performWienerFilter;
  m.showIntermediateImages = r.showIntermediateImages;
  m.showIntermediateDensities = r.showIntermediateDensities;
  m.flagGlobalShiftIncrease = r.flagGlobalShiftIncrease;
  m.flagGlobalShift = r.flagGlobalShift;
  m.flagPointOrder = r.flagPointOrder;
  m.flagFourierWeighting = r.flagFourierWeighting;
  m.flagDownsampleOutput = r.flagDownsampleOutput;
}

void showVolume(DriftCorrectionDisplay& display, const NArray3D<double>& a, const char* name) {
  TImage3D* volume = makeImage3DFromArray(a);
  volume->SetName(name);
  if (volume->currentImage) volume->currentImage->SetSurveyMode(kSurveyCentralRegion);
  display.showVolume(volume);
}

TImage* wienerSquare(const TImage& source, const TRect& square) {
  auto* image = new TImage(&source, &square);
  image->wienerFilter(1.0f);
  image->SetName("Wiener Filtered Square Area");
  image->SetSurveyMode(kSurveyCrossHair);
  return image;
}

void showResults(NSMergeStruct& m, DriftCorrectionDisplay& display) {
  if (m.showIntermediateImages && m.imageTransform) showVolume(display, *m.imageTransform, "Corrected Images");
  if (m.showIntermediateDensities && m.imageDensity) showVolume(display, *m.imageDensity, "Corrected Density Maps");
  const std::unique_ptr<NArray2D<double>> finalArray = merge003(m);
  TImage* final = makeImageFromArray(*finalArray);
  // A result left on the working grid has u times finer pixels.
  const bool working = finalArray->nx != uint64_t(m.imageSize[1]);
  const float sampling = float(working ? m.sampling / m.upsamplefactor : m.sampling);
  final->mCalibrationUnit = m.calibrated;
  final->UpdateCalibrationUnitString();
  final->mCalibrationX = final->mCalibrationY = sampling;
  final->mPhysicalWidth = float(final->Width()) * sampling;
  final->mPhysicalHeight = float(final->Height()) * sampling;
  final->SetSurveyMode(kSurveyCrossHair);
  final->SetName("finalImage");
  display.showImage(final);
  if (!m.extractRectangularSection && !m.performWienerFilter) return;

  const TRect rect = WellCoveredRectangle(*m.imageDensity);
  if (rect.right - rect.left < 1 || rect.bottom - rect.top < 1) {
    Report("No well-covered area in the final image: no cropped image and no Wiener-filtered square.\n");
    return;
  }
  const char* tooSmall = "The well-covered area is too small for a Wiener-filtered square.\n";
  if (m.extractRectangularSection) {
    auto* cropped = new TImage(final, &rect);
    cropped->SetName("croppedFinalImage");
    cropped->SetSurveyMode(kSurveyCrossHair);
    display.showImage(cropped);
    if (m.performWienerFilter) {
      const int hx = cropped->Width() / 2, hy = cropped->Height() / 2;
      const int half = (std::min(2 * hx, 2 * hy) - 2) >> 1;
      if (half < 1)
        Report(tooSmall);
      else
        display.showImage(wienerSquare(*cropped, TRect(hx - half, hy - half, hx + half, hy + half)));
    }
    return;
  }
  const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const int half = (std::min(2 * ((rect.bottom - rect.top) / 2), 2 * ((rect.right - rect.left) / 2)) - 2) >> 1;
  if (half < 1)
    Report(tooSmall);
  else
    display.showImage(wienerSquare(*final, TRect(cx - half, cy - half, cx + half, cy + half)));
}

}  // namespace drift_driver

void DriftCorrectionDisplay::showStack(TImageStack* stack) {
  stack->Display();
  TImage* first = stack->NumberOfImages() > 0 ? stack->GetImage(0) : nullptr;
  if (first == nullptr || first->GetWindow() == nullptr) {
    delete stack;  // nothing shows it
    return;
  }
  first->mModified = false;
}

void DriftCorrectionDisplay::showVolume(TImage3D* volume) {
  volume->Display();
  // The window that shows the volume's section owns the volume from now on.
  if (volume->currentImage == nullptr || volume->currentImage->GetWindow() == nullptr) delete volume;
}

void DriftCorrectionDisplay::showImage(TImage* image) {
  image->Display();
  if (image->GetWindow() == nullptr) delete image;
}

TRect WellCoveredRectangle(const NArray3D<double>& density) {
  NArray2D<double> mean = density.sum(3);
  for (uint64_t p = 0; p < mean.numel; ++p) mean.data[p] /= double(density.nz);
  const PackedRectangle box = UnpackLargestRectangle(findLargestRectangle(stdVector(mean), 0.1));
  return TRect(box.left, box.top, box.right, box.bottom);
}

std::string CheckDriftCorrectionInput(const STEMdriftCorrectionRecord& r) {
  using namespace drift_driver;
  if (r.useFileSeries && !r.imageStack && r.increment < 1)
    return format("The increment of the file series must be at least 1 (it is %d).", r.increment);
  const int count = imageCount(r);
  if (count < 2) return "A drift correction needs at least two images.";
  if (!r.scanFiles.empty() && int(r.scanFiles.size()) != count)
    return format("The scan list has %d entries for %d images.", int(r.scanFiles.size()), count);
  if (r.scanFiles.empty() && count != 2)
    return format("Without a scan list the scan angles are 0 and 90, for two images; there are %d.", count);
  if (r.imageStack) {
    const TImage* first = r.imageStack->GetImage(0);
    return CheckDriftCorrectionSettings(r, first->Width(), first->Height());
  }
  if (r.useFileSeries) return CheckDriftCorrectionSettings(r);
  return {};
}

bool runSTEM_DriftCorrection(const STEMdriftCorrectionRecord& r, ScanMergeObserver* observer,
                             DriftCorrectionDisplay* display) {
  using namespace drift_driver;
  DriftCorrectionDisplay defaultDisplay;
  DriftCorrectionDisplay& shown = display ? *display : defaultDisplay;
  if (const std::string refusal = CheckDriftCorrectionInput(r); !refusal.empty()) {
    PutMessage(refusal.c_str());
    return false;
  }
  GatheredScans g = gatherScans(r, shown);
  if (!g.ok) return false;
  if (usesFileList(r)) {
    const std::string refusal = CheckDriftCorrectionSettings(r, int32_t(g.images.nx), int32_t(g.images.ny));
    if (!refusal.empty()) {
      PutMessage(refusal.c_str());
      return false;
    }
  }
  NArray1D<double> angles(g.images.nz);
  for (uint64_t k = 0; k < g.images.nz; ++k) angles(k) = r.scanFiles.empty() ? (k == 0 ? 0.0 : 90.0) : r.scanFiles[k].scanAngle;

  // Made before the merge state, so undone after it: grids the state frees
  // when a stage throws go back to the system too.
  struct KeptGridsReleased {
    ~KeptGridsReleased() { ReleaseKeptGridMemory(); }
  } keptGridsReleased;
  NSMergeStruct merge;
  copySettings(r, merge);
  TakeBackAStopFromBeforeTheWork();
  merge01(angles, g.images, merge, observer);
  // Where the lines stood before the refinement, for its report.
  const NArray3D<double> aligned = merge.scanOrigins ? *merge.scanOrigins : NArray3D<double>();
  if (!gAbort) merge02(merge, observer);
  if (!gAbort && r.reportProgress && merge.scanOrigins && merge.scanDirections) {
    ScanMergeObserver reporter;
    for (const std::string& line : DriftFoundLines(aligned, *merge.scanOrigins, *merge.scanDirections, angles))
      (observer ? observer : &reporter)->log(line);
  }
  if (gAbort) {
    TakeBackTheStopOfTheWork();
    Report("---- Canceled ----\n");
    destroyMergeState(merge);
    return false;
  }
  showResults(merge, shown);
  destroyMergeState(merge);
  return true;
}

std::vector<std::string> DriftFoundLines(const NArray3D<double>& start, const NArray3D<double>& refined,
                                         const NArray2D<double>& directions, const NArray1D<double>& angles) {
  using drift_driver::format;
  std::vector<std::string> lines;
  if (start.nx != 2 || refined.nx != 2 || start.ny != refined.ny || start.nz != refined.nz) return lines;
  for (uint64_t k = 0; k < refined.nz && k < directions.ny; ++k) {
    const double dx = directions(0, k), dy = directions(1, k), norm = std::hypot(dx, dy);
    if (!(norm > 0) || refined.ny == 0) continue;
    double alongMin = HUGE_VAL, alongMax = -HUGE_VAL, acrossMin = HUGE_VAL, acrossMax = -HUGE_VAL;
    for (uint64_t l = 0; l < refined.ny; ++l) {
      const double sx = refined(0, l, k) - start(0, l, k), sy = refined(1, l, k) - start(1, l, k);
      const double along = (sx * dx + sy * dy) / norm, across = (sx * dy - sy * dx) / norm;
      alongMin = std::min(alongMin, along);
      alongMax = std::max(alongMax, along);
      acrossMin = std::min(acrossMin, across);
      acrossMax = std::max(acrossMax, across);
    }
    lines.push_back(format("\nDrift found in image %d (scan angle %.1f deg): scan lines shifted %.2f to %.2f px "
                           "along the lines, %.2f to %.2f px across them",
                           int(k + 1), k < angles.nx ? angles(k) : 0.0, alongMin, alongMax, acrossMin, acrossMax));
  }
  // What comes next in the log starts on a line of its own.
  if (!lines.empty()) lines.back() += "\n";
  return lines;
}

TImage* makeImageFromArray(const NArray2D<double>& a) {
  const bool complex = a.complexMode;
  std::vector<float> values(a.storedCount());
  for (uint64_t p = 0; p < values.size(); ++p) values[p] = float(a.data[p]);
  return new TImage(int(a.nx), int(a.ny), complex ? ComplexFloatData : FloatData, values.data(), 90.0f);
}

TImageStack* makeImageStackFromArray(const NArray3D<double>& a) {
  auto* stack = new TImageStack();
  for (uint64_t k = 0; k < a.nz; ++k) stack->AddImage(makeImageFromArray(a.plane(k)));
  return stack;
}

TImage3D* makeImage3DFromArray(const NArray3D<double>& a) {
  std::vector<float> values(a.storedCount());
  for (uint64_t p = 0; p < values.size(); ++p) values[p] = float(a.data[p]);
  return new TImage3D(int(a.nx), int(a.ny), int(a.nz), values.data(), a.complexMode ? ComplexFloatData : FloatData,
                      90.0f, false);
}

std::vector<std::vector<double>> stdVector(const NArray2D<double>& a) {
  std::vector<std::vector<double>> rows(a.ny, std::vector<double>(a.nx));
  for (uint64_t j = 0; j < a.ny; ++j)
    for (uint64_t i = 0; i < a.nx; ++i) rows[j][i] = a(i, j);
  return rows;
}

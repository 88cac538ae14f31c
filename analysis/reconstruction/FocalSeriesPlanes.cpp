#include "analysis/reconstruction/FocalSeriesPlanes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QList>
#include <QObject>

#include <cmath>
#include <complex>

#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "core/numeric/TArray.h"
#include "image/StackKernels.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/microscope/ElectronWavelength.h"
#include "core/progress/EngineHooks.h"

namespace {

StopDialogMaker& stopDialogMaker() {
  static StopDialogMaker maker;
  return maker;
}

QList<TImage*> listOf(std::vector<std::unique_ptr<TImage>>& planes) {
  QList<TImage*> list;
  for (auto& p : planes) list.append(p.get());
  return list;
}

void markChanged(TImage& image) {
  if (image.GetArray()) image.GetArray()->InvalidateStatistics();
}

} // namespace

StopDialogMaker SetStopDialogMaker(StopDialogMaker maker) {
  StopDialogMaker previous = std::move(stopDialogMaker());
  stopDialogMaker() = std::move(maker);
  return previous;
}

RunStopDialog::RunStopDialog(const QString& text) {
  if (stopDialogMaker()) mDialog = stopDialogMaker()(text);
}

RunStopDialog::~RunStopDialog() { delete mDialog; }

void ProcessRunEvents() { ProcessEngineEvents(); }

bool RunCanceled() {
  ProcessRunEvents();
  if (!gAbort.load()) return false;
  TakeBackTheStopOfTheWork();
  return true;
}

float ReconstructionWavelength(float kilovolts) { return float(ElectronWavelength(kilovolts)); }

bool ReadFocalSeriesPlanes(const TIERecord& record, std::vector<std::unique_ptr<TImage>>& planes) {
  planes.clear();
  const int n = record.imagesInRange();
  if (n < 1) {
    PutMessage("The focal series holds no image: the last image number lies below the first");
    return false;
  }
  const int increment = std::max(1, int(record.increment));
  for (int i = 0; i < n; ++i) {
    QString name;
    std::unique_ptr<TImage> plane;
    if (record.imageStack) {
      const int index = record.firstIndex + i * increment;
      Report(QString::asprintf("Setting starting image Plane #%d\n", i + 1));
      name = QStringLiteral("plane %1 of the stack").arg(index + 1);
      TImage* source = index < record.imageStack->NumberOfImages() ? record.imageStack->GetImage(short(index)) : nullptr;
      if (!source) {
        Report(QString::asprintf("Canceled. Could not set Image # %d\n", i + 1));
        planes.clear();
        return false;
      }
      plane = std::make_unique<TImage>(*source, nullptr);
    } else {
      const QString path = SeriesImagePath(record, i);
      name = QFileInfo(path).fileName();
      if (record.imageFileFormat == 6 || record.imageFileFormat > 7 || record.imageFileFormat < 0) {
        Report(QStringLiteral("Canceled. Could not open file %1\n").arg(name));
        planes.clear();
        return false;
      }
      TImage* read = nullptr;
      try {
        read = ReadSeriesImage(record, path);
      } catch (const std::exception&) {
        read = nullptr;
      }
      if (!read || !read->GetArray() || read->GetArray()->count <= 0) {
        delete read;
        Report(QStringLiteral("Canceled. Could not open file %1\n").arg(name));
        PutMessage(QStringLiteral("Canceled. Could not open file %1").arg(name));
        planes.clear();
        return false;
      }
      plane.reset(read);
      Report(QStringLiteral("Allocating Image %1: %2\n").arg(i + 1).arg(name));
    }
    if (plane->GetArray()->IsComplex()) plane->GetArray()->MakeReal();
    if (!planes.empty() && (plane->Width() != planes.front()->Width() ||
                            plane->GetArray()->Height() != planes.front()->GetArray()->Height())) {
      PutMessage(QStringLiteral("Canceled. %1 is %2 x %3 pixels, unlike the first image of the series (%4 x %5)")
                     .arg(name)
                     .arg(plane->Width())
                     .arg(plane->GetArray()->Height())
                     .arg(planes.front()->Width())
                     .arg(planes.front()->GetArray()->Height()));
      planes.clear();
      return false;
    }
    planes.push_back(std::move(plane));
  }
  return true;
}

NormalizationArea RelativeNormalizationArea(const TIERecord& record) {
  const FRect& n = record.normalizationRect;
  const FRect& r = record.reconstructionRect;
  NormalizationArea a;
  const double h = r.bottom - r.top, w = r.right - r.left;
  if (h == 0.0 || w == 0.0) return a;
  a.top = float((n.top - r.top) / h);
  a.bottom = float((n.bottom - r.top) / h);
  a.left = float((n.left - r.left) / w);
  a.right = float((n.right - r.left) / w);
  a.top = std::max(a.top, 0.0f);
  a.left = std::max(a.left, 0.0f);
  a.bottom = std::min(a.bottom, 1.0f);
  a.right = std::min(a.right, 1.0f);
  if (a.left > 1.0f || a.top > 1.0f || a.right < 0.0f || a.bottom < 0.0f) a = NormalizationArea{};
  return a;
}

void SubtractNegativeMinima(const QList<TImage*>& planes) {
  for (TImage* p : planes) {
    ProcessRunEvents();
    if (gAbort.load()) break;
    TArray& a = *p->GetArray();
    a.InvalidateStatistics();
    const float minimum = a.Min();
    if (minimum < 0.0f) a -= minimum;
    a.InvalidateStatistics();
  }
}

void NormalizeSeriesPlanes(const TIERecord& record, const QList<TImage*>& planes) {
  const NormalizationArea na = RelativeNormalizationArea(record);
  std::vector<double> means;
  for (TImage* p : planes) {
    TArray& a = *p->GetArray();
    a.InvalidateStatistics();
    FRect r;
    r.left = na.left, r.top = na.top, r.right = na.right, r.bottom = na.bottom;
    means.push_back(a.Mean(&r));
    p->mMean = means.back();
  }
  // The series mean of the single-precision means.
  double average = 0.0;
  for (double m : means) average += double(float(m));
  average /= double(std::max<size_t>(means.size(), 1));
  for (int i = 0; i < planes.size(); ++i) {
    TArray& a = *planes[i]->GetArray();
    const double m = means[size_t(i)];
    if (record.normalizeEachImage) {
      if (std::fabs(m) > 0.001) a /= float(m);
      else a += 1.0f;
    } else if (std::fabs(m - average) > 0.1) {
      if (std::fabs(average) > 0.001) a /= float(average);
      else a += 1.0f;
    }
    a.InvalidateStatistics();
  }
}

bool PrepareFocalSeriesPlanes(const TIERecord& record, std::vector<std::unique_ptr<TImage>>& planes,
                              const PlanePreparation& how) {
  auto canceled = [&] {
    if (!RunCanceled()) return false;
    planes.clear();
    if (how.reportCancel) how.reportCancel();
    return true;
  };
  if (canceled()) return false;
  QList<TImage*> list = listOf(planes);
  if (!record.imagesAreSimulated) {
    Report("Removing any CCD defects...\n");
    for (TImage* p : list) {
      stack_removeCCDDefects(p, 10.0f);
      markChanged(*p);
    }
  }
  if (record.preProcessing) {
    if (record.lowFrequencyFilter) {
      Report("Applying High-Pass Filter...\n");
      ApplyHighPassFilter(list, record.lowFrequencyCutoff, 0, true);
    }
    if (record.highFrequencyFilter) {
      Report("Applying Low-Pass Filter...\n");
      ApplyLowPassFilter(list, record.highFrequencyCutoff, 0);
    }
    if (record.wienerFilter) {
      Report("Applying Wiener Filter...\n");
      ApplyWienerFilter(list, 1.0f);
    }
    SubtractNegativeMinima(list);
  }
  if (canceled()) return false;
  if (record.normalize) {
    Report("Normalizing Images\n");
    NormalizeSeriesPlanes(record, list);
  }
  if (record.alignImages && !record.imagesAreSimulated) {
    WriteStatus("Aligning Images");
    std::vector<TImage*> raw(list.begin(), list.end());
    const float dz = float(std::max(1, int(record.increment))) * record.microscope.focusStep;
    AlignImages(raw.data(), int(raw.size()), record.alignmentMethod, record.phaseCorrelationCutoff, dz, 0.0f, nullptr,
                record.integerPixelShifts, ShiftInterpolation::BandLimited);
    for (TImage* p : list) markChanged(*p);
  }
  return !canceled();
}

TImage* NewRealImage(const std::vector<float>& values, int width, int height) {
  auto* image = new TImage(width, height, values.data(), 90.0f, FloatData);
  image->mRealSpace = true;
  return image;
}

TImage* NewComplexImage(const std::vector<std::complex<float>>& values, int width, int height) {
  auto* image = new TImage(width, height, values.data(), 90.0f, ComplexFloatData);
  image->mRealSpace = true;
  return image;
}

void CalibrateInAngstrom(TImage& image, float sampling) {
  image.mCalibrationX = image.mCalibrationY = sampling;
  image.mPhysicalWidth = float(image.Width()) * sampling;
  image.mPhysicalHeight = float(image.mHeight) * sampling;
  image.mCalibrationUnit = 1;
  image.UpdateCalibrationUnitString();
}

std::vector<float> PixelsOf(const TImage& image) {
  const TArray& a = *image.GetArray();
  std::vector<float> v(size_t(a.count));
  if (a.isComplex)
    for (int i = 0; i < a.count; ++i) v[size_t(i)] = a.data[2 * i];
  else
    std::copy(a.data, a.data + a.count, v.begin());
  return v;
}

TMicroscope ImagingMicroscopeOf(const TIERecord& record) {
  TMicroscope m(record.microscope);
  m.cs = record.microscope.cs * 1.0e7f;
  m.cs5 = record.microscope.cs5 * 1.0e7f;
  m.divergence = record.microscope.divergence * 0.001f;
  return m;
}

float FoundFocus(const TIERecord& record, int i) {
  return record.arraysAllocated && i < record.numImages ? record.focus[i] : record.defaultFocus(i);
}

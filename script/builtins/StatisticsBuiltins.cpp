// Profiles, histograms and figures of merit of images: the rotational
// average (a profile, or written back as a surface), the histogram in a
// graph window or as data, and the entropies and chi-square of two images.

#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric/TArray.h"
#include "image/RadialProfilePlanes.h"
#include "image/TImage.h"
#include "image/XYGraphs.h"
#include "image/formats/ImageFileData.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/builtins/PairSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptAnalysis.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

namespace {

enum RadialForm { kProfile = 0, kHalfPlane = 1, kBothPlanes = 2 };

// The profile of real pixels: width/2 values, only the first
// min(width, height)/2 of them filled.
std::vector<float> radialProfile(const float* pixels, int width, int height) {
  std::vector<float> profile(size_t(width / 2), 0.0f);
  AnalysisHooks().azimuthalAverage(pixels, width, height, profile.data());
  return profile;
}

void writeSurface(float* pixels, int width, int height, const std::vector<float>& profile, RadialForm form,
                  bool fillOutside) {
  if (form == kHalfPlane) SetHalfPlane(pixels, width, height, profile.data());
  else SetBothPlanes(pixels, width, height, profile.data(), fillOutside);
}

// Moves a reciprocal-space image's origin by half its size and marks it as
// a real-space image.
void centre(TImage* image) {
  if (image->mRealSpace) return;
  TArray* a = image->GetArray();
  AnalysisHooks().shiftImageOrigin(image, float(a->width / 2), float(a->height / 2));
  image->mRealSpace = true;
  image->GetArray()->storageMode = RealSpaceStorage;
}

TImage* complexImage(int width, int height, const float* re, const float* im) {
  auto* image = new TImage(width, height, nullptr, 90.0f, ComplexFloatData);
  float* d = image->GetArray()->data;
  for (int64_t i = 0; i < int64_t(width) * height; ++i) {
    d[2 * i] = re[i];
    d[2 * i + 1] = im[i];
  }
  return image;
}

TImage* realRadialAverage(TImage* work, RadialForm form, bool fillOutside) {
  TArray* a = work->GetArray();
  const std::vector<float> profile = radialProfile(a->data, a->width, a->height);
  if (form == kProfile) return imageBuiltins::NewFloatImage(int(profile.size()), 1, profile.data());
  writeSurface(a->data, a->width, a->height, profile, form, fillOutside);
  a->InvalidateStatistics();
  return new TImage(work, nullptr);
}

TImage* complexRadialAverage(TImage* work, RadialForm form, bool fillOutside) {
  TImage re(work, nullptr), im(work, nullptr);
  re.Real(false);
  im.Imaginary(false);
  const int w = work->GetArray()->width, h = work->GetArray()->height;
  const std::vector<float> reProfile = radialProfile(re.GetArray()->data, w, h);
  const std::vector<float> imProfile = radialProfile(im.GetArray()->data, w, h);
  if (form == kProfile) return complexImage(int(reProfile.size()), 1, reProfile.data(), imProfile.data());
  writeSurface(re.GetArray()->data, w, h, reProfile, form, fillOutside);
  writeSurface(im.GetArray()->data, w, h, imProfile, form, fillOutside);
  return complexImage(w, h, re.GetArray()->data, im.GetArray()->data);
}

struct HistogramRange {
  int bins = 0;
  float min = 0.0f, max = 0.0f;
};

// The bins and limits of Histogram and HistogramData: the data range
// (widened by a tenth when all pixels are equal), the lower limit from the
// third argument, the upper from a fourth when there are exactly four; a
// range of width 0 is widened by half a bin on each side.
HistogramRange histogramRange(TVariable* args, int n, TImage* image, const char* builtin) {
  HistogramRange range;
  // Compared as a number: a count beyond the int range has no int value,
  // and the histogram holds one element more than its bins.
  const float bins = NumberArgument(args[1]);
  constexpr float kMostBins = 2147483520.0f;  // the largest float below 2^31 - 1
  char message[128];
  if (!(bins >= 2.0f)) {
    std::snprintf(message, sizeof message, "%s needs at least 2 bins", builtin);
    ScriptExecutionError(message);
  }
  if (bins > kMostBins) {
    std::snprintf(message, sizeof message, "%s takes at most %.0f bins", builtin, double(kMostBins));
    ScriptExecutionError(message);
  }
  range.bins = int(bins);
  // Checked before anything is made: the counts, the bin values and the
  // result, four, four and eight bytes for each of the bins + 1 elements.
  const int64_t elements = int64_t(range.bins) + 1;
  const QString tooLarge = ArraySizeProblem(elements, elements * 16);
  if (!tooLarge.isEmpty()) {
    const QByteArray text = QStringLiteral("%1 cannot make %2 bins: %3").arg(builtin).arg(range.bins).arg(tooLarge).toUtf8();
    ScriptExecutionError(text.constData());
  }
  TArray* a = image->GetArray();
  range.min = a->Min();
  range.max = a->Max();
  if (range.min == range.max) {
    range.min = float(double(range.min) - 0.1 * double(range.min));
    range.max = float(double(range.max) + 0.1 * double(range.max));
  }
  if (n >= 3) range.min = NumberArgument(args[2]);
  if (n == 4) range.max = NumberArgument(args[3]);
  if (range.min == range.max) {
    const float halfBin = 0.5f;
    range.min -= halfBin;
    range.max += halfBin;
  }
  return range;
}

TImage* histogramImage(TVariable& argument, TVariable* args, int n, const char* builtin, HistogramRange& range,
                       std::vector<float>& x) {
  TImage* image = SourceImage(argument, (std::string("Argument %s to ") + builtin + " is not an image").c_str());
  if (image->IsComplex()) NamedArgumentError("The Image %s must be real", argument);
  range = histogramRange(args, n, image, builtin);
  TImage* counts = image->Histogram(range.bins, range.min, range.max);
  if (!counts) ScriptExecutionError("A histogram needs at least 2 bins and a maximum above its minimum");
  const float delta = (range.max - range.min) / float(range.bins - 1);
  x.resize(size_t(range.bins + 1));
  for (int i = 0; i <= range.bins; ++i) x[size_t(i)] = (range.min - 0.5f * delta) + float(i) * delta;
  return counts;
}

TImage* twoImages(TVariable* args, int i, const char* builtin) {
  return SourceImage(args[i], (std::string("Argument %s to ") + builtin + " is not an image").c_str());
}

using EntropyHook = std::function<double(TImage*, TImage*)> TScriptAnalysisHooks::*;

// RelativeEntropy and CrossEntropy: exactly two images of one size.
int entropy(const char* builtin, EntropyHook measure) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* p = twoImages(args, 0, builtin);
  TImage* q = twoImages(args, 1, builtin);
  const auto& hooks = AnalysisHooks();
  if (!SameSize(p, q)) return 0;
  ret_value.SetNumber(float((hooks.*measure)(p, q)));
  return 1;
}

}  // namespace

int call_RadialAverage() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = SourceImage(args[0], "Argument %s to RadilaAverage is not an image");
  const int type = n >= 2 ? CheckedScriptInt(NumberArgument(args[1]), "RadialAverage") : 0;
  const bool fillOutside = n >= 3 && NumberArgument(args[2]) != 0.0f;
  if (n >= 2) ret_value.type = IMAGE;
  if (type < kProfile || type > kBothPlanes) return 0;
  const auto form = RadialForm(type);
  AnalysisHooks();
  // Only the write-back forms on a real image change the caller's image;
  // every other form works on a copy.
  const bool writeBack = form != kProfile && !image->IsComplex();
  std::unique_ptr<TImage> copy;
  TImage* work = image;
  if (!writeBack) {
    copy = std::make_unique<TImage>(image, nullptr);
    work = copy.get();
  }
  centre(work);
  TImage* result = work->IsComplex() ? complexRadialAverage(work, form, fillOutside)
                                     : realRadialAverage(work, form, fillOutside);
  if (writeBack) imageBuiltins::RefreshShownImage(image);
  return imageBuiltins::ReturnObject(result, result->IsComplex() ? COMPLEXIMAGE : IMAGE);
}

int call_histogram() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  HistogramRange range;
  std::vector<float> x;
  std::unique_ptr<TImage> counts(histogramImage(args[0], args, n, "Histogram", range, x));
  TArray xAxis(range.bins + 1, 1, RealArraySpace, x.data());
  char title[256];
  std::snprintf(title, sizeof title, "Histogram of %s", args[0].name);
  OpenXYGraph(QString::fromLatin1(title), xAxis, *counts->GetArray());
  return 0;
}

int call_histogramdata() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  ret_value.type = IMAGE;
  HistogramRange range;
  std::vector<float> x;
  std::unique_ptr<TImage> counts(histogramImage(args[0], args, n, "HistogramData", range, x));
  TImage* data = complexImage(range.bins + 1, 1, x.data(), counts->GetArray()->data);
  return imageBuiltins::ReturnObject(data, COMPLEXIMAGE);
}

int call_relativeEntropy() { return entropy("RelativeEntropy", &TScriptAnalysisHooks::relativeEntropy); }
int call_crossEntropy() { return entropy("CrossEntropy", &TScriptAnalysisHooks::crossEntropy); }

int call_ChiSquare() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  TImage* first = twoImages(args, 0, "ChiSquare");
  TImage* second = twoImages(args, 1, "ChiSquare");
  TImage* sigma = n == 3 ? twoImages(args, 2, "ChiSquare") : nullptr;
  const auto& hooks = AnalysisHooks();
  if (!SameSize(first, second) || (sigma && !SameSize(first, sigma))) return 0;
  ret_value.SetNumber(hooks.chiSquare(first, second, sigma));
  return 1;
}

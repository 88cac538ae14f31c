// The statistics builtins: Min and Max (of an image, a rectangle of it, two
// or three numbers, with the position, or pixel-wise of two images),
// Minimum and Maximum of a list, Median, Mean, Sigma, Sum, Variance,
// VectorLength and RMS, and the rectangle minimum and maximum that other
// code calls.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/ImagePairs.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/builtins/ImageStatistics.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/values/TVariable.h"

using namespace imageBuiltins;

namespace imageStatistics {

// The fractional region of a pixel rectangle on an image.
FRect RegionOf(const TImage* image, const TRect& r) {
  const float w = float(image->Width()), h = float(image->Height());
  FRect f;
  f.top = float(r.top) / h;
  f.left = float(r.left) / w;
  f.bottom = float(r.bottom) / h;
  f.right = float(r.right) / w;
  return f;
}

// Arguments 1..4 as top, left, bottom, right.
FRect RectangleArguments(const TImage* image, TVariable* args) {
  TRect r;
  const auto side = [args](int i) { return CheckedScriptInt(args[i].GetNumber(), "The region"); };
  SetRect(&r, side(1), side(0), side(3), side(2));
  return RegionOf(image, r);
}

// The region of a call with five arguments (into storage), else null: the
// whole image.
FRect* RegionArgument(const TImage* image, TVariable* args, int n, FRect& storage) {
  if (n != 5) return nullptr;
  storage = RectangleArguments(image, args + 1);
  return &storage;
}

void ReturnComplex(Cmplx c) {
  ret_value.DeAllocate();
  ret_value.SetComplex(c);
}

float Median(std::vector<float>& values, bool skipZeros) {
  std::sort(values.begin(), values.end());
  size_t start = 0;
  if (skipZeros)
    while (start < values.size() && values[start] == 0.0f) ++start;
  const size_t k = values.size() - start;
  // Nothing left after the zeros: the median of an empty image is 0.
  if (k == 0) return 0.0f;
  const float* v = values.data() + start;
  return k % 2 ? v[k / 2] : 0.5f * (v[k / 2 - 1] + v[k / 2]);
}

struct Extremum {
  const char* name;  // Min or Max
  bool isMin;
};

int MinOrMax(const Extremum& e) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  char kindMessage[64];
  std::snprintf(kindMessage, sizeof kindMessage, "Argument %%s to %s is not an image", e.name);
  if (n == 1 || n == 5) {
    TImage* image = ImageOrReport(args[0], kindMessage);
    if (!image) return 0;
    TArray& a = *image->GetArray();
    FRect region;
    FRect* r = RegionArgument(image, args, n, region);
    if (a.isComplex) {
      ReturnComplex(e.isMin ? a.CMin(r) : a.CMax(r));
    } else {
      a.InvalidateStatistics();
      ret_value.SetNumber(e.isMin ? a.Min(r) : a.Max(r));
    }
    return 1;
  }
  if (n == 2) {
    if (IsNumeric(args[0])) {
      if (!IsNumeric(args[1])) return 0;
      const float x = args[0].GetNumber(), y = args[1].GetNumber();
      // Min takes a NaN second number as well.
      const bool second = e.isMin ? (y <= x || std::isnan(y)) : x <= y;
      ret_value.SetNumber(second ? y : x);
      return 1;
    }
    TVariable& first = Resolve(args[0]);
    TVariable& second = Resolve(args[1]);
    if (IsRealImageKind(first) && IsRealImageKind(second)) {
      TImage* a = first.Image();
      TImage* b = second.Image();
      if (!a) Report("Image %s does not exist", args[0].name);
      if (!b) Report("Image %s does not exist", args[1].name);
      // Without both images there is nothing to give.
      if (!a || !b) return 0;
      if (a->GetArray()->width != b->GetArray()->width || a->GetArray()->height != b->GetArray()->height ||
          a->IsComplex() != b->IsComplex())
        ScriptExecutionError("Images need to have the same dimensions");
      return ReturnImage(e.isMin ? ::Min(a, b) : ::Max(a, b));
    }
    return 0;
  }
  if (n == 3) {
    TVariable& first = Resolve(args[0]);
    if (IsNumeric(args[0]) && IsNumeric(args[1]) && IsNumeric(args[2])) {
      const float x1 = args[0].GetNumber(), x2 = args[1].GetNumber(), x3 = args[2].GetNumber();
      float m;
      if (e.isMin) {
        m = x3 > x2 ? x2 : x3;
        ret_value.SetNumber(m > x1 ? x1 : m);
      } else {
        m = x2 > x3 ? x2 : x3;
        ret_value.SetNumber(x1 > m ? x1 : m);
      }
      return 1;
    }
    if (first.type == IMAGE && IsNumeric(args[1]) && IsNumeric(args[2])) {
      // The positions go to the variables the arguments name (checked first).
      OutputVariable(args[1], e.name);
      OutputVariable(args[2], e.name);
      TImage* image = first.Image();
      if (!image) {
        Report("The Image %s does not exist", args[0].name);
        return 0;
      }
      int x = 0, y = 0;
      const float v = e.isMin ? image->GetArray()->Min(&x, &y) : image->GetArray()->Max(&x, &y);
      SetOutput(args[1], float(x), e.name);
      SetOutput(args[2], float(y), e.name);
      ret_value.SetNumber(v);
      return 1;
    }
    return 0;
  }
  return 0;
}

int MinimumOrMaximum(bool isMin) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  float m = args[0].GetNumber();
  for (int i = 1; i < n; ++i) {
    const float v = args[i].GetNumber();
    if (isMin ? !(v > m) : !(m > v)) m = v;
  }
  ret_value.SetNumber(m);
  return 1;
}

int MeanOrSigma(bool mean) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = ImageOrReport(args[0], mean ? "Argument %s to Mean is not an image"
                                              : "Argument %s to Sigma is not an image");
  if (!image) return 0;
  TArray& a = *image->GetArray();
  FRect region;
  FRect* r = RegionArgument(image, args, n, region);
  if (a.isComplex) {
    ReturnComplex(mean ? a.CMean(r) : a.CStdv(r));
  } else {
    a.InvalidateStatistics();
    ret_value.SetNumber(float(mean ? a.Mean(r) : a.Stdv(r)));
  }
  return 1;
}

}  // namespace imageStatistics

using namespace imageStatistics;

float ImageMinInRect(TImage* image, TRect* rect) {
  if (!image || !image->GetArray()) return 0.0f;
  if (!rect) return image->GetArray()->Min(static_cast<FRect*>(nullptr));
  FRect region = RegionOf(image, *rect);
  return image->GetArray()->Min(&region);
}

float ImageMaxInRect(TImage* image, TRect* rect) {
  if (!image || !image->GetArray()) return 0.0f;
  if (!rect) return image->GetArray()->Max(static_cast<FRect*>(nullptr));
  FRect region = RegionOf(image, *rect);
  return image->GetArray()->Max(&region);
}

int call_Min() { return MinOrMax({"Min", true}); }
int call_Max() { return MinOrMax({"Max", false}); }
int call_Minimum() { return MinimumOrMaximum(true); }
int call_Maximum() { return MinimumOrMaximum(false); }
int call_Mean() { return MeanOrSigma(true); }
int call_Sigma() { return MeanOrSigma(false); }

int call_Median() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  if (IsNumeric(args[0])) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i) values.push_back(args[i].GetNumber());
    ret_value.SetNumber(Median(values, false));
    return 1;
  }
  TVariable& first = Resolve(args[0]);
  if (!IsRealImageKind(first)) Fail("Argument %s to Median is not an image or a number", args[0].name);
  // Without an image there is no value, as for Variance and VectorLength.
  TImage* image = first.Image();
  if (!image) return 0;
  const bool skip = n == 2 && args[1].GetNumber() != 0.0f;
  const TArray& a = *image->GetArray();
  std::vector<float> values(a.data, a.data + size_t(a.width) * a.height);
  ret_value.SetNumber(Median(values, skip));
  return 1;
}

namespace imageStatistics {

// The whole-image statistics: the image argument (a missing image reported
// or passed over in silence), then value(image, array) into ret_value.
template <class Statistic>
int WholeImageStatistic(const char* kindMessage, bool reportMissing, Statistic value) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) == 0) return 0;
  TImage* image = reportMissing ? ImageOrReport(args[0], kindMessage) : ImageArgument(Resolve(args[0]), kindMessage);
  if (!image) return 0;
  value(*image, *image->GetArray());
  return 1;
}

}  // namespace imageStatistics

int call_Sum() {
  return WholeImageStatistic("Argument %s to Sum is not an image", true, [](TImage& image, TArray& a) {
    if (a.isComplex) {
      const Cmplx m = a.CMean(nullptr);
      const float w = float(image.Width()), h = float(image.Height());
      ReturnComplex(Cmplx{m.re * w * h, m.im * w * h});
      return;
    }
    a.InvalidateStatistics();
    image.mMean = a.Mean(nullptr);
    ret_value.SetNumber(float(image.mMean * double(int64_t(image.Width()) * image.Height())));
  });
}

int call_Variance() {
  return WholeImageStatistic("Argument %s to Variance is not an image", false, [](TImage& image, TArray& a) {
    a.InvalidateStatistics();
    image.mStandardDeviation = a.Stdv(nullptr);
    const float s = float(image.mStandardDeviation);
    ret_value.SetNumber(s * s);
  });
}

int call_VectorLength() {
  return WholeImageStatistic("Argument %s to VectorLength is not an image", false,
                             [](TImage&, TArray& a) { ret_value.SetNumber(float(a.VectorLength())); });
}

int call_RMS() {
  return WholeImageStatistic("Argument %s to RMS is not an image", true, [](TImage&, TArray& a) {
    if (a.isComplex) ReturnComplex(a.CRMS(nullptr));
    else ret_value.SetNumber(float(a.RMS(nullptr)));
  });
}

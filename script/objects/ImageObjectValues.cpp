// Image members: element-wise functions, complex parts and storage,
// statistics, size, calibration and single pixels.

#include <QString>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/objects/ElementFunctions.h"
#include "script/objects/ImageObjectMembers.h"
#include "script/objects/ImageObjectParts.h"
#include "script/objects/MemberTable.h"

namespace scriptImageObject {

using scriptMemberTable::Code;

void RequireTwoDimensions(const TImage& image) {
  if (image.Height() <= 1) ThrowScriptMessage("Operation not allowed on 1-D Images");
}

void RequireCount(const TImageCall& call, int count, const char* message) {
  if (call.n != count) ScriptExecutionError(message);
}

float Number(TImageCall& call, int i) { return call.args[i].GetNumber(); }

int Truncated(TImageCall& call, int i) { return CheckedScriptInt(Number(call, i), call.member); }

int Nearest(TImageCall& call, int i) { return CheckedScriptInt(Number(call, i), call.member, ScriptRounding::Nearest); }


void StoreNumber(TImageCall& call, int i, float value) {
  OutputVariable(call.args[i], call.member)->SetNumber(value);
}

void Refresh(TImage* image) { imageBuiltins::RefreshShownImage(image); }

void ElementsChanged(TImage* image) {
  MarkImageChanged(image);
  Refresh(image);
}

namespace {

// Adds the number to every value (the real part of complex data).
void AddToValues(TArray& array, float value) {
  const int64_t step = array.isComplex ? 2 : 1;
  for (int64_t i = 0; i < array.FloatCount(); i += step) array.data[i] += value;
}

bool ElementFunction(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  TArray& a = *image->GetArray();
  if (scriptMemberTable::ApplyNamedElementFunction(code, a)) {
    ElementsChanged(image);
    return true;
  }
  switch (code) {
    case Code("absv"): a.abs(); break;
    case Code("exp1"):
      a.exp();
      AddToValues(a, -1.0f);
      break;
    case Code("log1"):
      AddToValues(a, 1.0f);
      a.log();
      break;
    case Code("pow "):
      RequireCount(call, 1, "Wrong number of arguments to 'pow(number power)'");
      a.pow(Number(call, 0));
      break;
    case Code("flor"):
      RequireCount(call, 1, "Wrong number of arguments to 'floor(number x'");
      a.floor(Number(call, 0));
      break;
    case Code("ceil"):
      RequireCount(call, 1, "Wrong number of arguments to 'ceiling(number x'");
      a.ceiling(Number(call, 0));
      break;
    case Code("clip"):
      RequireCount(call, 2, "Wrong number of arguments to 'clip(number min,number max)'");
      a.clip(Number(call, 0), Number(call, 1));
      break;
    case Code("atn2"):
      a.atan2();
      image->mIsComplex = a.isComplex;
      image->mRealBeforeTransform = true;
      break;
    case Code("trnc"): image->trunc(); break;
    case Code("rnd "): image->round(); break;
    case Code("fact"): image->factorial(); break;
    case Code("Rcpr"): image->Inverse(); break;
    case Code("nvrt"): image->Invert(); break;
    default: return false;
  }
  ElementsChanged(image);
  return true;
}

// The optional flag of real, imaginary, modulus and intensity: read only
// when it is the single argument; non-zero (or NaN) puts the result in
// real-space storage.
bool RealSpaceFlag(TImageCall& call) {
  if (call.n != 1) return false;
  const float flag = Number(call, 0);
  return flag != 0.0f || std::isnan(flag);
}

void ToRealSpace(TImage* image) {
  image->GetArray()->ConvertToRealSpaceStorage();
  image->mRealSpace = true;
}

void MultiplyByConjugate(TImage* image) {
  TImage conjugate(*image);
  conjugate.GetArray()->ComplexConjugate();
  *image *= conjugate;
  image->GetArray()->InvalidateStatistics();
  if (!image->GetWindow()) return;
  image->Update(true);
  if (image->GetWindow()->GetWindowType() == FourCharCode("igrf")) {
    if (auto* graph = dynamic_cast<TImageGraphHost*>(image->GetWindow())) graph->RedrawChangedImage(false);
    return;
  }
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  if (hooks.showChangedImage) hooks.showChangedImage(image);
  else Refresh(image);
}

void SetImageSpace(TImageCall& call) {
  if (call.n < 1) return;
  TVariable& space = call.args[0];
  if (space.IsNumber()) {
    call.image->mRealSpace = ScriptTruncate(space.GetNumber()) == 0;
  } else if (space.type == STRING && space.GetText()) {
    const QString text = QString::fromLatin1(space.GetText());
    if (text.contains(QLatin1String("real"), Qt::CaseInsensitive)) call.image->mRealSpace = true;
    else if (text.contains(QLatin1String("reciprocal"), Qt::CaseInsensitive)) call.image->mRealSpace = false;
  }
}

bool ComplexPart(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  TArray& a = *image->GetArray();
  switch (code) {
    case Code("real"): {
      const bool flag = RealSpaceFlag(call);
      image->Real(flag);
      if (flag) image->mRealSpace = true;
      break;
    }
    case Code("imag"): {
      const bool flag = RealSpaceFlag(call);
      image->Imaginary(flag);
      if (flag) image->mRealSpace = true;
      break;
    }
    case Code("modu"):
    case Code("int "): {
      const bool flag = RealSpaceFlag(call);
      if (code == Code("modu")) image->Modulus();
      else image->Intensity();
      if (flag) ToRealSpace(image);
      break;
    }
    case Code("cmsq"):
      MultiplyByConjugate(image);
      return true;
    case Code("phas"): {
      const bool fullTurn = call.n >= 1 && Number(call, 0) != 0.0f;
      const bool toRealSpace = call.n >= 2 && Number(call, 1) != 0.0f;
      image->Phase(fullTurn ? 1 : 0);
      if (toRealSpace) ToRealSpace(image);
      break;
    }
    case Code("conj"):
      a.ComplexConjugate();
      a.InvalidateStatistics();
      break;
    case Code("polr"):
      RequireTwoDimensions(*image);
      a.polar();
      image->SetDisplayType(kDisplayPolarPlot);
      break;
    case Code("rect"):
      RequireTwoDimensions(*image);
      a.rect();
      break;
    case Code("cTRl"): ToRealSpace(image); break;
    case Code("cTRc"):
      a.ConvertToReciprocalSpaceStorage();
      image->mRealSpace = false;
      break;
    case Code("sspc"):
      SetImageSpace(call);
      return true;
    default: return false;
  }
  Refresh(image);
  return true;
}

void SetComplexResult(TImageCall& call, Cmplx value) { call.result->SetComplex(value); }

bool Statistic(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  TArray& a = *image->GetArray();
  const bool complex = a.isComplex;
  const float pixels = float(image->Width()) * float(image->Height());
  switch (code) {
    case Code("mean"): case Code("min "): case Code("max "): case Code("sigm"): case Code("vrns"): case Code("sum "):
      if (!complex) a.InvalidateStatistics();
      break;
    default: break;
  }
  switch (code) {
    case Code("mean"):
      if (complex) return SetComplexResult(call, a.CMean(call.region)), true;
      image->mMean = a.Mean(call.region);
      call.result->SetNumber(float(image->mMean));
      return true;
    case Code("medn"):
      call.result->SetNumber(a.Median(call.n == 1 && Number(call, 0) != 0.0f));
      return true;
    case Code("min "):
    case Code("max "): {
      const bool minimum = code == Code("min ");
      if (complex) return SetComplexResult(call, minimum ? a.CMin(call.region) : a.CMax(call.region)), true;
      int x = 0, y = 0;
      const float value = minimum ? a.Min(&x, &y) : a.Max(&x, &y);
      if (call.n == 2) {
        StoreNumber(call, 0, float(x));
        StoreNumber(call, 1, float(y));
      }
      call.result->SetNumber(value);
      return true;
    }
    case Code("rms "):
      if (complex) return SetComplexResult(call, a.CRMS(call.region)), true;
      call.result->SetNumber(float(a.RMS(call.region)));
      return true;
    case Code("sigm"):
      if (complex) return SetComplexResult(call, a.CStdv(call.region)), true;
      image->mStandardDeviation = a.Stdv(call.region);
      call.result->SetNumber(float(image->mStandardDeviation));
      return true;
    case Code("vrns"):
      image->mStandardDeviation = a.Stdv(call.region);
      call.result->SetNumber(float(image->mStandardDeviation * image->mStandardDeviation));
      return true;
    case Code("sum "):
      if (complex) {
        const Cmplx mean = a.CMean();
        return SetComplexResult(call, Cmplx{mean.re * pixels, mean.im * pixels}), true;
      }
      image->mMean = a.Mean();
      call.result->SetNumber(float(image->mMean * double(pixels)));
      return true;
    case Code("lnth"):
      call.result->SetNumber(float(a.VectorLength()));
      return true;
    case Code("cmas"): {
      float x = 0.0f, y = 0.0f;
      image->CenterOfMass(x, y);
      StoreNumber(call, 0, x);
      StoreNumber(call, 1, y);
      return true;
    }
    default: return false;
  }
}

void SetName(TImageCall& call) {
  if (call.n < 1 || call.args[0].type != STRING) ScriptExecutionError("Argument to SetName must be a string");
  const char* text = call.args[0].GetText() ? call.args[0].GetText() : "";
  call.image->SetName(QString::fromLatin1(text));
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  if (call.image->GetWindow() && hooks.setImageWindowTitle)
    hooks.setImageWindowTitle(call.image, call.image->GetName().toUtf8().constData());
}

void SetCalibration(TImageCall& call) {
  TImage* image = call.image;
  RequireTwoDimensions(*image);
  if (call.n != 1 && call.n != 2) return;
  const float sampling = Number(call, 0);
  image->mCalibrationX = image->mCalibrationY = sampling;
  image->mPhysicalWidth = float(image->Width()) * sampling;
  image->mPhysicalHeight = float(image->Height()) * sampling;
  if (call.n == 2) {
    image->mCalibrationUnit = Nearest(call, 1);
    image->UpdateCalibrationUnitString();
  }
}

bool SizeAndCalibration(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  TVariable* result = call.result;
  switch (code) {
    case Code("wdth"): result->SetNumber(float(image->Width())); return true;
    case Code("hght"): result->SetNumber(float(image->Height())); return true;
    case Code("gsiz"):
      StoreNumber(call, 0, float(image->Width()));
      StoreNumber(call, 1, float(image->Height()));
      return true;
    case Code("CmpX"): result->SetNumber(image->GetArray()->isComplex ? 1.0f : 0.0f); return true;
    case Code("gnam"): result->SetString(image->GetName().toLatin1().constData()); return true;
    case Code("ggam"): result->SetNumber(image->mGamma); return true;
    case Code("sgam"): image->mGamma = Number(call, 0); return true;
    case Code("gcal"):
      if (call.n == 1) StoreNumber(call, 0, image->mCalibrationX);
      if (call.n == 2) {
        StoreNumber(call, 0, image->mCalibrationX);
        StoreNumber(call, 1, image->mCalibrationY);
      }
      result->SetNumber(image->mCalibrationX);
      return true;
    case Code("gCLx"): result->SetNumber(image->mCalibrationX); return true;
    case Code("gCLy"): result->SetNumber(image->mCalibrationY); return true;
    case Code("gclu"): {
      const std::string text = std::string(image->mUnitStringX) + " per Pixel";
      result->SetString(text.c_str());
      return true;
    }
    case Code("scal"): SetCalibration(call); return true;
    case Code("sclu"):
      image->mCalibrationUnit = Nearest(call, 0);
      image->UpdateCalibrationUnitString();
      return true;
    case Code("snam"): SetName(call); return true;
    default: return false;
  }
}

// The pixel position must lie inside the image with every neighbour the
// bilinear read takes (a coordinate within 0.01 of an integer reads that
// column or row alone); the message names the rounded position.
void RequireInside(const TImageCall& call, const TImage& image, float x, float y) {
  // A coordinate without an int value has no "%d" either: it is named.
  CheckedScriptInt(x, call.member, ScriptRounding::Nearest);
  CheckedScriptInt(y, call.member, ScriptRounding::Nearest);
  const auto reads = [](float v, int size) {
    const float whole = std::round(v);
    if (std::fabs(v - whole) <= 0.01f) return whole >= 0.0f && whole <= float(size - 1);
    return v >= 0.0f && std::floor(v) + 1.0f <= float(size - 1);
  };
  if (reads(x, image.Width()) && reads(y, image.Height())) return;
  char text[96];
  std::snprintf(text, sizeof text, "Pixel [%d,%d] is not within image", ScriptIndex(x), ScriptIndex(y));
  ScriptExecutionError(text);
}

bool Pixel(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  TArray& a = *image->GetArray();
  if (code == Code("gpxl")) {
    RequireCount(call, 2, "Wrong number of arguments to 'GetPixel(number x,number y)'");
    const float x = Number(call, 0), y = Number(call, 1);
    RequireInside(call, *image, x, y);

    if (a.isComplex) call.result->SetComplex(Cmplx{a.GetComplexPixelReal(x, y), a.GetComplexPixelImag(x, y)});
    else call.result->SetNumber(a.GetPixelAmplitude(x, y));
    return true;
  }
  if (code == Code("spxl")) {
    RequireCount(call, 3, "Wrong number of arguments to 'SetPixel(number x,number y,number val)'");
    const float x = Number(call, 0), y = Number(call, 1);
    RequireInside(call, *image, x, y);

    const int64_t at = int64_t(ScriptTruncate(y)) * a.width + ScriptTruncate(x);
    TVariable& value = call.args[2];
    const Cmplx z = value.type == CMPLX ? value.complexValue : Cmplx{value.GetNumber(), 0.0f};
    if (a.isComplex) a.ComplexData()[at] = z;
    else a.data[at] = z.re;
    return true;
  }
  return false;
}

}  // namespace

bool RunValueMember(uint32_t code, TImageCall& call) {
  return ElementFunction(code, call) || ComplexPart(code, call) || Statistic(code, call) ||
         SizeAndCalibration(code, call) || Pixel(code, call);
}

}  // namespace scriptImageObject

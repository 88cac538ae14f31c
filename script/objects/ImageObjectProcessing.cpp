// Image members: geometry and size, Fourier transforms, filters and masks.

#include <algorithm>
#include <memory>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/ImageMasks.h"
#include "image/ImageNoiseFilters.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "script/builtins/Arguments.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/objects/ImageObjectMembers.h"
#include "script/objects/ImageObjectParts.h"
#include "script/objects/MemberTable.h"

namespace scriptImageObject {

using scriptMemberTable::Code;

namespace {

unsigned WindowKind(const TImage* image) { return image->GetWindow() ? image->GetWindow()->GetWindowType() : 0u; }

bool InImageWindow(const TImage* image) { return WindowKind(image) == FourCharCode("iwnd"); }

// The graph window that shows the image, or null.
TImageGraphHost* GraphWindowOf(const TImage* image) {
  return WindowKind(image) == FourCharCode("igrf") ? dynamic_cast<TImageGraphHost*>(image->GetWindow()) : nullptr;
}

void Refit(TImage* image) {
  if (!image->GetWindow()) return;
  image->Update(true);
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  if (hooks.refitWindow) hooks.refitWindow(image);
  else Refresh(image);
}

void SizeChanged(TImage* image) {
  if (!image->GetWindow()) return;
  image->mSizeChanged = true;
  Refresh(image);
}

void Shift(TImageCall& call, float sign, const char* message) {
  TImage* image = call.image;
  if (call.n == 0) {
    image->ShiftOrigin(sign * float(image->Width() / 2), sign * float(image->Height() / 2));
  } else if (call.n == 2) {
    image->ShiftOrigin(sign * Number(call, 0), sign * Number(call, 1));
  } else {
    ScriptExecutionError(message);
  }
  Refresh(image);
}

void Resize(TImageCall& call) {
  TImage* image = call.image;
  RequireTwoDimensions(*image);
  int width = 0, height = 0;
  if (call.n == 2) {
    width = Nearest(call, 0);
    height = Nearest(call, 1);
  } else if (call.n == 1) {
    const float percent = Number(call, 0);
    width = CheckedScriptInt(percent * float(image->Width()) / 100.0f, call.member, ScriptRounding::Nearest);
    height = CheckedScriptInt(percent * float(image->Height()) / 100.0f, call.member, ScriptRounding::Nearest);

  } else {
    return;
  }
  image->ReSize(width, height);
  Refit(image);
}

void Oversample(TImageCall& call) {
  TImage* image = call.image;
  if (call.n != 1) return;
  const int factor = Nearest(call, 0);
  if (image->Width() >= 2 && image->Height() >= 2) {
    image->Oversample(factor);
    if (InImageWindow(image)) Refit(image);
    return;
  }
  auto* copy = new TImage(*image);
  copy->Oversample(factor);
  copy->Display(nullptr, nullptr);
  if (!copy->GetWindow()) delete copy;
}

void Pad(TImageCall& call, bool withMean) {
  TImage* image = call.image;
  if (call.n != 2)
    ScriptExecutionError(withMean ? "PadWithMean must be called with Width and Height as parameters"
                                  : "PadWithZero must be called with Width and Height as parameters");
  const int width = Truncated(call, 0), height = Truncated(call, 1);
  float value = 0.0f;
  if (withMean) {
    image->mMean = image->GetArray()->Mean();
    value = float(image->mMean);
  }
  image->PadWithConstant(width, height, TImage::kPadCenter, value, 0.0f);
  SizeChanged(image);
}

bool Geometry(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  switch (code) {
    case Code("Rota"):
      RequireTwoDimensions(*image);
      if (call.n < 1) ScriptExecutionError("Wrong number of arguments to 'Rotate(number degrees [clockwise])'");
      image->RotateClockWise(-Number(call, 0));
      break;
    case Code("RotL"): image->RotateLeft(); break;
    case Code("RotR"): image->RotateRight(); break;
    case Code("flph"): image->FlipHorizontal(); break;
    case Code("flpv"): image->FlipVertical(); break;
    case Code("trns"): image->Transpose(); break;
    case Code("shft"): Shift(call, -1.0f, "Wrong number of arguments to 'Shift(number x,number y)'"); return true;
    case Code("shfo"): Shift(call, 1.0f, "Wrong number of arguments to 'ShiftOrigin(number x,number y)'"); return true;
    case Code("resz"): Resize(call); return true;
    case Code("OSmp"): Oversample(call); return true;
    case Code("pdw0"): Pad(call, false); return true;
    case Code("pdwm"): Pad(call, true); return true;
    case Code("rpet"):
      RequireTwoDimensions(*image);
      RequireCount(call, 2, "Wrong number of arguments to 'Repeat(number x,number y)'");
      image->Repeat(Nearest(call, 0), Nearest(call, 1));
      SizeChanged(image);
      return true;
    case Code("angl"):
      RequireTwoDimensions(*image);
      image->AdjustAngle();
      break;
    case Code("smpl"):
      RequireTwoDimensions(*image);
      if (call.n == 1 && call.args[0].type == NUMBER) image->AdjustSampling(Number(call, 0));
      else image->AdjustSampling();
      break;
    case Code("sort"):
      image->GetArray()->Sort();
      ElementsChanged(image);
      return true;
    case Code("fill"): {
      RequireTwoDimensions(*image);
      TImage* profile = call.n >= 1 ? ImageArgument(call.args[0], "Argument %s to FillFromProjection is not an image")
                                    : nullptr;
      if (!profile) ScriptExecutionError("FillFromProjection must be called with an image and an angle");
      image->Fill(profile, call.n >= 2 ? Number(call, 1) : 0.0f);
      return true;
    }
    default: return false;
  }
  Refresh(image);
  return true;
}

bool Transform(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  switch (code) {
    case Code("fft "):
      if (!image->GetWindow()) {
        image->FFT();
      } else if (InImageWindow(image)) {
        if (hooks.transformInWindow) hooks.transformInWindow(image);
      } else if (TImageGraphHost* graph = GraphWindowOf(image)) {
        graph->ShowTransformInNewWindow();
        graph->RedrawChangedImage(true);
      }
      return true;
    case Code("ifft"):
      image->IFFT(!image->mRealBeforeTransform);
      if (TImageGraphHost* graph = GraphWindowOf(image)) {
        image->Update(true);
        graph->RedrawChangedImage(true);
      } else {
        Refresh(image);
      }
      return true;
    case Code("pwsp"):
      if (!image->GetWindow()) {
        image->powerSpectrum();
      } else if (InImageWindow(image)) {
        if (hooks.powerSpectrumInWindow) hooks.powerSpectrumInWindow(image);
      } else if (TImageGraphHost* graph = GraphWindowOf(image)) {
        graph->ShowPowerSpectrumInNewWindow();
      }
      return true;
    case Code("aucc"):
      image->GetArray()->CentredAutoCorrelation();
      Refresh(image);
      return true;
    case Code("nois"): {
      const int kind = call.n == 1 ? Truncated(call, 0) : 0;
      RequireTwoDimensions(*image);
      // The result value keeps a copy.
      std::unique_ptr<TImage> spectrum(FindNoiseSpectrum(image, kind));
      call.result->SetImage(spectrum.get());
      return true;
    }
    default: return false;
  }
}

// A cut-off or width of a pixel-calibrated image counts in cycles per pixel;
// 0 and NaN end the run as they do for the filter builtins (what names it).
float FrequencyArgument(TImageCall& call, int i, const char* what) {
  const float value = WidthArgument(call.args[i], what);
  return call.image->mCalibrationUnit == kPixels ? value / float(call.image->Width()) : value;
}

float Strength(TImageCall& call) { return call.n == 1 ? Number(call, 0) : 1.0f; }

bool Filter(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  switch (code) {
    case Code("lpsf"):
    case Code("hpsf"): {
      RequireTwoDimensions(*image);
      const bool low = code == Code("lpsf");
      if (call.n != 1 && call.n != 2)
        ScriptExecutionError(low ? "Wrong number of arguments to 'AnnularLowPassFilter(number x., [number y])'"
                                 : "Wrong number of arguments to 'AnnularHighPassFilter(number x,[number y])'");
      const float cutOff = FrequencyArgument(call, 0, low ? "AnnularLowPassFilter" : "AnnularHighPassFilter");
      const auto edge = int16_t(call.n == 2 ? Truncated(call, 1) : 0);
      if (low) image->AnnularLowPassFilter(cutOff, edge);
      else image->AnnularHighPassFilter(cutOff, edge, false);
      break;
    }
    case Code("lgsf"):
      RequireTwoDimensions(*image);
      RequireCount(call, 1, "Wrong number of arguments to 'GaussianLowPassFilter(number x)'");
      image->GaussianLowPassFilter(FrequencyArgument(call, 0, "GaussianLowPassFilter"));
      break;
    case Code("hgsf"):
      RequireTwoDimensions(*image);
      RequireCount(call, 1, "Wrong number of arguments to 'GaussianHighPassFilter(number x)'");
      image->GaussianHighPassFilter(FrequencyArgument(call, 0, "GaussianHighPassFilter"), false);
      break;
    case Code("bWor"):
      image->butterWorthFilter(WidthArgument(call.args[0], "ButterWorthFilter"), call.n == 2 ? Truncated(call, 1) : 6);
      break;
    case Code("wien"):
      RequireTwoDimensions(*image);
      image->wienerFilter(Strength(call));
      break;
    case Code("ThrF"):
      RequireTwoDimensions(*image);
      image->thresholdFilter(Strength(call));
      break;
    case Code("bgsf"):
      RequireTwoDimensions(*image);
      image->backgroundSubtractFilter(Strength(call));
      break;
    case Code("smth"): image->Smooth(); break;
    case Code("shrp"): image->Sharpen(); break;
    case Code("lapl"): image->Laplacian(); break;
    case Code("sobl"):
      RequireTwoDimensions(*image);
      image->Sobel();
      break;
    case Code("rccd"):
      RequireTwoDimensions(*image);
      image->RemoveCCDDefects(10.0f);
      break;
    default: return false;
  }
  Refresh(image);
  return true;
}

// The mask member: type 0 circular, 1 cosine, 2 Hanning, 3 an annulus with
// a sharp edge.
void TypedMask(TImageCall& call) {
  TImage* image = call.image;
  if (call.n == 0) return;
  const int half = std::min(image->Width(), image->Height()) / 2;
  const int type = Nearest(call, 0);
  const auto radius = [&](int i, int fallback) { return int16_t(call.n > i ? Nearest(call, i) : fallback); };
  switch (type) {
    case 0:
      RequireTwoDimensions(*image);
      image->Mask(kCircularMask, radius(1, half), radius(2, 0));
      break;
    case 1: image->Mask(kCosineMask); break;
    case 2: image->Mask(kHanningMask); break;
    case 3: {
      RequireTwoDimensions(*image);
      const bool opaque = call.n >= 4 && Number(call, 3) != 0.0f;
      image->ApplyAnnularMask(radius(1, half / 2), radius(2, half), 0, opaque, false);
      break;
    }
    default: return;
  }
  Refresh(image);
}

bool Mask(uint32_t code, TImageCall& call) {
  TImage* image = call.image;
  switch (code) {
    case Code("Cmsk"): {
      RequireTwoDimensions(*image);
      if (call.n > 2)
        ScriptExecutionError(
            "Wrong number of arguments to ApplyCircularMask([, number radius = 0.5*min(width,height)] [, number "
            "edgewidth=0])");
      const int radius = call.n >= 1 ? Truncated(call, 0) : std::min(image->Width(), image->Height()) / 2;
      const int edge = call.n >= 2 ? Truncated(call, 1) : 0;
      image->Mask(kCircularMask, int16_t(radius), int16_t(edge));
      break;
    }
    case Code("Smsk"): image->Mask(kCosineMask); break;
    case Code("Hmsk"):
      if (call.n > 0) ScriptExecutionError("ApplyHanningMask takes no arguments");
      image->Mask(kHanningMask);
      break;
    case Code("Amsk"): {
      RequireTwoDimensions(*image);
      if (call.n < 2) ScriptExecutionError("ApplyAnnularMask must be called with inner and outer radius as parameters");
      const int edge = call.n >= 3 ? Truncated(call, 2) : 0;
      const bool opaque = call.n == 4 && Number(call, 3) != 0.0f;
      image->ApplyAnnularMask(int16_t(Truncated(call, 0)), int16_t(Truncated(call, 1)), int16_t(edge), opaque, false);
      break;
    }
    case Code("MaSk"):
      RequireCount(call, 1, "Wrong number of arguments to 'ApplyMasksFromImage(image sourceImage)'");
      if (call.args[0].IsImageKind()) {
        TVariable* source = find_image_var(call.args[0]);
        if (source && source->Image()) image->ApplyMasksFromImage(source->Image());
      }
      break;
    case Code("mask"): TypedMask(call); return true;
    default: return false;
  }
  Refresh(image);
  return true;
}

}  // namespace

bool RunProcessingMember(uint32_t code, TImageCall& call) {
  return Geometry(code, call) || Transform(code, call) || Filter(code, call) || Mask(code, call);
}

}  // namespace scriptImageObject

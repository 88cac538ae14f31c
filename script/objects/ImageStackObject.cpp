// ImageStack members: the operations over every image, the transforms, the
// alignment, the single images of the stack and saving.
//
// Operations over every image run in parallel inside TImageStack for a
// stack in memory; a stack kept in its file writes their results to a
// derived file. The single-image forms (fft, sfft, ifft and wf with a
// position) work on the image GetImage returns: the stack's own image in
// memory, or for a stack kept in its file that image read into the cached
// image, which becomes the current one and is what the window shows.

#include <QString>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/drawing/TObjectSurface.h"
#include "image/ImageMasks.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TStackImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptAnalysis.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/ImageStackObjectParts.h"
#include "script/values/TVariable.h"

namespace scriptImageStackObject {

using scriptMemberTable::Code;

void Refresh(TImageStack& stack, bool sizeChanged) {
  if (!stack.mWindow) return;
  stack.Display();
  if (sizeChanged && stack.mCurrentImage && stack.mCurrentImage->GetWindow() == stack.mWindow)
    imageBuiltins::RefitShownImage(stack.mCurrentImage);
  if (stack.mWindow) stack.mWindow->UpdateWindow();
}

namespace {

// The members that change the size of the images.
bool ChangesSize(uint32_t code) {
  constexpr uint32_t kResizing[] = {Code("scal"), Code("reap"), Code("Rota"), Code("RotL"),
                                    Code("RotR"), Code("pdw0"), Code("pdwm")};
  for (uint32_t resizing : kResizing)
    if (code == resizing) return true;
  return false;
}

}  // namespace

namespace {

float Number(TStackCall& call, int i) { return call.args[i].GetNumber(); }
int Truncated(TStackCall& call, int i) { return CheckedScriptInt(Number(call, i), call.member); }
// Argument i when given, else the default.
float NumberOr(TStackCall& call, int i, float fallback) { return call.n > i ? Number(call, i) : fallback; }

void RequireCount(const TStackCall& call, int low, int high, const char* message) {
  if (call.n < low || call.n > high) ScriptExecutionError(message);
}

void Idle() { WriteStatus("Idle"); }

// The pixel-wise operations without arguments.
bool PixelOperation(uint32_t code, TImageStack& s) {
  switch (code) {
    case Code("acos"): s.acos(); break;
    case Code("acsh"): s.acosh(); break;
    case Code("asin"): s.asin(); break;
    case Code("asnh"): s.asinh(); break;
    case Code("atan"): s.atan(); break;
    case Code("atnh"): s.atanh(); break;
    case Code("cos "): s.cos(); break;
    case Code("cosh"): s.cosh(); break;
    case Code("sin "): s.sin(); break;
    case Code("sinh"): s.sinh(); break;
    case Code("tan "): s.tan(); break;
    case Code("tanh"): s.tanh(); break;
    case Code("exp "): s.exp(); break;
    case Code("exp1"): s.exp1(); break;
    case Code("log "): s.log(); break;
    case Code("log1"): s.log1(); break;
    case Code("lg10"): s.log10(); break;
    case Code("log2"): s.log2(); break;
    case Code("sqrt"): s.sqrt(); break;
    case Code("pow2"): s.pow2(); break;
    case Code("pw10"): s.pow10(); break;
    case Code("sqr "): s.sq(); break;
    case Code("rnd "): s.round(); break;
    case Code("trnc"): s.trunc(); break;
    case Code("atn2"): s.atan2(); break;
    case Code("int "):
    case Code("cmsq"): s.Intensity(); break;
    case Code("modu"): s.Modulus(); break;
    case Code("phas"): s.Phase(); break;
    case Code("polr"): s.polar(); break;
    case Code("rect"): s.rect(); break;
    case Code("real"): s.Real(false); break;
    case Code("imag"): s.Imaginary(false); break;
    case Code("Rcpr"): s.Inverse(); break;
    case Code("nvrt"): s.Invert(); break;
    case Code("lapl"): s.Laplacian(); break;
    case Code("sobl"): s.Sobel(); break;
    case Code("shrp"): s.Sharpen(); break;
    case Code("smth"): s.Smooth(); break;
    case Code("flph"): s.FlipHorizontal(); break;
    case Code("flpv"): s.FlipVertical(); break;
    case Code("RotL"): s.RotateLeft(); break;
    case Code("RotR"): s.RotateRight(); break;
    case Code("pwsp"): s.PowerSpectrum(); break;
    default: return false;
  }
  return true;
}

// The operations that take numbers.
bool NumberOperation(uint32_t code, TStackCall& call) {
  TImageStack& s = *call.stack;
  switch (code) {
    case Code("pow "):
      RequireCount(call, 1, 1, "Wrong number of arguments to 'pow(number power)'");
      s.pow(Number(call, 0));
      break;
    case Code("flor"):
      RequireCount(call, 1, 1, "Wrong number of arguments to 'floor(number min)'");
      s.floor(Number(call, 0));
      break;
    case Code("ceil"):
      RequireCount(call, 1, 1, "Wrong number of arguments to 'ceiling(number max)'");
      s.ceiling(Number(call, 0));
      break;
    case Code("clip"):
      RequireCount(call, 2, 2, "Wrong number of arguments to 'clip(number min, number max)'");
      s.clip(Number(call, 0), Number(call, 1));
      break;
    case Code("scal"): {
      RequireCount(call, 1, 2, "Wrong number of arguments to 'Scale(number percX, number percY)'");
      const float x = Number(call, 0);
      s.Scale(x, NumberOr(call, 1, x));
      break;
    }
    case Code("reap"):
      RequireCount(call, 2, 2, "Wrong number of arguments to 'Repeat(number x, number y)'");
      s.Repeat(short(Truncated(call, 0)), short(Truncated(call, 1)));
      break;
    case Code("Rota"):
      if (call.n < 1) ScriptExecutionError("Wrong number of arguments to 'Rotate(number degrees [clockwise])'");
      s.RotateClockWise(-Number(call, 0));
      break;
    case Code("ThrF"): s.ThresholdFilter(NumberOr(call, 0, 1.0f)); break;
    case Code("bgsf"): s.BackgroundSubtractFilter(NumberOr(call, 0, 1.0f)); break;
    case Code("wien"): s.WienerFilter(NumberOr(call, 0, 1.0f)); break;
    case Code("rccd"):
      s.RemoveCCDDefects(call.n == 1 ? Number(call, 0) : 10.0f);
      Idle();
      break;
    default: return false;
  }
  return true;
}

// Filters and masks.
bool FilterOperation(uint32_t code, TStackCall& call) {
  TImageStack& s = *call.stack;
  switch (code) {
    case Code("lpsf"):
      if (call.n < 1)
        ScriptExecutionError("ImageStack function AnnularLowpassFilter(number frequencyCutoff [,number edgeWidth = 0]) "
                             "must have at least one argument");
      // A third argument is read and ignored.
      s.AnnularLowPassFilter(WidthArgument(call.args[0], "AnnularLowPassFilter"), short(call.n > 1 ? Truncated(call, 1) : 0));
      break;
    case Code("hpsf"):
      if (call.n < 1)
        ScriptExecutionError("ImageStack function AnnularHighpassFilter(number frequencyCutoff [,number edgeWidth = "
                             "0][ ,bool keepMean=1]) must have at least one argument");
      s.AnnularHighPassFilter(WidthArgument(call.args[0], "AnnularHighPassFilter"), short(call.n > 1 ? Truncated(call, 1) : 0), NumberOr(call, 2, 1.0f) != 0);
      break;
    case Code("Amsk"):
      if (call.n < 2)
        ScriptExecutionError("ImageStack function ApplyAnnularMask(number minFrquencyCutoff ,number maxFrquencyCutoff "
                             "[ ,bool keepMean=1]) must have at least two arguments");
      s.AnnularLowHighPassFilter(Number(call, 0), Number(call, 1), NumberOr(call, 2, 1.0f) != 0);
      break;
    case Code("Cmsk"):
      if (call.n < 1)
        ScriptExecutionError("ImageStack function ApplyCircularMask(number radius ,number edgeWidth=0) must have at "
                             "least one argument");
      s.Mask(kCircularMask, short(Truncated(call, 0)), short(call.n > 1 ? Truncated(call, 1) : 0));
      break;
    case Code("Smsk"): s.Mask(kCosineMask, 0, 0); break;
    case Code("Hmsk"): s.Mask(kHanningMask, 0, 0); break;
    case Code("pdw0"):
    case Code("pdwm"): {
      if (call.n < 1) ScriptExecutionError("ImageStack function Pad must be called with a width and a height");
      // A missing height ends the run through GetNumber.
      const int width = Truncated(call, 0), height = Truncated(call, 1);
      if (code == Code("pdw0")) s.PadWithZero(width, height);
      else s.PadWithMean(width, height);
      break;
    }
    default: return false;
  }
  Idle();
  return true;
}

}  // namespace

bool RunOperationMember(uint32_t code, TStackCall& call) {
  TImageStack& s = *call.stack;
  if (code == Code("fact")) {
    s.factorial();
    if (s.mWindow) s.Display();
    return true;
  }
  if (code == Code("wnFl") && call.n == 0) {
    s.WienerFilter(1.0f);
    Idle();
    Refresh(s);
    return true;
  }
  if (!PixelOperation(code, s) && !NumberOperation(code, call) && !FilterOperation(code, call)) return false;
  Refresh(s, ChangesSize(code));
  return true;
}

namespace {

// The image at the position the first argument gives, for the single-image
// forms; the run ends with the message for anything but an existing
// position. A stack kept in its file reads it into its cached image, which
// becomes current.
TImage* PositionImage(TStackCall& call, const char* message) {
  TImageStack& s = *call.stack;
  if (!call.args[0].IsNumber()) ScriptExecutionError(message);
  const int i = ScriptTruncate(call.args[0].GetNumber());
  if (i < 0 || i >= s.NumberOfImages()) ScriptExecutionError(message);
  TImage* image = s.GetImage(i);
  if (!image || !image->GetArray()) ScriptExecutionError(message);
  if (s.mFileBacked) s.mCurrentPosition = i;
  return image;
}

// After a single-image form: in memory the stack is shown again; the cached
// image of a stack kept in its file is shown as it is (showing the stack
// again would read the image back from the file).
void SingleImageChanged(TImageStack& s, TImage* image) {
  image->Update(true);
  if (!s.mFileBacked) Refresh(s);
  else if (s.mWindow) s.mWindow->UpdateWindow();
}

long long NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void ReportTime(const char* format, std::chrono::steady_clock::time_point start) {
  char line[128];
  std::snprintf(line, sizeof line, format, NanosecondsSince(start));
  Report(line);
}

void Transform(uint32_t code, TStackCall& call) {
  TImageStack& s = *call.stack;
  if (code == Code("STiF")) {
    if (call.n == 0) {
      s.IFFT(false);
      Refresh(s);
      return;
    }
    TImage* image = PositionImage(call, "ImageStack function IFFT must be called with a number for an existing image");
    // A real image transformed forward comes back real.
    image->IFFT(!image->mRealBeforeTransform);
    SingleImageChanged(s, image);
    return;
  }
  if (call.n > 0) {
    TImage* image = PositionImage(call, "ImageStack function FFT must be called with a number for an existing image");
    image->FFT();
    SingleImageChanged(s, image);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  if (code == Code("STfF") || s.mFileBacked) {
    // A stack kept in its file is transformed image by image into a derived
    // file either way.
    s.FFT();
  } else {
    for (int i = 0; i < s.NumberOfImages(); ++i)
      if (TImage* image = s.GetImage(i)) image->FFT();
  }
  ReportTime(code == Code("STfF") ? "Nano-seconds Concurrent : %lld\n" : "Nano-seconds Non-concurrent : %lld\n", start);
  Refresh(s);
}

void WienerFilterOne(TStackCall& call) {
  TImage* image = PositionImage(call, "ImageStack function WF must be called with a number for an existing image");
  image->wienerFilter(1.0f);
  Idle();
  SingleImageChanged(*call.stack, image);
}

void Align(TStackCall& call) {
  const auto& align = GetScriptAnalysisHooks().alignStack;
  if (!align) ScriptExecutionError("Image analysis is not available");
  const int method = call.n > 0 && ScriptTruncate(Number(call, 0)) == 1 ? 1 : 0;

  const float cutoff = NumberOr(call, 1, 0.65f);
  if (call.n > 2) Number(call, 2);  // read and ignored
  const float kiloVolts = call.n == 4 ? Number(call, 3) : 300.0f;
  align(*call.stack, method, cutoff, 0.0f, kiloVolts);
}

// The stack's images can be added, replaced and removed only in memory.
void RequireInMemory(const TImageStack& s, const char* member) {
  if (!s.mFileBacked) return;
  const std::string text = std::string("ImageStack function ") + member +
                           " cannot change a stack kept in its file; save it in a smaller size or extract a part";
  ScriptExecutionError(text.c_str());
}

void AddImage(TStackCall& call) {
  TVariable& a = call.args[0];
  // A complex image is no image of the real kind, whatever value carries it.
  if (call.n < 1 || a.type != IMAGE || !a.Image() || !a.Image()->GetArray() || a.Image()->IsComplex())
    ScriptExecutionError("ImageStack function AddImage must be called with an existing image");
  RequireInMemory(*call.stack, "AddImage");
  call.stack->AddImage(new TStackImage(a.Image(), call.stack));
}

void UpdateImage(TStackCall& call) {
  TVariable& a = call.args[0];
  if (call.n < 1 || !a.IsImageKind() || !a.Image() || !a.Image()->GetArray()) return;
  TImageStack& s = *call.stack;
  const int i = call.n > 1 ? ScriptTruncate(call.args[1].GetNumber()) : -1;
  if (i < 0 || i >= s.NumberOfImages())
    ScriptExecutionError("Image Position outside the range of images in the stack");
  RequireInMemory(s, "SetImage");
  auto* target = dynamic_cast<TStackImage*>(s.GetImage(i));
  if (!target) return;
  // A shown image keeps its place in the window.
  const auto place = target->mRect;
  const bool displayed = target->mDisplayed;
  *target = TStackImage(a.Image(), static_cast<const TRect*>(nullptr));
  if (displayed) target->mRect = place, target->mDisplayed = true;
  target->Update(true);
  Refresh(s);
}

void DeleteImage(TStackCall& call) {
  static const char* const message =
      "ImageStack function DeleteImage must be called with an existing image or a number for an existing image";
  TImageStack& s = *call.stack;
  TVariable& a = call.args[0];
  int position = -1;
  if (call.n >= 1 && a.IsNumber()) {
    position = ScriptTruncate(a.GetNumber());
  } else if (call.n >= 1 && a.type == IMAGE && a.Image() && !s.mFileBacked) {
    for (int i = 0; i < s.NumberOfImages(); ++i)
      if (s.GetImage(i) == a.Image()) position = i;
  }
  if (position < 0 || position >= s.NumberOfImages()) ScriptExecutionError(message);
  RequireInMemory(s, "DeleteImage");
  if (!s.RemoveImage(position))
    ScriptExecutionError("ImageStack function DeleteImage cannot remove the only image of a stack that is shown");
  Refresh(s);
}

void GetImage(TStackCall& call) {
  TImageStack& s = *call.stack;
  const bool number = call.n >= 1 && call.args[0].IsNumber();
  const int i = number ? ScriptTruncate(call.args[0].GetNumber()) : -1;
  TImage* image = i >= 0 && i < s.NumberOfImages() ? s.GetImage(i) : nullptr;
  if (!image) ScriptExecutionError("Invalid number for the image to retrieve");
  call.result->SetImage(image);
}

void SetSurveyMode(TStackCall& call) {
  TImageStack& s = *call.stack;
  const auto mode = SurveyMode(Truncated(call, 0));
  s.mSurveyMode = mode;
  for (int i = 0; i < s.NumberOfImages(); ++i)
    if (TImage* image = s.GetImage(i)) {
      image->SetSurveyMode(mode);
      image->Update(true);
    }
}

void SetName(TStackCall& call) {
  if (call.n != 1 || call.args[0].type != STRING)
    ScriptExecutionError("ImageStack function SetName must be called with one string");
  call.stack->SetName(QString::fromUtf8(call.args[0].GetText()));
}

// ---- saving ----

// The file from the string argument (a text with '/' is a path, else a
// file of the script folder) or from the save-file question, which
// proposes the variable's name; false for a cancel.
bool TargetPath(TStackCall& call, const char* notAString, const char* prompt, const std::string& proposal,
                unsigned kind, QString& path) {
  if (call.n == 0) return ChooseSaveFile(prompt, proposal.c_str(), path, kind);
  if (call.args[0].type != STRING) ScriptExecutionError(notAString);
  path = imageBuiltins::ScriptFilePath(call.args[0].GetText());
  return true;
}

void Save(uint32_t code, TStackCall& call) {
  TImageStack& s = *call.stack;
  const bool series = code == Code("savI");
  if (series && s.NumberOfImages() == 0) ScriptExecutionError("The Image Stack contains no Images");
  if (!series) RequireSameSizedImages(s);
  if (call.n > 1) ScriptExecutionError("Argument to Save is either none or a filename");
  const std::string name = call.object->name;
  QString path;
  const bool chosen =
      series ? TargetPath(call, "Argument to SaveAsImageSeries must be a string", "Save Series Using Base Name", name,
                          FourCharCode(" BIN"), path)
             : TargetPath(call, "Argument to Save must be a string", "Save ImageStack as", name + ".mrc",
                          FourCharCode("MRC "), path);
  if (!chosen) return;
  // Both report their own failures ("Error writing ...").
  const bool written = series ? s.SaveAsImageSeries(path) : s.Save(path);
  call.result->SetNumber(written ? 1.0f : 0.0f);
}

}  // namespace

void RequireSameSizedImages(TImageStack& s) {
  if (s.NumberOfImages() == 0) ScriptExecutionError("The Image Stack contains no Images");
  if (s.mFileBacked) return;
  const TImage* first = s.GetImage(0);
  for (int i = 1; i < s.NumberOfImages(); ++i) {
    const TImage* image = s.GetImage(i);
    if (image->Width() != first->Width() || image->GetArray()->Count() != first->GetArray()->Count())
      ScriptExecutionError("Not all Images in The Image Stack have the same dimensions");
  }
}

bool RunImageMember(uint32_t code, TStackCall& call) {
  TImageStack& s = *call.stack;
  switch (code) {
    case Code("STfF"):
    case Code("sTfF"):
    case Code("STiF"): Transform(code, call); return true;
    case Code("wnFl"): WienerFilterOne(call); return true;
    case Code("alng"): Align(call); return true;
    case Code("STnI"): call.result->SetNumber(float(s.NumberOfImages())); return true;
    case Code("STgt"): GetImage(call); return true;
    case Code("STad"): AddImage(call); return true;
    case Code("updt"): UpdateImage(call); return true;
    case Code("STdl"): DeleteImage(call); return true;
    case Code("aver"): {
      TImage* mean = s.average();
      call.result->SetImage(mean);
      delete mean;
      return true;
    }
    case Code("STds"): s.Display(); return true;
    case Code("surv"): SetSurveyMode(call); return true;
    case Code("name"): SetName(call); return true;
    case Code("save"):
    case Code("savI"): Save(code, call); return true;
    case Code("svMo"): SaveAsMovie(call); return true;
    default: return false;  // conj, hgsf, lgsf and sort do nothing
  }
}

}  // namespace scriptImageStackObject

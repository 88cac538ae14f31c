// The Image3D class: members that transform a value's volume voxel by voxel,
// Fourier-transform and filter it, resample and rotate it, read and write
// single voxels and whole sections, fill it from projections, and show and
// save it. Members that change the voxels end by rebuilding the section the
// volume shows (TImage3D::ResetData).

#include "script/objects/Image3DObject.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/SaveFileChooser.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TSectionImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/objects/ElementFunctions.h"
#include "script/values/TVariable.h"

namespace scriptImage3DObject {

using scriptMemberTable::Code;

namespace {

[[noreturn]] void Fail(const char* format, int a, int b) {
  char message[256];
  std::snprintf(message, sizeof message, format, a, b);
  ScriptExecutionError(message);
}

float Number(TVolumeCall& call, int i) { return call.args[i].GetNumber(); }
int Truncated(TVolumeCall& call, int i) { return CheckedScriptInt(call.args[i].GetNumber(), call.member); }
// A flag given as the only argument: true when it is not 0.
bool OnlyFlag(TVolumeCall& call) { return call.n == 1 && Number(call, 0) != 0.0f; }

void RequireOne(TVolumeCall& call, const char* message) {
  if (call.n != 1) ScriptExecutionError(message);
}

void StoreNumber(TVolumeCall& call, int i, float value, const char* member) {
  OutputVariable(call.args[i], member)->SetNumber(value);
}

// ---- voxel-wise functions ----

bool ElementMember(uint32_t code, TVolumeCall& call) {
  TArray3D& a = *call.volume->array;
  if (scriptMemberTable::ApplyNamedElementFunction(code, a)) {
    call.volume->ResetData();
    return true;
  }
  switch (code) {
    case Code("exp1"):
      a.exp();
      call.volume->ResetData();
      *call.volume->array -= 1.0f;
      break;
    case Code("log1"):
      a += 1.0f;
      call.volume->ResetData();
      call.volume->array->log();
      break;
    case Code("rnd "): call.volume->round(); break;
    case Code("trnc"): call.volume->trunc(); break;
    case Code("fact"): call.volume->factorial(); break;
    case Code("pow "):
      RequireOne(call, "Wrong number of arguments to 'pow(number power)'");
      a.pow(Number(call, 0));
      break;
    case Code("flor"):
      RequireOne(call, "Wrong number of arguments to 'floor(number min)'");
      a.floor(Number(call, 0));
      break;
    case Code("ceil"):
      RequireOne(call, "Wrong number of arguments to 'ceiling(number max)'");
      a.ceiling(Number(call, 0));
      break;
    default: return false;
  }
  call.volume->ResetData();
  return true;
}

// ---- complex to real, transforms, filters and geometry ----

bool TransformMember(uint32_t code, TVolumeCall& call) {
  TImage3D& v = *call.volume;
  switch (code) {
    case Code("modu"): v.Modulus(); break;
    case Code("phas"): v.Phase(); break;
    case Code("int "): v.Intensity(); break;
    case Code("real"): v.RealPart(false); break;
    case Code("imag"): v.ImaginaryPart(false); break;
    case Code("atn2"):
      v.array->atan2();
      v.isComplex = v.array->isComplex;
      break;
    case Code("fft "): v.FFT2(); break;
    case Code("I3fF"): v.FFT(); break;
    case Code("ifft"): v.IFFT2(OnlyFlag(call)); break;
    case Code("I3iF"): v.IFFT(OnlyFlag(call)); break;
    case Code("lpsf"): v.LowpassFilter(WidthArgument(call.args[0], "LowpassFilter"), 0); break;
    case Code("hpsf"): v.HighpassFilter(WidthArgument(call.args[0], "HighpassFilter"), 0); break;
    case Code("wlsf"): v.WilsonGSquareFilter(Number(call, 0)); break;
    case Code("rept"): v.Repeat(Truncated(call, 0), Truncated(call, 1), Truncated(call, 2)); break;
    // These rebuild the section themselves.
    case Code("angl"): v.AdjustAngle(); return true;
    case Code("smpl"): v.AdjustSampling(OnlyFlag(call)); return true;
    case Code("I3rX"): v.RotateAboutX(Number(call, 0)); return true;
    case Code("I3rY"): v.RotateAboutY(Number(call, 0)); return true;
    case Code("I3rZ"): v.RotateAboutZ(Number(call, 0)); return true;
    default: return false;
  }
  v.ResetData();
  return true;
}

// ---- queries ----

bool QueryMember(uint32_t code, TVolumeCall& call, const char* member) {
  TImage3D& v = *call.volume;
  TVariable* result = call.result;
  switch (code) {
    case Code("wdth"): result->SetNumber(float(v.width)); return true;
    case Code("hght"): result->SetNumber(float(v.height)); return true;
    case Code("dpth"): result->SetNumber(float(v.depth)); return true;
    case Code("CmpX"): result->SetNumber(v.array->isComplex ? 1.0f : 0.0f); return true;
    case Code("hPks"): result->SetNumber(v.peaks ? 1.0f : 0.0f); return true;
    case Code("max "):
    case Code("min "): {
      int at[3] = {0, 0, 0};
      const float value = code == Code("max ") ? v.array->Max(&at[0], &at[1], &at[2]) : v.array->Min(&at[0], &at[1], &at[2]);
      for (int i = 0; i < call.n && i < 3; ++i) StoreNumber(call, i, float(at[i]), member);
      result->SetNumber(value);
      return true;
    }
    case Code("gsiz"):
      StoreNumber(call, 0, float(v.width), member);
      StoreNumber(call, 1, float(v.height), member);
      StoreNumber(call, 2, float(v.depth), member);
      return true;
    case Code("gcal"): {
      if (call.n < 1 || call.n > 3) return true;
      const float sampling[3] = {v.samplingX, v.samplingY, v.samplingZ};
      for (int i = 0; i < call.n; ++i) StoreNumber(call, i, sampling[i], member);
      return true;
    }
    case Code("gNam"): {
      const QByteArray name = (v.name.isEmpty() ? QStringLiteral("untitled") : v.name).toLatin1();
      if (call.n >= 1) OutputVariable(call.args[0], member)->SetString(name.constData());
      result->SetString(name.constData());
      return true;
    }
    default: return false;
  }
}

// ---- single voxels ----

// Three number coordinates inside the volume, else the run ends.
void RequireVoxel(TVolumeCall& call, const char* kindMessage, float (&p)[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!call.args[i].IsNumber()) ScriptExecutionError(kindMessage);
    p[i] = call.args[i].GetNumber();
    // A coordinate without an int value has no "%d" in the message either.
    CheckedScriptInt(p[i], call.member, ScriptRounding::Nearest);
  }

  const TImage3D& v = *call.volume;
  if (p[0] >= 0 && p[1] >= 0 && p[2] >= 0 && p[0] < v.width && p[1] < v.height && p[2] < v.depth) return;
  char message[256];
  std::snprintf(message, sizeof message, "Voxel out of range. [%d, %d, %d] not within [%d, %d, %d]", inear(p[0]),
                inear(p[1]), inear(p[2]), v.width - 1, v.height - 1, v.depth - 1);
  ScriptExecutionError(message);
}

void GetVoxel(TVolumeCall& call) {
  if (call.n != 3) ScriptExecutionError("Number of arguments to GetVoxel must be 3");
  float p[3];
  RequireVoxel(call, "First, second and third argument to GetVoxel must be a number", p);
  const TArray3D& a = *call.volume->array;
  if (!a.isComplex) {
    call.result->SetNumber(a.GetVoxelAmplitude(p[0], p[1], p[2]));
    return;
  }
  const int64_t i = (int64_t(p[2]) * a.ny + int64_t(p[1])) * a.nx + int64_t(p[0]);
  call.result->SetComplex(Cmplx{a.data[2 * i], a.data[2 * i + 1]});
}

void SetVoxel(TVolumeCall& call) {
  if (call.n != 4) ScriptExecutionError("Number of arguments to SetVoxel must be 4");
  float p[3];
  RequireVoxel(call, "First, second and third argument to SetVoxel must be a number", p);
  TArray3D& a = *call.volume->array;
  TVariable& value = call.args[3];
  if (!a.isComplex) {
    a.SetVoxel(p[0], p[1], p[2], value.GetNumber());
  } else {
    if (!value.IsNumber() && value.type != CMPLX) return;
    Cmplx w = value.type == CMPLX ? value.GetComplex() : Cmplx{value.GetNumber(), 0.0f};
    a.SetVoxel(p[0], p[1], p[2], w);
  }
  call.volume->ResetData();
}

// ---- sections and peaks ----

// A z position given as a number inside the volume, else the message with
// the range 0 to depth - 1.
int SectionPosition(TVolumeCall& call, int i, const char* message) {
  const int last = call.volume->depth - 1;
  if (i >= call.n || !call.args[i].IsNumber()) Fail(message, 0, last);
  const float z = call.args[i].GetNumber();
  if (!(z >= 0 && z < float(call.volume->depth))) Fail(message, 0, last);

  return int(z);
}

void GetSection(TVolumeCall& call) {
  TImage3D& v = *call.volume;
  const int z = SectionPosition(call, 0, "Position of image to retrieve is out of range [%d - %d]");
  std::unique_ptr<TImage> image(v.GetImage(z));
  image->mCalibrationX = v.samplingX;
  image->mCalibrationY = v.samplingY;
  image->mPhysicalWidth = float(v.width) * v.samplingX;
  image->mPhysicalHeight = float(v.height) * v.samplingY;
  image->mCalibrationUnit = int32_t(v.calibrationUnit);
  image->UpdateCalibrationUnitString();
  call.result->SetImage(image.get());
  if (image->IsComplex()) call.result->type = COMPLEXIMAGE;
}

void SetSection(TVolumeCall& call) {
  TImage3D& v = *call.volume;
  TVariable& source = call.args[0];
  if (call.n < 1 || source.type != IMAGE || !source.Image() || source.Image()->IsComplex())
    ScriptExecutionError("Image does not exist");
  const int z = SectionPosition(call, 1, "Position of image to set is out of range [%d - %d]");
  TImage* image = source.Image();
  if (image->Width() != v.width || image->Height() != v.height || v.isComplex)
    ScriptExecutionError("Images need to have the same dimensions");
  v.SetImage(image, z);
  v.samplingX = image->mCalibrationX;
  v.samplingY = image->mCalibrationY;
  v.sizeX = float(v.width) * v.samplingX;
  v.sizeY = float(v.height) * v.samplingY;
  v.calibrationUnit = uint32_t(image->mCalibrationUnit);
  v.UpdateCalibrationUnitString();
  v.ResetData();
}

void GetPeaks(TVolumeCall& call) {
  TListArray<TPeak3D>* peaks = call.volume->peaks;
  if (!peaks) ScriptExecutionError("The Image has no peak list");
  const int count = int(peaks->count);
  // An image needs a row; an empty list gives one row of zeros.
  auto image = std::make_unique<TImage>(4, std::max(count, 1), FloatData, nullptr, 90.0f);
  float* row = image->GetArray()->data;
  for (int i = 0; i < count; ++i, row += 4) {
    const TPeak3D* p = peaks->GetObject(i);
    row[0] = float(p->x);
    row[1] = float(p->y);
    row[2] = float(p->z);
    row[3] = p->value;
  }
  call.result->SetImage(image.get());
}

void SetPeaks(TVolumeCall& call) {
  const char* message = "SetPeakList takes an Image 4 x numpeaks as an argument";
  TVariable& source = call.args[0];
  if (call.n < 1 || source.type != IMAGE || !source.Image()) ScriptExecutionError(message);
  const TArray* rows = source.Image()->GetArray();
  if (!rows || rows->isComplex || rows->width < 4) ScriptExecutionError(message);
  auto list = std::make_unique<TListArray<TPeak3D>>();
  for (int y = 0; y < rows->height; ++y) {
    const float* row = rows->data + int64_t(y) * rows->width;
    auto* peak = new TPeak3D(row[0], row[1], row[2]);
    peak->value = row[3];
    list->AddObject(peak);
  }
  call.volume->SetPeakList(list.release());
}

void Fill(TVolumeCall& call) {
  TVariable& source = call.args[0];
  if (call.n < 1 || !source.IsImageKind() || !source.Image()) {
    char message[256];
    std::snprintf(message, sizeof message, "The image %s does not exist", source.name);
    ScriptExecutionError(message);
  }
  const float tilt = Number(call, 1);
  const float axis = call.n >= 3 ? Number(call, 2) : 90.0f;
  call.volume->Fill(source.Image(), tilt, axis);
}

bool SectionMember(uint32_t code, TVolumeCall& call) {
  switch (code) {
    case Code("Gvxl"): GetVoxel(call); return true;
    case Code("Svxl"): SetVoxel(call); return true;
    case Code("I3gt"): GetSection(call); return true;
    case Code("I3st"): SetSection(call); return true;
    case Code("aver"): {
      std::unique_ptr<TImage> average(call.volume->GetZAverage());
      call.result->SetImage(average.get());
      return true;
    }
    case Code("PkLs"): GetPeaks(call); return true;
    case Code("sPkL"): SetPeaks(call); return true;
    case Code("BgFl"): call.volume->InitializeFill(); return true;
    case Code("fill"): Fill(call); return true;
    case Code("EnFl"): call.volume->EndFill(); return true;
    default: return false;
  }
}

// ---- names, display and files ----

void SetName(TVolumeCall& call) {
  if (call.n < 1 || call.args[0].type != STRING) ScriptExecutionError("Argument to SetName must be a string");
  const char* text = call.args[0].GetText() ? call.args[0].GetText() : "";
  TImage3D& v = *call.volume;
  v.SetName(QString::fromLatin1(text));
  const ScriptWindowHooks& hooks = GetScriptWindowHooks();
  TImage* section = v.currentImage;
  if (section && section->GetWindow() && hooks.setImageWindowTitle) hooks.setImageWindowTitle(section, text);
}

void SetSurveyMode(TVolumeCall& call) {
  TImage3D& v = *call.volume;
  const auto mode = SurveyMode(Truncated(call, 0));
  const int before = v.currentPosition;
  for (int z = 0; z < v.depth; ++z) {
    v.SetCurrentPosition(z);
    if (!v.currentImage) continue;
    v.currentImage->SetSurveyMode(mode);
    v.currentImage->Update(true);
  }
  v.SetCurrentPosition(before);
}

void Show(TVolumeCall& call) {
  TImage3D& v = *call.volume;
  if (call.n >= 1 && call.args[0].IsNumber() && call.args[0].GetNumber() == 1.0f) {
    v.AdjustAngle();
    v.AdjustSampling(call.n >= 2 && Number(call, 1) != 0.0f);
  }
  if (v.currentImage && v.currentImage->GetWindow()) imageBuiltins::RefreshShownImage(v.currentImage);
  else v.Display();
}

void Save(TVolumeCall& call) {
  TImage3D& v = *call.volume;
  QString path;
  if (call.n == 0) {
    const QString name = (v.name.isEmpty() ? QStringLiteral("untitled") : v.name) + QStringLiteral(".mrc");
    const QByteArray proposed = imageBuiltins::ScriptFilePath(name.toLatin1().constData()).toUtf8();
    if (!ChooseSaveFile("Save Image3D as", proposed.constData(), path, Code("MRC "))) return;
  } else if (call.n == 1) {
    if (call.args[0].type != STRING) ScriptExecutionError("Argument to Save must be a string");
    path = imageBuiltins::ScriptFilePath(call.args[0].GetText());
  } else {
    ScriptExecutionError("Argument to Save is either none or a filename");
  }
  const bool written = v.Save(path);
  if (!written) PutMessage(QStringLiteral("Error writing ") + path);
  call.result->SetNumber(written ? 1.0f : 0.0f);
}

bool DisplayMember(uint32_t code, TVolumeCall& call) {
  TImage3D& v = *call.volume;
  switch (code) {
    case Code("sNam"): SetName(call); return true;
    case Code("sspc"): {
      v.realSpace = ScriptTruncate(Number(call, 0)) == 0 ? 1 : 0;

      if (v.currentImage) v.currentImage->mRealSpace = v.realSpace != 0;
      return true;
    }
    case Code("surv"): SetSurveyMode(call); return true;
    case Code("dspl"): Show(call); return true;
    case Code("save"): Save(call); return true;
    // Listed for the other image classes; nothing to do for a volume.
    case Code("clip"):
    case Code("cmsq"):
    case Code("nvrs"):
    case Code("polr"): return true;
    default: return false;
  }
}

}  // namespace

}  // namespace scriptImage3DObject

void ReportImage3DMemberFunctions() {
  scriptMemberTable::ReportMemberRows("Available Image3D Member Functions:\n\n", scriptImage3DObject::gImage3DFunctions);
}

void call_Image3DMemberFunction(TVariable* object, const char* member, TVariable* result) {
  using namespace scriptImage3DObject;
  const std::string name = scriptMemberTable::LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  static const std::unordered_map<std::string, int> map = scriptMemberTable::NameMap(gImage3DFunctions);
  const auto it = map.find(name);
  if (it == map.end()) {
    const std::string text = name + " is not a member function of class Image3D";
    ScriptExecutionError(text.c_str());
  }
  TImage3D* volume = object->Image3D();
  if (volume->name.isEmpty()) volume->SetName(QStringLiteral("untitled"));
  TVolumeCall call{object, volume, args, n, result, member};
  const uint32_t code = gImage3DFunctions[it->second].code;
  const char* shown = gImage3DFunctions[it->second].name;
  if (!ElementMember(code, call) && !TransformMember(code, call) && !QueryMember(code, call, shown) &&
      !SectionMember(code, call))
    DisplayMember(code, call);
  ret_value.DeAllocate();
}

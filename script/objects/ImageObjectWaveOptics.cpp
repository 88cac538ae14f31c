// Image members that propagate a complex wave: by one focus change
// ("shiftwavefocus") or by the focus of every pixel of a real focus map
// ("applyfocusplate"), with the same optics as the builtins of these names.
// The voltage is the second argument (300 kV without it); a wave calibrated
// in Å or nm brings its sampling, otherwise the third argument gives x and
// the fourth y (the third again without it), and with fewer arguments the
// image's own x calibration serves for both.

#include <memory>

#include "image/TImage.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWaveOptics.h"
#include "script/objects/ImageObjectMembers.h"
#include "script/objects/ImageObjectParts.h"
#include "script/objects/MemberTable.h"
#include "script/values/TVariable.h"

namespace scriptImageObject {

using scriptMemberTable::Code;

namespace {

constexpr float kDefaultVoltage = 300.0f;

struct Optics {
  float voltage = kDefaultVoltage;
  float samplingX = 1.0f;
  float samplingY = 1.0f;
};

Optics OpticsOfCall(TImageCall& call) {
  Optics optics;
  if (call.n >= 2) optics.voltage = Number(call, 1);
  optics.samplingX = optics.samplingY = call.image->mCalibrationX;
  if (call.n >= 3) optics.samplingX = optics.samplingY = Number(call, 2);
  if (call.n >= 4) optics.samplingY = Number(call, 3);
  TakeWaveSampling(*call.image, optics.samplingX, optics.samplingY);
  RequirePositiveOptics(optics.voltage, optics.samplingX, optics.samplingY);
  return optics;
}

// The image of a 2-D call with at least its first argument.
TImage* WaveOfCall(TImageCall& call, const char* countMessage) {
  RequireTwoDimensions(*call.image);
  if (call.n < 1) ScriptExecutionError(countMessage);
  return call.image;
}

void ApplyFocusPlateMember(TImageCall& call) {
  TImage* wave = WaveOfCall(
      call, "Wrong number of arguments to 'ApplyfocusPlate(image focusplate [, number voltage] [,number sampling])'");
  // Only a complex wave and a real focus map take part; anything else is
  // left as it is, without a word.
  const TVariable& map = call.args[0];
  TImage* focus = map.IsImageKind() ? map.Image() : nullptr;
  if (!focus || !focus->GetArray() || !wave->IsComplex() || focus->IsComplex()) return;
  const Optics optics = OpticsOfCall(call);
  std::unique_ptr<TImage> plated(InstalledWaveOptics(GetScriptWaveOpticsHooks().applyFocusPlate)(
      wave, focus, optics.voltage, optics.samplingX, optics.samplingY));
  if (!plated) return;
  *wave = *plated;
  Refresh(wave);
}

void ShiftWaveFocusMember(TImageCall& call) {
  TImage* wave =
      WaveOfCall(call, "Wrong number of arguments to 'ShiftWaveFocus(number focus [, number voltage][ ,number sampling])'");
  const float focus = Number(call, 0);
  const Optics optics = OpticsOfCall(call);
  InstalledWaveOptics(GetScriptWaveOpticsHooks().shiftWaveFocus)(wave, focus, optics.voltage, optics.samplingX,
                                                                 optics.samplingY);
  Refresh(wave);
}

}  // namespace

bool RunWaveOpticsMember(uint32_t code, TImageCall& call) {
  switch (code) {
    case Code("fcsP"): ApplyFocusPlateMember(call); return true;
    case Code("shfF"): ShiftWaveFocusMember(call); return true;
    default: return false;
  }
}

}  // namespace scriptImageObject

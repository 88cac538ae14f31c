#include "simulation/ui/output/SimulationObjectInfo.h"

#include <cstdio>
#include <cstring>

#include "core/numeric/Messages.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"

namespace {

void setText(TObjectInfo& info, const char* text) {
  std::snprintf(info.text, sizeof info.text, "%s", text);
}

// The image-control panel shows the display settings of the described image.
void showDisplaySettings(const TObjectInfo& info) {
  auto* image = dynamic_cast<TImage*>(info.owner);
  const auto& hooks = GetImageInteractionHooks();
  if (image && hooks.showDisplaySettings) hooks.showDisplaySettings(image);
}

} // namespace

TImageInfo::TImageInfo(long number, float thickness, float focus)
    : mNumber(number), mThickness(thickness), mFocus(focus) {
  kind = kImageInfo;
  char text[256];
  std::snprintf(text, sizeof text, "Image # %ld F = %.0fA T = %.0fA", number, double(focus), double(thickness));
  setText(*this, text);
}

void TImageInfo::Show() { WriteStatus(text); }

TExitWaveInfo::TExitWaveInfo(long number, float thickness) : mNumber(number), mThickness(thickness) {
  kind = kExitWaveInfo;
  char text[256];
  std::snprintf(text, sizeof text, "ExitWave # %ld T = %.0fA", number, double(thickness));
  setText(*this, text);
}

void TExitWaveInfo::Show() {
  WriteStatus(text);
  showDisplaySettings(*this);
}

TDiffractoGramInfo::TDiffractoGramInfo(DisplayObjectType type, float thickness)
    : mDisplayType(type), mThickness(thickness) {
  kind = kDiffractionPatternInfo;
  char text[256];
  std::snprintf(text, sizeof text, "Diffraction Pattern T = %.0fA", double(thickness));
  setText(*this, text);
}

void TDiffractoGramInfo::Show() { WriteStatus(text); }

TPotentialInfo::TPotentialInfo(long number, float value) : mNumber(number), mValue(value) {
  kind = kPotentialInfo;
  setText(*this, "Projected Potential");
}

void TPotentialInfo::Show() {
  WriteStatus(text);
  showDisplaySettings(*this);
}

TObjectInfo* CopyInfoRecord(const TObjectInfo* info) {
  if (!info) return nullptr;
  TObjectInfo* copy = nullptr;
  if (auto* image = dynamic_cast<const TImageInfo*>(info))
    copy = new TImageInfo(*image);
  else if (auto* wave = dynamic_cast<const TExitWaveInfo*>(info))
    copy = new TExitWaveInfo(*wave);
  else if (auto* pattern = dynamic_cast<const TDiffractoGramInfo*>(info))
    copy = new TDiffractoGramInfo(*pattern);
  else if (auto* potential = dynamic_cast<const TPotentialInfo*>(info))
    copy = new TPotentialInfo(*potential);
  else
    copy = new TObjectInfo(*info);
  copy->owner = nullptr;
  return copy;
}

DisplayObjectType DisplayTypeFromInfo(const TObjectInfo* info) {
  if (!info) return kImageDisplay;
  const char* t = info->text;
  const bool exitWave = info->kind == kExitWaveInfo;
  if (std::strstr(t, "Complex")) return exitWave ? kExitWaveComplex : kImagePlaneWaveComplex;
  if (std::strstr(t, "Amplitude")) return exitWave ? kExitWaveAmplitude : kImagePlaneWaveAmplitude;
  if (std::strstr(t, "Phase")) return exitWave ? kExitWavePhase : kImagePlaneWavePhase;
  if (std::strstr(t, "Intensity")) return exitWave ? kExitWaveIntensity : kImagePlaneWaveIntensity;
  if (exitWave) return std::strstr(t, "ExitWave") ? kExitWaveIntensity : kExitWaveComplex;
  return kImageDisplay;
}

DisplayObjectType MicroscopeDisplayTypeFromInfo(const TObjectInfo* info) {
  if (!info) return kImageDisplay;
  const char* t = info->text;
  if (std::strstr(t, "Image WF Complex")) return kImagePlaneWaveComplex;
  if (std::strstr(t, "Image WF Intensity")) return kImagePlaneWaveIntensity;
  if (std::strstr(t, "Image WF Amplitude")) return kImagePlaneWaveAmplitude;
  if (std::strstr(t, "Image WF Phase")) return kImagePlaneWavePhase;
  return kImageDisplay;
}

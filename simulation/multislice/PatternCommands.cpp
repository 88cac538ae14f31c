#include "simulation/multislice/PatternCommands.h"

#include "crystal/TCrystal.h"
#include "crystal/TRecipLattice.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

PatternCommandHooks& Hooks() {
  static PatternCommandHooks hooks;
  return hooks;
}

// A pattern of a copy of the specimen's crystal, which the pattern owns;
// null when there is none or its table was stopped.
TRecipLattice* NewPattern(TSimulation& s, DiffractionPatternType type, const QString& name) {
  if (!s.fSpecimen || !s.fSpecimen->mCrystal) return nullptr;
  auto* pattern = new TRecipLattice(new TCrystal(s.fSpecimen->mCrystal), type, true);
  // Stopped while its table was filled: no pattern, no dialog.
  if (pattern->TableStopped()) {
    delete pattern;
    return nullptr;
  }
  pattern->SetName(name);
  return pattern;
}

// After the dialog: the pattern shown as an object in the front structure
// display window (and registered with the simulation's first commander), or
// as an image, or deleted when the dialog was cancelled.
void ShowOrDelete(TSimulation& s, TRecipLattice* pattern, bool accepted, const char* imageName) {
  if (!accepted) {
    delete pattern;
    return;
  }
  if (imageName && pattern->mShowAsImage) {
    TImage* image = pattern->CreateImage();
    delete pattern;
    if (!image) return;
    image->SetName(imageName);
    ShowImportedImage(image);
    return;
  }
  const auto& add = GetSpecimenHooks().addDisplayObject;
  if (!add) {
    delete pattern;
    return;
  }
  if (const QList<TCommander*>* commanders = s.Commanders(); commanders && !commanders->isEmpty())
    commanders->first()->AddListener(pattern);
  add(pattern);
}

bool RunDialog(TRecipLattice* pattern, const QString& title) {
  return Hooks().runOptionsDialog && Hooks().runOptionsDialog(pattern, title);
}

}  // namespace

PatternCommandHooks SetPatternCommandHooks(PatternCommandHooks hooks) {
  PatternCommandHooks previous = std::move(Hooks());
  Hooks() = std::move(hooks);
  return previous;
}

bool PatternCommandsAvailable() { return bool(Hooks().runOptionsDialog); }

void CalculateRingPattern(TSimulation& s) {
  TRecipLattice* pattern = NewPattern(s, RingPattern, "Ring Pattern " + s.fName);
  if (!pattern) return;
  ShowOrDelete(s, pattern, RunDialog(pattern, "Calculate Ring Pattern for " + s.fName), nullptr);
}

void CalculateSADPattern(TSimulation& s) {
  TRecipLattice* pattern = NewPattern(s, SADPattern, "Kinematical SAD Pattern " + s.fName);
  if (!pattern) return;
  pattern->SetSpotPatternZoneAxis(s.fZoneAxis);
  pattern->SetMicroscope(s.fMicroscope);
  const bool accepted = RunDialog(pattern, "Calculate Selected Area Diffraction Pattern for " + s.fName);
  ShowOrDelete(s, pattern, accepted, "Kinematical SAD Pattern");
}

void CalculateKinematicalCBEDPattern(TSimulation& s) {
  TRecipLattice* pattern = NewPattern(s, KinematicalCBEDPattern, "Kinematical CBED Pattern " + s.fName);
  if (!pattern) return;
  // The kinematical CBED pattern draws its HOLZ and Kikuchi lines.
  pattern->mDrawHOLZLines = true;
  pattern->mDrawKikuchiLines = true;
  pattern->SetSpotPatternZoneAxis(s.fZoneAxis);
  pattern->SetMicroscope(s.fMicroscope);
  pattern->mCBEDGamma = pattern->CalculateCBEDGamma(pattern->mZoneAxis);
  pattern->mShowAsImage = false;
  const bool accepted = RunDialog(pattern, "Calculate Kinematical CBED Pattern for " + s.fName);
  ShowOrDelete(s, pattern, accepted, "Kinematical CBED Pattern");
}

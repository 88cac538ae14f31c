#include "analysis/refinement/ExperimentalImage.h"

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"

#include <memory>

namespace experimental_image {

ExperimentalImageImporter& importer() {
  static ExperimentalImageImporter installed;
  return installed;
}

// Images the load commands read that no window took (headless): kept here
// so that the next load or the end of the program lets them go.
std::unique_ptr<TImage>& unshown(bool sigma) {
  static std::unique_ptr<TImage> experiment, deviation;
  return sigma ? deviation : experiment;
}

// At most 255 bytes of UTF-8, never cutting a character in two.
QString limitedName(const QString& name) {
  QString result = name;
  while (result.toUtf8().size() > 255) result.chop(1);
  return result;
}

// Removes the image in the global: with its window, or, read here without
// one, itself; an image that someone else keeps is only let go.
void release(TImage*& global, bool sigma) {
  TImage* image = global;
  if (image == nullptr) return;
  std::unique_ptr<TImage>& kept = unshown(sigma);
  if (kept.get() == image) {
    kept.reset();  // its end clears the global
  } else if (image->GetWindow() != nullptr) {
    image->CloseWindow();
    delete image;
  }
  global = nullptr;
}

// Shown as a file just read: closing its window asks nothing.
void show(TImage* image, bool sigma) {
  image->Display();
  image->mModified = false;
  if (image->GetWindow() == nullptr) unshown(sigma).reset(image);
}

}  // namespace experimental_image

ExperimentalImageImporter SetExperimentalImageImporter(ExperimentalImageImporter importer) {
  ExperimentalImageImporter previous = experimental_image::importer();
  experimental_image::importer() = std::move(importer);
  return previous;
}

void ClearExperimentalImage() {
  experimental_image::release(gExperimentalImage, false);
  gExperimentalImageName.clear();
}

void AdoptExperimentalImage(TImage* image, const QString& name) {
  ClearExperimentalImage();
  if (image == nullptr) return;
  image->SetName(experimental_image::limitedName(name));
  gExperimentalImage = image;
  if (TArray* a = image->GetArray(); a != nullptr && !image->IsComplex()) {
    image->mMean = a->Mean();
    image->mStandardDeviation = a->Stdv();
    gMeanOfExperiment = float(image->mMean);
    gSigmaOfExperiment = float(image->mStandardDeviation);
  }
  experimental_image::show(image, false);
}

bool LoadExperimentalImage() {
  if (!experimental_image::importer()) return false;
  TImage* image = experimental_image::importer()();
  if (image == nullptr) return false;
  AdoptExperimentalImage(image, QStringLiteral("Experiment-") + image->GetName() + QStringLiteral("-"));
  return true;
}

bool LoadStandardDeviationImage() {
  if (!experimental_image::importer()) return false;
  TImage* image = experimental_image::importer()();
  if (image == nullptr) return false;
  experimental_image::release(gStandardDeviationImage, true);
  image->SetName(experimental_image::limitedName(QStringLiteral("Sigma(") + image->GetName()));
  gStandardDeviationImage = image;
  experimental_image::show(image, true);
  return true;
}

bool ExperimentalImageReadyForRefinement() {
  if (!HasExperimentalImage()) {
    PutMessage("You haven't loaded an experimental image");
    return false;
  }
  const int unit = gExperimentalImage->mCalibrationUnit;
  if (unit == kPixels) {
    PutMessage("The Image has not been calibrated. Please calibrate first");
    return false;
  }
  if (unit != kAngstrom && unit != kNanometer) {
    PutMessage("The Image needs to be calibrated in Angstrom or Nanometer. Please calibrate");
    return false;
  }
  return true;
}

bool AnnealingScheduleEnds(float coolingFactor, int attemptsPerTemperature) {
  if (!(coolingFactor > 0.0f && coolingFactor < 1.0f)) {
    PutMessage(QString::asprintf("The cooling factor %g must lie between 0 and 1", double(coolingFactor)));
    return false;
  }
  if (attemptsPerTemperature < 1) {
    PutMessage(QString::asprintf("The number of attempts per temperature (%d) must be at least 1",
                                 attemptsPerTemperature));
    return false;
  }
  return true;
}

void CalibrateInAngstrom(TImage& image) {
  if (image.mCalibrationUnit != kNanometer) return;
  const float sampling = image.mCalibrationX * 10.0f;
  image.mCalibrationX = image.mCalibrationY = sampling;
  image.mPhysicalWidth = sampling * float(image.Width());
  image.mPhysicalHeight = sampling * float(image.Height());
  image.mCalibrationUnit = kAngstrom;
  image.UpdateCalibrationUnitString();
}

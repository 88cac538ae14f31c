#include "simulation/ui/windows/FocusSearchCommands.h"

#include <QDialog>

#include <cstring>

#include "gui/TWindowApplication.h"
#include "gui/TWindow.h"
#include "core/numeric/Messages.h"
#include "display/ui/TGraphWindow.h"
#include "image/TImage.h"
#include "image/formats/ImageImport.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "image/microscope/TMicroscope.h"
#include "analysis/focus/FocusSearch.h"
#include "simulation/ui/focus/TFocusImageSeriesDialog.h"
#include "simulation/ui/focus/TFocusSearchDialog.h"
#include "simulation/ui/windows/TDefocusWindow.h"

namespace {

std::function<bool(QDialog&)>& DialogRunner() {
  static std::function<bool(QDialog&)> runner;
  return runner;
}

bool RunDialog(QDialog& dialog) {
  if (DialogRunner()) return DialogRunner()(dialog);
  return dialog.exec() == QDialog::Accepted;
}

// The default microscope's values, in the record's units.
void TakeDefaultMicroscope(TFocusImageSeriesRecord& record) {
  record.voltage = gMicroscope.voltage;
  record.delta = gMicroscope.delta;
  record.cs = float(double(gMicroscope.cs) * 1.0e-7);
  record.divergence = float(double(gMicroscope.divergence) * 1000.0);
}

} // namespace

void SetFocusDialogRunner(std::function<bool(QDialog&)> runner) { DialogRunner() = std::move(runner); }

bool SetFindFocusParameters() {
  TFocusSearchDialog dialog(&gFocusImageSeriesRecord, nullptr);
  if (!RunDialog(dialog)) return false;
  ApplyFocusSearchSettings(gFocusImageSeriesRecord);
  return true;
}

TDefocusWindow* FindFocusFromImage(TImage* image) {
  if (image == nullptr) return nullptr;
  const QString name = image->GetName().left(255);
  const int nx = image->mWidth;
  float scale = gFocusScaleX;
  if (image->mCalibrationUnit == kAngstrom) scale = image->mCalibrationX;
  else if (image->mCalibrationUnit == kNanometer) scale = image->mCalibrationX * 10.0f;
  if (image->mCalibrationUnit == kAngstrom || image->mCalibrationUnit == kNanometer) gFocusScaleX = gFocusScaleY = scale;
  if (scale > 0.0f && nx > 0) gInverseAngstromPerPixel = 1.0f / (scale * float(nx));
  gFocusImageSeriesRecord.calibration = scale;
  TakeDefaultMicroscope(gFocusImageSeriesRecord);
  if (!SetFindFocusParameters()) {
    delete image;
    return nullptr;
  }

  FocusImageAnalysis result;
  if (!AnalyseImageForFocus(image, &result)) return nullptr;
  if (result.ringCount == 0) {
    if (result.count > 0) {
      std::vector<double> values(result.profile.begin(), result.profile.end());
      auto* profile = new TImage(values);
      profile->mGamma = 90.0f;
      profile->SetName(QStringLiteral("Radial Average"));
      ShowImportedImage(profile);
    }
    return nullptr;
  }
  CTFRecord record;
  record.focus = result.focus;
  record.focusStep = 2.0f;
  record.cs = gCs;
  record.csStep = 0.01f;
  record.voltage = gAccelVoltage;
  record.voltageStep = 10.0f;
  record.divergence = gDivergence;
  record.divergenceStep = 0.01f;
  record.delta = gDelta;
  record.deltaStep = 5.0f;
  auto* picture = new TImage(kFocusRingViewSize, kFocusRingViewSize, result.picture.data(), 90.0f, FloatData);
  picture->SetName(QStringLiteral("Power Spectrum"));
  auto* window = new TDefocusWindow(&record, result.profile.data(), short(std::min(result.count, 32767)),
                                    result.sampling, result.positive, nullptr);
  window->setPowerSpectrum(picture);
  window->setWindowTitle(QStringLiteral("Focus Control for '%1'").arg(name));
  if (!result.found)
    window->SetMessage(QStringLiteral("No focus found: no ring numbering fits the rings. They stand at -600 A; "
                                      "drag a ring marker onto its ring to set the focus"));
  window->show();
  return window;
}

void FindFocusOfImageSeries() {
  TakeDefaultMicroscope(gFocusImageSeriesRecord);
  TFocusImageSeriesDialog dialog(&gFocusImageSeriesRecord, nullptr);
  if (!RunDialog(dialog)) return;
  FindImageFocii(&gFocusImageSeriesRecord);
}

void InstallFocusSearch() {
  SetFocusSeriesSearchOpener([] { FindFocusOfImageSeries(); });
  SetFocusFromImageSearch([](TImage* copy) { FindFocusFromImage(copy); });
  SetFocusSeriesGraphHook([](const QString& title, const std::vector<float>& values) {
    auto* graph = new TGraphWindow(title, values);
    // Columns would end at the last image's value without showing it: a
    // marker on every image's focus, joined by a line.
    graph->SetPlotStyle(kGraphPointsLine);
    graph->show();
  });
  SetFocusReportLogOpener([] { OpenLogWindow(); });
  SetFocusStackSourceProvider([] {
    std::vector<FocusStackSource> sources;
    for (TWindow* window : qImageWindowList) {
      auto* imageWindow = dynamic_cast<TImageWindow*>(window);
      if (imageWindow && imageWindow->GetImage()) sources.push_back({imageWindow->windowTitle(), imageWindow->GetImage()});
    }
    return sources;
  });
}

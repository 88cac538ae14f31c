#include "analysis/ui/ScriptWaveAnalysisHosts.h"

#include <QObject>

#include <memory>

#include "analysis/reconstruction/WavePropagation.h"
#include "analysis/ui/TPropagateColumnsWindow.h"
#include "core/messaging/TListArray.h"
#include "display/view3d/BackPropagatedPeaks.h"
#include "display/view3d/TBigBangObject.h"
#include "image/TArray3D.h"
#include "image/TImage3D.h"
#include "image/TPeak3D.h"
#include "script/interpreter/ScriptWaveAnalysis.h"

namespace {

// The model spans the volume: its cell lengths are the volume's extent in
// its calibrated unit, as the slices are placed at voxel fractions of it.
int ShowFluxModel(TImage3D* volume, float fraction, float radius) {
  if (!volume || !volume->array) return 0;
  std::unique_ptr<TListArray<TPeak3D>> maxima(AnalyzeBackPropagatedExitWave(volume));
  if (!maxima || maxima->count == 0) return 0;
  const TArray3D& voxels = *volume->array;
  auto* model = new TBigBangObject(maxima.get(), volume->samplingX * float(voxels.nx),
                                   volume->samplingY * float(voxels.ny), volume->samplingZ * float(voxels.nz));
  model->SetSlices(volume, fraction, radius);
  model->Display();
  model->DisplayCrystal();
  // The model lives as long as its window.
  if (QObject* window = model->GetWindow())
    QObject::connect(window, &QObject::destroyed, [model] { delete model; });
  else
    delete model;
  return int(maxima->count);
}

void OpenColumnPropagation(TImage* columns, float focusStep, TImage* wave) {
  auto* window = new TPropagateColumnsWindow(columns, focusStep, wave);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

}  // namespace

void InstallScriptWaveAnalysis() {
  TScriptWaveAnalysisHooks& hooks = GetScriptWaveAnalysisHooks();
  hooks.showFluxModel = ShowFluxModel;
  hooks.amplitudesAtPeaks = [](TImage3D* volume, TPeakList* peaks) { return AnalyzeBackPropagatedExitWave(volume, peaks); };
  hooks.openColumnPropagation = OpenColumnPropagation;
}

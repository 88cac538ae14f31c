// The specimen's commands, its hooks to the windows above it and the
// export of a mono layer as a structure text file.

#include "core/messaging/FourCharCode.h"
#include "crystal/CrystalUi.h"
#include "core/numeric/Messages.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/SpecimenStructureText.h"
#include "simulation/specimen/TSpecimen.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {
SpecimenHooks gSpecimenHooks;

// 'ucel' needs the viewing dialog and a structure window to show the view in.
bool unitCellViewsAvailable() {
  return gSpecimenHooks.addDisplayObject && CrystalUiOffers(&CrystalUiFactory::HasViewRecordDialog);
}

QString thicknessSeries(const TVector& t) {
  return QString::fromUtf8("%1, %2, %3 Å (begin, step, end)")
      .arg(t.x, 0, 'f', 2)
      .arg(t.z, 0, 'f', 2)
      .arg(t.y, 0, 'f', 2);
}

}  // namespace

void SetSpecimenHooks(const SpecimenHooks& hooks) { gSpecimenHooks = hooks; }
const SpecimenHooks& GetSpecimenHooks() { return gSpecimenHooks; }

void TSpecimen::DoCommand(unsigned long long id, bool* handled) {
  const SpecimenHooks& hooks = gSpecimenHooks;
  if (id == MessageId("mono")) {
    const TVector before = mThickness;
    mMonoLayer = !mMonoLayer;
    Update(mCrystal);
    takeThicknessAcrossMonoLayer(before);
    if (mSimulation && hooks.invalidateSimulation) hooks.invalidateSimulation(mSimulation);
    if (hooks.markFrontDocumentChanged) hooks.markFrontDocumentChanged();
    if (hooks.addDisplayObject) {
      auto* shown = new TSpecimen(this);
      shown->mWindowFraction = 0.7f;
      shown->ViewAlong(TVector{0.0, 0.0, 1.0, 0.0});
      shown->SetInfo("Specimen MonoLayer Cell [0,0,1]");
      hooks.addDisplayObject(shown);
    }
    *handled = true;
  } else if (id == MessageId("slic") && hooks.editSliceUnitCellOptions && hooks.chooseSaveStructureFile) {
    SliceUnitCell();
    *handled = true;
  } else if (id == MessageId("ucel") && unitCellViewsAvailable()) {
    OnCommandDrawUnitCell();
    *handled = true;
  } else if (id == MessageId("sCIF")) {
    // Taken only when the crystal's CIF writer is there to do it.
    if (hooks.createCifFile) {
      hooks.createCifFile(mCrystal);
      *handled = true;
    }
  } else {
    TCrystal::DoCommand(id, handled);
  }
}

// The layer is simulated through its box height; the series the whole
// cell had comes back when the layer goes.
void TSpecimen::takeThicknessAcrossMonoLayer(const TVector& before) {
  if (mMonoLayer) {
    mThicknessBeforeMonoLayer = before;
    Report(QString::fromUtf8("The mono layer is simulated through its height of %1 Å; the thickness series %2 "
                             "comes back when the unit cell is no longer the entire specimen\n")
               .arg(mThickness.x, 0, 'f', 2)
               .arg(thicknessSeries(before)));
  } else if (mThicknessBeforeMonoLayer) {
    mThickness = *mThicknessBeforeMonoLayer;
    mThicknessBeforeMonoLayer.reset();
    Report(QString("The thickness series %1 is back\n").arg(thicknessSeries(mThickness)));
  } else {
    Report(QString::fromUtf8("The thickness stays %1 Å, the mono layer's height: there is no series from before "
                             "it to give back\n")
               .arg(mThickness.x, 0, 'f', 2));
  }
}

bool TSpecimen::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  if (id == MessageId("mono")) {
    *enabled = true;
    *marked = mMonoLayer;
    return true;
  }
  if (id == MessageId("ucel") && unitCellViewsAvailable()) {
    *enabled = true;
    return true;
  }
  if (id == MessageId("slic") && gSpecimenHooks.editSliceUnitCellOptions && gSpecimenHooks.chooseSaveStructureFile) {
    *enabled = true;
    return true;
  }
  return TCrystal::GetCommandStatus(id, enabled, marked);
}

bool TSpecimen::TrimSpecimenBoundingVolume() {
  const SpecimenHooks& hooks = gSpecimenHooks;
  return hooks.changeSpecimenBounds ? hooks.changeSpecimenBounds(this) : false;
}

bool TSpecimen::ExportMonoLayer() {
  const SpecimenHooks& hooks = gSpecimenHooks;
  if (!hooks.chooseSaveStructureFile) return false;
  const QString path = hooks.chooseSaveStructureFile("Save structure file as:", "untitled.at");
  if (path.isEmpty()) return false;
  return ExportMonoLayer(path);
}

bool TSpecimen::ExportMonoLayer(const QString& chosen) {
  QString path = chosen;
  if (QFileInfo(path).suffix().isEmpty()) path += ".at";
  SpecimenFileSettings settings = SimulationFileSettings(*this);
  settings.monoLayerBox = true;
  const QByteArray bytes = SpecimenStructureText(*this, settings);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() || !file.commit()) {
    PutMessage(QString("Failed to write to the file %1").arg(path));
    return false;
  }
  return true;
}

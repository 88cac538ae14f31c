// Slab structure files: the specimen cell cut along the beam into slabs of
// equal thickness, each written as a P 1 structure of its own.

#include "simulation/specimen/SliceUnitCell.h"

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/SlabMembership.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/SpecimenStructureText.h"
#include "simulation/specimen/TSpecimen.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The slab's atoms become the slice specimen's basis and unit-cell atoms.
void setSlabAtoms(TSpecimen& slab, const std::vector<TAtom>& atoms) {
  const int n = int(atoms.size());
  delete[] slab.mBasisAtoms;
  slab.mBasisAtoms = new TAtom[size_t(std::max(n, 1))];
  for (int i = 0; i < n; ++i) slab.mBasisAtoms[i] = atoms[size_t(i)];
  slab.mNumBasisAtoms = n;
  slab.mNumCellAtoms = n;
  if (n > 0)
    slab.SetAtomTypes();
  else
    slab.mNumAtomTypes = 0;
  slab.AllocateAtoms(n);
  for (int i = 0; i < n; ++i) {
    slab.mAtoms[i] = slab.mBasisAtoms[i];
    slab.mAtoms[i].basisIndex = i;
  }
  slab.LoadScatteringFactors();
}

bool writeSlabFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

int TSpecimen::ProposeSliceCount() const {
  if (mNumAtoms < 2) return 1;
  std::vector<float> heights;
  for (int i = 0; i < mNumAtoms; ++i) heights.push_back(float(one(mAtoms[i].z)));
  std::sort(heights.begin(), heights.end());
  float gap = 0.0f;
  for (size_t i = 1; i < heights.size(); ++i) gap = std::max(gap, heights[i] - heights[i - 1]);
  const float gapLength = float(gap * mC);
  if (gapLength < kSlabFaceTolerance) return 1;
  return std::max(1, int(std::floor(mC / gapLength + 0.001)));
}

bool TSpecimen::SliceUnitCell(const SliceUnitCellOptions& options, const QString& basePath) {
  const int n = options.slices;
  if (n < 2) return false;
  const QFileInfo chosen(basePath);
  const QString directory = chosen.absolutePath();
  const QString base = chosen.completeBaseName().isEmpty() ? QStringLiteral("untitled") : chosen.completeBaseName();

  TVector zone = options.zone;
  std::unique_ptr<TSpecimen> slab;
  {
    // The cell along a high-index zone takes long to build: Stop ends it
    // before any file is written.
    StoppableCellSearch search;
    slab.reset(mMonoLayer ? new TSpecimen(this) : new TSpecimen(mCrystal, zone, false));
    if (search.stopped()) {
      PutMessage("Slicing stopped: no slice files were written");
      return false;
    }
  }
  std::vector<TAtom> atoms(slab->mAtoms, slab->mAtoms + slab->mNumAtoms);
  std::stable_sort(atoms.begin(), atoms.end(), [](const TAtom& a, const TAtom& b) { return a.z < b.z; });

  const double C = slab->mC;
  const double t = C / n;
  slab->mC = t;
  slab->mCellC = TVector{0.0, 0.0, t, 0.0};
  slab->mVolume /= n;
  slab->mRecipVolume *= n;
  slab->mGMax = mGMax;
  slab->mAbsorption = mAbsorption;
  slab->mSimulation = nullptr;

  std::vector<std::vector<TAtom>> slabs(static_cast<size_t>(n));
  for (const TAtom& atom : atoms) {
    const SlabPlace place = SlabOfHeight(atom.z, C, n);
    TAtom moved = atom;
    moved.z = place.height / t;
    slabs[size_t(place.slab)].push_back(moved);
  }

  SpecimenFileSettings settings = SimulationFileSettings(*this);
  const SpecimenHooks& hooks = GetSpecimenHooks();
  settings.thickness = mSimulation && hooks.simulationLastThickness ? hooks.simulationLastThickness(mSimulation) : 0.0;
  if (settings.thickness <= 0.0) settings.thickness = t;

  size_t placed = 0;
  bool complete = true;
  for (int j = 0; j < n && complete; ++j) {
    setSlabAtoms(*slab, slabs[size_t(j)]);
    const QString name = base + QString::asprintf("_%d.at", j);
    const QString path = directory + '/' + name;
    if (!writeSlabFile(path, SpecimenStructureText(*slab, settings))) {
      PutMessage(QString::asprintf("Unable to open the file %s !", name.toLocal8Bit().constData()));
      complete = false;
      break;
    }
    placed += slabs[size_t(j)].size();
    if (options.calculatePotentials &&
        !(hooks.calculateSlabPotential && hooks.calculateSlabPotential(slab.get(), path, mSimulation))) {
      PutMessage("Unable to calulate the projected potential");
      complete = false;
    }
  }
  if (placed < atoms.size())
    PutMessage(QString::asprintf("There were %d atoms that were not included in the slicing", int(atoms.size() - placed)));
  return complete;
}

void TSpecimen::SliceUnitCell() {
  const SpecimenHooks& hooks = GetSpecimenHooks();
  if (!hooks.editSliceUnitCellOptions || !hooks.chooseSaveStructureFile) return;
  SliceUnitCellOptions options;
  options.zone = mZoneAxis;
  options.slices = ProposeSliceCount();
  if (!hooks.editSliceUnitCellOptions(this, options) || options.slices <= 1) return;

  const QString simulationPath = mSimulation && hooks.simulationFilePath ? hooks.simulationFilePath(mSimulation) : QString();
  QString directory, base;
  if (!simulationPath.isEmpty()) {
    directory = QFileInfo(simulationPath).absolutePath();
    base = QFileInfo(simulationPath).completeBaseName();
  }
  if (directory.isEmpty()) directory = QSettings().value("structurefile/opendirectory").toString();
  if (base.isEmpty()) base = QStringLiteral("untitled");
  const QString path = hooks.chooseSaveStructureFile("Store files using the basename", directory + '/' + base);
  if (path.isEmpty()) return;
  SliceUnitCell(options, path);
}

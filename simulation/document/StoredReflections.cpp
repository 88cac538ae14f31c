#include "simulation/document/StoredReflections.h"

#include "core/numeric/NumericHelpers.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"

std::vector<TVector> StoredReflections(const TSpecimen& specimen) {
  std::vector<TVector> list;
  if (!specimen.mStoreAmplitudes || specimen.mNumStoredBeams <= 0 || !specimen.mStoredBeamH ||
      !specimen.mStoredBeamK || !specimen.mStoredBeamL)
    return list;
  for (int i = 0; i < specimen.mNumStoredBeams; ++i)
    list.push_back(TVector{double(specimen.mStoredBeamH[i]), double(specimen.mStoredBeamK[i]),
                           double(specimen.mStoredBeamL[i]), 0.0});
  return list;
}

bool StoreReflections(TSpecimen& specimen, const std::vector<TVector>& reflections) {
  const int count = int(reflections.size());
  const bool wasOn = specimen.mStoreAmplitudes;
  const int countBefore = specimen.mNumStoredBeams;
  specimen.mNumStoredBeams = int16_t(count);
  if (count < 1) {
    specimen.mStoreAmplitudes = false;
    return wasOn;
  }
  specimen.mStoreAmplitudes = true;
  bool changed = !wasOn || count != countBefore;
  if (count != countBefore || !specimen.mStoredBeamH || !specimen.mStoredBeamK || !specimen.mStoredBeamL) {
    delete[] specimen.mStoredBeamH;
    delete[] specimen.mStoredBeamK;
    delete[] specimen.mStoredBeamL;
    specimen.mStoredBeamH = new int16_t[size_t(count)]();
    specimen.mStoredBeamK = new int16_t[size_t(count)]();
    specimen.mStoredBeamL = new int16_t[size_t(count)]();
    changed = true;
  }
  int16_t* arrays[3] = {specimen.mStoredBeamH, specimen.mStoredBeamK, specimen.mStoredBeamL};
  for (int i = 0; i < count; ++i) {
    const double values[3] = {reflections[size_t(i)].x, reflections[size_t(i)].y, reflections[size_t(i)].z};
    for (int axis = 0; axis < 3; ++axis) {
      const auto index = int16_t(inear(values[axis]));
      if (arrays[axis][i] != index) changed = true;
      arrays[axis][i] = index;
    }
  }
  return changed;
}

bool TQuorixDataObject::DisplayStoredAmplitudeHKL(TVector zone, QWidget* parent) {
  std::vector<TVector> list = StoredReflections(*mSpecimen);
  StructureDocumentDialogs* dialogs = GetStructureDocumentDialogs();
  if (!dialogs || !dialogs->StoredReflections(zone, &list, parent)) return false;
  return StoreReflections(*mSpecimen, list);
}

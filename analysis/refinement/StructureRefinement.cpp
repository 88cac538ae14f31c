// The constructors of the structure refinement that attach a structure: from
// a simulation (the structure of the active document) and from a structure
// file path.

#include <memory>
#include <new>

#include "analysis/refinement/TRefinementSimulation.h"
#include "crystal/PDBStructure.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"

namespace {

void DeleteRefinementSimulation(TRefinementSimulation* s) { delete s; }
void DeletePDBStructure(PDBStructure* p) { delete p; }

void AttachSimulation(TStructureRefinement& r, TSimulation* simulation) {
  r.mRefinementSimulation = RefinementOwned<TRefinementSimulation>(new TRefinementSimulation(simulation, &r),
                                                                   &DeleteRefinementSimulation);
  r.mSpecimen = r.mRefinementSimulation->mRefinementSpecimen;
  r.mActiveElementNumber.clear();
  r.SetActiveElementsFromSpecimen();
  // The view's own active elements replace the specimen's when the widget
  // library gives the record one.
  r.MakeCrystalView(r.mSpecimen);
}

}  // namespace

TStructureRefinement::TStructureRefinement(TSimulation* simulation) : TStructureRefinement() {
  mStructureFileName = simulation->fPath;
  if (simulation->hasPDBStructure())
    mPDBStructure = RefinementOwned<PDBStructure>(new PDBStructure(*simulation->pdbStructure()), &DeletePDBStructure);
  AttachSimulation(*this, simulation);
  loadRefinementParameters();
}

TStructureRefinement::TStructureRefinement(const QString& path) : TStructureRefinement() {
  mStructureFileName = path;
  try {
    TSimulation document(path);
    AttachSimulation(*this, &document);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    throw "Error Reading the input file";
  }
}

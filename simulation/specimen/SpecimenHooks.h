#pragma once
// What the specimen needs of the windows and of the simulation above it. The
// specimen library sits below the structure display window, the simulation
// set-up dialogs and the multislice engine, so these reach it as hooks that
// the application (or the library concerned) installs. A hook left empty
// does nothing: the command that needs it then reports itself not handled
// or returns false.

#include <QString>
#include <functional>

class TCrystal;
class TMicroscope;
class TObject;
class TSimulation;
class TSpecimen;
struct SliceUnitCellOptions;

struct SpecimenHooks {
  // Shows an object in the front structure display window, which takes it.
  std::function<void(TObject*)> addDisplayObject;
  // Marks the document of the front structure window as needing both of
  // its updates (the specimen changed under it).
  std::function<void()> markFrontDocumentChanged;
  // The simulation's results are out of date (its status word becomes 1).
  std::function<void(TSimulation*)> invalidateSimulation;
  // The microscope of a simulation and its linear-imaging flag, written
  // into exported structure files. Without it, or without a simulation, the
  // program's default microscope and 0.
  std::function<const TMicroscope*(TSimulation*)> simulationMicroscope;
  std::function<int(TSimulation*)> simulationLinearImaging;
  // Runs the specimen-bounds dialog on the specimen: the dialog's result
  // flag when accepted, false when cancelled.
  std::function<bool(TSpecimen*)> changeSpecimenBounds;
  // Asks for a structure file to save (prompt, proposed name); an empty
  // text means cancelled.
  std::function<QString(const QString&, const QString&)> chooseSaveStructureFile;
  // Writes the crystal as a CIF file after asking for its name; false when
  // cancelled or not written.
  std::function<bool(TCrystal*)> createCifFile;
  // The simulation's file path and last output thickness (Å), for the
  // names and the thickness line of slab files.
  std::function<QString(TSimulation*)> simulationFilePath;
  std::function<float(TSimulation*)> simulationLastThickness;
  // The slicing dialog: edits the options, false when cancelled. 'slic' is
  // performed only while it is installed.
  std::function<bool(TSpecimen*, SliceUnitCellOptions&)> editSliceUnitCellOptions;
  // Computes the projected potential of a slab specimen into the ".pout"
  // beside its structure file (the path), with the microscope of the sliced
  // specimen's simulation (may be null); false when that failed.
  std::function<bool(TSpecimen*, const QString&, TSimulation*)> calculateSlabPotential;
};

// Replaces the installed hooks (a default SpecimenHooks removes them all).
void SetSpecimenHooks(const SpecimenHooks& hooks);
const SpecimenHooks& GetSpecimenHooks();

#pragma once
// Layered structure documents for the layered dialog tests: a new layered
// document in the test's temporary folder (its file chooser answered), and
// the potential files of the two committed one-cell layer structures
// (tests/simulation/fixtures/layers/), written by an ordinary simulation.

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/TestPaths.h"

namespace layered_fixtures {

// Answers the new-file chooser with a fixed path; every other dialog is
// cancelled. Installed while it lives.
class NewFileChooser final : public StructureDocumentDialogs {
public:
  explicit NewFileChooser(QString path) : mPath(std::move(path)), mPrevious(SetStructureDocumentDialogs(this)) {}
  ~NewFileChooser() override { SetStructureDocumentDialogs(mPrevious); }
  bool SimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString&) override { return false; }
  DialogAnswer BasisAtoms(TCrystal*, const QString&, QWidget*) override { return {}; }
  DialogAnswer SymmetryOperators(TCrystal*, const QString&, QWidget*) override { return {}; }
  void AtomsInUnitCell(TCrystal*, const QString&, QWidget*) override {}
  bool SliceMethod(bool, bool*) override { return false; }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {}; }
  bool Absorption(AbsorptionControl*) override { return false; }
  QString ChooseSaveStructureFile(const QString&, const QString&) override { return {}; }
  QString ChooseNewStructureFile(const QString&, const QString&, const QString&) override { return mPath; }
  bool OptionKeyDown() override { return false; }

private:
  QString mPath;
  StructureDocumentDialogs* mPrevious;
};

inline std::unique_ptr<TQuorixDataObject> NewLayeredDocument(const QString& name) {
  EnsureCrystalResources();
  NewFileChooser chooser(TestTemporaryFolder() + "/" + name + ".lay");
  try {
    return std::make_unique<TQuorixDataObject>(true);
  } catch (const char*) {
    return nullptr;
  }
}

inline TLayeredSimulation* LayeredSimulationOf(TQuorixDataObject* document) {
  return document ? dynamic_cast<TLayeredSimulation*>(document->mSimulation) : nullptr;
}

// The potential file of a committed layer structure ("layer_a", "layer_b"),
// calculated once per program into the temporary folder.
inline QString LayerPotential(const QString& name) {
  EnsureCrystalResources();
  const QString folder = TestTemporaryFolder() + "/layers";
  QDir().mkpath(folder);
  const QString structure = folder + "/" + name + ".at";
  const QString potential = folder + "/" + name + ".pout";
  if (QFile::exists(potential)) return potential;
  QFile::copy(SourceTreePath("tests/simulation/fixtures/layers/" + name + ".at"), structure);
  TQuorixDataObject document(structure);
  if (!document.mSimulation->CalculatePotential(false)) return QString();
  return document.mSimulation->ResultFilePath(".pout");
}

}  // namespace layered_fixtures

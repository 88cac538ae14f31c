#pragma once
// Layered structure documents for the layered dialog tests: a new layered
// document in the test's temporary folder (its file chooser answered), and
// the potential files of the two committed one-cell layer structures
// (tests/simulation/fixtures/layers/), written by an ordinary simulation.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "crystal/TCrystal.h"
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

// A layered document with the two committed layers stacked 1,2 (or none),
// thicknesses 10 to 50 by 10 Å. The specimen
// holds the layers' cell (a = 3.6147 Å) and the crystal another a (5 Å),
// which the dialogs put right; without layers the crystal's a is 3.6147 Å.
inline std::unique_ptr<TQuorixDataObject> StackedLayeredDocument(const QString& name, bool withLayers) {
  auto document = NewLayeredDocument(name);
  if (!document) return nullptr;
  if (withLayers) {
    TLayeredSimulation* simulation = LayeredSimulationOf(document.get());
    EXPECT_TRUE(simulation->DefineLayer(LayerPotential("layer_a"), 2.0f));
    EXPECT_TRUE(simulation->DefineLayer(LayerPotential("layer_b"), 3.0f));
    simulation->GetStackingInfo()->sequence = {1, 2};
    simulation->SetNumSlices();
    document->mSpecimen->mA = 3.6147;
    document->mSpecimen->SetReciprocalSpace();
  }
  document->mCrystal->mA = withLayers ? 5.0 : 3.6147;
  document->mCrystal->mLatticeChanged = false;
  document->mSpecimen->mThickness = TVector{10.0, 50.0, 10.0, 0.0};
  return document;
}

}  // namespace layered_fixtures

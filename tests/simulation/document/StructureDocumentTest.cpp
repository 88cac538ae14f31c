// The structure document: documents from structure text, CIF and PDB files
// hold crystal, specimen, microscope, simulation and transfer-function data;
// operators generated or listed; the global microscope; failed files; saves
// that fail keep the document modified and the old file; Save As with the
// Option key (expanded form, PDB file beside); write -> read -> write through
// documents; the dialog operations answered by a fake.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "crystal/PDBStructure.h"
#include "crystal/TCrystal.h"
#include "crystal/TCrystalStructureData.h"
#include "simulation/document/OpenStructureDocument.h"
#include "simulation/document/StructureDocumentDialogs.h"
#include "simulation/document/TCTFDataObject.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// Settings in a folder of their own for the whole program.
class TemporarySettings : public ::testing::Environment {
public:
  void SetUp() override {
    QCoreApplication::setOrganizationName("QuorinDocumentTest");
    QCoreApplication::setApplicationName("Quorin");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mFolder.path());
  }

private:
  QTemporaryDir mFolder;
};
const auto* const kSettings = ::testing::AddGlobalTestEnvironment(new TemporarySettings);

class FakeDialogs final : public StructureDocumentDialogs {
public:
  FakeDialogs() : mPrevious(SetStructureDocumentDialogs(this)) {}
  ~FakeDialogs() override { SetStructureDocumentDialogs(mPrevious); }

  bool SimulationParameters(TQuorixDataObject* document, const QString& title) override {
    titles << title;
    if (accept) document->mNeedsUpdate = true;
    return accept;
  }
  bool LayeredSimulationParameters(TQuorixDataObject*, const QString& title) override {
    titles << title;
    return accept;
  }
  DialogAnswer BasisAtoms(TCrystal* crystal, const QString& title, QWidget*) override {
    titles << title;
    if (accept) crystal->mBasisAtoms[0].debyeWaller = 0.9;
    return {accept, accept};
  }
  DialogAnswer SymmetryOperators(TCrystal*, const QString& title, QWidget*) override {
    titles << title;
    return {accept, false};
  }
  void AtomsInUnitCell(TCrystal*, const QString& title, QWidget*) override { titles << title; }
  bool SliceMethod(bool, bool* answer) override {
    *answer = true;
    return accept;
  }
  DialogAnswer PhasePlate(TQuorixDataObject*) override { return {accept, accept}; }
  bool Absorption(AbsorptionControl* settings) override {
    settings->model = 3;
    return accept;
  }
  QString ChooseSaveStructureFile(const QString& prompt, const QString&) override {
    titles << prompt;
    return savePath;
  }
  QString ChooseNewStructureFile(const QString& caption, const QString&, const QString&) override {
    titles << caption;
    return savePath;
  }
  bool OptionKeyDown() override { return option; }

  bool accept = true;
  bool option = false;
  QString savePath;
  QStringList titles;

private:
  StructureDocumentDialogs* mPrevious;
};

QString Fixture(const QString& relative) { return SourceTreePath("tests/" + relative); }

QString WriteFileInto(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text);
  return path;
}

// A small face-centred cubic copper file: group 225 with the given
// operator lines.
QByteArray CopperFile(const QList<QByteArray>& operators) {
  QByteArray text = "Quorin Structure File\n225\n3.615 3.615 3.615 90 90 90\n2.0 0\n0 0 1\n";
  text += QByteArray::number(operators.size()) + " 1 0 0 0\n1 1\n1 Cu 0 0 0 0.5 1\n";
  text += "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n";
  text += "300.0\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\n";
  for (const QByteArray& op : operators) text += op + "\n";
  return text;
}

std::unique_ptr<TQuorixDataObject> Open(const QString& path) {
  return std::make_unique<TQuorixDataObject>(path);
}

}  // namespace

TEST(StructureDocument, DocumentsOfEveryKindHoldAllObjects) {
  EnsureCrystalResources();
  const QString files[] = {Fixture("crystal/fixtures/structure_text/hexagonal_full.at"),
                           Fixture("crystal/fixtures/cif/quartz_gemmi.cif"),
                           Fixture("crystal/fixtures/pdb/peptide_gemmi.pdb")};
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    CapturingMessageSink sink;
    auto document = Open(file);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    EXPECT_TRUE(document->mReadSucceeded);
    ASSERT_NE(document->mCrystal, nullptr);
    ASSERT_NE(document->mSpecimen, nullptr);
    ASSERT_NE(document->mMicroscope, nullptr);
    ASSERT_NE(document->mSimulation, nullptr);
    EXPECT_NE(document->mCTFData, nullptr);
    EXPECT_EQ(document->mRecord, nullptr);  // only during construction
    EXPECT_EQ(document->mCrystal->mDataRecord, nullptr);
    EXPECT_EQ(document->mSimulation->fDataObject, document.get());
    EXPECT_GT(document->mCrystal->mNumAtoms, 0);
    EXPECT_EQ(document->mPDBStructure != nullptr, file.endsWith(".pdb"));
    EXPECT_FALSE(document->Describe().isEmpty());
  }
}

// A document's own crystal and specimen are shown through copies: they make
// their views, bonds and neighbour lists only when asked for, and then the
// same ones as when made at once (with an update asked for meanwhile, as a
// window's SetWindow asks, applied).
TEST(StructureDocument, TheDocumentsCrystalAndSpecimenMakeTheirViewsWhenAskedFor) {
  EnsureCrystalResources();
  const QString path = Fixture("crystal/fixtures/cif/quartz_gemmi.cif");
  auto document = Open(path);
  TCrystal& crystal = *document->mCrystal;
  TSpecimen& specimen = *document->mSpecimen;
  EXPECT_TRUE(crystal.ViewDeferred());
  EXPECT_TRUE(specimen.ViewDeferred());
  EXPECT_EQ(crystal.mNumScreenAtoms, 0);
  EXPECT_EQ(specimen.mNumScreenAtoms, 0);
  EXPECT_FALSE(specimen.mNeighborsSet);
  EXPECT_FALSE(specimen.mBondsCreated);

  TCrystalStructureData data(path);
  std::unique_ptr<TCrystal> atOnce(data.createCrystal());
  ASSERT_NE(atOnce, nullptr);
  ASSERT_FALSE(atOnce->ViewDeferred());
  atOnce->UpdateViewAtoms();
  crystal.UpdateViewAtoms();
  EXPECT_EQ(crystal.mNumScreenAtoms, 0);
  crystal.ScreenAtoms();
  EXPECT_FALSE(crystal.ViewDeferred());
  ASSERT_GT(atOnce->mNumScreenAtoms, crystal.mNumAtoms);
  ASSERT_EQ(crystal.mNumScreenAtoms, atOnce->mNumScreenAtoms);
  for (int i = 0; i < crystal.mNumScreenAtoms; ++i) {
    const SAtom &made = crystal.mScreenAtoms[i], &expected = atOnce->mScreenAtoms[i];
    EXPECT_EQ(made.atomIndex, expected.atomIndex) << i;
    EXPECT_EQ(made.viewZ, expected.viewZ) << i;
    EXPECT_EQ(made.screenX, expected.screenX) << i;
    EXPECT_EQ(made.screenY, expected.screenY) << i;
    EXPECT_EQ(made.screenRadius, expected.screenRadius) << i;
  }

  specimen.ScreenAtoms();
  EXPECT_GT(specimen.mNumScreenAtoms, specimen.mNumAtoms);
  specimen.setNeighbors();
  int connected = 0;
  for (int i = 0; i < specimen.mNumAtoms; ++i) connected += specimen.mAtoms[i].neighbors[0] >= 0;
  EXPECT_GE(2 * connected, specimen.mNumAtoms);  // Si-O partners within the cell
  EXPECT_GT(specimen.mBondList.GetNumberOfBonds(), 0);
}

TEST(StructureDocument, OperatorsAndTheGlobalMicroscope) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  auto generated = Open(WriteFileInto(dir, "cu.at", CopperFile({"x,y,z"})));
  EXPECT_EQ(generated->mCrystal->mNumSymops, 192);
  EXPECT_EQ(generated->mCrystal->mNumAtoms, 4);
  EXPECT_EQ(QByteArray(generated->mCrystal->mName), "cu");
  auto listed =
      Open(WriteFileInto(dir, "cu4.at", CopperFile({"x,y,z", "x,y+1/2,z+1/2", "x+1/2,y,z+1/2", "x+1/2,y+1/2,z"})));
  EXPECT_EQ(listed->mCrystal->mNumSymops, 4);
  EXPECT_EQ(listed->mCrystal->mNumAtoms, 4);
  EXPECT_NEAR(gGlobalMicroscope.wavelength, 0.01969, 5e-6);
  EXPECT_NEAR(listed->mMicroscope->wavelength, 0.01969, 5e-6);
  EXPECT_FLOAT_EQ(listed->mMicroscope->cs, 0.6e7f);
}

TEST(StructureDocument, FilesThatGiveNoDocument) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  struct Case {
    QString path;
    const char* thrown;
    const char* logged;
  } cases[] = {
      {dir.filePath("missing.at"), "File Does not exist", ""},
      {WriteFileInto(dir, "broken.at", "Quorin Structure File\n231\n"), "Error",
       "Error interpreting the spacegroup number"},
      {WriteFileInto(dir, "empty.pdb", "REMARK nothing\nEND\n"), "Error", "holds no ATOM or HETATM records"},
      {WriteFileInto(dir, "empty.cif", "data_nothing\n"), "Error reading empty.cif: the file holds no data block",
       "empty.cif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    CapturingMessageSink sink;
    QString thrown;
    try {
      TQuorixDataObject document(c.path);
    } catch (const char* text) {
      thrown = text;
    } catch (const StructureFileRefused& refused) {
      thrown = QString::fromUtf8(refused.what());
    }
    EXPECT_EQ(thrown, c.thrown);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
    EXPECT_TRUE(sink.log().contains(c.logged)) << sink.log().toStdString();
  }
}

// A refused CIF file gives one box that says why, and its reason goes to the
// log once; a fraction too large for its distance to be a number is given
// as the file gives it.
TEST(StructureDocument, ARefusedCIFFileShowsItsReasonInOneBox) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const QString path = WriteFileInto(dir, "far.cif",
                                     "data_far\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
                                     "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                                     "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n"
                                     "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                     "Si1 0 0 0\nSi2 0.5 0.5 0.5\nSi3 1e308 0 0\n");
  CapturingMessageSink sink;
  EXPECT_FALSE(OpenStructureDocument(path));
  const QString reason = "site Si3 lies farther than 1e+06 Å from the origin (x = 1e+308 of the cell's edge)";
  EXPECT_EQ(sink.messages(), QStringList{"Error reading far.cif: " + reason});
  EXPECT_EQ(sink.log().count(reason), 1) << sink.log().toStdString();
}

TEST(StructureDocument, FailedSaveKeepsTheDocumentModifiedAndTheOldFile) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const QString path = WriteFileInto(dir, "locked.at", CopperFile({"x,y,z"}));
  auto document = Open(path);
  document->mModified = true;
  const QByteArray before = ReadBytes(path);
  QFile::setPermissions(path, QFile::ReadOwner);
  CapturingMessageSink sink;
  EXPECT_FALSE(document->Save());
  EXPECT_TRUE(document->mModified);
  EXPECT_EQ(ReadBytes(path), before);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("You do not have the permission to modify existing file"));

  // Save As into a folder that does not exist: the old path stays.
  FakeDialogs dialogs;
  // Save As into a folder that does not exist names the whole path; the
  // old path stays.
  dialogs.savePath = dir.filePath("no/such/folder/copy.at");
  EXPECT_FALSE(document->SaveAs());
  EXPECT_EQ(sink.messages().last(), "Error opening the file " + dir.filePath("no/such/folder/copy.at"));
  EXPECT_EQ(document->mFilePath, path);
  EXPECT_TRUE(document->mModified);
  // A name typed with another suffix is written as a structure text file.
  dialogs.savePath = dir.filePath("si_copy.cif");
  EXPECT_TRUE(document->SaveAs());
  EXPECT_EQ(document->mFilePath, dir.filePath("si_copy.at"));
  EXPECT_FALSE(QFile::exists(dir.filePath("si_copy.cif")));
  auto copy = Open(dir.filePath("si_copy.at"));
  EXPECT_EQ(copy->mCrystal->mNumAtoms, document->mCrystal->mNumAtoms);
  document->mFilePath = path;
  document->mModified = true;
  dialogs.savePath.clear();  // cancelled
  EXPECT_FALSE(document->SaveAs());
  EXPECT_EQ(document->mFilePath, path);

  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_TRUE(document->Save());
  EXPECT_FALSE(document->mModified);
}

TEST(StructureDocument, SaveAsWithOptionWritesTheExpandedFormAndThePDBFile) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  FakeDialogs dialogs;
  dialogs.option = true;
  const QByteArray pdb =
      "CRYST1   10.000   11.000   12.000  90.00  98.00  90.00 P 1 21 1                 \n"
      "ATOM      1  N   ALA A   1       1.100  -2.000   3.000  1.00 10.00           N  \n"
      "ATOM      2  CA  ALA A   1       2.400  -1.000   2.600  1.00 11.00           C  \n"
      "HETATM    3 ZN    ZN A   4       4.100   3.100   5.000  0.50 17.50          ZN  \n"
      "END\n";
  auto document = Open(WriteFileInto(dir, "source.pdb", pdb));
  ASSERT_EQ(document->mCrystal->mNumSymops, 2);
  ASSERT_EQ(document->mCrystal->mNumAtoms, 6);
  dialogs.savePath = dir.filePath("peptide.txt");
  ASSERT_TRUE(document->SaveAs());
  EXPECT_EQ(document->mFilePath, dir.filePath("peptide.at"));
  EXPECT_EQ(dialogs.titles.last(), "Save structure file as:");
  const QByteArray text = ReadBytes(dir.filePath("peptide.at"));
  EXPECT_TRUE(text.startsWith("\"Quorin Structure File\"\n1\n"));
  PDBStructure beside(dir.filePath("peptide.pdb"));
  EXPECT_EQ(beside.atoms.size(), document->mPDBStructure->atoms.size());

  // The expanded file opens as a P 1 document with every atom.
  auto reopened = Open(dir.filePath("peptide.at"));
  EXPECT_EQ(reopened->mCrystal->mNumSymops, 1);
  EXPECT_EQ(reopened->mCrystal->mNumAtoms, document->mCrystal->mNumAtoms);
}

TEST(StructureDocument, WriteReadWriteThroughDocuments) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const char* corpus[] = {"hexagonal_full.at", "second_origin_short.at", "group_zero.at"};
  for (const char* name : corpus) {
    for (bool expanded : {false, true}) {
      SCOPED_TRACE(std::string(name) + (expanded ? " expanded" : " ordinary"));
      auto document = Open(Fixture(QString("crystal/fixtures/structure_text/") + name));
      const QString first = dir.filePath(QString("first_%1_%2").arg(expanded).arg(name));
      ASSERT_TRUE(document->WriteStructureFile(first, expanded));
      auto again = Open(first);
      const QString second = dir.filePath(QString("second_%1_%2").arg(expanded).arg(name));
      ASSERT_TRUE(again->WriteStructureFile(second, expanded));
      EXPECT_EQ(ReadBytes(second), ReadBytes(first));
    }
  }
}

TEST(StructureDocument, DialogOperations) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  auto document = Open(WriteFileInto(dir, "cu.at", CopperFile({"x,y,z"})));
  FakeDialogs dialogs;

  dialogs.accept = false;
  document->mNeedsUpdate = false;
  EXPECT_FALSE(document->DisplaySimulationParameters());
  EXPECT_FALSE(document->mNeedsUpdate);
  EXPECT_EQ(dialogs.titles.last(), "Simulation Parameters for cu");

  dialogs.accept = true;
  document->SetCalculationState(31);
  document->DisplayBasis(nullptr);
  EXPECT_EQ(dialogs.titles.last(), "Basis (Motif) Atoms for cu");
  EXPECT_TRUE(document->mNeedsUpdate);
  EXPECT_EQ(document->mSimulation->fStatus, 1);

  document->SetCalculationState(31);
  document->SetPhasePlate();
  EXPECT_EQ(document->mCalculationState, 31 & ~(8 | 16));
  EXPECT_FLOAT_EQ(document->mMicroscope->phasePlateRadius1, 0.001f);

  document->SetCalculationState(31);
  document->SetAbsorption(1);  // mode 1 to 3, flag off
  EXPECT_EQ(document->mSpecimen->mAbsorption.model, 3);
  EXPECT_EQ(document->mCalculationState, 31 & ~(4 | 8 | 16));
  document->SetCalculationState(31);
  document->SetAbsorption(0);  // from mode 3: everything again
  EXPECT_EQ(document->mSpecimen->mAbsorption.model, 1);
  EXPECT_EQ(document->mCalculationState, 1);

  // A new slice method rebuilds the specimen and hands a copy to the
  // display window.
  static std::vector<TObject*> added;
  SetStructureDisplayObjectAdder([](TObject* object) { added.push_back(object); });
  document->SetCalculationState(31);
  document->SetSliceMethod();
  SetStructureDisplayObjectAdder(nullptr);
  EXPECT_TRUE(document->mSpecimen->mUse3DPotential);
  EXPECT_TRUE(document->mSimulation->fUse3DPotential);
  EXPECT_EQ(document->mSpecimen->mNumSlices, 2);
  EXPECT_EQ(document->mCalculationState, 1);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_NE(added[0], document->mSpecimen);
  delete added[0];

  document->mModified = false;
  document->Update();
  EXPECT_TRUE(document->mModified);
  EXPECT_FALSE(document->mNeedsUpdate);
}

TEST(StructureDocument, NewDocumentsAndSettings) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  FakeDialogs dialogs;
  dialogs.savePath.clear();
  QString thrown;
  try {
    TQuorixDataObject cancelled(false);
  } catch (const char* text) {
    thrown = text;
  }
  EXPECT_EQ(thrown, "Canceled!");

  QSettings().setValue("scatteringFactorParameterFit/UseElectronScatteringParameters", 1);
  dialogs.savePath = dir.filePath("fresh.at");
  TQuorixDataObject fresh(false);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("fresh.at")));  // written at once
  EXPECT_FALSE(fresh.mModified);
  EXPECT_TRUE(fresh.mCrystal->mUseElectronScatteringParameters);
  EXPECT_TRUE(fresh.mSpecimen->mUseElectronScatteringParameters);
  QSettings().remove("scatteringFactorParameterFit");

  TQuorixDataObject copy(&fresh);
  EXPECT_NE(copy.mCrystal, fresh.mCrystal);
  EXPECT_NE(copy.mSpecimen, fresh.mSpecimen);
  EXPECT_EQ(copy.mSimulation->fDataObject, &copy);
  EXPECT_EQ(copy.mFilePath, fresh.mFilePath);
}

TEST(StructureDocument, NewLayeredDocumentWritesItsFileAtOnce) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  FakeDialogs dialogs;
  dialogs.savePath.clear();
  EXPECT_THROW(TQuorixDataObject{true}, const char*);
  ASSERT_EQ(dialogs.titles, QStringList{"New Layered Simulation File"});

  dialogs.savePath = dir.filePath("stack.lay");
  CapturingMessageSink sink;
  TQuorixDataObject fresh(true);
  EXPECT_TRUE(fresh.mLayered);
  auto* simulation = dynamic_cast<TLayeredSimulation*>(fresh.mSimulation);
  ASSERT_NE(simulation, nullptr);
  EXPECT_EQ(simulation->GetNumberOfDefinedPotentials(), 0);
  EXPECT_STREQ(fresh.mCrystal->mName, "stack");
  EXPECT_FALSE(fresh.mModified);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  // The layered cell from the start (c = 3 A across the layers), in the
  // document and in its file, before any layered dialog has run.
  EXPECT_DOUBLE_EQ(fresh.mSpecimen->mC, 3.0);
  EXPECT_DOUBLE_EQ(fresh.mCrystal->mC, 3.0);
  EXPECT_DOUBLE_EQ(fresh.mSpecimen->mAlpha, M_PI / 2);
  EXPECT_DOUBLE_EQ(fresh.mSpecimen->mBeta, M_PI / 2);
  EXPECT_TRUE(ReadBytes(dialogs.savePath)
                  .startsWith("Quorin Layered Structure File\n1\n4.000000 4.000000 3.000000 90.000000 90.000000 90.000000\n"))
      << ReadBytes(dialogs.savePath).left(120).toStdString();

  // The file opens again as a layered document, with that cell.
  TQuorixDataObject reopened(dialogs.savePath);
  EXPECT_TRUE(reopened.mLayered);
  ASSERT_NE(dynamic_cast<TLayeredSimulation*>(reopened.mSimulation), nullptr);
  EXPECT_EQ(reopened.mSimulation->GetStackingInfo()->NumberOfLayers(), 0);
  EXPECT_DOUBLE_EQ(reopened.mSpecimen->mC, 3.0);
}

TEST(StructureDocument, SimulationOfAStructureFileOwnsItsDocument) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const QString path = WriteFileInto(dir, "cu.at", CopperFile({"x,y,z"}));
  auto simulation = std::make_unique<TSimulation>(path);
  TQuorixDataObject* document = simulation->fDataObject;
  ASSERT_NE(document, nullptr);
  // One document, one simulation: this one took the place of the document's own.
  EXPECT_EQ(document->mSimulation, simulation.get());
  EXPECT_EQ(simulation->fSpecimen, document->mSpecimen);
  EXPECT_EQ(simulation->fMicroscope, document->mMicroscope);
  EXPECT_EQ(document->mSpecimen->mSimulation, simulation.get());
  EXPECT_EQ(simulation->fPath, path);
  EXPECT_EQ(simulation->fName, "cu");
  EXPECT_EQ(simulation->ResultFilePath(".pout"), dir.filePath("cu.pout"));
  EXPECT_GT(simulation->fNx, 0);
  EXPECT_FLOAT_EQ(simulation->fThicknessEnd, 100.0f);
  EXPECT_FLOAT_EQ(simulation->fFocusStart, -600.0f);
  EXPECT_EQ(simulation->fStatus, 1);

  // The document's changes reach the simulation.
  document->SetCalculationState(7);
  EXPECT_EQ(simulation->fStatus, 7);
  document->mCrystal->mLatticeChanged = true;
  document->Update();
  EXPECT_EQ(simulation->fStatus, 1);
  // Destroying the simulation frees the document and its objects (the
  // sanitizer build checks nothing is freed twice or left behind).
  simulation.reset();

  struct Case {
    QString path;
    const char* thrown;
  } failures[] = {{dir.filePath("missing.at"), "File Does not exist"},
                  {WriteFileInto(dir, "broken.at", "Quorin Structure File\n231\n"), "Error"}};
  for (const Case& c : failures) {
    CapturingMessageSink sink;
    QString thrown;
    try {
      TSimulation failed(c.path);
    } catch (const char* text) {
      thrown = text;
    }
    EXPECT_EQ(thrown, c.thrown) << c.path.toStdString();
  }
}

// After a run the document's file takes the new calculation state only when
// it holds the document as it is otherwise; edits the user has not saved
// (a defocus changed in the microscope dialog) never reach it from a run.
TEST(StructureDocument, ARunStoresOnlyTheCalculationStateAndNeverUnsavedEdits) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const QString path = WriteFileInto(dir, "run.at", CopperFile({"x,y,z"}));
  auto document = Open(path);
  ASSERT_TRUE(document->Save());
  const QByteArray saved = ReadBytes(path);
  TSimulation& simulation = *document->mSimulation;

  simulation.fStatus = 15;
  EXPECT_TRUE(simulation.SaveSimulationFile());
  EXPECT_FALSE(document->mModified);
  const QList<QByteArray> before = saved.split('\n'), after = ReadBytes(path).split('\n');
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  for (qsizetype i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) {
      ++changed;
      EXPECT_EQ(after[i].trimmed(), "15") << "line " << i + 1;
    }
  EXPECT_EQ(changed, 1);

  const QByteArray stored = ReadBytes(path);
  document->mMicroscope->focus = -123.0;
  simulation.fStatus = 31;
  EXPECT_FALSE(simulation.SaveSimulationFile());
  EXPECT_EQ(ReadBytes(path), stored);
  EXPECT_TRUE(document->mModified);
  EXPECT_EQ(document->mCalculationState, 31);

  // Save writes the edit and the state together.
  ASSERT_TRUE(document->Save());
  auto reopened = Open(path);
  EXPECT_FLOAT_EQ(float(reopened->mMicroscope->focus), -123.0f);
}

// The change mark differs after every edit a saved file would show (a
// parameter, an atom's place, B, occupancy or colour) and stays after what
// it would not (a run's state, the atoms' order in memory); taking it
// changes nothing in the document.
TEST(StructureDocument, TheChangeMarkFollowsWhatTheFileWouldHold) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const QString path = WriteFileInto(
      dir, "mark.at", "Quorin Structure File\n1\n4 5 6 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n2 2\n1 Ga 0 0 0 0.5 1\n"
                      "2 O 0.25 0.3 0 0.5 1\n"
                      "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
                      "300.0\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n");
  struct Case {
    const char* what;
    std::function<void(TQuorixDataObject&)> edit;
    bool changes;
  };
  const Case cases[] = {
      {"nothing", [](TQuorixDataObject&) {}, false},
      {"a run's state", [](TQuorixDataObject& d) { d.mSimulation->fStatus = 15; }, false},
      {"the atoms' order in memory",
       [](TQuorixDataObject& d) { std::swap(d.mCrystal->mBasisAtoms[0], d.mCrystal->mBasisAtoms[1]); }, false},
      {"the focus", [](TQuorixDataObject& d) { d.mMicroscope->focus = -123.0; }, true},
      {"an atom's place", [](TQuorixDataObject& d) { d.mCrystal->mBasisAtoms[1].y = 0.31; }, true},
      {"an atom's B", [](TQuorixDataObject& d) { d.mCrystal->mBasisAtoms[0].debyeWaller = 0.7; }, true},
      {"an atom's occupancy", [](TQuorixDataObject& d) { d.mCrystal->mBasisAtoms[1].occupancy = 0.5; }, true},
      {"an atom's colour", [](TQuorixDataObject& d) { d.mCrystal->mBasisAtoms[1].color.red ^= 0x100; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = Open(path);
    ASSERT_EQ(document->mCrystal->mNumBasisAtoms, 2);
    std::strcpy(document->mTitle, "as read");
    const DocumentChangeMark before = document->ChangeMark();
    c.edit(*document);
    EXPECT_EQ(document->ChangeMark() != before, c.changes);
    EXPECT_STREQ(document->mTitle, "as read");
  }
}

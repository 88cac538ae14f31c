// The calculation reports (print files) with the specimen's section, and
// the simulation's structure file: where it goes, what it holds, and that a
// structure reader builds the same specimen cell and atoms from it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "core/numeric/TArray.h"
#include "crystal/StructureTextFile.h"
#include "crystal/TQuorixDataRec.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/SimulationStructureFile.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/PrintFile.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A hexagonal crystal (a = 3.2, c = 5.2 Å, P 1) with up to 150 atoms of Zn
// and O on a 5 × 5 × 6 grid of positions.
std::unique_ptr<TCrystal> DiagonalCrystal(int atoms) {
  EnsureCrystalResources();
  std::vector<BasisSite> basis;
  for (int i = 0; i < atoms; ++i) {
    basis.push_back({i % 2 ? "O" : "Zn", 0.03 + (i % 5) / 5.0, 0.05 + (i / 5 % 5) / 5.0, 0.01 + (i / 25) / 6.0,
                     1.0, i % 2 ? 0.8 : 0.5});
  }
  return std::unique_ptr<TCrystal>(MakeCrystal(3.2, 3.2, 5.2, 90, 90, 120, 1, false, basis));
}

} // namespace

TEST(Reports, PotentialReportStartsWithTheSpecimenSection) {
  auto crystal = DiagonalCrystal(150);
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  // The zone as the user gave it in four indices [U V T W] = [1 0 -1 0],
  // kept in the order U, V, W, T.
  specimen.mHexagonalZone = true;
  specimen.mZoneAxis4 = TVector{1, 0, 0, -1};
  specimen.mNx = 128;
  specimen.mNy = 256;
  specimen.mGMax = 3.5f;
  specimen.mNumSlices = 2;
  ASSERT_EQ(specimen.mNumAtoms, 150);

  QTemporaryDir dir;
  TSimulation simulation;
  simulation.fSpecimen = &specimen;
  simulation.SetFilePath(dir.filePath("zno.at"));
  CapturingMessageSink sink;
  ASSERT_TRUE(simulation.OpenPotentialPrintFile());
  TSimulation::ClosePrintFile();
  simulation.fSpecimen = nullptr;
  const QByteArray written = ReadFile(dir.filePath("zno.p_prnt"));
  // The same text went to the log.
  EXPECT_EQ(sink.log().toUtf8(), written);
  const QString golden = SourceTreePath("tests/simulation/fixtures/print_section_150_atoms.txt");
  if (qEnvironmentVariableIsSet("QUORIN_WRITE_GOLDEN")) {
    QFile out(golden);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(written);
  }
  EXPECT_EQ(QString::fromUtf8(written), QString::fromUtf8(ReadFile(golden)));
}

TEST(Reports, PrintFileThatCannotBeCreatedLeavesNone) {
  QTemporaryDir dir;
  TSimulation simulation;
  simulation.SetFilePath(dir.filePath("missing/folder/si.at"));
  CapturingMessageSink sink;
  EXPECT_FALSE(simulation.OpenMultiSlicePrintFile());
  EXPECT_EQ(gPrintFile, nullptr);
  // The log says so; no message box (the run goes on without its report).
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_EQ(sink.log(), "Error creating the file si.m_prnt\n");
  // Nothing is written anywhere without a print file, not even to the log.
  WritePrintText("lost\n");
  EXPECT_EQ(sink.log(), "Error creating the file si.m_prnt\n");

  simulation.SetFilePath(dir.filePath("si.at"));
  ASSERT_TRUE(simulation.OpenMultiSlicePrintFile());
  WritePrintText("Exit waves of 1.5 Å slices\n");
  TSimulation::ClosePrintFile();
  EXPECT_EQ(gPrintFile, nullptr);
  EXPECT_EQ(QString::fromUtf8(ReadFile(dir.filePath("si.m_prnt"))), "Exit waves of 1.5 Å slices\n");
}

TEST(SimulationStructureFile, PathsFollowTheNameAndEndInAt) {
  QTemporaryDir dir;
  auto crystal = DiagonalCrystal(2);
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  TSimulation simulation;
  simulation.fSpecimen = &specimen;
  simulation.SetFilePath(dir.filePath("si.at"));
  QFile document(dir.filePath("si.at"));
  ASSERT_TRUE(document.open(QIODevice::WriteOnly));
  document.write("the user's crystal\n");
  document.close();

  CapturingMessageSink sink;
  const struct {
    QString name;
    QString written;
  } cases[] = {
      {"out", dir.filePath("out.at")},
      {dir.filePath("a.txt"), dir.filePath("a.at")},
      {dir.filePath("b.at"), dir.filePath("b.at")},
  };
  for (const auto& c : cases) {
    simulation.fStatus = kStatusNothing | kStatusPotentials;
    EXPECT_TRUE(simulation.save(c.name.toUtf8().constData())) << c.name.toStdString();
    EXPECT_TRUE(ReadFile(c.written).startsWith("Quorin Structure File\n1\n")) << c.written.toStdString();
    EXPECT_EQ(simulation.fStatus, kStatusNothing);
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("a.txt")));

  // Without a name the document's own file is never written: headless the
  // save is refused, with a chooser the chosen file is written.
  simulation.fStatus = kStatusNothing | kStatusPotentials;
  EXPECT_FALSE(simulation.save(nullptr));
  EXPECT_FALSE(simulation.save(""));
  EXPECT_FALSE(simulation.save("si")); // names the document's file
  EXPECT_EQ(ReadFile(dir.filePath("si.at")), "the user's crystal\n");
  EXPECT_EQ(simulation.fStatus, kStatusNothing | kStatusPotentials);
  QString proposed;
  StructureFileChooser previous = SetSaveStructureFileChooser([&](const QString& prompt, const QString& path) {
    EXPECT_EQ(prompt, "Save structure file as:");
    proposed = path;
    return dir.filePath("chosen");
  });
  EXPECT_TRUE(simulation.save(nullptr));
  SetSaveStructureFileChooser(previous);
  EXPECT_EQ(proposed, dir.filePath("si.at"));
  EXPECT_TRUE(QFile::exists(dir.filePath("chosen.at")));

  // A file that cannot be written is reported and changes nothing.
  simulation.fStatus = kStatusNothing | kStatusPotentials;
  EXPECT_FALSE(simulation.save(dir.filePath("no/such/folder/x.at").toUtf8().constData()));
  EXPECT_EQ(simulation.fStatus, kStatusNothing | kStatusPotentials);
  simulation.fSpecimen = nullptr;
}

TEST(SimulationStructureFile, LinesOfSlicingAbsorptionAndZone) {
  QTemporaryDir dir;
  auto crystal = DiagonalCrystal(2);
  TSpecimen specimen(crystal.get());
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);
  TSimulation simulation;
  simulation.fSpecimen = &specimen;
  simulation.SetFilePath(dir.filePath("si.at"));
  struct Case {
    int slices;
    bool threeD, hexagonal;
    int absorption;
    const char* sliceLine;
    const char* zoneLine;
    const char* absorptionLine;
  };
  const Case cases[] = {
      {1, false, false, 1, "1 1 0", "0 0 1", "1"},
      {4, true, false, 2, "1 4 1 0 0", "0 0 1", "2 12.500000 1"},
      {2, false, true, 3, "1 2 0 0 0", "0 0 1 0", "3 0.100000 0.200000 0.300000 1"},
      {1, false, false, 7, "1 1 0", "0 0 1", "7"},
  };
  for (const Case& c : cases) {
    specimen.mNumSlices = c.slices;
    specimen.mUse3DPotential = c.threeD;
    specimen.mHexagonalZone = c.hexagonal;
    specimen.mAbsorption.model = c.absorption;
    specimen.mAbsorption.percentage = 12.5f;
    specimen.mAbsorption.parameters[0] = 0.1f;
    specimen.mAbsorption.parameters[1] = 0.2f;
    specimen.mAbsorption.parameters[2] = 0.3f;
    specimen.mAbsorption.flag = 1;
    ASSERT_TRUE(simulation.save("lines"));
    const QList<QByteArray> lines = ReadFile(dir.filePath("lines.at")).split('\n');
    ASSERT_GE(lines.size(), 23);
    EXPECT_EQ(lines[4], c.zoneLine);
    EXPECT_EQ(lines[5], c.sliceLine);
    EXPECT_EQ(lines[6], "2 2"); // atoms and atom types
    EXPECT_EQ(lines[17], "x,y,z");
    EXPECT_EQ(lines[20], c.absorptionLine);
    EXPECT_EQ(lines[21], "0");
  }
  simulation.fSpecimen = nullptr;
}

TEST(SimulationStructureFile, ReadBackGivesTheSameCellAndAtoms) {
  QTemporaryDir dir;
  auto crystal = DiagonalCrystal(6);
  TSpecimen specimen(crystal.get());
  TVector zone{1, 1, 0, 0}; // a specimen cell unlike the crystal's
  specimen.CreateSpecimenUnitCell(zone);
  specimen.mCrystalTilt = TVector{0.25, -0.5, 0, 0};
  TMicroscope microscope;
  microscope.name = "Titan 80-300";
  microscope.cs = 1.2e7f;
  microscope.focus = -420;
  TSimulation simulation;
  simulation.fSpecimen = &specimen;
  simulation.fMicroscope = &microscope;
  simulation.SetFocus();
  simulation.fThicknessStart = 35;
  simulation.SetFilePath(dir.filePath("zno.at"));
  ASSERT_TRUE(simulation.save("zone110"));

  QByteArray text = ReadFile(dir.filePath("zone110.at"));
  TQuorixDataRec record;
  CapturingMessageSink sink;
  ASSERT_TRUE(ReadStructureText(text.data(), record, StructureTextReader::Document)) << sink.messages().join('\n').toStdString();
  EXPECT_EQ(record.spaceGroup, 1);
  EXPECT_NEAR(record.a, specimen.mA, 1e-5);
  EXPECT_NEAR(record.b, specimen.mB, 1e-5);
  EXPECT_NEAR(record.c, specimen.mC, 1e-5);
  EXPECT_NEAR(record.gamma, specimen.mGamma * 180 / Pi, 1e-4);
  EXPECT_EQ(QString(record.microscopeName), "Titan 80-300");
  EXPECT_NEAR(record.cs, 1.2f, 1e-6);
  EXPECT_EQ(record.defocus[0], -420.0f);
  EXPECT_EQ(record.thickness[0], 35.0f);
  EXPECT_EQ(record.laueCentre[1], -0.5f);

  TCrystal reread(&record);
  TSpecimen respecimen(&reread);
  TVector c001{0, 0, 1, 0};
  respecimen.CreateSpecimenUnitCell(c001);
  ASSERT_EQ(respecimen.mNumAtoms, specimen.mNumAtoms);
  EXPECT_NEAR(respecimen.mA, specimen.mA, 1e-5);
  EXPECT_NEAR(respecimen.mC, specimen.mC, 1e-5);
  for (int i = 0; i < specimen.mNumAtoms; ++i) {
    // Every atom of the specimen is found in the reread cell.
    const TAtom& atom = specimen.mAtoms[i];
    bool found = false;
    for (int j = 0; j < respecimen.mNumAtoms && !found; ++j) {
      const TAtom& other = respecimen.mAtoms[j];
      found = other.atomicNumber == atom.atomicNumber && std::fabs(other.x - atom.x) < 1e-5 &&
              std::fabs(other.y - atom.y) < 1e-5 && std::fabs(other.z - atom.z) < 1e-5 &&
              std::fabs(other.debyeWaller - atom.debyeWaller) < 1e-5 && std::fabs(other.occupancy - atom.occupancy) < 1e-5;
    }
    EXPECT_TRUE(found) << i;
  }
  simulation.fSpecimen = nullptr;
  simulation.fMicroscope = nullptr;
}

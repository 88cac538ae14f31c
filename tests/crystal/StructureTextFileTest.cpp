// The structure text file: a hand-written corpus read with exact values by
// both readers, an independent Python reader (written from the format's
// table) that must find the same fields in the corpus and in every written
// file, write -> read -> write giving the same bytes in both forms, one
// broken file per failure message, and the writer's path rule and refusal
// of read-only files.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "crystal/StructureTextFile.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

const char* const kCorpus[] = {"hexagonal_full.at", "second_origin_short.at", "group_zero.at", "record_duplicates.at"};

QString CorpusPath(const QString& name) { return SourceTreePath("tests/crystal/fixtures/structure_text/" + name); }

// Reads text with the given reader into a fresh record; the messages shown.
struct ReadResult {
  bool valid;
  QStringList messages;
};
ReadResult Read(const QByteArray& text, TQuorixDataRec& record,
                StructureTextReader reader = StructureTextReader::Document) {
  CapturingMessageSink sink;
  record.Initialize(false);
  const bool valid = ReadStructureText(text.constData(), record, reader);
  return {valid, sink.messages()};
}

QString G(float v) { return QString::asprintf("%.9g", double(v)); }
QString D(double v) { return QString::asprintf("%.17g", v); }

// The record in the canonical form of read_structure_text.py.
QStringList Dump(const TQuorixDataRec& r) {
  QStringList out;
  out << QString("title %1").arg(r.title);
  out << QString("group %1 hex %2 second %3").arg(r.spaceGroup).arg(int(r.hexagonal)).arg(int(r.secondOrigin));
  out << QString("cell %1 %2 %3 %4 %5 %6").arg(G(r.a), G(r.b), G(r.c), G(r.alpha), G(r.beta), G(r.gamma));
  out << QString("gmax %1 recip %2").arg(G(r.gMax)).arg(int(r.reciprocalZone));
  out << QString("zone %1 %2 %3 %4").arg(D(r.zoneValues[0]), D(r.zoneValues[1]), D(r.zoneValues[2]), D(r.zoneValues[3]));
  out << QString("slicing %1 %2 %3 %4 %5")
             .arg(r.numSymops)
             .arg(r.numSlices)
             .arg(r.full3DUnitCell)
             .arg(r.slicingCounts[0])
             .arg(r.slicingCounts[1]);
  out << QString("types %1").arg(r.numAtomTypes);
  for (int i = 0; i < r.numAtoms; ++i) {
    const TAtom& a = r.atoms[i];
    out << QString("atom %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13")
               .arg(a.type)
               .arg(a.symbol)
               .arg(a.tag[0] ? a.tag : "~")
               .arg(D(a.x), D(a.y), D(a.z), D(a.debyeWaller), D(a.occupancy))
               .arg(a.color.red)
               .arg(a.color.green)
               .arg(a.color.blue)
               .arg(D(a.radius))
               .arg(a.siteIndex);
  }
  QString name = QString::fromLatin1(r.microscopeName);
  name.replace(' ', '_');
  QStringList m{G(r.cs), G(r.spreadOfFocus), G(r.divergence), G(r.astig2), G(r.astig2Angle), G(r.astig3),
                G(r.astig3Angle), G(r.coma), G(r.comaAngle), G(r.furtherAberration), G(r.furtherAberrationAngle),
                G(r.phasePlateShift), G(r.phasePlateInnerRadius), G(r.strongCentralBeam), G(r.cs5),
                G(r.phasePlateOuterRadius), G(r.phasePlateArms), G(r.armWidth), G(r.armAngles[0]), G(r.armAngles[1]),
                G(r.armAngles[2]), G(r.armAngles[3]), G(r.phasePlateActive)};
  out << "microscope " + name + " " + m.join(' ');
  out << "voltage " + G(r.voltage);
  out << QString("laue %1 %2").arg(G(r.laueCentre[0]), G(r.laueCentre[1]));
  out << QString("thickness %1 %2 %3").arg(G(r.thickness[0]), G(r.thickness[1]), G(r.thickness[2]));
  out << QString("pendellosung %1 %2").arg(int(r.pendellosung)).arg(r.pendellosung ? r.numPendellosung : 0);
  for (int i = 0; r.pendellosung && i < r.numPendellosung; ++i)
    out << QString("reflection %1 %2 %3").arg(r.pendellosungH[i]).arg(r.pendellosungK[i]).arg(r.pendellosungL[i]);
  out << QString("defocus %1 %2 %3").arg(G(r.defocus[0]), G(r.defocus[1]), G(r.defocus[2]));
  out << QString("aperture %1 %2").arg(G(r.outerAperture), G(r.innerAperture));
  out << QString("centres %1 %2 %3 %4")
             .arg(G(r.apertureCentre[0]), G(r.apertureCentre[1]), G(r.opticAxisCentre[0]), G(r.opticAxisCentre[1]));
  for (int k = 0; k < r.numSymops; ++k) out << QString("operator %1").arg(r.symopTexts[k]);
  out << QString("state %1").arg(r.calculationState);
  out << QString("vibration %1 %2 %3").arg(G(r.vibration[0]), G(r.vibration[1]), G(r.vibration[2]));
  out << QString("absorption %1 %2 %3 %4 %5 %6")
             .arg(r.absorptionMode)
             .arg(G(r.absorptionParameter), G(r.absorptionParameters[0]), G(r.absorptionParameters[1]),
                  G(r.absorptionParameters[2]))
             .arg(int(r.absorptionOn));
  QStringList bounds;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) bounds << D(r.monoLayerBounds(row, col));
  QStringList dims;
  for (float v : r.monoLayerDimensions) dims << G(v);
  out << QString("monolayer %1 %2 %3 %4")
             .arg(int(r.monoLayer != 0))
             .arg(bounds.join(' '))
             .arg(int(r.boundsDefined))
             .arg(dims.join(' '));
  out << "minlens " + G(r.minLensIntensity);
  return out;
}

// The Python reader's dump of a file, or an empty list when python3 is missing.
QStringList PythonDump(const QString& path) {
  if (!QFileInfo::exists("/usr/bin/python3")) return {};
  QProcess python;
  python.start("/usr/bin/python3", {CorpusPath("read_structure_text.py"), path});
  python.waitForFinished(20000);
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QString::fromLatin1(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Line by line; "-" in the Python dump (a value from the element tables,
// which it does not know) matches anything.
void ExpectSameFields(const QStringList& ours, const QStringList& python, const QString& what) {
  ASSERT_EQ(ours.size(), python.size()) << what.toStdString() << "\nours:\n"
                                        << ours.join('\n').toStdString() << "\npython:\n"
                                        << python.join('\n').toStdString();
  for (qsizetype i = 0; i < ours.size(); ++i) {
    const QStringList a = ours[i].split(' '), b = python[i].split(' ');
    bool same = a.size() == b.size();
    for (qsizetype k = 0; same && k < a.size(); ++k) same = b[k] == "-" || a[k] == b[k];
    EXPECT_TRUE(same) << what.toStdString() << "\n ours:   " << ours[i].toStdString()
                      << "\n python: " << python[i].toStdString();
  }
}

QByteArray Format(const TQuorixDataRec& r, bool expanded) {
  StructureTextSource source;
  source.values = &r;
  source.hasPhasePlate = RecordHasPhasePlate(r);
  return FormatStructureText(source, expanded);
}

}  // namespace

TEST(StructureTextFile, CorpusReadsWithExactValues) {
  EnsureCrystalResources();
  TQuorixDataRec r;
  ASSERT_TRUE(Read(ReadBytes(CorpusPath("hexagonal_full.at")), r).valid);
  EXPECT_EQ(r.spaceGroup, 166);
  EXPECT_TRUE(r.hexagonal);
  EXPECT_EQ(r.zoneDirection, (TVector{2, 1, 0, 0}));  // [1 0 0 -1] in three indices
  EXPECT_EQ(r.numSymops, 4);
  EXPECT_EQ(r.full3DUnitCell, 1);
  EXPECT_EQ(r.slicingCounts[1], 7);
  ASSERT_EQ(r.numAtoms, 4);  // the atom of occupancy -1 is dropped
  EXPECT_DOUBLE_EQ(r.atoms[1].debyeWaller, 0.41);  // five fields: B and occupancy of the line before
  EXPECT_EQ(r.atoms[2].siteIndex, 3);
  EXPECT_STREQ(r.atoms[2].tag, "3");
  EXPECT_EQ(r.atoms[2].color.red, 65535);
  EXPECT_EQ(r.atoms[3].color.green, 32768);
  EXPECT_DOUBLE_EQ(r.atoms[3].radius, 1.25);
  EXPECT_STREQ(r.microscopeName, "Titan");
  EXPECT_EQ(r.phasePlateArms, 2);
  EXPECT_EQ(r.phasePlateActive, 1);
  EXPECT_FLOAT_EQ(r.furtherAberration, 3.0f);
  EXPECT_FLOAT_EQ(r.thickness[2], 10.0f);
  ASSERT_EQ(r.numPendellosung, 2);
  EXPECT_EQ(r.pendellosungK[1], 1);
  EXPECT_STREQ(r.symopTexts[1], "-y,x-y,z");
  EXPECT_EQ(r.absorptionMode, 3);
  EXPECT_FLOAT_EQ(r.absorptionParameters[2], 0.03f);
  EXPECT_TRUE(r.absorptionOn);
  EXPECT_EQ(r.monoLayer, 1);
  EXPECT_TRUE(r.boundsDefined);
  EXPECT_DOUBLE_EQ(r.monoLayerBounds(0, 0), 0.4);
  EXPECT_FLOAT_EQ(r.minLensIntensity, 12.0f);

  ASSERT_TRUE(Read(ReadBytes(CorpusPath("second_origin_short.at")), r).valid);
  EXPECT_EQ(r.spaceGroup, 227);
  EXPECT_TRUE(r.secondOrigin);
  EXPECT_EQ(r.full3DUnitCell, 0);  // L6 with two numbers
  EXPECT_STREQ(r.microscopeName, "JEM 2100F");
  EXPECT_FALSE(r.pendellosung);
  EXPECT_FLOAT_EQ(r.thickness[1], 250.0f);
  // Ends after the operators: the trailing values keep their defaults.
  EXPECT_EQ(r.calculationState, 1);
  EXPECT_EQ(r.absorptionMode, 1);
  EXPECT_EQ(r.monoLayer, 0);
  EXPECT_FLOAT_EQ(r.minLensIntensity, 8.0f);

  ASSERT_TRUE(Read(ReadBytes(CorpusPath("group_zero.at")), r).valid);
  EXPECT_EQ(r.spaceGroup, 1);
  EXPECT_TRUE(r.reciprocalZone);
  EXPECT_EQ(r.zoneDirection, (TVector{0, 0, 1, 0}));
  EXPECT_EQ(r.full3DUnitCell, 7);  // the short form's fifth number lands in the flag
  EXPECT_EQ(r.atoms[0].atomicNumber, 26);
  EXPECT_DOUBLE_EQ(r.atoms[0].debyeWaller, 0.5);
  EXPECT_DOUBLE_EQ(r.atoms[0].occupancy, 1.0);
  EXPECT_STREQ(r.symopTexts[0], "x,y,z");
  EXPECT_TRUE(r.pendellosung);
  EXPECT_EQ(r.numPendellosung, 0);
  EXPECT_EQ(r.calculationState, 31);  // 15 reads as 31
  EXPECT_FLOAT_EQ(r.vibration[1], 0.25f);
  EXPECT_EQ(r.absorptionMode, 2);
  EXPECT_FLOAT_EQ(r.absorptionParameter, 0.05f);
  EXPECT_FLOAT_EQ(r.minLensIntensity, 8.0f);  // 0.5 is out of range
}

TEST(StructureTextFile, RecordReaderDropsRepeatsOnTheBasePlane) {
  EnsureCrystalResources();
  const QByteArray text = ReadBytes(CorpusPath("record_duplicates.at"));
  TQuorixDataRec document, record;
  ASSERT_TRUE(Read(text, document, StructureTextReader::Document).valid);
  EXPECT_EQ(document.numAtoms, 4);
  ASSERT_TRUE(Read(text, record, StructureTextReader::Record).valid);
  // Cu1 repeats Cu at the origin; the empty Cu site goes; Au stays.
  ASSERT_EQ(record.numAtoms, 2);
  EXPECT_EQ(record.atoms[0].atomicNumber, 29);
  EXPECT_EQ(record.atoms[1].atomicNumber, 79);
  EXPECT_FLOAT_EQ(record.minLensIntensity, 8.0f);  // 20 is out of range

  // The record constructor of a text reads with the record reader.
  QByteArray copy = text;
  TQuorixDataRec constructed(copy.data(), kStructureTextInput);
  EXPECT_TRUE(constructed.valid);
  EXPECT_EQ(constructed.numAtoms, 2);
}

TEST(StructureTextFile, IndependentReaderFindsTheSameFields) {
  EnsureCrystalResources();
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  QTemporaryDir dir;
  for (const char* name : kCorpus) {
    TQuorixDataRec r;
    ASSERT_TRUE(Read(ReadBytes(CorpusPath(name)), r).valid) << name;
    ExpectSameFields(Dump(r), PythonDump(CorpusPath(name)), name);
    for (bool expanded : {false, true}) {
      const QString path = dir.filePath(QString("%1_%2").arg(expanded).arg(name));
      ASSERT_TRUE(WriteStructureBytes(path, Format(r, expanded)));
      TQuorixDataRec back;
      ASSERT_TRUE(Read(ReadBytes(path), back).valid) << path.toStdString();
      ExpectSameFields(Dump(back), PythonDump(path), path);
    }
  }
}

TEST(StructureTextFile, WriteReadWriteGivesTheSameBytes) {
  EnsureCrystalResources();
  for (const char* name : kCorpus) {
    for (bool expanded : {false, true}) {
      TQuorixDataRec r;
      ASSERT_TRUE(Read(ReadBytes(CorpusPath(name)), r).valid);
      const QByteArray first = Format(r, expanded);
      TQuorixDataRec back;
      ASSERT_TRUE(Read(first, back).valid) << name;
      EXPECT_EQ(Format(back, expanded), first) << name << (expanded ? " expanded" : " ordinary");
    }
  }
  // The microscope line keeps a name with blanks whole, and L6 all five numbers.
  TQuorixDataRec r;
  ASSERT_TRUE(Read(ReadBytes(CorpusPath("group_zero.at")), r).valid);
  std::strcpy(r.microscopeName, "JEM ARM 200F");
  const QByteArray text = Format(r, false);
  EXPECT_TRUE(text.contains("\n\"JEM ARM 200F\" 0.6000 20.00"));
  EXPECT_TRUE(text.contains("\n2 1 7 0 0\n"));
  TQuorixDataRec back;
  ASSERT_TRUE(Read(text, back).valid);
  EXPECT_STREQ(back.microscopeName, "JEM ARM 200F");
  EXPECT_EQ(back.full3DUnitCell, 7);
}

// A structure of more element and B pairs than a 16-bit count holds (a
// relaxed cell with a B of its own at every site): the crystal counts every
// type, each type keeps its own scattering record, and its file, written
// with that count, opens again with it.
TEST(StructureTextFile, MoreAtomTypesThanAShortCountHoldsAreKeptAndReadBack) {
  EnsureCrystalResources();
  constexpr int kSites = 40000;
  std::vector<BasisSite> basis;
  basis.reserve(kSites);
  for (int i = 0; i < kSites; ++i)
    basis.push_back({"Si", (i % 40) / 40.0, (i / 40 % 40) / 40.0, (i / 1600) / 25.0, 1.0, 0.1 + 1e-4 * i});
  std::unique_ptr<TCrystal> crystal(MakeCrystal(120, 120, 75, 90, 90, 90, 1, false, basis));
  ASSERT_EQ(crystal->mNumBasisAtoms, kSites);
  EXPECT_EQ(crystal->mNumAtomTypes, kSites);
  EXPECT_EQ(crystal->mTypeZ[kSites - 1], 14);
  EXPECT_STREQ(crystal->mTypeNames[kSites - 1], "Si");
  crystal->updateScatteringFactors();
  EXPECT_TRUE(crystal->ScatteringFactorsCurrent());
  // The last type's amplitude is silicon's, as the first type's is.
  const double first = crystal->ScatteringFactor(0.5f, 1, 14, 0.0f);
  EXPECT_GT(first, 0.0);
  EXPECT_DOUBLE_EQ(crystal->ScatteringFactor(0.5f, kSites, 14, 0.0f), first);

  TQuorixDataRec record;
  StructureTextSource source;
  source.values = &record;
  source.crystal = crystal.get();
  const QByteArray text = FormatStructureText(source, false);
  EXPECT_TRUE(text.contains(QByteArray("\n") + QByteArray::number(kSites) + ' ' + QByteArray::number(kSites) + '\n'));
  TQuorixDataRec back;
  const ReadResult read = Read(text, back);
  ASSERT_TRUE(read.valid) << read.messages.join("; ").toStdString();
  EXPECT_EQ(back.numAtoms, kSites);
  EXPECT_EQ(back.numAtomTypes, kSites);
}

TEST(StructureTextFile, BrokenFilesNameTheirItem) {
  EnsureCrystalResources();
  const QList<QByteArray> base = ReadBytes(CorpusPath("hexagonal_full.at")).split('\n');
  auto replaced = [&](int line, const QByteArray& text) {
    QList<QByteArray> lines = base;
    lines[line] = text;
    return lines.join('\n');
  };
  auto cut = [&](int keep) { return base.mid(0, keep).join('\n'); };
  struct Case {
    QByteArray text;
    const char* message;
    StructureTextReader reader = StructureTextReader::Document;
  };
  const Case cases[] = {
      {"", "Error reading the title line"},
      {cut(1), "Error reading the space group number"},
      {replaced(1, "231"), "Error interpreting the spacegroup number"},
      {cut(2), "Error reading a,b,c,alpha,beta,gamma"},
      {replaced(2, "4.75 4.75 0 90 90 120"), "Error reading a,b,c,alpha,beta,gamma"},
      {replaced(2, "4.75 4.75 5 10 10 170"), "Error reading a,b,c,alpha,beta,gamma"},
      {cut(3), "Error reading g-max"},
      {cut(4), "Error reading the zone axis. EOF found"},
      {replaced(4, "1 0 0"), "Error reading the zone axis"},
      {cut(5), "Error reading the File. EOF found"},
      {replaced(5, "4"), "Error reading number of symmetry operators and number of slices"},
      {replaced(5, "201 1"), "Error reading number of symmetry operators and number of slices"},
      {replaced(6, "5"), "Error reading the number of atoms in the basis or different type of atoms"},
      {replaced(6, "0 3"), "The file contains no atoms"},
      {replaced(6, "-5 3"), "Error reading the number of atoms in the basis or different type of atoms"},
      {replaced(6, "2000000000 3"), "The file does not contain sufficient number of atams"},
      {replaced(7, "1 Al1 0.0 0.0"), "Error reading atom coordinates for atom #1"},
      {replaced(7, "1 Al1 0.0 0.0"), "Error reading atom coordinates for atom # 1", StructureTextReader::Record},
      {replaced(8, "2 Oxygen12 0.3 0 0.25"), "Error reading atom coordinates for atom #2"},
      {replaced(8, "2 O nan 0 0.25"), "Error reading atom coordinates for atom #2"},
      // The eleventh field, the drawing radius, beyond what a view can draw,
      // named with the range it is outside of.
      {replaced(8, "2 O 0.3 0 0.25 0.5 1 0.1 0.2 0.3 5e7"),
       "Error reading atom coordinates for atom #2: radius = 5e+07 Å is outside -1000 to 1000 Å"},
      {replaced(8, "2 O 0.3 0 0.25 0.5 1 0.1 0.2 0.3 -5e7"),
       "Error reading atom coordinates for atom # 2: radius = -5e+07 Å is outside -1000 to 1000 Å",
       StructureTextReader::Record},
      {replaced(8, "2 O 0.3 0 0.25 0.5 1 0.1 0.2 0.3 -1e20"),
       "Error reading atom coordinates for atom #2: radius = -1e+20 Å is outside -1000 to 1000 Å"},
      // A coordinate far beyond the cell, in lengths of its edge, as a CIF's
      // site is refused (a coordinate of 1e18 once made another crystal).
      {replaced(8, "2 O 1e18 0 0.25"),
       "Error reading atom coordinates for atom #2: the atom lies farther than 1e+06 Å from the origin (x = 4.75e+18 Å)"},
      {replaced(8, "2 O 0.3 -1e308 0.25"),
       "Error reading atom coordinates for atom #2: the atom lies farther than 1e+06 Å from the origin "
       "(y = -1e+308 of the cell's edge)"},
      {replaced(8, "2 O 0.3 0 80000"),
       "Error reading atom coordinates for atom # 2: the atom lies farther than 1e+06 Å from the origin (z = 1.0392e+06 Å)",
       StructureTextReader::Record},
      {replaced(8, "2 O 0.3 0 0.25 0.5 1 0.1 0.2 0.3 nan"), "Error reading atom coordinates for atom #2"},
      {replaced(8, "2 O 0.3 0 0.25 0.5 1 0.1 0.2 0.3 1e300"), "Error reading atom coordinates for atom #2"},
      {replaced(8, "2 Xx 0.3 0 0.25"), "Unsupported atomic element number: -1 from atomic symbol Xx for atom number 2"},
      {replaced(12, "Titan 1.2 35"), "Error reading the microscope information"},
      {replaced(12, "ThisMicroscopeNameIsLongerThanItsField 1.2 35 0.25"), "Error reading the microscope information"},
      {replaced(12, "\"Titan 1.2 35 0.25"), "Error reading the microscope information"},
      {replaced(13, "abc"), "Error reading the voltage"},
      {cut(13), "Error reading the voltage"},
      {cut(13), "The file does not contain enough data", StructureTextReader::Record},
      {replaced(14, "0.1"), "Error reading the Cent of Laue circle"},
      {cut(15), "Error reading the File. EOF found. Expected thickness information"},
      // A thickness series the simulation cannot run through, named as its
      // dialog names the fields.
      {replaced(15, "-5"), "Error reading the thickness information: Beg. Thickness = -5 Å is not 0 or more"},
      {replaced(15, "50,200,-10"),
       "Error reading the thickness information: Incremental Thickness = -10 Å is not 0 or more"},
      {replaced(15, "50,nan,10"),
       "Error reading the thickness information: Final Thickness = nan Å is below Beg. Thickness = 50 Å"},
      {cut(16), "Error reading the File. EOF found. Expected pendellosung flag information"},
      {replaced(17, "-3"), "Error reading the Pendellosung Option Indices"},
      {replaced(17, "30000"), "Error reading the Pendellosung Option Indices"},
      {replaced(19, "1 1"), "Error reading the Pendellosung Option Indices"},
      {cut(20), "Error reading the defocus information"},
      {cut(21), "Error reading microscope objective lens aperture"},
      {replaced(21, "none"), "Error reading microscope objective lens aperture"},
      {cut(22), "Error reading microscope information"},
      {replaced(22, " 0.5 -0.5 0"), "Error reading the center of the Laue circle and optic axis parameters"},
      {cut(24), "Error reading symmetry operator #2"},
      {cut(24), "Error reading symmetry operator # 2", StructureTextReader::Record},
      {replaced(24, "x,y"), "Error reading symmetry operator #2"},
      {replaced(23, QByteArray("x,y,z") + QByteArray(60, '+')), "Error reading symmetry operator #1"},
      {replaced(29, "7"), "Error reading the absorption parameters"},
  };
  for (const Case& c : cases) {
    TQuorixDataRec r;
    const ReadResult result = Read(c.text, r, c.reader);
    EXPECT_FALSE(result.valid) << c.message;
    EXPECT_FALSE(r.valid) << c.message;
    EXPECT_EQ(result.messages, QStringList{c.message});
  }
}

// A series whose end an earlier build rounded below its begin: the file
// opens, the series ends at its begin, and the log says so.
TEST(StructureTextFile, SeriesEndingBelowItsBeginEndsAtItsBegin) {
  EnsureCrystalResources();
  QList<QByteArray> lines = ReadBytes(CorpusPath("hexagonal_full.at")).split('\n');
  lines[15] = "767.918,760.239,7.679";
  TQuorixDataRec r;
  CapturingMessageSink sink;
  r.Initialize(false);
  ASSERT_TRUE(ReadStructureText(lines.join('\n').constData(), r, StructureTextReader::Document));
  EXPECT_TRUE(sink.messages().isEmpty());
  EXPECT_EQ(sink.log().count("The thickness series ends at 760.239 Å, below its begin of 767.918 Å: it ends at its begin"),
            1) << sink.log().toStdString();
  EXPECT_FLOAT_EQ(r.thickness[0], 767.918f);
  EXPECT_FLOAT_EQ(r.thickness[1], 767.918f);
  EXPECT_FLOAT_EQ(r.thickness[2], 7.679f);
}

TEST(StructureTextFile, WriterPathAndReadOnlyFiles) {
  EXPECT_EQ(StructureTextFilePath("/data/cells/zro2.txt"), "/data/cells/zro2.at");
  EXPECT_EQ(StructureTextFilePath("/data/cells/ZRO2.AT"), "/data/cells/ZRO2.AT");
  EXPECT_EQ(StructureTextFilePath("/data/cells/zro2"), "/data/cells/zro2.at");

  QTemporaryDir dir;
  const QString path = dir.filePath("locked.at");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old contents\n");
  }
  QFile::setPermissions(path, QFile::ReadOwner);
  CapturingMessageSink sink;
  EXPECT_FALSE(WriteStructureBytes(path, "new"));
  EXPECT_EQ(sink.messages(), QStringList{"You do not have the permission to modify existing file " + path});
  EXPECT_EQ(ReadBytes(path), "old contents\n");
  EXPECT_FALSE(WriteStructureBytes(dir.filePath("missing/folder/x.at"), "new"));
  EXPECT_EQ(sink.messages().last(), "Error opening the file " + dir.filePath("missing/folder/x.at"));
}

// Damaged files: every corpus file cut at many places, with bytes changed,
// lines repeated or dropped and numbers made huge; each reads to a valid
// record or to one message, never past a table (run under AddressSanitizer
// in scripts/test's sanitizer pass).
TEST(StructureTextFile, DamagedFilesReadCleanly) {
  EnsureCrystalResources();
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const char* replacements[] = {"-1", "0", "99999999999", "nan", "1e40", "\"", "-", ",", "x", "", "2147483647"};
  for (const char* name : kCorpus) {
    const QByteArray original = ReadBytes(CorpusPath(name));
    for (int trial = 0; trial < 400; ++trial) {
      QByteArray text = original;
      switch (trial % 5) {
        case 0:
          text.truncate(int(next() % text.size()));
          break;
        case 1:
          for (int k = 0; k < 4; ++k) text[int(next() % text.size())] = char(next() % 256);
          break;
        case 2: {
          QList<QByteArray> lines = text.split('\n');
          const int at = int(next() % lines.size());
          if (next() % 2)
            lines.removeAt(at);
          else
            lines.insert(at, lines[at]);
          text = lines.join('\n');
          break;
        }
        case 3: {
          // One number replaced by something hostile.
          QList<QByteArray> words = text.split(' ');
          words[int(next() % words.size())] = replacements[next() % std::size(replacements)];
          text = words.join(' ');
          break;
        }
        default:
          text.insert(int(next() % text.size()), QByteArray(int(next() % 300), char('0' + next() % 10)));
      }
      for (StructureTextReader reader : {StructureTextReader::Record, StructureTextReader::Document}) {
        TQuorixDataRec r;
        const ReadResult result = Read(text, r, reader);
        if (result.valid) {
          EXPECT_TRUE(result.messages.isEmpty());
          ASSERT_GE(r.numAtoms, 1);
          ASSERT_LE(r.numSymops, 200);
          for (int i = 0; i < r.numAtoms; ++i) ASSERT_TRUE(r.atoms[i].atomicNumber >= 1 && r.atoms[i].atomicNumber <= 92);
          // What was read writes and reads back.
          TQuorixDataRec back;
          EXPECT_TRUE(Read(Format(r, false), back, reader).valid);
        } else {
          EXPECT_EQ(result.messages.size(), 1);
        }
      }
    }
  }
}

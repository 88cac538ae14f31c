// The layered structure file: layers, paths, colours and a long stacking
// sequence written and read back; the old layout's relative layer names;
// damaged files refused with the message of their item; a layered file opened
// as a layered document; the document's
// writer (file name fix-up, microscope name, a save into a read-only folder
// that keeps the old file).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "crystal/TQuorixDataRec.h"
#include "simulation/document/LayeredStructureFile.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/StackingInfo.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/UnprivilegedUser.h"

namespace {

TLayerRecord* Layer(const QString& path, float thickness, QColor colour) {
  auto* layer = new TLayerRecord;
  layer->path = path;
  layer->thickness = thickness;
  layer->color = colour;
  return layer;
}

// Three layers, one path with blanks and one with a non-Latin letter, and a
// sequence of 65 entries.
void FillStacking(TStackingInfo& stacking) {
  stacking.layers << Layer("/data/run 1/slab A.pout", 1.5f, QColor::fromRgbF(1.0f, 0.5f, 0.0f))
                  << Layer("/data/slab2.pout", 2.25f, QColor::fromRgbF(0.2f, 0.4f, 0.6f))
                  << Layer(QString::fromUtf8("/data/\xc3\x85ngstr\xc3\xb6m.pout"), 3.0f, QColor::fromRgbF(0, 0, 1));
  for (int i = 0; i < 65; ++i) stacking.sequence << 1 + (i * 7) % 3;
}

QString WriteFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text);
  return path;
}

void ExpectSameLayers(const TStackingInfo& read, const TStackingInfo& written) {
  ASSERT_EQ(read.layers.size(), written.layers.size());
  for (qsizetype i = 0; i < read.layers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.layers[i]->path, written.layers[i]->path);
    EXPECT_FLOAT_EQ(read.layers[i]->thickness, written.layers[i]->thickness);
    EXPECT_NEAR(read.layers[i]->color.redF(), written.layers[i]->color.redF(), 0.006);
    EXPECT_NEAR(read.layers[i]->color.greenF(), written.layers[i]->color.greenF(), 0.006);
    EXPECT_NEAR(read.layers[i]->color.blueF(), written.layers[i]->color.blueF(), 0.006);
  }
  EXPECT_EQ(read.sequence, written.sequence);
}

TEST(LayeredStructureFile, WriteAndReadBack) {
  TQuorixDataRec values(false);
  values.a = 3.905f, values.b = 3.905f, values.c = 7.81f, values.gamma = 120.0f;
  values.gMax = 3.5f;
  std::strcpy(values.microscopeName, "Titan 80-300");
  values.voltage = 200.0f;
  values.defocus[0] = -100, values.defocus[1] = 100, values.defocus[2] = 10;
  values.pendellosung = true;
  values.AllocatePendellosung(2);
  values.pendellosungH[0] = 1, values.pendellosungK[1] = -2, values.pendellosungL[1] = 3;
  values.calculationState = 15;
  values.vibration[0] = 0.1f, values.vibration[1] = 0.2f, values.vibration[2] = 30.0f;
  values.absorptionMode = 2, values.absorptionParameter = 0.07f, values.absorptionOn = true;
  values.minLensIntensity = 10.0f;
  TStackingInfo stacking;
  FillStacking(stacking);

  const QByteArray text = FormatLayeredStructureText(values, &stacking, false);
  const QList<QByteArray> lines = text.split('\n');
  EXPECT_EQ(lines[0], "Quorin Layered Structure File");
  EXPECT_EQ(lines[2], "3.905000 3.905000 7.810000 90.000000 90.000000 120.000000");
  EXPECT_EQ(lines[5], "3 65");
  EXPECT_EQ(lines[6], "1.500000 \"/data/run 1/slab A.pout\" 1.00 0.50 0.00");
  // The sequence: 30, 30 and 5 entries a line.
  EXPECT_EQ(lines[9].split(' ').size() - 1, 30);
  EXPECT_EQ(lines[10].split(' ').size() - 1, 30);
  EXPECT_EQ(lines[11].split(' ').size() - 1, 5);
  EXPECT_TRUE(lines[12].startsWith("\"Titan 80-300\" ")) << lines[12].constData();

  TQuorixDataRec read(false);
  TStackingInfo readStacking;
  CapturingMessageSink sink;
  ASSERT_TRUE(ReadLayeredStructureText(text.constData(), "/somewhere/file.lay", read, readStacking));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  ExpectSameLayers(readStacking, stacking);
  EXPECT_TRUE(read.layered);
  EXPECT_STREQ(read.microscopeName, "Titan 80-300");
  EXPECT_FLOAT_EQ(read.c, 7.81f);
  EXPECT_FLOAT_EQ(read.gamma, 120.0f);
  EXPECT_FLOAT_EQ(read.gMax, 3.5f);
  EXPECT_FLOAT_EQ(read.voltage, 200.0f);
  EXPECT_FLOAT_EQ(read.defocus[2], 10.0f);
  ASSERT_EQ(read.numPendellosung, 2);
  EXPECT_EQ(read.pendellosungK[1], -2);
  EXPECT_EQ(read.calculationState, 31);  // 15 reads as 31
  EXPECT_FLOAT_EQ(read.vibration[2], 30.0f);
  EXPECT_EQ(read.absorptionMode, 2);
  EXPECT_FLOAT_EQ(read.absorptionParameter, 0.07f);
  EXPECT_TRUE(read.absorptionOn);
  EXPECT_FLOAT_EQ(read.minLensIntensity, 10.0f);
  EXPECT_EQ(read.monoLayer, 0);

  // Without layers and sequence, the microscope line follows the counts.
  TStackingInfo empty;
  const QByteArray bare = FormatLayeredStructureText(values, &empty, true);
  EXPECT_TRUE(bare.contains("\n0 0\n\"Titan 80-300\" "));
  ASSERT_TRUE(ReadLayeredStructureText(bare.constData(), "/x/bare.lay", read, readStacking));
  EXPECT_TRUE(readStacking.layers.isEmpty());
  EXPECT_TRUE(readStacking.sequence.isEmpty());
}

// The lines after the layers of a small file, for hand-made fixtures.
const char* kTail =
    "\"CM300\" 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
    "300.0\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\n3\n0 0 0\n1\n8\n";

TEST(LayeredStructureFile, OldLayoutResolvesLayerNamesBesideTheFile) {
  const QByteArray text = QByteArray("Quorix Layered Structure File\n1\n4 4 4 90 90 90\n2.0\n0 0 1\n3 4\n") +
                          "1.5 slab1 0 0\n2.0 /data/slab2.pout 1 1\n2.5 slab3.POUT\n1 2\n3 1\n" + kTail;
  TQuorixDataRec record(false);
  TStackingInfo stacking;
  ASSERT_TRUE(ReadLayeredStructureText(text.constData(), "/home/user/runs/stack.lay", record, stacking));
  ASSERT_EQ(stacking.layers.size(), 3);
  EXPECT_EQ(stacking.layers[0]->path, "/home/user/runs/slab1.pout");
  EXPECT_EQ(stacking.layers[1]->path, "/data/slab2.pout");
  EXPECT_EQ(stacking.layers[2]->path, "/home/user/runs/slab3.POUT");
  EXPECT_FLOAT_EQ(stacking.layers[2]->thickness, 2.5f);
  EXPECT_TRUE(stacking.layers[0]->color.isValid());
  EXPECT_EQ(stacking.sequence, (QList<int32_t>{1, 2, 3, 1}));
  EXPECT_EQ(record.calculationState, 3);

  // The current layout without colour values: a colour all the same.
  const QByteArray plain = QByteArray("Quorin Layered Structure File\n1\n4 4 4 90 90 90\n2.0\n0 0 1\n1 1\n") +
                           "1.5 \"/data/no colour.pout\"\n1\n" + kTail;
  ASSERT_TRUE(ReadLayeredStructureText(plain.constData(), "/x/y.lay", record, stacking));
  EXPECT_EQ(stacking.layers[0]->path, "/data/no colour.pout");
  EXPECT_TRUE(stacking.layers[0]->color.isValid());
}

TEST(LayeredStructureFile, DamagedFilesAreRefusedNamingTheItem) {
  const QByteArray head = "Quorin Layered Structure File\n1\n4 4 4 90 90 90\n2.0\n";
  struct Case {
    const char* name;
    QByteArray text;
    const char* message;
  };
  const Case cases[] = {
      {"only a thickness", head + "0 0 1\n1 1\n1.5\n1\n" + kTail,
       "Error reading the slicethicknesses or the names of the layers"},
      {"zone of two numbers", head + "0 1\n1 1\n1.5 \"a.pout\"\n1\n" + kTail, "Error reading the zone axis"},
      {"no counts", head + "0 0 1\nlayers\n" + kTail, "Error reading the number of phase gratings or number of slices"},
      {"more layers than lines", head + "0 0 1\n900 1\n1.5 \"a.pout\"\n1\n" + kTail,
       "Error reading the number of phase gratings or number of slices"},
      {"negative sequence length", head + "0 0 1\n1 -4\n1.5 \"a.pout\"\n" + kTail,
       "Error reading the number of phase gratings or number of slices"},
      {"sequence names layer 2 of 1", head + "0 0 1\n1 2\n1.5 \"a.pout\"\n1 2\n" + kTail,
       "Error reading the stacking sequence"},
      {"sequence entry not a number", head + "0 0 1\n1 2\n1.5 \"a.pout\"\n1 x\n" + kTail,
       "Error reading the stacking sequence"},
      {"negative thickness", head + "0 0 1\n1 1\n-1.5 \"a.pout\"\n1\n" + kTail,
       "Error reading the slicethicknesses or the names of the layers"},
      {"cell without volume", "Quorin Layered Structure File\n1\n4 0 4 90 90 90\n2.0\n0 0 1\n0 0\n" + QByteArray(kTail),
       "Error reading a,b,c,alpha,beta,gamma"},
      {"microscope line missing", head + "0 0 1\n1 1\n1.5 \"a.pout\"\n1\n", "Error reading the microscope information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQuorixDataRec record(false);
    TStackingInfo stacking;
    CapturingMessageSink sink;
    EXPECT_FALSE(ReadLayeredStructureText(c.text.constData(), "/x/bad.lay", record, stacking));
    EXPECT_FALSE(record.valid);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_EQ(sink.messages()[0], c.message);
  }
}

// A simulation holding layers, as a layered simulation does.
class StackedSimulation final : public TSimulation {
public:
  using TSimulation::TSimulation;
  TStackingInfo* GetStackingInfo() override { return &stacking; }
  TStackingInfo stacking;
};

const char* kCopper =
    "Quorin Structure File\n225\n3.615 3.615 3.615 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n1 1\n1 Cu 0 0 0 0.5 1\n"
    "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
    "300.0\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";

TEST(LayeredStructureFile, DocumentWritesItsLayersAndReadsThemBack) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  // A folder named like a structure file: only the file name is fixed up.
  QDir().mkpath(dir.filePath("run.xyz"));
  const QString source = WriteFile(dir.filePath("run.xyz/copper.at"), kCopper);
  auto document = std::make_unique<TQuorixDataObject>(source);
  delete document->mSimulation;
  auto* simulation = new StackedSimulation(document.get());
  document->mSimulation = simulation;
  document->mLayered = true;
  FillStacking(simulation->stacking);
  document->mMicroscope->name = "A microscope with a name far longer than its field";

  CapturingMessageSink sink;
  ASSERT_TRUE(document->WriteLayeredStructureFile(dir.filePath("run.xyz/stack.xyz")));
  const QString path = dir.filePath("run.xyz/stack.lay");
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_STREQ(document->mTitle, "Quorin Layered Structure File");
  EXPECT_EQ(document->mMicroscope->name, "A microscope with a name far lo");  // as written

  // The document's reader takes the file back into its record.
  document->mFilePath = path;
  delete document->mRecord;
  document->mRecord = new TQuorixDataRec(false);
  ASSERT_TRUE(document->ReadLayeredStructureFile());
  ASSERT_NE(document->mRecord->stacking, nullptr);
  ExpectSameLayers(*document->mRecord->stacking, simulation->stacking);
  EXPECT_FLOAT_EQ(document->mRecord->a, 3.615f);
  EXPECT_FLOAT_EQ(document->mRecord->gMax, float(document->mSpecimen->mGMax));
  EXPECT_STREQ(document->mRecord->microscopeName, "A microscope with a name far lo");
  delete document->mRecord->stacking;
  document->mRecord->stacking = nullptr;
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();

  // A save into a read-only folder says so and keeps the old file.
  const QByteArray before = ReadBytes(path);
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
  QFile::setPermissions(dir.filePath("run.xyz"), QFileDevice::Permissions(0x5555));
  simulation->stacking.sequence.clear();
  const bool ran = AsUnprivilegedUser([&] {
    EXPECT_FALSE(document->WriteLayeredStructureFile(path));
    EXPECT_EQ(ReadBytes(path), before);
  });
  QFile::setPermissions(dir.filePath("run.xyz"), QFileDevice::Permissions(0x7755));
  if (!ran) GTEST_SKIP() << "running as root without the right to switch to the user nobody";
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error opening or creating the file " + LayeredStructureFilePath(path)))
      << sink.messages()[0].toStdString();
}

// A layered file opens as a document whose layered simulation holds the
// file's layers and sequence; a copy of the document stays layered, and the
// document writes the same layers back.
TEST(LayeredStructureFile, ALayeredFileOpensAsALayeredDocument) {
  EnsureCrystalResources();
  QTemporaryDir dir;
  const QByteArray text = QByteArray("Quorin Layered Structure File\n1\n4 4 4 90 90 90\n2.0\n0 0 1\n2 2\n") +
                          "1.5 \"/data/a.pout\" 1 0 0\n2.0 \"/data/b.pout\" 0 0 1\n2 1\n" + kTail;
  const QString path = WriteFile(dir.filePath("stack.lay"), text);
  CapturingMessageSink sink;
  auto document = std::make_unique<TQuorixDataObject>(path);
  auto* layered = dynamic_cast<TLayeredSimulation*>(document->mSimulation);
  ASSERT_NE(layered, nullptr) << sink.log().toStdString();
  ASSERT_NE(layered->GetStackingInfo(), nullptr);
  EXPECT_EQ(layered->GetStackingInfo()->layers.size(), 2);
  EXPECT_EQ(layered->GetStackingInfo()->sequence, (QList<int32_t>{2, 1}));
  EXPECT_FLOAT_EQ(layered->GetSpecimenThickness(), 3.5f);

  TQuorixDataObject copy(document.get());
  auto* copied = dynamic_cast<TLayeredSimulation*>(copy.mSimulation);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied->GetStackingInfo(), layered->GetStackingInfo());
  EXPECT_EQ(copied->GetStackingInfo()->sequence, layered->GetStackingInfo()->sequence);

  const QString written = dir.filePath("again.lay");
  ASSERT_TRUE(document->WriteLayeredStructureFile(written));
  auto reread = std::make_unique<TQuorixDataObject>(written);
  auto* again = dynamic_cast<TLayeredSimulation*>(reread->mSimulation);
  ASSERT_NE(again, nullptr);
  ExpectSameLayers(*again->GetStackingInfo(), *layered->GetStackingInfo());
}

}  // namespace

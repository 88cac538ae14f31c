// The simulation result files: the header as an independent reader sees it,
// records written and loaded back, the header check, the free reader's
// images and stacks, and files that are short, damaged or someone else's.
// The damaged-file cases are meant to run under AddressSanitizer too.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/numeric/TArray.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/ResultFileImages.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// A simulation of a 5.43 Å cubic cell along [001] on an nx × ny grid whose
// result files are "si.*" in a temporary folder.
struct ResultFilesFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TSimulation simulation;

  explicit ResultFilesFixture(int nx = 8, int ny = 6) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(5.43, 5.43, 5.43, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    simulation.fSpecimen = specimen.get();
    simulation.fZoneAxis = zone;
    simulation.fNx = nx;
    simulation.fNy = ny;
    simulation.fGMax = 2.5f;
    simulation.SetFilePath(dir.filePath("si.at"));
  }
  ~ResultFilesFixture() { simulation.fSpecimen = nullptr; }

  // Record n: element (x, y) = (n + 1) (x + 10 y) + i (n − y).
  TArray* wave(int n) const {
    auto* array = new TArray(simulation.fNx, simulation.fNy, ComplexArraySpace);
    for (int y = 0; y < simulation.fNy; ++y)
      for (int x = 0; x < simulation.fNx; ++x) {
        Cmplx& z = array->ComplexData()[y * simulation.fNx + x];
        z.re = float((n + 1) * (x + 10 * y));
        z.im = float(n - y);
      }
    return array;
  }

  // Writes `records` exit waves to ".mout" as a calculation does.
  void writeExitWaves(int records) {
    ASSERT_TRUE(simulation.OpenExitWaveFunctionFile(kWriteFile));
    for (int n = 0; n < records; ++n) {
      delete simulation.fWaveFunction;
      simulation.fWaveFunction = wave(n);
      ASSERT_TRUE(simulation.StoreExitWaveFunction());
    }
    ASSERT_TRUE(simulation.FinishExitWaveFunctionFile());
  }

  QString path(const char* extension) const { return simulation.ResultFilePath(extension); }
};

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Stdout of the independent reader, or empty when python or numpy is missing.
QStringList IndependentReading(const QString& path) {
  if (!QFile::exists("/usr/bin/python3")) return {};
  QProcess python;
  python.start("/usr/bin/python3", {SourceTreePath("tests/simulation/fixtures/check_result_file.py"), path});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return {};
  return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(ResultFiles, ExitWaveFileAsAnIndependentReaderSeesIt) {
  ResultFilesFixture f(256, 256);
  f.simulation.fZoneAxis = TVector{1, -1, 2, 0};
  f.writeExitWaves(12);
  EXPECT_EQ(QFileInfo(f.path(".mout")).size(), 80 + 12 * 524288);

  const QStringList lines = IndependentReading(f.path(".mout"));
  if (lines.isEmpty()) GTEST_SKIP() << "python3 with numpy is needed for the independent reading";
  ASSERT_EQ(lines.size(), 2 + 12);
  EXPECT_EQ(lines[0], "QUORIXSIM-1 1 -1 2 256 256 1 1 5.4300 5.4300 90.0000 2.5000");
  EXPECT_EQ(lines[1], QString("12 %1").arg(80 + 12 * 524288));
  for (int n = 0; n < 12; ++n) {
    // Sums over the 256 × 256 record of (n + 1)(x + 10 y) and n − y.
    const double re = (n + 1) * (256.0 * 255 * 256 / 2 + 10.0 * 256 * 255 * 256 / 2);
    const double im = 256.0 * (256.0 * n - 255 * 256 / 2);
    const QStringList parts = lines[2 + n].split(' ');
    ASSERT_EQ(parts.size(), 5);
    EXPECT_NEAR(parts[2].toDouble(), re, 1e-5 * re) << n;
    EXPECT_NEAR(parts[3].toDouble(), im, 1e-5 * std::fabs(im) + 1) << n;
    EXPECT_EQ(parts[4].toDouble(), (n + 1) * (3 + 50)) << n; // x = 3, y = 5
  }
}

TEST(ResultFiles, RecordsWrittenAreLoadedBack) {
  ResultFilesFixture f;
  f.writeExitWaves(3);
  ASSERT_TRUE(f.simulation.OpenExitWaveFunctionFile(kReadFile));
  EXPECT_EQ(f.simulation.fInputHeaderKind, kResultHeader);
  for (int n : {2, 0, 1}) {
    ASSERT_TRUE(f.simulation.LoadExitWaveFunction(n));
    std::unique_ptr<TArray> expected(f.wave(n));
    EXPECT_EQ(std::memcmp(f.simulation.fWaveFunction->data, expected->data, size_t(expected->CountedBytes())), 0) << n;
  }
  EXPECT_FALSE(f.simulation.LoadExitWaveFunction(3)); // beyond the file
  f.simulation.CloseExitWaveFunctionFile();

  // A negative index reads record 0; the display loader transforms on request.
  std::unique_ptr<TArray> first(f.simulation.ImageLoadExitWaveFunction(-4, kExitWaveComplex, kRealSpace));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ComplexData()[8 + 3].re, 3.0f + 10.0f); // x = 3, y = 1 of record 0
  std::unique_ptr<TArray> amplitude(f.simulation.ImageLoadExitWaveFunction(1, kExitWaveAmplitude, kRealSpace));
  ASSERT_TRUE(amplitude);
  EXPECT_FALSE(amplitude->IsComplex());
  EXPECT_FLOAT_EQ(amplitude->data[8 * 2 + 1], std::hypot(2.0f * 21.0f, -1.0f)); // x = 1, y = 2 of record 1
  std::unique_ptr<TArray> spectrum(f.simulation.ImageLoadExitWaveFunction(0, kExitWaveIntensity, kReciprocalSpace));
  ASSERT_TRUE(spectrum);
  EXPECT_TRUE(spectrum->IsComplex());

  // Potentials: a real array is stored complex and read back as such.
  TArray potential(8, 6, RealArraySpace);
  for (int i = 0; i < potential.Count(); ++i) potential.data[i] = float(i);
  ASSERT_TRUE(f.simulation.StorePotential(&potential));
  ASSERT_TRUE(f.simulation.OpenPotentialFile(kReadFile));
  ASSERT_TRUE(f.simulation.LoadPotential(0));
  EXPECT_EQ(f.simulation.fPotential->ComplexData()[47].re, 47.0f);
  EXPECT_FALSE(f.simulation.LoadPotential(1));
  f.simulation.ClosePotentialFile();
}

TEST(ResultFiles, PotentialSlicesAreAppendedAfterTheHeaderInSliceOrder) {
  ResultFilesFixture f;
  EXPECT_FALSE(f.simulation.StorePotential()); // no file open
  ASSERT_TRUE(f.simulation.OpenPotentialFile(kWriteFile));
  EXPECT_FALSE(f.simulation.StorePotential()); // no potential yet
  for (int n = 0; n < 3; ++n) {
    delete f.simulation.fPotential;
    f.simulation.fPotential = f.wave(n);
    ASSERT_TRUE(f.simulation.StorePotential()) << n;
  }
  // A real slice is written complex (imaginary part zero).
  delete f.simulation.fPotential;
  f.simulation.fPotential = new TArray(8, 6, RealArraySpace);
  for (int i = 0; i < 48; ++i) f.simulation.fPotential->data[i] = float(-i);
  ASSERT_TRUE(f.simulation.StorePotential());
  // A slice of another size would not fit the header: refused, nothing written.
  delete f.simulation.fPotential;
  f.simulation.fPotential = new TArray(6, 8, ComplexArraySpace);
  EXPECT_FALSE(f.simulation.StorePotential());
  ASSERT_TRUE(f.simulation.FinishPotentialFile());
  EXPECT_EQ(QFileInfo(f.path(".pout")).size(), 80 + 4 * 8 * 6 * 8);

  const QByteArray bytes = readAll(f.path(".pout"));
  ResultFileHeader header;
  ASSERT_TRUE(DecodeResultHeader(bytes, header));
  EXPECT_EQ(header.kind, ResultFileHeader::kCurrent);
  EXPECT_TRUE(header.complex);
  EXPECT_EQ(header.nx, 8);
  EXPECT_EQ(header.ny, 6);

  ASSERT_TRUE(f.simulation.OpenPotentialFile(kReadFile));
  for (int n : {2, 0, 1}) {
    ASSERT_TRUE(f.simulation.LoadPotential(n));
    std::unique_ptr<TArray> expected(f.wave(n));
    EXPECT_EQ(std::memcmp(f.simulation.fPotential->data, expected->data, size_t(expected->CountedBytes())), 0) << n;
  }
  ASSERT_TRUE(f.simulation.LoadPotential(3));
  EXPECT_EQ(f.simulation.fPotential->ComplexData()[47].re, -47.0f);
  EXPECT_EQ(f.simulation.fPotential->ComplexData()[47].im, 0.0f);
  EXPECT_FALSE(f.simulation.LoadPotential(4));
  f.simulation.ClosePotentialFile();
}

TEST(ResultFiles, AnotherSimulationsFileIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(TSimulation&)> change; // the reading simulation differs so
    const char* message;                      // start of the message; null: accepted
  };
  const Case cases[] = {
      {"same", [](TSimulation&) {}, nullptr},
      {"zone", [](TSimulation& s) { s.fZoneAxis = TVector{1, 1, 0, 0}; },
       "The Zone [0,0,1] in the input file does not match current ZONE [1,1,0]: "},
      {"size", [](TSimulation& s) { s.fNx = 16; }, "The Size (8 by 6) of input file does not match current Settings (16,6) : "},
      {"a within 0.1", [](TSimulation& s) { s.fSpecimen->mA = 5.52; }, nullptr},
      {"a", [](TSimulation& s) { s.fSpecimen->mA = 5.55; }, "The lattice parameter A (5.55) does not match the file (5.43): "},
      {"b", [](TSimulation& s) { s.fSpecimen->mB = 5.0; }, "The lattice parameter B (5.00) does not match the file (5.43): "},
      {"gamma", [](TSimulation& s) { s.fSpecimen->mGamma = 120 * Pi / 180; },
       "The lattice parameter gamma (120.00) does not match the file (90.00): "},
      {"g-max", [](TSimulation& s) { s.fGMax = 3.0f; }, "The g-max (3.00) does not match the file (2.50): "},
  };
  for (const Case& c : cases) {
    ResultFilesFixture f;
    f.writeExitWaves(2);
    c.change(f.simulation);
    const uint16_t calculated = kStatusNothing | kStatusPotentials | kStatusExitWaves | kStatusImages;
    f.simulation.fStatus = calculated;
    CapturingMessageSink sink;
    const bool opened = f.simulation.OpenExitWaveFunctionFile(kReadFile);
    std::unique_ptr<TArray> shown(f.simulation.ImageLoadExitWaveFunction(0, kExitWaveComplex, kRealSpace));
    if (!c.message) {
      EXPECT_TRUE(opened) << c.what;
      EXPECT_TRUE(shown) << c.what;
      EXPECT_TRUE(sink.messages().isEmpty()) << c.what;
      EXPECT_EQ(f.simulation.fStatus, calculated) << c.what;
    } else {
      EXPECT_FALSE(opened) << c.what;
      EXPECT_FALSE(shown) << c.what;
      ASSERT_EQ(sink.messages().size(), 2) << c.what;
      EXPECT_EQ(sink.messages()[0], c.message) << c.what;
      // The stored results cannot be read: nothing counts as calculated, so
      // Full Calculation is offered, and the log says so.
      EXPECT_EQ(f.simulation.fStatus, kStatusNothing) << c.what;
      EXPECT_TRUE(sink.log().contains(
          "The results in si.mout were calculated with other settings; Calculate > Full Calculation calculates them "
          "again\n"))
          << sink.log().toStdString();
    }
    f.simulation.CloseExitWaveFunctionFile();
  }
}

TEST(ResultFiles, FileWithoutHeaderIsReadAsWholeRawRecords) {
  ResultFilesFixture f(4, 2);
  // Two and a half records of 4 × 2 complex pixels, no magic.
  QByteArray bytes(int(2.5 * 64), '\0');
  for (int i = 0; i < bytes.size() / 4; ++i) {
    const float v = float(i);
    std::memcpy(bytes.data() + 4 * i, &v, 4);
  }
  writeAll(f.path(".mout"), bytes);
  ASSERT_TRUE(f.simulation.OpenExitWaveFunctionFile(kReadFile));
  EXPECT_EQ(f.simulation.fInputHeaderKind, kNoResultHeader);
  ASSERT_TRUE(f.simulation.LoadExitWaveFunction(1));
  EXPECT_EQ(f.simulation.fWaveFunction->data[0], 16.0f);
  EXPECT_FALSE(f.simulation.LoadExitWaveFunction(2)); // only half of it is there
  f.simulation.CloseExitWaveFunctionFile();
}

TEST(ResultFiles, FreeReaderGivesAFlippedCalibratedStack) {
  ResultFilesFixture f(256, 256);
  f.writeExitWaves(12);
  TImage* image = imageFromSimulationFile(f.path(".mout"));
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->mImageStack);
  TImageStack* stack = image->mImageStack;
  EXPECT_EQ(stack->NumberOfImages(), 12);
  EXPECT_EQ(stack->mName, "si.mout");
  TImage* last = stack->GetImage(11);
  EXPECT_FLOAT_EQ(last->mCalibrationX, 5.43f / 256);
  EXPECT_EQ(last->mCalibrationUnit, kAngstrom);
  EXPECT_FALSE(last->mModified);
  // The picture shows fraction y = 1 - r/H on row r: the record's row j is
  // picture row (H - j) mod H, so the cell origin (row 0) stays on row 0,
  // y = 1/2 on row 128, and element (3, 5) is at row 251.
  struct Row {
    int record, picture;
  } rows[] = {{0, 0}, {5, 251}, {128, 128}, {255, 1}};
  for (const Row& r : rows) {
    const Cmplx& z = last->mArray->ComplexData()[r.picture * 256 + 3];
    EXPECT_EQ(z.re, 12.0f * (3 + 10 * r.record)) << r.record;
    EXPECT_EQ(z.im, 11.0f - r.record) << r.record;
  }
  DeleteImageWithOwner(image);

  // One record gives a plain image named after the file.
  ResultFilesFixture g;
  g.writeExitWaves(1);
  TImage* single = imageFromSimulationFile(g.path(".mout"));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->mImageStack, nullptr);
  EXPECT_EQ(single->GetName(), "si.mout");
  DeleteImageWithOwner(single);
}

TEST(ResultFiles, OldHeaderFileReadsFromByte32WithUnitSampling) {
  ResultFilesFixture f(4, 2);
  f.writeExitWaves(2);
  QByteArray bytes = readAll(f.path(".mout"));
  // The old form: "QUORIXSIM" without "-1", no cell, records from byte 32.
  QByteArray old = bytes.left(32);
  std::memcpy(old.data(), "QUORIXSIM\0\0\0", 12);
  std::memset(old.data() + 25, 0, 7);
  old += bytes.mid(80);
  old += QByteArray(48, '\0'); // the count still comes from the size less 80
  const QString path = f.dir.filePath("old.mout");
  writeAll(path, old);
  TImage* image = imageFromSimulationFile(path);
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->mImageStack);
  EXPECT_EQ(image->mImageStack->NumberOfImages(), 2);
  EXPECT_EQ(image->mCalibrationX, 1.0f);
  EXPECT_EQ(image->mGamma, 90.0f);
  // Record 0, element (1, 0) at the cell origin's row: row 0; element
  // (1, 1) on row (2 - 1) mod 2 = 1.
  EXPECT_EQ(image->mArray->ComplexData()[0 * 4 + 1].re, 1.0f);
  EXPECT_EQ(image->mArray->ComplexData()[1 * 4 + 1].re, 11.0f);
  DeleteImageWithOwner(image);

  // A simulation takes the old header too (one that has not written the
  // file itself in this session: the old file is none of its runs').
  f.simulation.fResultIdentities.clear();
  QFile::remove(f.path(".mout"));
  writeAll(f.path(".mout"), old.left(32 + 2 * 64));
  ASSERT_TRUE(f.simulation.OpenExitWaveFunctionFile(kReadFile));
  EXPECT_EQ(f.simulation.fInputHeaderKind, kOldResultHeader);
  ASSERT_TRUE(f.simulation.LoadExitWaveFunction(1));
  EXPECT_EQ(f.simulation.fWaveFunction->data[2], 2.0f * 1);
  f.simulation.CloseExitWaveFunctionFile();

  // Cut short anywhere: only whole records after byte 32 are read.
  for (int length = 9; length < old.size(); length += 5) {
    const QByteArray cut = old.left(length);
    writeAll(path, cut);
    CapturingMessageSink sink;
    TImage* shown = imageFromSimulationFile(path);
    if (shown) {
      const int images = shown->mImageStack ? shown->mImageStack->NumberOfImages() : 1;
      EXPECT_LE(32 + images * 64, length) << length;
    }
    DeleteImageWithOwner(shown);
    writeAll(f.path(".mout"), cut);
    if (f.simulation.OpenExitWaveFunctionFile(kReadFile)) {
      const int whole = length >= 32 ? (length - 32) / 64 : 0;
      for (int n = 0; n < 3; ++n) EXPECT_EQ(f.simulation.LoadExitWaveFunction(n), n < whole) << length << " " << n;
    } else {
      EXPECT_LT(length, 32) << length;
    }
    f.simulation.CloseExitWaveFunctionFile();
  }
}

TEST(ResultFiles, ShortAndDamagedFilesAreRefused) {
  ResultFilesFixture f(4, 2);
  f.writeExitWaves(3);
  const QByteArray good = readAll(f.path(".mout"));
  ASSERT_EQ(good.size(), 80 + 3 * 64);
  const QString path = f.dir.filePath("damaged.mout");

  // Cut short at every length: the header or the last record is incomplete.
  for (int length = 0; length < good.size(); length += 7) {
    writeAll(path, good.left(length));
    CapturingMessageSink sink;
    TImage* image = imageFromSimulationFile(path);
    if (length >= 80 + 2 * 64) {
      // Two whole records with a cut third: the two are read.
      ASSERT_TRUE(image) << length;
      EXPECT_EQ(image->mImageStack->NumberOfImages(), 2) << length;
    } else if (length >= 80 + 64) {
      ASSERT_TRUE(image) << length; // one whole record
      EXPECT_EQ(image->mImageStack, nullptr) << length;
    } else if (length >= 11) {
      EXPECT_FALSE(image) << length;
      ASSERT_FALSE(sink.messages().isEmpty()) << length;
      EXPECT_TRUE(sink.messages().last().startsWith("Error reading the file " + path)) << length;
    }
    DeleteImageWithOwner(image);
    writeAll(f.path(".mout"), good.left(length));
    if (f.simulation.OpenExitWaveFunctionFile(kReadFile)) {
      const int whole = length >= 80 ? (length - 80) / 64 : 0;
      for (int n = 0; n < 3; ++n) EXPECT_EQ(f.simulation.LoadExitWaveFunction(n), n < whole) << length << " " << n;
    }
    f.simulation.CloseExitWaveFunctionFile();
  }

  // Header fields that do not fit the file.
  struct Patch {
    const char* what;
    int offset;
    int16_t value;
  };
  const Patch patches[] = {
      {"zero width", 18, 0},          {"negative height", 20, -2}, {"count beyond the file", 22, 5},
      {"negative count", 22, -1},     {"huge width", 18, 32767},
  };
  for (const Patch& p : patches) {
    QByteArray bytes = good;
    qToLittleEndian<qint16>(p.value, bytes.data() + p.offset);
    writeAll(path, bytes);
    CapturingMessageSink sink;
    TImage* image = imageFromSimulationFile(path);
    EXPECT_FALSE(image) << p.what;
    DeleteImageWithOwner(image);
    ASSERT_EQ(sink.messages().size(), 1) << p.what;
    EXPECT_TRUE(sink.messages()[0].startsWith("Error reading the file " + path)) << p.what;
    // The simulation's own loaders refuse it too (size or count differ).
    writeAll(f.path(".mout"), bytes);
    EXPECT_FALSE(f.simulation.OpenExitWaveFunctionFile(kReadFile)) << p.what;
  }
}

TEST(ResultFiles, OutputFileNotWritableIsReported) {
  ResultFilesFixture f;
  f.writeExitWaves(1);
  QFile::setPermissions(f.path(".mout"), QFileDevice::ReadOwner);
  CapturingMessageSink sink;
  EXPECT_FALSE(f.simulation.OpenExitWaveFunctionFile(kWriteFile));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "You do not have the permission to modify existing file " + f.path(".mout"));
  EXPECT_EQ(QFileInfo(f.path(".mout")).size(), 80 + 8 * 6 * 8); // untouched
  QFile::remove(f.path(".pout"));
  EXPECT_FALSE(f.simulation.OpenPotentialFile(kReadFile));
  EXPECT_EQ(sink.messages().last(), "Input File does not exist " + f.path(".pout"));
}

// A file of a result file's name that this program did not write as a
// result file is never replaced: the open is refused with a message naming
// it. An earlier result file, or an empty file, is replaced.
TEST(ResultFiles, AUsersOwnFileOfTheResultNameIsLeftAsItIs) {
  ResultFilesFixture f;
  const QByteArray notes = "my own notes on this structure\n";
  writeAll(f.path(".mout"), notes);
  CapturingMessageSink sink;
  EXPECT_FALSE(f.simulation.OpenExitWaveFunctionFile(kWriteFile));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages()[0], "The file " + f.path(".mout") +
                                    " was not written by this program as a result file: it is left as it is, and "
                                    "nothing is written in its place");
  QFile kept(f.path(".mout"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), notes);
  kept.close();

  writeAll(f.path(".mout"), QByteArray());
  EXPECT_TRUE(f.simulation.OpenExitWaveFunctionFile(kWriteFile));
  f.simulation.CloseExitWaveFunctionFile();
  f.writeExitWaves(1);
  EXPECT_TRUE(f.simulation.OpenExitWaveFunctionFile(kWriteFile));
  f.simulation.CloseExitWaveFunctionFile();
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST(ResultFiles, ImagesAndFocusesAreNumberedThicknessMajor) {
  TSimulation simulation;
  simulation.fNumFocus = 3;
  simulation.fFocusStart = -100;
  simulation.fFocusStep = 50;
  simulation.fThicknessStart = 20;
  simulation.fThicknessStep = 10;
  simulation.fThicknessEnd = 45;
  simulation.fNumThickness = 4; // exit waves at 20, 30, 40 and the final 45
  EXPECT_EQ(simulation.GetImageThickness(7), 40.0f); // 7 / 3 = 2
  EXPECT_EQ(simulation.GetImageThickness(10), 45.0f);
  EXPECT_EQ(simulation.GetImageFocus(7), -50.0f);    // 7 mod 3 = 1
}

TEST(ResultFiles, ExitWavesShownAtALowerResolutionLoseTheirFineDetail) {
  ResultFilesFixture f(16, 16);
  // 1 + cos(2π·4x/16): frequencies 0 and ±4 a* (4 / 5.43 Å⁻¹ ≈ 0.74 Å⁻¹).
  TArray wave(16, 16, ComplexArraySpace);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) wave.ComplexData()[y * 16 + x] = Cmplx{1.0f + float(std::cos(2 * Pi * 4 * x / 16)), 0.0f};
  ASSERT_TRUE(f.simulation.StoreExitWaveFunction(&wave));
  gExitWFResolutionLimited = true;
  gExitWFResolution = 0.5f;
  std::unique_ptr<TArray> limited(f.simulation.ImageLoadExitWaveFunction(0, kExitWaveComplex, kRealSpace));
  gExitWFResolution = 1.0f;
  std::unique_ptr<TArray> kept(f.simulation.ImageLoadExitWaveFunction(0, kExitWaveAmplitude, kRealSpace));
  gExitWFResolutionLimited = false;
  ASSERT_TRUE(limited && kept);
  for (int x = 0; x < 16; ++x) {
    EXPECT_NEAR(limited->ComplexData()[3 * 16 + x].re, 1.0f, 1e-5) << x;
    EXPECT_NEAR(kept->data[3 * 16 + x], std::fabs(1.0 + std::cos(2 * Pi * 4 * x / 16)), 1e-5) << x;
  }
}

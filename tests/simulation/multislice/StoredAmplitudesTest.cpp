// Stored beam amplitudes: recording per slice, the ".aout" file as numpy
// reads it, its thickness axis, and short or damaged files.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>

#include "core/numeric/TArray.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/StoredAmplitudes.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

// A simulation of B beams over S slices with amplitudes (s + 1, b / 10).
struct AmplitudeFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;

  AmplitudeFixture(int beams, int slices) {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(4, 5, 6, 90, 90, 90, 1, false, {{"Si", 0, 0, 0}}));
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    simulation.fNx = 64;
    simulation.fNy = 32;
    simulation.fGMax = 2.0f;
    simulation.fSliceThickness = 1.5f;
    simulation.fTotalSlices = slices;
    simulation.fNumStoredBeams = beams;
    simulation.fStoredBeamIndices = new TStoredBeam[size_t(beams)];
    for (int b = 0; b < beams; ++b) simulation.fStoredBeamIndices[b] = TStoredBeam{double(b), double(-b), double(2 * b), 0};
    simulation.fStoredAmplitudes = new TArray(beams * slices, ComplexArraySpace);
    for (int s = 0; s < slices; ++s)
      for (int b = 0; b < beams; ++b) simulation.fStoredAmplitudes->ComplexData()[s * beams + b] = Cmplx{float(s + 1), b / 10.0f};
    simulation.SetFilePath(dir.filePath("gaas.at"));
  }
  ~AmplitudeFixture() {
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }
};

// A simulation whose slices are layers of their own thickness.
class LayeredIncrements : public TSimulation {
public:
  std::vector<float> StoredAmplitudeIncrements() const override { return {2, 3, 2}; }
};

void writeDamagedFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

} // namespace

TEST(StoredAmplitudes, FileReadsBackAsANumpyStructuredArray) {
  AmplitudeFixture f(3, 100);
  ASSERT_TRUE(f.simulation.WriteStoredAmplitudes());
  EXPECT_EQ(f.simulation.fStoredAmplitudes, nullptr); // released
  const QString path = f.simulation.ResultFilePath(".aout");
  EXPECT_EQ(QFileInfo(path).size(), 2890);
  EXPECT_EQ(AmplitudeFileBytes(3, 100), 2890);

  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is needed";
  const QString script = R"(
import sys
try:
    import numpy as np
except ImportError:
    sys.exit(77)
B, S = 3, 100
dt = np.dtype([('skip', 'V40'), ('cell', '<f4', 3), ('grid', '<i2', 2), ('kv', '<f4'), ('B', '<i2'), ('S', '<i2'),
               ('dz', '<f4'), ('gmax', '<f4'), ('h', '<i2', B), ('k', '<i2', B), ('l', '<i2', B),
               ('amp', '<f4', (S, B, 2)), ('inc', '<f4', S)])
r = np.fromfile(sys.argv[1], dtype=dt)[0]
print(*[round(float(x), 4) for x in r['cell']], *r['grid'], round(float(r['kv']), 1), r['B'], r['S'],
      float(r['dz']), float(r['gmax']), *r['h'], *r['k'], *r['l'], float(r['amp'][42, 2, 0]),
      round(float(r['amp'][42, 2, 1]), 4), float(r['inc'].sum()))
)";
  QProcess python;
  python.start("/usr/bin/python3", {"-c", script, path});
  ASSERT_TRUE(python.waitForFinished(60000));
  if (python.exitCode() == 77) GTEST_SKIP() << "numpy is needed";
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            "4.0 5.0 6.0 64 32 300.0 3 100 1.5 2.0 0 1 2 0 -1 -2 0 2 4 43.0 0.2 150.0");
}

TEST(StoredAmplitudes, ThicknessAxisAddsTheIncrementsOfEachSlice) {
  AmplitudeFixture f(2, 3);
  LayeredIncrements layered;
  std::swap(layered.fStoredAmplitudes, f.simulation.fStoredAmplitudes);
  std::swap(layered.fStoredBeamIndices, f.simulation.fStoredBeamIndices);
  layered.fNumStoredBeams = 2;
  layered.fTotalSlices = 3;
  layered.fSliceThickness = 1.5f;
  layered.SetFilePath(f.dir.filePath("layers.at"));
  ASSERT_TRUE(layered.WriteStoredAmplitudes());

  TAmplitudeDataRecord record;
  TArray* amplitudes = nullptr;
  ASSERT_TRUE(ReadStoredAmplitudes(layered.ResultFilePath(".aout"), record, &amplitudes));
  std::unique_ptr<TArray> owned(amplitudes);
  ASSERT_EQ(record.numThicknesses, 3);
  EXPECT_EQ(record.numBeams, 2);
  EXPECT_EQ(std::vector<float>(record.thicknesses->data, record.thicknesses->data + 3), std::vector<float>({2, 5, 7}));
  EXPECT_EQ(record.beams[1].l, 2.0);
  EXPECT_EQ(amplitudes->ComplexData()[2 * 2 + 1].re, 3.0f);

  // A copy takes its own beams and thicknesses, not the amplitudes.
  TAmplitudeDataRecord copy;
  copy = record;
  EXPECT_NE(copy.beams, record.beams);
  EXPECT_EQ(copy.thicknesses->data[2], 7.0f);
  EXPECT_EQ(copy.amplitudes, nullptr);

  // The plot reads the file and hands the record to the window.
  QString title;
  int beams = 0;
  AmplitudeWindowHook previous = SetAmplitudeWindowHook([&](const TAmplitudeDataRecord& shown, const QString& t) {
    title = t;
    beams = shown.numBeams;
  });
  EXPECT_TRUE(layered.PlotAmplitudesAndPhases());
  SetAmplitudeWindowHook(previous);
  EXPECT_EQ(title, "Pendellossung Plots - layers");
  EXPECT_EQ(beams, 2);
  EXPECT_EQ(layered.fStoredAmplitudes, nullptr);
}

TEST(StoredAmplitudes, ShortOrDamagedFilesAreRefused) {
  AmplitudeFixture f(3, 10);
  ASSERT_TRUE(f.simulation.WriteStoredAmplitudes());
  const QString path = f.simulation.ResultFilePath(".aout");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray good = file.readAll();
  file.close();
  const int withoutIncrements = int(AmplitudeFileBytes(3, 10) - 40);
  const QString damaged = f.dir.filePath("damaged.aout");
  for (int length = 0; length <= good.size(); length += 5) {
    writeDamagedFile(damaged, good.left(length));
    CapturingMessageSink sink;
    TAmplitudeDataRecord record;
    TArray* amplitudes = nullptr;
    const bool read = ReadStoredAmplitudes(damaged, record, &amplitudes);
    delete amplitudes;
    // Without the increments the slice thickness stands for each.
    EXPECT_EQ(read, length >= withoutIncrements) << length;
    if (read) {
      EXPECT_FLOAT_EQ(record.thicknesses->data[9], 15.0f) << length;
    } else {
      ASSERT_EQ(sink.messages().size(), 1) << length;
      EXPECT_TRUE(sink.messages()[0].startsWith("Error reading the file damaged.aout")) << length;
    }
  }
  for (auto [offset, value] : {std::pair{60, 0}, {60, -3}, {62, 0}, {62, 32000}, {60, 32000}}) {
    QByteArray bytes = good;
    qToLittleEndian<qint16>(int16_t(value), bytes.data() + offset);
    writeDamagedFile(damaged, bytes);
    CapturingMessageSink sink;
    TAmplitudeDataRecord record;
    TArray* amplitudes = nullptr;
    EXPECT_FALSE(ReadStoredAmplitudes(damaged, record, &amplitudes)) << offset << " " << value;
    EXPECT_EQ(amplitudes, nullptr);
    EXPECT_EQ(sink.messages().size(), 1);
  }
}

TEST(StoredAmplitudes, RecordingTurnsBackTheReferencePhase) {
  AmplitudeFixture f(4, 2);
  // Beams (0,0), (1,0), (0,1), (-1,0) on an identity lattice transformation.
  const TStoredBeam beams[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}};
  std::copy(std::begin(beams), std::end(beams), f.simulation.fStoredBeamIndices);
  delete f.simulation.fStoredAmplitudes;
  f.simulation.fStoredAmplitudes = new TArray(3, ComplexArraySpace); // of another series: replaced
  f.simulation.fWaveFunction = new TArray(8, 8, ComplexArraySpace);
  TArray& wave = *f.simulation.fWaveFunction;
  // The transmitted beam at phase π/2; the others lie on the imaginary axis
  // after the reference turn, or at a plain angle.
  auto set = [&](int h, int k, float re, float im) {
    *wave.GetRealHK(h, k) = re;
    *wave.GetImagHK(h, k) = im;
  };
  set(0, 0, 0, 2);   // reference: +π/2
  set(1, 0, 3, 0);   // turned back by π/2: on the negative imaginary axis
  set(0, 1, -3, 0);  // on the positive imaginary axis
  set(-1, 0, 0, -1); // on the real axis, negative: phase ±1
  f.simulation.fCurrentSlice = 0;
  f.simulation.StoreAmplitudesAndPhases();
  ASSERT_EQ(f.simulation.fStoredAmplitudes->Count(), 8);
  const Cmplx* stored = f.simulation.fStoredAmplitudes->ComplexData();
  EXPECT_FLOAT_EQ(stored[0].re, 2.0f);
  EXPECT_NEAR(stored[0].im, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(stored[1].re, 3.0f);
  EXPECT_NEAR(stored[1].im, -0.5f, 1e-6);
  EXPECT_NEAR(stored[2].im, 0.5f, 1e-6);
  EXPECT_NEAR(std::fabs(stored[3].im), 1.0f, 1e-6);
  // Slice 1 turns back twice the reference phase.
  f.simulation.fCurrentSlice = 1;
  f.simulation.StoreAmplitudesAndPhases();
  EXPECT_NEAR(std::fabs(stored[4].im), 0.5f, 1e-6); // (0, 2) turned by −π

  // A real transmitted beam: no turn, so beams on the imaginary axis have x
  // exactly 0 and take ±0.5 by the sign of y.
  set(0, 0, 1, 0);
  set(1, 0, 0, -3);
  set(0, 1, 0, 3);
  f.simulation.fCurrentSlice = 0;
  f.simulation.StoreAmplitudesAndPhases();
  EXPECT_EQ(stored[1].im, -0.5f);
  EXPECT_EQ(stored[2].im, 0.5f);
  EXPECT_EQ(stored[0].im, 0.0f);
}

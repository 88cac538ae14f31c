// The simulation's multislice runs over its result files: the output
// schedule, stops, incident waves from files, the wave after every slice,
// and an independent numpy multislice of the same ".pout".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/microscope/ElectronWavelength.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/EngineHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/multislice/MultisliceTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

using multislice_test::cplx;

struct Grid {
  double a = 4.0, b = 4.0;
  int nx = 32, ny = 32;
  float dz = 2.0f;
  int perCell = 1;
};

class ExitWaves : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    gAbort = false;
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override { gAbort = false; }

  // A simulation of a one-atom crystal along [001] without a document: it
  // owns its specimen and microscope (200 kV).
  TSimulation& Make(const Grid& g) {
    sim.reset();
    crystal.reset(MakeCrystal(g.a, g.b, 4.0, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}}));
    TVector zone{0, 0, 1, 0};
    sim = std::make_unique<TSimulation>();
    sim->fSpecimen = new TSpecimen(crystal.get(), zone, false);
    sim->fMicroscope = new TMicroscope;
    sim->fMicroscope->SetVoltage(200.0f);
    sim->fZoneAxis = zone;
    sim->fNx = g.nx;
    sim->fNy = g.ny;
    sim->fGMax = 2.0f;
    sim->fSliceThickness = g.dz;
    sim->fSlicesPerCell = g.perCell;
    sim->SetFilePath(dir.filePath("cell.at"));
    return *sim;
  }

  void Series(float t1, float t2, float dt, int slices) {
    sim->fThicknessStart = t1;
    sim->fThicknessEnd = t2;
    sim->fThicknessStep = dt;
    sim->fNumThickness = dt > 0 ? int((t2 - t1) / dt) + 1 : 1;
    sim->fTotalSlices = slices;
  }

  void WritePotentials(const std::vector<TArray>& slices) {
    sim->fOutputComplex = true;
    std::unique_ptr<QFile> file(sim->OpenOutputFile(sim->ResultFilePath(".pout")));
    ASSERT_TRUE(file);
    for (const TArray& s : slices) file->write(reinterpret_cast<const char*>(s.data), s.CountedBytes());
  }

  // Slices of constant potentials whose gratings turn the phase by the
  // given angles (rad).
  void WriteConstantPhases(std::initializer_list<double> phases) {
    const double sigma = InteractionConstant(200.0);
    std::vector<TArray> slices;
    for (const double phase : phases) {
      TArray v(sim->fNx, sim->fNy, ComplexArraySpace);
      v = Cmplx{float(phase / (sigma * sim->fSliceThickness)), 0.0f};
      slices.push_back(v);
    }
    WritePotentials(slices);
  }

  std::vector<std::vector<cplx>> ExitWaveRecords() {
    QFile file(sim->ResultFilePath(".mout"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int64_t perRecord = int64_t(sim->fNx) * sim->fNy;
    std::vector<std::vector<cplx>> records;
    const auto* values = reinterpret_cast<const float*>(bytes.constData() + kResultHeaderBytes);
    const int64_t count = (bytes.size() - kResultHeaderBytes) / (8 * perRecord);
    for (int64_t r = 0; r < count; ++r) {
      std::vector<cplx> wave;
      for (int64_t e = 0; e < perRecord; ++e) wave.emplace_back(values[2 * (r * perRecord + e)], values[2 * (r * perRecord + e) + 1]);
      records.push_back(wave);
    }
    return records;
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> sim;
};

TEST_F(ExitWaves, ZeroPotentialLeavesTheUnitWaveAndReportsFullIntensity) {
  CapturingMessageSink sink;
  Make({});
  Series(2, 10, 2, 5);
  WriteConstantPhases({0.0});
  ASSERT_TRUE(sim->CalculateExitWaveFunctions(true));
  const auto records = ExitWaveRecords();
  ASSERT_EQ(records.size(), 5u);
  for (const auto& wave : records)
    for (const cplx& v : wave) ASSERT_LT(std::abs(v - 1.0), 1e-6);
  EXPECT_TRUE(sink.log().contains("at the end of the calculation : 100.0000 Perc.")) << sink.log().toStdString();
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  QFile report(sim->ResultFilePath(".m_prnt"));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  const QByteArray text = report.readAll();
  EXPECT_TRUE(text.contains("Through Thickness series : t1,t2,dt = (2.00,10.00,2.00)"));
  EXPECT_TRUE(text.contains("Wavefunction(Thick=10.00\xC2\x81): 1.000000 0.000000"));
  EXPECT_TRUE(text.contains("\nPhasegrating: 1.000000 0.000000 1.000000 0.000000"));
  EXPECT_EQ(sim->fPotential, nullptr);
  EXPECT_EQ(sim->fWaveFunction, nullptr);
  EXPECT_EQ(sim->fCurrentSlice, 5);
}

TEST_F(ExitWaves, AWaveThatLosesItsIntensitySaysSo) {
  // A grating of phases +-pi/2 on alternate pixels sends the whole wave to
  // the highest frequency, beyond the calculation aperture: nothing is left
  // inside it, which the run says beside its report.
  CapturingMessageSink sink;
  Make({});
  Series(2, 10, 2, 5);
  const double sigma = InteractionConstant(200.0);
  const float quarter = float(0.5 * M_PI / (sigma * sim->fSliceThickness));
  TArray v(sim->fNx, sim->fNy, ComplexArraySpace);
  Cmplx* c = v.ComplexData();
  for (int y = 0; y < sim->fNy; ++y)
    for (int x = 0; x < sim->fNx; ++x) c[int64_t(y) * sim->fNx + x] = Cmplx{(x + y) % 2 ? quarter : -quarter, 0.0f};
  WritePotentials({v});
  ASSERT_TRUE(sim->CalculateExitWaveFunctions(true));
  EXPECT_TRUE(sink.log().contains("at the end of the calculation :  0.0000 Perc.")) << sink.log().toStdString();
  ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join('\n').toStdString();
  EXPECT_TRUE(sink.messages()[0].startsWith("The exit wave has lost its intensity: 0.0000 % of the incident beam"))
      << sink.messages()[0].toStdString();
}

TEST_F(ExitWaves, RecordsFollowTheOutputScheduleAndTheCellCycles) {
  // Each slice turns the phase of a uniform wave by 1 mrad, so a record's
  // phase tells after which slice it was written.
  struct Case {
    const char* what;
    float t1, t2, dt, dz;
    int slices;
    std::vector<int> written;
  };
  const Case cases[] = {
      {"t 10..30 step 10, dz 2.5", 10, 30, 10, 2.5f, 12, {4, 8, 12}},
      {"dz 4: T = 8 writes G = 10, T = 12 does not", 10, 20, 10, 4.0f, 5, {2, 5}},
      {"single thickness", 10, 10, 0, 2.5f, 4, {4}},
      {"last thickness off the slice grid", 9, 9, 0, 2.0f, 5, {5}},
      {"no slices runs one", 2, 2, 0, 2.0f, 0, {1}},
  };
  for (const Case& c : cases) {
    Grid g;
    g.nx = g.ny = 16;
    g.dz = c.dz;
    Make(g);
    Series(c.t1, c.t2, c.dt, c.slices);
    WriteConstantPhases({0.001});
    ASSERT_TRUE(sim->CalculateExitWaveFunctions(false)) << c.what;
    const auto records = ExitWaveRecords();
    std::vector<int> written;
    for (const auto& wave : records) written.push_back(int(std::lround(std::arg(wave[37]) / 0.001)));
    EXPECT_EQ(written, c.written) << c.what;
  }

  Make({4.0, 4.0, 16, 16, 2.0f, 3});
  Series(14, 14, 0, 7);
  WriteConstantPhases({0.001, 0.01, 0.1});  // applied 0,1,2,0,1,2,0: 0.223 rad
  ASSERT_TRUE(sim->CalculateExitWaveFunctions(false));
  const auto records = ExitWaveRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NEAR(std::arg(records[0][5]), 0.223, 1e-5);
}

// Thin slices through a thick specimen: 40000 slices of 0.01 A run to the
// end, are counted right in the report and give one record per output; with
// stored amplitudes (".aout" counts slices in 16 bits) and beyond the run's
// own limit the request is refused before any file is touched.
TEST_F(ExitWaves, SliceCountsBeyondSixteenBits) {
  Grid g;
  g.nx = g.ny = 16;
  g.dz = 0.01f;
  Make(g);
  Series(100, 400, 100, 0);
  sim->SetNumSlices();
  EXPECT_EQ(sim->fTotalSlices, 40000);
  WriteConstantPhases({1e-5});
  {
    // The log names the first slices, one slice per twentieth and the last,
    // not all 40000.
    CapturingMessageSink sink;
    ASSERT_TRUE(sim->CalculateExitWaveFunctions(true));
    const QString log = sink.log();
    EXPECT_EQ(log.count("MSLICE: slice #"), kLoggedLeadingSlices + 20);
    for (const char* line : {"slice #1 of 40000", "slice #20 of 40000", "slice #2000 of 40000", "slice #40000 of 40000"})
      EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(log.contains("slice #21 of 40000"));
  }
  const auto records = ExitWaveRecords();
  ASSERT_EQ(records.size(), 4u);
  for (size_t r = 0; r < records.size(); ++r) EXPECT_NEAR(std::arg(records[r][37]), 0.1 * double(r + 1), 2e-3) << r;
  EXPECT_EQ(sim->fCurrentSlice, 40000);
  QFile mout(sim->ResultFilePath(".mout"));
  ASSERT_TRUE(mout.open(QIODevice::ReadOnly));
  ResultFileHeader header;
  ASSERT_TRUE(DecodeResultHeader(mout.read(kResultHeaderBytes), header));
  EXPECT_EQ(header.count, 1);
  EXPECT_EQ(header.nx, 16);
  EXPECT_EQ(mout.size(), kResultHeaderBytes + 4 * 16 * 16 * 8);
  mout.close();
  const auto readAll = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray report = readAll(sim->ResultFilePath(".m_prnt"));
  EXPECT_TRUE(report.contains("There is a total of 40000 slices")) << report.toStdString();

  const QByteArray moutBefore = readAll(sim->ResultFilePath(".mout"));
  struct Refusal {
    const char* what;
    float thickness;
    bool storeAmplitudes;
    const char* limit;
  };
  const Refusal refusals[] = {
      {"stored amplitudes of 40000 slices", 400.0f, true, "at most 32767 slices"},
      {"1e10 slices", 1e8f, false, "more than 1000000 slices"},
      {"5e8 slices (10^9 A in slices of 2 A)", 5e6f, false, "more than 1000000 slices"},
  };
  for (const Refusal& c : refusals) {
    Series(c.thickness, c.thickness, 0, 0);
    sim->SetNumSlices();
    EXPECT_GT(sim->fTotalSlices, kMaxStoredAmplitudeSlices) << c.what;
    sim->fStoreAmplitudes = c.storeAmplitudes;
    if (c.storeAmplitudes && !sim->fStoredBeamIndices) {
      sim->fStoredBeamIndices = new TStoredBeam[1]{TStoredBeam{0, 0, 0, 0}};
      sim->fNumStoredBeams = 1;
    }
    CapturingMessageSink sink;
    EXPECT_FALSE(sim->CalculateExitWaveFunctions(true)) << c.what;
    ASSERT_EQ(sink.messages().size(), 1) << c.what;
    EXPECT_TRUE(sink.messages()[0].contains(c.limit)) << sink.messages()[0].toStdString();
    EXPECT_EQ(readAll(sim->ResultFilePath(".mout")), moutBefore) << c.what;
    EXPECT_EQ(readAll(sim->ResultFilePath(".m_prnt")), report) << c.what;
    EXPECT_FALSE(QFile::exists(sim->ResultFilePath(".aout"))) << c.what;
  }
}

// A run that fails after it began writing leaves the earlier results byte
// for byte: stopped through the event hook after three records, or unable
// to put its finished ".mout" in place (a folder in the way).
TEST_F(ExitWaves, AFailedRunKeepsTheEarlierResultFiles) {
  Make({});
  Series(2, 12, 2, 6);
  WriteConstantPhases({0.001});
  ASSERT_TRUE(sim->CalculateExitWaveFunctions(true));
  const auto readAll = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray mout = readAll(sim->ResultFilePath(".mout"));
  ASSERT_EQ(mout.size(), kResultHeaderBytes + 6 * 32 * 32 * 8);

  // Another series whose records would differ from the earlier ones.
  Series(1, 11, 2, 6);
  WriteConstantPhases({0.002});
  int calls = 0;
  const EngineHooks saved = SetEngineHooks({[&] {
                                              if (++calls == 4) gAbort = true;
                                            },
                                            {}, {}, {}});
  EXPECT_FALSE(sim->CalculateExitWaveFunctions(false));
  SetEngineHooks(saved);
  gAbort = false;
  EXPECT_EQ(calls, 4);
  EXPECT_TRUE(readAll(sim->ResultFilePath(".mout")) == mout);
  EXPECT_EQ(sim->fWaveFunction, nullptr);
  EXPECT_EQ(sim->fExitWaveFile, nullptr);
  EXPECT_EQ(QDir(dir.path()).entryList({"*.partial-*"}), QStringList());

  // A finished run that cannot replace the file says so and fails.
  const QString other = dir.filePath("other.at");
  sim->SetFilePath(other);
  ASSERT_TRUE(QDir(dir.path()).mkdir("other.mout"));
  ASSERT_TRUE(QFile::copy(dir.filePath("cell.pout"), dir.filePath("other.pout")));
  CapturingMessageSink sink;
  EXPECT_FALSE(sim->CalculateExitWaveFunctions(false));
  EXPECT_TRUE(sink.messages().contains("Error writing the file " + dir.filePath("other.mout")))
      << sink.messages().join('\n').toStdString();
  EXPECT_TRUE(QFileInfo(dir.filePath("other.mout")).isDir());
  EXPECT_EQ(QDir(dir.path()).entryList({"*.partial-*"}), QStringList());
}

TEST_F(ExitWaves, MissingPotentialsEndTheRun) {
  CapturingMessageSink sink;
  Make({});
  Series(2, 2, 0, 1);
  EXPECT_FALSE(sim->CalculateExitWaveFunctions(false));
  EXPECT_FALSE(QFile::exists(sim->ResultFilePath(".mout")));
  EXPECT_EQ(sim->fPropagator, nullptr);
}

TEST_F(ExitWaves, NewExitWaveIsTheTransformOfTheLastRecord) {
  Make({4.0, 4.0, 16, 16, 2.0f, 2});
  Series(20, 20, 0, 10);
  // Potentials with structure, so that the wave is not uniform.
  std::vector<TArray> slices;
  for (int s = 0; s < 2; ++s) {
    TArray v(16, 16, ComplexArraySpace);
    for (int e = 0; e < 256; ++e) v.data[2 * e] = float(30.0 * std::sin(0.4 * e + s));
    slices.push_back(v);
  }
  WritePotentials(slices);
  ASSERT_TRUE(sim->CalculateExitWaveFunctions(false));
  const auto records = ExitWaveRecords();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(sim->CalculateNewExitWaveFunction());
  TArray expected(16, 16, ComplexArraySpace);
  for (int e = 0; e < 256; ++e) {
    expected.data[2 * e] = float(records[0][e].real());
    expected.data[2 * e + 1] = float(records[0][e].imag());
  }
  expected.FFT();
  for (int e = 0; e < 512; ++e) ASSERT_NEAR(sim->fWaveFunction->data[e], expected.data[e], 1e-4) << e;
}

TEST_F(ExitWaves, PropagationKeepsEverySliceInWholeCells) {
  for (const bool sliced : {true, false}) {
    Make({4.0, 4.0, 16, 16, 2.0f, 2});
    sim->fUse3DPotential = sliced;
    sim->fSpecimen->mNumSlices = 2;
    WriteConstantPhases({0.001, 0.002});
    std::unique_ptr<TArray3D> waves(sim->PropagateExitWaveFunction(10.4f));
    ASSERT_TRUE(waves);
    const int sections = sliced ? 4 : 5;
    ASSERT_EQ(waves->nz, sections);
    double phase = 0.0;
    for (int e = 0; e < sections; ++e) {
      phase += e % 2 == 0 ? 0.001 : 0.002;
      const float* v = waves->data + 2 * int64_t(e) * 256 + 2 * 17;
      EXPECT_NEAR(std::atan2(v[1], v[0]), phase, 1e-5) << e;
    }
    EXPECT_EQ(sim->fPropagator, nullptr);
  }
}

TEST_F(ExitWaves, IncidentWavesFromFiles) {
  Make({4.0, 4.0, 16, 16, 2.0f, 1});
  const auto writeFile = [&](const QString& name, const QByteArray& header, int values) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header);
    for (int i = 0; i < values; ++i) {
      const float v[2] = {0.6f, 0.8f};
      file.write(reinterpret_cast<const char*>(v), 8);
    }
    return dir.filePath(name);
  };
  const auto header = [&](int u, int v, int w, int nx, bool complex) {
    ResultFileHeader h;
    h.zone[0] = int16_t(u);
    h.zone[1] = int16_t(v);
    h.zone[2] = int16_t(w);
    h.nx = int16_t(nx);
    h.ny = 16;
    h.complex = complex;
    h.a = 4.0f;
    h.b = 4.0f;
    h.gamma = 90.0f;
    h.gMax = 2.0f;
    return EncodeResultHeader(h);
  };
  struct Case {
    const char* what;
    QString path;
    bool layered, loads;
    const char* message;
  };
  const Case cases[] = {
      {"raw, right size", writeFile("raw.bin", {}, 256), false, true, nullptr},
      {"raw, one value short", writeFile("short.bin", {}, 255), false, false, "Error reading the file short.bin"},
      {"header of this simulation", writeFile("wave.mout", header(0, 0, 1, 16, true), 256), false, true, nullptr},
      {"header, records cut", writeFile("cut.mout", header(0, 0, 1, 16, true), 200), false, false,
       "Error reading the file cut.mout"},
      {"another zone", writeFile("zone.mout", header(1, 1, 0, 16, true), 256), false, false,
       "The Zone [1,1,0] in the input file does not match current ZONE [0,0,1]"},
      {"another zone, layered", writeFile("layer.mout", header(1, 1, 0, 16, true), 256), true, true, nullptr},
      {"another size", writeFile("size.mout", header(0, 0, 1, 32, true), 512), false, false,
       "The Size (32 by 16) of input file does not match"},
      {"missing", dir.filePath("missing.bin"), false, false, "Failed to open the file missing.bin"},
  };
  for (const Case& c : cases) {
    CapturingMessageSink sink;
    sim->fLayered = c.layered;
    delete sim->fWaveFunction;
    sim->fWaveFunction = nullptr;
    EXPECT_EQ(sim->LoadExternalWaveFunction(c.path), c.loads) << c.what << ": " << sink.messages().join("; ").toStdString();
    if (c.loads) {
      ASSERT_TRUE(sim->fWaveFunction) << c.what;
      EXPECT_EQ(sim->fWaveFunction->data[2 * 255], 0.6f) << c.what;
      EXPECT_EQ(sim->fWaveFunction->data[2 * 255 + 1], 0.8f) << c.what;
    } else {
      ASSERT_EQ(sink.messages().size(), 1) << c.what;
      EXPECT_TRUE(sink.messages()[0].startsWith(c.message)) << c.what << ": " << sink.messages()[0].toStdString();
    }
  }

  // A run from that wave through vacuum keeps it.
  sim->fLayered = false;
  Series(4, 4, 0, 2);
  WriteConstantPhases({0.0});
  ASSERT_TRUE(sim->CalculateExitWaveFunctions(false, dir.filePath("raw.bin")));
  const auto records = ExitWaveRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_LT(std::abs(records[0][100] - cplx(0.6, 0.8)), 1e-6);
}

TEST_F(ExitWaves, MemberGratingsAndPropagators) {
  Make({4.0, 4.0, 16, 16, 2.5f, 1});
  const double sdz = InteractionConstant(200.0) * 2.5;
  // The no-argument form absorbs by the imaginary potential even without an
  // absorption model; the array form follows the model; an unknown model
  // leaves the potential.
  sim->fPotential = new TArray(16, 16, ComplexArraySpace);
  sim->fPhaseGrating = sim->fPotential;
  *sim->fPotential = Cmplx{1.0f, 2.0f};
  sim->CalculatePhaseGrating();
  EXPECT_NEAR(std::abs(cplx(sim->fPotential->data[0], sim->fPotential->data[1])), std::exp(-2.0 * sdz), 1e-7);
  TArray potential(16, 16, ComplexArraySpace);
  potential = Cmplx{1.0f, 2.0f};
  sim->CalculatePhaseGrating(&potential);
  EXPECT_NEAR(std::abs(cplx(potential.data[0], potential.data[1])), 1.0, 1e-7);
  sim->fAbsorption.model = 5;
  potential = Cmplx{1.0f, 2.0f};
  sim->CalculatePhaseGrating(&potential);
  EXPECT_EQ(potential.data[1], 2.0f);

  sim->fPropagator = new TArray(16, 16, ComplexArraySpace);
  sim->CalculatePropagator();
  EXPECT_EQ(*sim->fPropagator->GetRealHK(0, 0), 1.0f / 256.0f);
  TArray target(128, 64, ComplexArraySpace);
  sim->CalculatePropagator(&target);
  EXPECT_EQ(sim->fNx, 128);
  EXPECT_EQ(sim->fNy, 64);
  EXPECT_NEAR(std::abs(cplx(*target.GetRealHK(3, -5), *target.GetImagHK(3, -5))), 1.0, 1e-6);
  EXPECT_EQ(*target.GetRealHK(0, 0), 1.0f);
}

TEST_F(ExitWaves, ExitWavesMatchAnIndependentNumpyMultislice) {
  QProcess probe;
  probe.start("/usr/bin/python3", {"-c", "import numpy, scipy"});
  if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    GTEST_SKIP() << "python3 with numpy and scipy is needed";
  for (const bool tilted : {false, true}) {
    Grid g;
    g.a = 5.0;
    g.b = 4.0;
    g.nx = 32;
    g.ny = 24;
    g.dz = 2.0f;
    g.perCell = 2;
    Make(g);
    if (tilted) {
      sim->fCrystalTilt.x = 1.0;
      sim->fCrystalTilt.y = -0.5;
    }
    Series(2, 100, 2, 50);
    std::vector<TArray> slices;
    for (int s = 0; s < 2; ++s) {
      TArray v(g.nx, g.ny, ComplexArraySpace);
      for (int y = 0; y < g.ny; ++y)
        for (int x = 0; x < g.nx; ++x)
          v.data[2 * (y * g.nx + x)] = float(12.0 + 9.0 * std::cos(2 * M_PI * (x + 2 * s) / g.nx) *
                                                         std::cos(2 * M_PI * 2 * y / g.ny) +
                                               4.0 * std::sin(2 * M_PI * (3 * x + y) / g.nx));
      slices.push_back(v);
    }
    WritePotentials(slices);
    ASSERT_TRUE(sim->CalculateExitWaveFunctions(false));
    QProcess check;
    const QStringList args{SourceTreePath("tests/simulation/multislice/check_mout_against_numpy.py"),
                           sim->ResultFilePath(".pout"),
                           sim->ResultFilePath(".mout"),
                           QString::number(g.nx),
                           QString::number(g.ny),
                           QString::number(sim->fSpecimen->mAStar, 'g', 17),
                           QString::number(sim->fSpecimen->mBStar, 'g', 17),
                           QString::number(sim->fSpecimen->mCosGammaStar, 'g', 17),
                           QString::number(g.dz),
                           "200",
                           QString::number(sim->fGMax),
                           QString::number(sim->fCrystalTilt.x),
                           QString::number(sim->fCrystalTilt.y),
                           "2",
                           "50"};
    check.start("/usr/bin/python3", args);
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << (tilted ? "tilted: " : "untilted: ") << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
  }
}

} // namespace

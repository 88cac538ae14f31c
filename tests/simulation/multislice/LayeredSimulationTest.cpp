// Layered simulations and live microscope control. The layers are the slab
// potentials of one real cell, written by the simulation's potential driver
// and split into one ".pout" per slab, so stacking them must reproduce the
// cell's own exit wave; the live updates are checked against the batch runs
// they must equal.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/DiffractionPatternRecord.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using Wave = std::vector<std::complex<float>>;

// The records of a result file as complex values.
std::vector<Wave> Records(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  ResultFileHeader header;
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(DecodeResultHeader(bytes, header));
  std::vector<Wave> records;
  const int64_t n = int64_t(header.nx) * header.ny;
  for (int64_t at = header.recordStart(); at + 8 * n <= bytes.size(); at += 8 * n) {
    Wave w(static_cast<size_t>(n));
    std::memcpy(w.data(), bytes.constData() + at, size_t(8 * n));
    records.push_back(w);
  }
  return records;
}

Wave Values(const TArray& a) {
  Wave w(size_t(a.Count()));
  for (int i = 0; i < a.Count(); ++i)
    w[size_t(i)] = a.isComplex ? std::complex<float>(a.data[2 * i], a.data[2 * i + 1]) : std::complex<float>(a.data[i], 0);
  return w;
}

float MaxDifference(const Wave& a, const Wave& b) {
  if (a.size() != b.size()) return INFINITY;
  float worst = 0.0f;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// An 8 x 8 x 4 Å cell cut into two slabs by the potential driver; the slabs
// become two layer files.
class Layered : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureCrystalResources();
    gAbort = false;
    ASSERT_TRUE(dir.isValid());
    crystal.reset(MakeCrystal(8, 8, 4, 90, 90, 90, 1, false,
                              {{"Sr", 0.1, 0.2, 0.1, 1, 0.5}, {"Ti", 0.6, 0.3, 0.3, 1, 0.4}, {"O", 0.3, 0.8, 0.6, 1, 0.6},
                               {"O", 0.8, 0.6, 0.8, 1, 0.6}}));
    auto* specimen = new TSpecimen(crystal.get());
    specimen->mGMax = 1.5f;
    specimen->mNumSlices = 2;
    specimen->mFull3DUnitCell = true;
    cell = std::make_unique<TSimulation>(specimen);
    cell->fMicroscope = new TMicroscope;
    cell->fMicroscope->SetVoltage(200.0f);
    cell->fSlicesPerCell = 2;
    cell->SetFilePath(dir.filePath("cell.at"));
    ASSERT_TRUE(cell->CalculatePotential(false));
    cell->fSliceThickness = 2.0f;
    Series(*cell, 4, 4, 0, 2);
    const QByteArray pout = ReadAll(cell->ResultFilePath(".pout"));
    const int record = 8 * cell->fNx * cell->fNy;
    ASSERT_EQ(pout.size(), kResultHeaderBytes + 2 * record);
    for (int i = 0; i < 2; ++i)
      WriteFile(Slab(i), pout.left(kResultHeaderBytes) + pout.mid(kResultHeaderBytes + i * record, record));
    // A third layer: slab 1 again under another name.
    WriteFile(dir.filePath("slab3.pout"), pout.left(kResultHeaderBytes) + pout.mid(kResultHeaderBytes + record, record));
  }
  void TearDown() override {
    SetLayeredSimulationHooks({});
    SetSimulationOutputHooks({});
    SetCalculationOptionDialogs({});
    for (TImage* image : shown) DeleteImageWithOwner(image);
    gAbort = false;
  }

  static void Series(TSimulation& s, float t1, float t2, float dt, int slices) {
    s.fThicknessStart = t1, s.fThicknessEnd = t2, s.fThicknessStep = dt;
    s.fNumThickness = dt > 0 ? int(std::lround((t2 - t1) / dt)) + 1 : 1;
    s.fTotalSlices = slices;
  }
  QString Slab(int i) const { return dir.filePath(QString("slab%1.pout").arg(i + 1)); }
  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A potential file of one constant record under a header of the cell.
  QString LayerFile(const QString& name, float a, float b, float gammaDegrees, float gMax) {
    ResultFileHeader h;
    h.kind = ResultFileHeader::kCurrent;
    h.nx = int16_t(cell->fNx), h.ny = int16_t(cell->fNy), h.complex = true;
    h.a = a, h.b = b, h.gamma = gammaDegrees, h.gMax = gMax;
    QByteArray bytes = EncodeResultHeader(h);
    bytes += QByteArray(8 * cell->fNx * cell->fNy, '\0');
    WriteFile(dir.filePath(name), bytes);
    return dir.filePath(name);
  }

  // A layered simulation without a document, its layers the slab files.
  std::unique_ptr<TLayeredSimulation> MakeStack(std::initializer_list<float> thicknesses, QList<int32_t> sequence) {
    auto* specimen = new TSpecimen(crystal.get());
    auto* microscope = new TMicroscope;
    microscope->SetVoltage(200.0f);
    auto s = std::make_unique<TLayeredSimulation>(specimen, microscope);
    s->SetFilePath(dir.filePath("stack.lay"));
    int i = 0;
    for (const float t : thicknesses) EXPECT_TRUE(s->DefineLayer(dir.filePath(QString("slab%1.pout").arg(++i)), t));
    s->fStackingInfo->sequence = sequence;
    s->SetNumSlices();
    const float total = s->GetSpecimenThickness();
    Series(*s, total, total, 0, s->fTotalSlices);
    return s;
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSimulation> cell;
  std::vector<TImage*> shown;
};

TEST_F(Layered, SlabsOfOneCellStackedInOrderReproduceTheCellsExitWave) {
  ASSERT_TRUE(cell->CalculateExitWaveFunctions(false));
  auto stack = MakeStack({2.0f, 2.0f}, {1, 2});
  EXPECT_EQ(stack->fNx, cell->fNx);
  EXPECT_FLOAT_EQ(stack->fGMax, cell->fGMax);
  ASSERT_TRUE(stack->CalculateExitWaveFunctions(false));
  const auto expected = Records(cell->ResultFilePath(".mout"));
  const auto layered = Records(stack->ResultFilePath(".mout"));
  ASSERT_EQ(expected.size(), 1u);
  ASSERT_EQ(layered.size(), 1u);
  EXPECT_LE(MaxDifference(expected[0], layered[0]), 1e-5f);
  // The phase of the wave really varies: the slabs are not empty.
  float spread = 0.0f;
  for (const auto& v : layered[0]) spread = std::max(spread, std::abs(std::arg(v) - std::arg(layered[0][0])));
  EXPECT_GT(spread, 0.1f);
  // The order matters: 2, 1 is another wave.
  stack->fStackingInfo->sequence = {2, 1};
  ASSERT_TRUE(stack->CalculateExitWaveFunctions(false));
  EXPECT_GT(MaxDifference(expected[0], Records(stack->ResultFilePath(".mout"))[0]), 1e-3f);
}

TEST_F(Layered, SequenceThicknessTextAndItsEdits) {
  auto s = MakeStack({1.5f, 2.0f}, {2, 1, 2});
  EXPECT_FLOAT_EQ(s->GetSpecimenThickness(), 5.5f);
  EXPECT_EQ(s->fTotalSlices, 3);
  EXPECT_STREQ(s->GetStackingSequence(), "2,1,2");

  QList<int32_t> twenty;
  for (int i = 0; i < 20; ++i) twenty << 1 + i % 2;
  s->fStackingInfo->sequence = twenty;
  EXPECT_STREQ(s->GetStackingSequence(), "1,2,1,2,1,2,1,2,1,2,1,2,1,2,1,");
  EXPECT_EQ(s->fStackingSequenceText.split(",").size(), 20);

  // Editing: a change past the fifteenth entry that keeps the thickness
  // still resets the status.
  QList<int32_t> next = twenty;
  next[18] = 2, next[19] = 1;
  SetLayeredSimulationHooks({{}, [&](TStackingInfo* info) {
                               info->sequence = next;
                               return true;
                             },
                             {}, {}});
  s->fStatus = 15;
  s->StackPhasegratings();
  EXPECT_EQ(s->fStatus, 3);
  // An accepted dialog that changes nothing keeps it.
  s->fStatus = 15;
  s->StackPhasegratings();
  EXPECT_EQ(s->fStatus, 15);
  // A new total thickness becomes the single output thickness.
  next = {1, 1};
  s->StackPhasegratings();
  EXPECT_FLOAT_EQ(s->fThicknessEnd, 3.0f);
  EXPECT_EQ(s->fTotalSlices, 2);
  EXPECT_EQ(s->fStatus, 3);
}

TEST_F(Layered, LayersOfAnotherLatticeAreRefusedAndTheSpecimenKeepsItsValues) {
  CapturingMessageSink sink;
  struct Case {
    const char* name;
    float a, b, gamma, gMax;
    const char* message;
  } cases[] = {
      {"a.pout", 8.3f, 8.0f, 90.0f, 0.0f, "The lattice parameter A of this layer does not match that of previous"},
      {"b.pout", 8.0f, 7.8f, 90.0f, 0.0f, "The lattice parameter B of this layer does not match that of previous"},
      {"gamma.pout", 8.0f, 8.0f, 94.0f, 0.0f, "The lattice parameter Gamma of this layer does not match that of previous"},
      {"gmax.pout", 8.0f, 8.0f, 90.0f, 0.5f, "The  parameter G-max of this layer does not match that of previous"},
  };
  auto s = MakeStack({2.0f}, {1});
  const TSpecimen& sp = *s->fSpecimen;
  for (Case& c : cases) {
    if (c.gMax == 0.0f) c.gMax = sp.mGMax;
    const QString path = LayerFile(c.name, c.a, c.b, c.gamma, c.gMax);
    const double a = sp.mA, b = sp.mB, gamma = sp.mGamma;
    const float gMax = sp.mGMax;
    EXPECT_FALSE(s->DefineLayer(path, 2.0f)) << c.name;
    EXPECT_EQ(sink.messages().last(), c.message);
    EXPECT_NEAR(sp.mA, a, 1e-6);
    EXPECT_NEAR(sp.mB, b, 1e-6);
    EXPECT_NEAR(sp.mGamma, gamma, 1e-6);
    EXPECT_EQ(sp.mGMax, gMax);
    EXPECT_EQ(s->GetNumberOfDefinedPotentials(), 1);
  }
  // Within 0.1 degree a layer is taken.
  EXPECT_TRUE(s->DefineLayer(LayerFile("close.pout", 8.05f, 8.0f, 90.05f, sp.mGMax), 2.0f));
  EXPECT_FALSE(s->DefineLayer(dir.filePath("missing.pout"), 2.0f));
}

TEST_F(Layered, StoredAmplitudesGetEveryLayersThickness) {
  auto s = MakeStack({2.0f, 3.0f}, {1, 2, 1});
  s->fStoreAmplitudes = true;
  s->fNumStoredBeams = 1;
  s->fStoredBeamIndices = new TStoredBeam[1];
  ASSERT_TRUE(s->CalculateExitWaveFunctions(false));
  const QByteArray aout = ReadAll(s->ResultFilePath(".aout"));
  ASSERT_GE(aout.size(), 12);
  float increments[3];
  std::memcpy(increments, aout.constData() + aout.size() - 12, 12);
  EXPECT_EQ(increments[0], 2.0f);
  EXPECT_EQ(increments[1], 3.0f);
  EXPECT_EQ(increments[2], 2.0f);
}

TEST_F(Layered, EmptySequenceWritesNoRecordAndAMissingLayerEndsTheRun) {
  CapturingMessageSink sink;
  auto s = MakeStack({2.0f, 2.0f}, {});
  ASSERT_TRUE(s->CalculateExitWaveFunctions(false));
  EXPECT_EQ(ReadAll(s->ResultFilePath(".mout")).size(), kResultHeaderBytes);
  s->fStackingInfo->sequence = {1, 2};
  s->SetNumSlices();
  QFile::remove(Slab(1));
  EXPECT_FALSE(s->CalculateExitWaveFunctions(false));
  EXPECT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(s->fWaveFunction, nullptr);
}

TEST_F(Layered, CommandsFollowTheSequenceAndTheLayers) {
  CapturingMessageSink sink;
  auto s = MakeStack({}, {});
  bool enabled = true;
  ASSERT_TRUE(s->GetCommandStatus(MessageId("stpg"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(s->fStatus, 3);  // a fresh simulation needs no potential
  ASSERT_TRUE(s->GetCommandStatus(MessageId("calc"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  bool handled = false;
  s->DoCommand(MessageId("clxw"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(sink.messages().last(), "No phase-grating sequence has been specified");
  s->DoCommand(MessageId("clpp"), &handled);
  EXPECT_FALSE(handled);

  EXPECT_TRUE(s->DefineLayer(Slab(0), 2.0f));
  s->fStackingInfo->sequence = {1};
  s->SetNumSlices();
  for (const unsigned long long code : {MessageId("stpg"), MessageId("calc"), MessageId("clxw"), MessageId("ichi")}) {
    ASSERT_TRUE(s->GetCommandStatus(code, &enabled, nullptr)) << code;
    EXPECT_TRUE(enabled) << code;
  }
  ASSERT_TRUE(s->GetCommandStatus(MessageId("indp"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  s->DoCommand(MessageId("clxw"), &handled);
  EXPECT_EQ(s->fStatus, 7);
  EXPECT_EQ(Records(s->ResultFilePath(".mout")).size(), 1u);
}

TEST_F(Layered, IntegratedPatternAddsTheIntensitiesOfEveryTilt) {
  auto s = MakeStack({2.0f, 2.0f}, {1, 2});
  const int width = 64;
  const float gMax = 1.0f;
  SetCalculationOptionDialogs({{}, {}, {}, [&](DiffractionPatternRecord& r, const QString&) {
                                 r.width = r.height = width;
                                 r.gMax = gMax;
                                 // A disc of radius 1 pixel: 5 tilts.
                                 r.diskSize = 1000.0f * r.wavelength * gMax / float(width / 2);
                                 return true;
                               }});
  SetSimulationOutputHooks({[&](TSimulation&, TImage* image) { shown.push_back(image); }, {}, {}, {}, {}, {}});
  ASSERT_TRUE(s->CalculateIntegratedDiffractionPattern());
  ASSERT_EQ(shown.size(), 1u);
  const TArray& pattern = *shown[0]->GetArray();

  // The test's own sum: every tilt of the disc, every beam's intensity at
  // the pixel of g - t.
  std::vector<double> sum(size_t(width * width), 0.0);
  const TSpecimen& sp = *s->fSpecimen;
  const float p = 2.0f * gMax / width;
  const int tilts[5][2] = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}};
  for (const auto& t : tilts) {
    s->fCrystalTilt.x = t[0] * p / sp.mAStar;
    s->fCrystalTilt.y = t[1] * p / sp.mBStar;
    ASSERT_TRUE(s->CalculateNewExitWaveFunction());
    const TArray& w = *s->fWaveFunction;
    for (int k = -s->fNy / 2 + 1; k < s->fNy / 2; ++k)
      for (int h = -s->fNx / 2 + 1; h < s->fNx / 2; ++h) {
        const int column = width / 2 + int(std::lround(h * sp.mAStar / p)) - t[0];
        const int row = width / 2 - int(std::lround(k * sp.mBStar / p)) + t[1];
        if (column < 1 || row < 1 || column >= width || row >= width) continue;
        const float re = *w.GetRealHK(h, k), im = *w.GetImagHK(h, k);
        sum[size_t(row * width + column)] += double(re) * re + double(im) * im;
      }
  }
  double worst = 0.0, peak = 0.0;
  for (int i = 0; i < width * width; ++i) {
    if (sum[size_t(i)] <= 0.0) continue;
    peak = std::max(peak, sum[size_t(i)]);
    worst = std::max(worst, std::fabs(std::exp(double(pattern.data[i])) - sum[size_t(i)]) / sum[size_t(i)]);
  }
  EXPECT_GT(peak, 0.0);
  EXPECT_LT(worst, 1e-4);
  EXPECT_EQ(s->fCrystalTilt.x, 0.0);
}

// ---- live microscope control ----------------------------------------------------------------------

class Live : public Layered {
protected:
  // The cell's exit waves at 2 and 4 Å and the images of three foci.
  void Batch(bool linear) {
    Series(*cell, 2, 4, 2, 2);
    ASSERT_TRUE(cell->CalculateExitWaveFunctions(false));
    cell->fFocusStart = -100, cell->fFocusEnd = 100, cell->fFocusStep = 100, cell->fNumFocus = 3;
    cell->fKinematicalImaging = linear;
    ASSERT_TRUE(cell->CalculateImages(false));
  }
  std::unique_ptr<TSimulation> Copy() {
    std::unique_ptr<TSimulation> copy(cell->Copy());
    copy->fNx = cell->fNx, copy->fNy = cell->fNy, copy->fGMax = cell->fGMax;
    copy->fSlicesPerCell = 2, copy->fSliceThickness = 2.0f;
    Series(*copy, 2, 4, 2, 2);
    copy->fFocusStart = -100, copy->fFocusEnd = 100, copy->fFocusStep = 100, copy->fNumFocus = 3;
    copy->fKinematicalImaging = cell->fKinematicalImaging;
    return copy;
  }
};

TEST_F(Live, AfterAFocusChangeTheImageIsTheBatchImageAtThatFocus) {
  for (const bool linear : {true, false}) {
    Batch(linear);
    auto live = Copy();
    // Image 5: thickness index 1, focus index 1.
    ASSERT_TRUE(live->InitializeLiveMicroscopeControl({LivePictureInfo::kImage, 5, 0.0f}));
    EXPECT_EQ(live->fMicroscope->focus, 0.0f);
    EXPECT_EQ(live->fCurrentThickness, 4.0f);
    live->fMicroscope->focus = 100.0f;
    live->UpdateLiveMicroscopeImage(kImageDisplay);
    // Records are real: compare the real parts.
    const Wave shown = Values(*live->fImage);
    Wave expected(shown.size());
    const QByteArray iout = ReadAll(cell->ResultFilePath(".iout"));
    const int64_t n = int64_t(cell->fNx) * cell->fNy;
    ASSERT_EQ(iout.size(), kResultHeaderBytes + 6 * 4 * n);
    const float* raw = reinterpret_cast<const float*>(iout.constData() + kResultHeaderBytes) + 5 * n;
    float peak = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
      expected[size_t(i)] = raw[i];
      peak = std::max(peak, std::fabs(raw[i]));
    }
    EXPECT_LE(MaxDifference(shown, expected), 1e-5f * peak) << (linear ? "linear" : "non-linear");
    // An exit-wave type changes nothing.
    live->fMicroscope->focus = -100.0f;
    live->UpdateLiveMicroscopeImage(kExitWaveComplex);
    EXPECT_EQ(Values(*live->fImage), shown);
    live->endLiveMicroscopeControl();
    EXPECT_EQ(live->fImage, nullptr);
  }
}

TEST_F(Live, TiltAndThicknessUpdatesEqualBatchRuns) {
  Batch(true);
  auto live = Copy();
  ASSERT_TRUE(live->InitializeLiveMicroscopeControl({LivePictureInfo::kExitWave, 2, 4.0f}));
  live->fCrystalTilt.x = 0.7, live->fCrystalTilt.y = -0.4;
  live->UpdateLiveTiltImage(kExitWaveComplex);
  cell->fCrystalTilt = live->fCrystalTilt;
  Series(*cell, 4, 4, 0, 2);
  ASSERT_TRUE(cell->CalculateExitWaveFunctions(false));
  EXPECT_LE(MaxDifference(Values(*live->fImage), Records(cell->ResultFilePath(".mout"))[0]), 1e-5f);

  // Below 1.5 slices: one slice.
  live->fCurrentThickness = 2.9f;
  live->UpdateLiveThicknessImage(kExitWaveComplex);
  Series(*cell, 2, 2, 0, 1);
  ASSERT_TRUE(cell->CalculateExitWaveFunctions(false));
  EXPECT_LE(MaxDifference(Values(*live->fImage), Records(cell->ResultFilePath(".mout"))[0]), 1e-5f);
}

TEST_F(Live, LayeredUpdatesRunTheWholeStack) {
  auto stack = MakeStack({2.0f, 2.0f}, {1, 2});
  ASSERT_TRUE(stack->CalculateExitWaveFunctions(false));
  const Wave full = Records(stack->ResultFilePath(".mout"))[0];
  std::unique_ptr<TSimulation> live(stack->Copy());
  ASSERT_TRUE(live->fLayered);
  ASSERT_TRUE(live->InitializeLiveMicroscopeControl({LivePictureInfo::kExitWave, 1, 4.0f}));
  for (const float t : {1.0f, 40.0f}) {
    live->fCurrentThickness = t;
    live->UpdateLiveThicknessImage(kExitWaveComplex);
    EXPECT_LE(MaxDifference(Values(*live->fImage), full), 1e-5f) << t;
  }
}

TEST_F(Live, FailuresLeaveThePictureAsItWas) {
  CapturingMessageSink sink;
  Batch(true);
  auto live = Copy();
  ASSERT_TRUE(live->InitializeLiveMicroscopeControl({LivePictureInfo::kImage, 1, 0.0f}));
  live->UpdateLiveThicknessImage(kImageDisplay);
  const Wave before = Values(*live->fImage);
  QFile::remove(cell->ResultFilePath(".pout"));
  live->fCurrentThickness = 2.0f;
  live->UpdateLiveThicknessImage(kImageDisplay);
  EXPECT_EQ(sink.messages().last(), "Unable to Open the Potential File. Please calculate the projected potential");
  EXPECT_EQ(Values(*live->fImage), before);
  // The kept wave stays that of the picture: a focus change still works.
  live->UpdateLiveMicroscopeImage(kImageDisplay);
  EXPECT_LE(MaxDifference(Values(*live->fImage), before), 1e-5f);

  auto fresh = Copy();
  EXPECT_FALSE(fresh->InitializeLiveMicroscopeControl({LivePictureInfo::kImage, 1, 0.0f}));
  EXPECT_EQ(sink.messages().last(), "Unable to open the Potential File");

  auto stack = MakeStack({2.0f, 2.0f}, {1, 2});
  ASSERT_TRUE(stack->CalculateExitWaveFunctions(false));
  std::unique_ptr<TSimulation> layered(stack->Copy());
  ASSERT_TRUE(layered->InitializeLiveMicroscopeControl({LivePictureInfo::kExitWave, 1, 4.0f}));
  layered->UpdateLiveTiltImage(kExitWaveAmplitude);
  const Wave amplitude = Values(*layered->fImage);
  QFile::remove(Slab(1));
  layered->UpdateLiveTiltImage(kExitWaveAmplitude);
  EXPECT_EQ(Values(*layered->fImage), amplitude);
  QFile::remove(stack->ResultFilePath(".mout"));
  std::unique_ptr<TSimulation> noWaves(stack->Copy());
  EXPECT_FALSE(noWaves->InitializeLiveMicroscopeControl({LivePictureInfo::kExitWave, 1, 4.0f}));
  EXPECT_EQ(sink.messages().last(), "Unable to open the exit wavefunction File");
}

} // namespace

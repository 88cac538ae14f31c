// Alignment of a stack by the phases of its lattice reflections: a stack of
// lattice images moved by known sub-pixel steps (exact Fourier phase
// ramps), aligned with each choice of reflections, from memory and from its
// file; the phase steps' wrapping, the stronger half, the refusals, and the
// rules for reflections an image lacks.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "analysis/crystallography/StackPhaseAlignment.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/SinglePeakSearch.h"
#include "image/peaks/TLattice.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace stack_phase_alignment_test {

constexpr int kN = 128;
constexpr double kTwoPi = 6.28318530717958647692;

struct Wave {
  int h, k;
  double amplitude, phase;
};

// The lattice image with reciprocal basis u = (8, 0), v = (0, 10) cycles
// per image, its content moved by (sx, sy) pixels: every reflection (h, k)
// of the list as a cosine.
std::unique_ptr<TImage> LatticeImage(const std::vector<Wave>& waves, double sx, double sy) {
  // No mean: its Hanning leakage beside the zero frequency would hide the
  // nearest reflections from the lattice peak search.
  std::vector<float> pixels(size_t(kN * kN), 0.0f);
  for (const Wave& w : waves) {
    const double gx = w.h * 8.0, gy = w.k * 10.0;
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x)
        pixels[size_t(y * kN + x)] +=
            float(w.amplitude * std::cos(kTwoPi * (gx * (x - sx) + gy * (y - sy)) / kN + w.phase));
  }
  return std::make_unique<TImage>(kN, kN, pixels.data(), 90.0f, FloatData);
}

std::vector<Wave> Waves(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> amplitude(0.5, 1.0), phase(-3.1, 3.1);
  std::vector<Wave> waves;
  for (int k = 0; k <= 2 && int(waves.size()) < count; ++k)
    for (int h = -2; h <= 2 && int(waves.size()) < count; ++h)
      if (k > 0 || h > 0) {
        // The basis strongest: the lattice peak search passes a weak [1,0] by.
        const bool basis = (h == 1 && k == 0) || (h == 0 && k == 1);
        const double a = amplitude(random);
        waves.push_back({h, k, basis ? 1.5 : a, phase(random)});
      }
  return waves;
}

class StackPhaseAlignmentTest : public ::testing::Test {
protected:
  void SetUp() override {
    mPeakForm = gPeakForm;
    mAperture = gDiffractionAperture;
    gPeakForm = kFourierPeak;
    gDiffractionAperture = kN / 2.0f;
    TVector origin{kN / 2.0, kN / 2.0}, u{8.0, 0.0}, v{0.0, 10.0};
    lattice = std::make_unique<TLattice>(origin, u, v);
  }
  void TearDown() override {
    gPeakForm = mPeakForm;
    gDiffractionAperture = mAperture;
  }
  // A stack of count images, image i moved by i·(dx, dy).
  static std::unique_ptr<TImageStack> Stack(const std::vector<Wave>& waves, int count, double dx, double dy) {
    auto stack = std::make_unique<TImageStack>();
    for (int i = 0; i < count; ++i) stack->AddImage(LatticeImage(waves, i * dx, i * dy).release());
    stack->SetName("series");
    return stack;
  }
  static std::function<std::unique_ptr<TImage>(int)> TransformsOf(TImageStack& stack) {
    return [&stack](int i) { return MaskedTransform(*stack.GetImage(i)); };
  }
  std::unique_ptr<TLattice> lattice;
  PeakForm mPeakForm = kGaussianPeak;
  float mAperture = 1024.0f;
};

TEST_F(StackPhaseAlignmentTest, EachChoiceOfReflectionsRecoversTheSubPixelSteps) {
  const std::vector<Wave> waves = Waves(12, 3);
  auto stack = Stack(waves, 10, 0.3, -1.7);
  for (auto peaks : {PhaseAlignmentPeaks::Basis, PhaseAlignmentPeaks::Strongest, PhaseAlignmentPeaks::All}) {
    SCOPED_TRACE(int(peaks));
    CapturingMessageSink sink;
    const StackPhaseAlignment a = AlignByFourierPhases(10, TransformsOf(*stack), lattice.get(), peaks, false);
    ASSERT_TRUE(a.refusal.isEmpty()) << a.refusal.toStdString();
    ASSERT_EQ(a.shiftX.size(), 10u);
    EXPECT_EQ(a.shiftX[0], 0.0);
    // The measured shift takes the content back: minus the planted one.
    for (int i = 1; i < 10; ++i) {
      EXPECT_NEAR(a.shiftX[size_t(i)], -0.3 * i, 0.05) << i;
      EXPECT_NEAR(a.shiftY[size_t(i)], 1.7 * i, 0.05) << i;
    }
    std::unique_ptr<TImageStack> aligned = AlignedStack(*stack, a);
    ASSERT_TRUE(aligned);
    EXPECT_EQ(aligned->mName, "Aligned Image Stack from - series");
    ASSERT_EQ(aligned->NumberOfImages(), 10);
    for (int i = 1; i < 10; ++i)
      EXPECT_TRUE(sink.log().contains(
          QString::asprintf("Shifting Image %d by (%.3f, %.3f)\n", i, -a.shiftX[size_t(i)], -a.shiftY[size_t(i)])))
          << i << sink.log().toStdString();
    EXPECT_FALSE(sink.log().contains("Shifting Image 0"));
    // Every aligned image lies over image 0 (away from the wrapped border,
    // within the interpolation of a fractional move).
    const TArray& zero = *aligned->GetImage(0)->GetArray();
    EXPECT_EQ(std::memcmp(zero.data, stack->GetImage(0)->GetArray()->data, sizeof(float) * kN * kN), 0)
        << "image 0 is never moved";
    for (int i : {3, 9}) {
      const TArray& moved = *aligned->GetImage(i)->GetArray();
      double worst = 0.0, plain = 0.0;
      for (int y = 20; y < kN - 20; ++y)
        for (int x = 20; x < kN - 20; ++x) {
          worst = std::max(worst, double(std::fabs(moved.data[y * kN + x] - zero.data[y * kN + x])));
          plain = std::max(plain, double(std::fabs(stack->GetImage(i)->GetArray()->data[y * kN + x] -
                                                   zero.data[y * kN + x])));
        }
      EXPECT_LT(worst, 0.25 * plain) << i;
    }
  }
}

TEST_F(StackPhaseAlignmentTest, PhaseStepsWrapOnceAndExactlyPiStays) {
  const double pi = 3.14159265358979323846;
  const struct {
    double step, wrapped;
  } cases[] = {{pi, pi}, {-pi, -pi}, {pi + 0.1, 0.1 - pi}, {-pi - 0.1, pi - 0.1}, {1.0, 1.0}, {3 * pi + 0.5, pi + 0.5}};
  for (const auto& c : cases) EXPECT_NEAR(WrapPhaseStep(c.step), c.wrapped, 1e-12) << c.step;
}

TEST_F(StackPhaseAlignmentTest, TheStrongestHalfIsTakenFromTenReflectionsOn) {
  for (auto [count, used] : {std::pair{9, 9}, {10, 5}, {11, 6}}) {
    SCOPED_TRACE(count);
    auto stack = Stack(Waves(count, 5), 2, 0.0, 0.0);
    CapturingMessageSink sink;
    AlignByFourierPhases(2, TransformsOf(*stack), lattice.get(), PhaseAlignmentPeaks::Strongest, true);
    EXPECT_EQ(sink.log().count(" h = "), used) << sink.log().toStdString();
    EXPECT_EQ(sink.log().count("dPhase["), used);
  }
}

TEST_F(StackPhaseAlignmentTest, OneImageIsCopiedAndSmallShiftsAreNotApplied) {
  auto single = Stack(Waves(4, 1), 1, 0.0, 0.0);
  CapturingMessageSink sink;
  const StackPhaseAlignment a =
      AlignByFourierPhases(1, TransformsOf(*single), lattice.get(), PhaseAlignmentPeaks::Basis, true);
  EXPECT_TRUE(sink.log().contains("Reflection [1,0]: Gx = 8.00 ,Gy = 0.00"));
  std::unique_ptr<TImageStack> copy = AlignedStack(*single, a);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->NumberOfImages(), 1);
  EXPECT_FALSE(sink.log().contains("Shifting"));

  auto stack = Stack(Waves(4, 1), 3, 0.0, 0.0);
  StackPhaseAlignment small;
  small.shiftX = {0.0, 0.01, 0.2};
  small.shiftY = {0.0, -0.005, 0.0};
  std::unique_ptr<TImageStack> moved = AlignedStack(*stack, small);
  EXPECT_TRUE(sink.log().contains("Shifting Image 1 by (-0.010, 0.005)"));
  EXPECT_EQ(std::memcmp(moved->GetImage(1)->GetArray()->data, stack->GetImage(1)->GetArray()->data,
                        sizeof(float) * kN * kN),
            0);
  EXPECT_NE(std::memcmp(moved->GetImage(2)->GetArray()->data, stack->GetImage(2)->GetArray()->data,
                        sizeof(float) * kN * kN),
            0);
}

TEST_F(StackPhaseAlignmentTest, AStackMrcfileWroteAlignsFromItsFileAsInMemory) {
  QTemporaryDir folder;
  const QString path = QDir(folder.path()).filePath("lattice.mrc");
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {SourceTreePath("tests/analysis/data/phase_align_stack.py"), path, "0.3", "-1.7"});
  ASSERT_TRUE(python.waitForFinished(60000));
  const QString log = QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
  if (python.exitCode() == 77) GTEST_SKIP() << log.toStdString();
  ASSERT_EQ(python.exitCode(), 0) << log.toStdString();
  TImageStack inFile(path, true), inMemory(path, false);
  ASSERT_TRUE(inFile.mFileBacked);
  ASSERT_FALSE(inMemory.mFileBacked);
  ASSERT_EQ(inFile.NumberOfImages(), 10);
  TVector origin{kN / 2.0, kN / 2.0}, u{8.0, 0.0}, v{0.0, 8.0};  // the script's basis
  TLattice square(origin, u, v);
  for (auto peaks : {PhaseAlignmentPeaks::Basis, PhaseAlignmentPeaks::Strongest, PhaseAlignmentPeaks::All}) {
    SCOPED_TRACE(int(peaks));
    const StackPhaseAlignment a = AlignByFourierPhases(10, TransformsOf(inFile), &square, peaks, false);
    ASSERT_TRUE(a.refusal.isEmpty()) << a.refusal.toStdString();
    for (int i = 1; i < 10; ++i) {
      EXPECT_NEAR(a.shiftX[size_t(i)], -0.3 * i, 0.05) << i;
      EXPECT_NEAR(a.shiftY[size_t(i)], 1.7 * i, 0.05) << i;
    }
    const StackPhaseAlignment b = AlignByFourierPhases(10, TransformsOf(inMemory), &square, peaks, false);
    std::unique_ptr<TImageStack> fromFile = AlignedStack(inFile, a), fromMemory = AlignedStack(inMemory, b);
    ASSERT_TRUE(fromFile && fromMemory);
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(std::memcmp(fromFile->GetImage(i)->GetArray()->data, fromMemory->GetImage(i)->GetArray()->data,
                            sizeof(float) * kN * kN),
                0)
          << i;
  }
}

TEST_F(StackPhaseAlignmentTest, AFirstImageWithoutItsReflectionsIsRefused) {
  auto flat = Stack({}, 3, 0.0, 0.0);
  for (auto peaks : {PhaseAlignmentPeaks::Basis, PhaseAlignmentPeaks::All}) {
    const StackPhaseAlignment a = AlignByFourierPhases(3, TransformsOf(*flat), lattice.get(), peaks, false);
    EXPECT_FALSE(a.refusal.isEmpty());
    EXPECT_TRUE(a.shiftX.empty());
  }
  // Without [1,0] the basis cannot be used, the other reflections can.
  auto noBasis = Stack({{1, 1, 1.0, 0.3}, {-1, 1, 0.8, -1.0}, {2, 1, 0.5, 2.0}}, 3, 0.4, 0.0);
  EXPECT_FALSE(AlignByFourierPhases(3, TransformsOf(*noBasis), lattice.get(), PhaseAlignmentPeaks::Basis, false)
                   .refusal.isEmpty());
  const StackPhaseAlignment all =
      AlignByFourierPhases(3, TransformsOf(*noBasis), lattice.get(), PhaseAlignmentPeaks::All, false);
  ASSERT_TRUE(all.refusal.isEmpty());
  EXPECT_NEAR(all.shiftX[2], -0.8, 0.05);
}

TEST_F(StackPhaseAlignmentTest, AReflectionAnImageLacksSitsOutItsStepsAndKeepsItsPhase) {
  // Image 2 lacks (1, 0) and (0, 1): its step comes from the others; image 3
  // measures them again but takes them up only from image 4 on, against
  // their phases of image 3, not as phase 0.
  const std::vector<Wave> waves = Waves(8, 4);
  std::vector<Wave> lacking;
  for (const Wave& w : waves)
    if (!((w.h == 1 && w.k == 0) || (w.h == 0 && w.k == 1))) lacking.push_back(w);
  auto stack = std::make_unique<TImageStack>();
  for (int i = 0; i < 6; ++i) stack->AddImage(LatticeImage(i == 2 ? lacking : waves, 0.5 * i, 0.25 * i).release());
  const StackPhaseAlignment all =
      AlignByFourierPhases(6, TransformsOf(*stack), lattice.get(), PhaseAlignmentPeaks::All, false);
  for (int i = 1; i < 6; ++i) {
    EXPECT_NEAR(all.shiftX[size_t(i)], -0.5 * i, 0.05) << i;
    EXPECT_NEAR(all.shiftY[size_t(i)], -0.25 * i, 0.05) << i;
  }
  // The basis alone: images 2 and 3 are taken as not shifted, and the log says so.
  CapturingMessageSink sink;
  const StackPhaseAlignment basis =
      AlignByFourierPhases(6, TransformsOf(*stack), lattice.get(), PhaseAlignmentPeaks::Basis, false);
  EXPECT_TRUE(sink.log().contains("Image 2:"));
  EXPECT_TRUE(sink.log().contains("Image 3:"));
  EXPECT_NEAR(basis.shiftX[3] - basis.shiftX[1], 0.0, 1e-9);
  EXPECT_NEAR(basis.shiftX[5] - basis.shiftX[3], -1.0, 0.05);
}

} // namespace stack_phase_alignment_test

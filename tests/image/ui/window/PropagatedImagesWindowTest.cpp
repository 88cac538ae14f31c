// The comparison of a reconstructed exit wave with its focal series: the
// propagated amplitudes against the transfer function, the region and the
// figures, browsing, a changed and a reset focus, stacks, supplied waves
// and images of another size.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/TIETransferFunction.h"
#include "analysis/ui/TPropagatedImagesWindow.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace propagated_images_window_test {

constexpr int kSize = 32;

std::vector<int> Sides(const TRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A weak phase object with some amplitude contrast.
TImage* ExitWave() {
  std::vector<std::complex<float>> psi(size_t(kSize) * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const double phase = 0.3 * std::sin(2 * M_PI * 3 * x / kSize) * std::cos(2 * M_PI * 2 * y / kSize);
      psi[size_t(y) * kSize + x] = std::polar(float(1.0 - 0.05 * std::cos(2 * M_PI * (x + y) / kSize)), float(phase));
    }
  return new TImage(kSize, kSize, psi.data(), 90.0f, ComplexFloatData);
}

TIERecord SeriesRecord(std::vector<float> foci) {
  TIERecord r;
  r.sampling = 0.5f;
  r.microscope.voltage = 300.0f;
  r.microscope.cs = 1.2f;          // mm
  r.microscope.divergence = 0.2f;  // mrad
  r.microscope.delta = 30.0f;
  r.microscope.outerAperture = 0.9f;
  r.microscope.innerAperture = 0.0f;
  r.allocateArrays(int(foci.size()));
  for (size_t i = 0; i < foci.size(); ++i) r.focus[i] = foci[i];
  return r;
}

// |F⁻¹(F(ψ)·T_f)| from the transfer function's own components.
std::vector<float> Expected(const TIERecord& r, TImage& wave, float focus) {
  TMicroscope m = r.microscope;
  m.cs *= 1.0e7f;
  m.divergence *= 1.0e-3f;
  TIECTFComponents c = MakeStandardTIECTFComponents(m, kSize, kSize, r.sampling);
  TImage ctf(*c.c3);
  ComputeTIECTF(*c.c3, *c.c3, *c.c3, *c.c4, *c.c5, *c.c6, *c.c7, *c.c8, *c.c9, focus, ctf);
  TImage p(wave);
  p.FFT();
  p *= ctf;
  p.IFFT(true);
  p.Modulus();
  c.release();
  return std::vector<float>(p.mArray->data, p.mArray->data + kSize * kSize);
}

double LargestDifference(const TImage* image, const std::vector<float>& expected) {
  double worst = 0.0;
  for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, double(std::abs(image->mArray->data[i] - expected[i])));
  return worst;
}

class PropagatedImagesWindowTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  // The stack of waves opens an image window of its own.
  void TearDown() override {
    CloseAllImageWindows();
    FlushEvents();
  }
};

TEST_F(PropagatedImagesWindowTest, RegionsOfTheFigures) {
  EXPECT_EQ(Sides(TPropagatedImagesWindow::ComparisonRect(512, 512)), (std::vector<int>{64, 64, 448, 448}));
  EXPECT_EQ(Sides(TPropagatedImagesWindow::ComparisonRect(100, 100)), (std::vector<int>{13, 13, 87, 87}));
}

TEST_F(PropagatedImagesWindowTest, ComputedWavesFollowTheFocus) {
  const TIERecord record = SeriesRecord({-300.0f, -400.0f, -24000.0f});
  std::unique_ptr<TImage> psi(ExitWave());
  // The recorded amplitudes are the wave's own at each focus.
  std::vector<std::unique_ptr<TImage>> amplitudes;
  std::vector<TImage*> pointers;
  for (int i = 0; i < 3; ++i) {
    const std::vector<float> a = Expected(record, *psi, record.focus[i]);
    amplitudes.emplace_back(new TImage(kSize, kSize, a.data(), 90.0f, FloatData));
    pointers.push_back(amplitudes.back().get());
  }
  QPointer<TPropagatedImagesWindow> window =
      OpenPropagatedImagesWindow(record, nullptr, pointers.data(), new TImage(*psi), false);
  ASSERT_FALSE(window.isNull());
  auto* box = window->findChild<QDoubleSpinBox*>("propagatedFocus");
  auto* xcc = window->findChild<QLabel*>("xcf");
  auto* chi = window->findChild<QLabel*>("chiSq");
  auto* next = window->findChild<QPushButton*>("next");
  auto* previous = window->findChild<QPushButton*>("previous");
  EXPECT_TRUE(next->isEnabled());
  EXPECT_TRUE(previous->isEnabled());
  EXPECT_EQ(Sides(window->ComparisonRegion()), (std::vector<int>{4, 4, 28, 28}));
  EXPECT_LT(LargestDifference(window->PropagatedWave(0), Expected(record, *psi, -300.0f)), 1e-5);
  EXPECT_NEAR(xcc->text().toDouble(), 1.0, 1e-5);
  EXPECT_NEAR(chi->text().toDouble(), 0.0, 1e-3);
  EXPECT_EQ(window->PropagatedWave(0)->GetName(), "Propagated Wave: F = -300.0");
  EXPECT_EQ(window->ImageAmplitude(2)->GetName(), "Image Amplitude: F = -24000.0");
  EXPECT_EQ(window->PropagatedWave(1), nullptr);  // computed when shown

  // Another focus: another wave and worse figures; Reset brings both back.
  const QString xccAtAssigned = xcc->text(), chiAtAssigned = chi->text();
  box->setValue(-600.0);
  EXPECT_LT(LargestDifference(window->PropagatedWave(0), Expected(record, *psi, -600.0f)), 1e-5);
  EXPECT_EQ(window->PropagatedWave(0)->GetName(), "Propagated Wave: F = -600.0");
  EXPECT_GT(chi->text().toDouble(), 1.0);
  window->findChild<QPushButton*>("reset")->click();
  EXPECT_EQ(box->value(), -300.0);
  EXPECT_EQ(xcc->text(), xccAtAssigned);
  EXPECT_EQ(chi->text(), chiAtAssigned);

  // Browsing: nothing before the first set or after the last; a far focus
  // stays in the box's range.
  window->displayPreviousSet();
  EXPECT_EQ(window->ImageIndex(), 0);
  next->click();
  next->click();
  EXPECT_EQ(window->ImageIndex(), 2);
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(previous->isEnabled());
  window->displayNextSet();
  EXPECT_EQ(window->ImageIndex(), 2);
  EXPECT_EQ(box->value(), -24000.0);
  EXPECT_EQ(window->findChild<QLineEdit*>("assignedFocus")->text(), "-24000.0");
  EXPECT_LT(LargestDifference(window->PropagatedWave(2), Expected(record, *psi, -24000.0f)), 1e-5);
  EXPECT_NEAR(xcc->text().toDouble(), 1.0, 1e-5);
  window->close();
  FlushEvents();
  EXPECT_TRUE(window.isNull());
}

TEST_F(PropagatedImagesWindowTest, StacksSuppliedWavesAndRefusedSizes) {
  const TIERecord record = SeriesRecord({-300.0f, -350.0f});
  std::unique_ptr<TImage> psi(ExitWave());
  const std::vector<float> a0 = Expected(record, *psi, -300.0f), a1 = Expected(record, *psi, -350.0f);
  TImage first(kSize, kSize, a0.data(), 90.0f, FloatData), second(kSize, kSize, a1.data(), 90.0f, FloatData);
  TImage* amplitudes[] = {&first, &second};
  QPointer<TPropagatedImagesWindow> window = OpenPropagatedImagesWindow(record, nullptr, amplitudes, new TImage(*psi), false);
  ASSERT_FALSE(window.isNull());
  window->createStackFromWaves();  // computes the wave of set 1 first
  ASSERT_NE(window->PropagatedWave(1), nullptr);
  EXPECT_LT(LargestDifference(window->PropagatedWave(1), a1), 1e-5);
  window->close();

  // Supplied waves are shown as they are: no focus to change, no Reset.
  TImage* waves[] = {&second, &first};
  QPointer<TPropagatedImagesWindow> supplied = OpenPropagatedImagesWindow(record, waves, amplitudes, new TImage(*psi), true);
  ASSERT_FALSE(supplied.isNull());
  EXPECT_FALSE(supplied->findChild<QDoubleSpinBox*>("propagatedFocus")->isEnabled());
  EXPECT_FALSE(supplied->findChild<QPushButton*>("reset")->isEnabled());
  supplied->displayNextSet();
  EXPECT_EQ(supplied->PropagatedWave(1)->mArray->data[5], first.mArray->data[5]);
  supplied->close();

  // An amplitude of another size.
  std::vector<float> small(16 * 16, 1.0f);
  TImage other(16, 16, small.data(), 90.0f, FloatData);
  TImage* mixed[] = {&first, &other};
  CapturingMessageSink sink;
  EXPECT_EQ(OpenPropagatedImagesWindow(record, nullptr, mixed, new TImage(*psi), false), nullptr);
  EXPECT_EQ(sink.messages().join("|"), "Images need to have the same dimensions");
}

} // namespace propagated_images_window_test

// The Image members that act through the window showing the image, on real
// graph windows (offscreen): fft and ps open the graph window's own
// transform and power spectrum in new windows, leaving the image as it was,
// whichever window is in front; ifft and cmsq change the image in place and
// the graph follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/ui/TGraphWindow.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "script/interpreter/InterpreterState.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

constexpr int kPoints = 64;
constexpr double kPi = 3.14159265358979323846;

class ScriptGraphMembersTest : public GraphWindowTest {
protected:
  void Run(const std::string& text) { ExecuteScript(text.data(), long(text.size())); }
  // The graph window whose image has the name, or null.
  TGraphWindow* Named(const QString& name) {
    for (TGraphWindow* w : TGraphWindow::qGraphWindowList)
      if (w->HostedImage() && w->HostedImage()->GetName() == name) return w;
    return nullptr;
  }

  CapturingMessageSink mSink;
};

// cos(2 pi x / 8) sampled at 64 points: its transform has its two lines at ±8.
const char* const kCosine = "ExprSize(64, 1, cos(2 * pi * icol / 8))";

std::vector<float> Cosine() {
  std::vector<float> values(kPoints);
  for (int i = 0; i < kPoints; ++i) values[size_t(i)] = float(std::cos(2.0 * kPi * i / 8.0));
  return values;
}

TEST_F(ScriptGraphMembersTest, TransformAndPowerSpectrumOpenNewGraphWindows) {
  // The graph window is not in front: the members act on it all the same.
  Run(std::string("image g = ") + kCosine + ";\ng.display();\ng.fft();\ng.ps();\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  EXPECT_EQ(TGraphWindow::qGraphWindowList.size(), 3);

  // The shown image is unchanged.
  TGraphWindow* window = Named("g");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->HostedImage()->IsComplex());
  const std::vector<float> cosine = Cosine(), shown = window->Values();
  ASSERT_EQ(shown.size(), cosine.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], cosine[i], 1e-5) << i;

  TGraphWindow* transform = Named("Fourier Transform of g");
  TGraphWindow* spectrum = Named("Power Spectrum of g");
  ASSERT_NE(transform, nullptr);
  ASSERT_NE(spectrum, nullptr);
  TImage* f = transform->HostedImage();
  TImage* p = spectrum->HostedImage();
  ASSERT_TRUE(f->IsComplex());
  ASSERT_EQ(p->Width(), kPoints);
  // The power spectrum is the squared modulus of the transform, bin by bin,
  // and holds all its power in the two lines at ±8.
  const float* z = f->GetArray()->data;
  const float* power = p->GetArray()->data;
  double total = 0.0, lines = 0.0;
  for (int k = 0; k < kPoints; ++k) {
    const double modulusSquared = double(z[2 * k]) * z[2 * k] + double(z[2 * k + 1]) * z[2 * k + 1];
    EXPECT_NEAR(power[k], modulusSquared, 1e-4 * (1.0 + modulusSquared)) << k;
    total += power[k];
    if (k == 8 || k == kPoints - 8) lines += power[k];
  }
  EXPECT_GT(lines, 0.999 * total);
}

TEST_F(ScriptGraphMembersTest, InverseTransformAndModulusSquareRefillTheGraph) {
  // The inverse transform of a graph of a transform shows the real values again.
  Run(std::string("image t = ") + kCosine + ";\nt.fft();\nt.display();\nt.ifft();\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  TGraphWindow* window = Named("t");
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->HostedImage()->IsComplex());
  const std::vector<float> cosine = Cosine();
  std::vector<float> shown = window->Values();
  ASSERT_EQ(shown.size(), cosine.size());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], cosine[i], 1e-5) << i;

  // cmsq on the graph of a transform: the data become (|z|², 0), and the
  // graph of their intensity (the transform's display) shows |z|⁴, centred.
  Run("image s = ExprSize(64, 1, icol);\ns.fft();\ns.display();\ns.cmsq();\n");
  ASSERT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join(" | ").toStdString();
  TGraphWindow* graph = Named("s");
  ASSERT_NE(graph, nullptr);
  TImage* squared = graph->HostedImage();
  ASSERT_TRUE(squared->IsComplex());
  ASSERT_EQ(squared->mComplexDisplayMode, kIntensity);
  const float* z = squared->GetArray()->data;
  std::vector<float> expected;
  for (int i = 0; i < kPoints; ++i) {
    EXPECT_EQ(z[2 * i + 1], 0.0f) << i;
    expected.push_back(z[2 * i] * z[2 * i]);
  }
  // Bin 0 holds the sum of the ramp 0 .. 63 (or that scaled), squared.
  EXPECT_GT(z[0], 100.0f);
  shown = graph->Values();
  ASSERT_EQ(shown.size(), expected.size());
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1e-5f * expected[i]) << i;
  EXPECT_EQ(TGraphWindow::qGraphWindowList.size(), 2);
}

}  // namespace

// The Fourier commands of the image window: forward and inverse transforms,
// the masked transforms and the power spectrum against numpy, the pattern's
// promise to leave the source alone, the linked transforms and the masks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include <QCoreApplication>
#include <QRegularExpression>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TMask.h"
#include "image/TOvalSelection.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageCommandPattern.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "core/numeric/OutOfMemory.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/image/ui/window/ImageCommandTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/image/ui/window/NumpyReference.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/MachineMemoryLeft.h"

namespace {

class ImageFourierCommandsTest : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override { CloseAllImageWindows(); }
};

std::vector<float> RandomValues(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> values(n);
  for (float& v : values) v = uniform(generator) + 2.0f;
  return values;
}

TImage* RandomFourierInput(int width, int height, const char* name, unsigned seed = 7) {
  std::vector<float> values = RandomValues(size_t(width) * height, seed);
  auto* image = new TImage(width, height, values.data(), 90.0f, FloatData);
  image->SetName(name);
  image->mModified = false;
  return image;
}

// numpy's soft circular window of the image masks over a w-wide square
// (radius a, edge e, about the minimum m: inside kept, the edge lowered
// towards m by cos((r - a) pi / 2e), outside m).
const char* kSoftWindowPython = R"(
def soft(img, a, e):
    h, w = img.shape
    y, x = np.mgrid[0:h, 0:w]
    r2 = (x - w // 2) ** 2 + (y - h // 2) ** 2
    r = np.sqrt(r2.astype(np.float64))
    m = img.min()
    q = np.cos((r - a) * np.pi / (2.0 * e))
    out = np.where(r2 > (a + e) ** 2, m, np.where(r2 > a * a, m + (img - m) * q, img))
    return out.astype(np.float32)
)";

} // namespace

TEST_F(ImageFourierCommandsTest, ForwardTransformMatchesNumpyWithReciprocalCalibration) {
  TImage* source = RandomFourierInput(256, 256, "random");
  source->mCalibrationX = source->mCalibrationY = 0.1f;
  source->mCalibrationUnit = kAngstrom;
  source->UpdateCalibrationUnitString();
  source->mGamma = 75.0f;
  TImageWindow* window = DisplayInWindow(source);
  TImage* fft = RunHandledCommand(window, "fft ");
  ASSERT_NE(fft, nullptr);
  EXPECT_EQ(fft->GetName(), QStringLiteral("Fourier Transform of random"));
  EXPECT_EQ(fft->mCalibrationUnit, kInverseAngstrom);
  EXPECT_FLOAT_EQ(fft->mCalibrationX, 1.0f / (0.1f * 256.0f));
  EXPECT_FLOAT_EQ(fft->mGamma, 105.0f);
  EXPECT_TRUE(fft->GetArray()->isComplex);
  EXPECT_FALSE(fft->mRealSpace);
  EXPECT_EQ(fft->mComplexDisplayMode, kIntensity);

  // Arranged by ConvertStorage (zero frequency at (w/2, h/2), as numpy's
  // fftshift), the transform equals numpy's fft2.
  TArray centred(*fft->GetArray());
  centred.ConvertStorage(RealSpaceStorage);
  const auto reference = NumpyResult(QStringLiteral("f = np.fft.fft2(ins[0].reshape(256, 256).astype(np.float64))\n"
                                                    "f = np.fft.fftshift(f)\n"
                                                    "out = np.stack([f.real, f.imag], axis=-1)"),
                                     {PixelValues(source)});
  if (!reference) GTEST_SKIP() << "numpy not available";
  EXPECT_LT(RelativeError(std::vector<float>(centred.data, centred.data + centred.FloatCount()), *reference), 1e-4);
}

// An image holding NaN pixels transforms to NaN everywhere (numpy's fft2
// too): every Fourier command says in the log how many NaN pixels it took
// and where the first lies, over the selection when there is one; a finite
// image gets no such line.
TEST_F(ImageFourierCommandsTest, NaNPixelsAreNamedInTheLog) {
  struct Case {
    const char* code;
    bool selection;
    const char* line;
  } cases[] = {
      {"fft ", false, "Fourier Transform of holes: 3 NaN pixels of holes (the first at column 5, row 2) make every value of the transform NaN\n"},
      {"pwsp", false, "Power Spectrum of holes: 3 NaN pixels of holes (the first at column 5, row 2) make every value of the transform NaN\n"},
      {"Hfft", true, "Hanning Masked FFT of holes: 1 NaN pixel of holes (the first at column 20, row 17) makes every value of the transform NaN\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    CapturingMessageSink sink;
    TImage* source = RandomFourierInput(64, 64, "holes");
    float* d = source->GetArray()->data;
    d[2 * 64 + 5] = d[17 * 64 + 20] = d[40 * 64 + 50] = std::numeric_limits<float>::quiet_NaN();
    source->GetArray()->InvalidateStatistics();
    TImageWindow* window = DisplayInWindow(source);
    if (c.selection) window->SetSelection(RectSelection(window, 16, 16, 32, 32));
    ASSERT_NE(RunHandledCommand(window, c.code), nullptr);
    EXPECT_EQ(sink.log(), QString::fromUtf8(c.line));
    CloseAllImageWindows();
  }
  CapturingMessageSink sink;
  ASSERT_NE(RunHandledCommand(DisplayInWindow(RandomFourierInput(64, 64, "finite")), "fft "), nullptr);
  EXPECT_FALSE(sink.log().contains(QStringLiteral("NaN")));
}

TEST_F(ImageFourierCommandsTest, InverseTransformGivesBackTheRealImageAndKeepsComplexWaves) {
  TImage* source = RandomFourierInput(64, 48, "random");
  source->mCalibrationX = source->mCalibrationY = 0.2f;
  source->mCalibrationUnit = kNanometer;
  source->UpdateCalibrationUnitString();
  source->mGamma = 80.0f;
  TImage* fft = RunHandledCommand(DisplayInWindow(source), "fft ");
  ASSERT_NE(fft, nullptr);
  TImage* back = RunHandledCommand(qobject_cast<TImageWindow*>(fft->GetWindow()), "ifft");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetName(), QStringLiteral("Inverse Fourier Transform of Fourier Transform of random"));
  EXPECT_FALSE(back->GetArray()->isComplex);
  EXPECT_TRUE(back->mRealSpace);
  EXPECT_EQ(back->GetArray()->storageMode, RealSpaceStorage);
  EXPECT_EQ(back->mCalibrationUnit, kNanometer);
  EXPECT_NEAR(back->mCalibrationX, 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(back->mGamma, 80.0f);
  EXPECT_EQ(back->mComplexDisplayMode, kModulus);
  EXPECT_LT(RelativeError(PixelValues(back), PixelValues(source)), 1e-5);

  // A transform not made from a real image comes back complex.
  TImage* wave = ComplexIndexImage(32, 32);
  TImage* waveFft = RunHandledCommand(DisplayInWindow(wave), "fft ");
  ASSERT_NE(waveFft, nullptr);
  TImage* waveBack = RunHandledCommand(qobject_cast<TImageWindow*>(waveFft->GetWindow()), "ifft");
  ASSERT_NE(waveBack, nullptr);
  EXPECT_TRUE(waveBack->GetArray()->isComplex);
  EXPECT_LT(RelativeError(PixelValues(waveBack), PixelValues(wave)), 1e-5);
}

TEST_F(ImageFourierCommandsTest, OvalSelectionIsTransformedWithZerosOutsideTheOval) {
  TImage* source = RandomFourierInput(96, 96, "random");
  TImageWindow* window = DisplayInWindow(source);
  TRect r(20, 10, 84, 58); // 64 x 48
  auto* oval = new TOvalSelection(r, window);
  oval->SetDefined(true, false); // the ellipse inscribed in the box
  window->SetSelection(oval);
  TImage* fft = RunHandledCommand(window, "fft ");
  ASSERT_NE(fft, nullptr);
  ASSERT_EQ(fft->Width(), 64);
  ASSERT_EQ(fft->Height(), 48);
  // numpy's inverse of the result: the source inside the ellipse, zero well
  // outside it (the pixels on its outline may go either way).
  std::vector<float> input = PixelValues(source);
  const auto check = NumpyResult(QStringLiteral(
      "src = ins[0].reshape(96, 96)[10:58, 20:84]\n"
      "f = ins[1].reshape(48, 64, 2)\n"
      "back = np.fft.ifft2(f[..., 0] + 1j * f[..., 1])\n"
      "y, x = np.mgrid[0:48, 0:64]\n"
      "e = ((x - 32) / 32) ** 2 + ((y - 24) / 24) ** 2\n"
      "inside = np.abs(back.real - src)[e < 0.8].max()\n"
      "outside = np.abs(back)[e > 1.25].max()\n"
      "out = [inside, outside, np.abs(back.imag).max(), (e < 0.8).sum(), (e > 1.25).sum()]"),
      {input, PixelValues(fft)});
  if (!check) GTEST_SKIP() << "numpy not available";
  EXPECT_LT((*check)[0], 1e-4);
  EXPECT_LT((*check)[1], 1e-4);
  EXPECT_LT((*check)[2], 1e-4);
  EXPECT_GT((*check)[3], 1500.0f);
  EXPECT_GT((*check)[4], 300.0f);
}

TEST_F(ImageFourierCommandsTest, PowerSpectrumAndCircularMaskedTransformUseTheSoftWindow) {
  struct Case {
    const char* code;
    int width, height;
    const char* numpy; // from the input `img` (h x w), gives `out`
  };
  const Case cases[] = {
      // 512 x 256: the centred 256 square at x = 128, radius 108, edge 20.
      {"pwsp", 512, 256,
       "sq = soft(img[0:256, 128:384], 108, 20).astype(np.float64)\n"
       "out = np.fft.fftshift(np.abs(np.fft.fft2(sq)) ** 2)"},
      {"Cfft", 256, 256,
       "f = np.fft.fft2(soft(img, 108, 20).astype(np.float64))\n"
       "out = np.stack([f.real, f.imag], axis=-1)"},
      // 32 wide: no negative radius, a disc of radius 0 with a 16-pixel edge.
      {"Cfft", 32, 32,
       "f = np.fft.fft2(soft(img, 0, 16).astype(np.float64))\n"
       "out = np.stack([f.real, f.imag], axis=-1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.width));
    TImage* source = RandomFourierInput(c.width, c.height, "random", unsigned(c.width));
    TImage* result = RunHandledCommand(DisplayInWindow(source), c.code);
    ASSERT_NE(result, nullptr);
    const auto reference = NumpyResult(QString::fromLatin1(kSoftWindowPython) +
                                           QStringLiteral("img = ins[0].reshape(%1, %2)\n").arg(c.height).arg(c.width) +
                                           QString::fromLatin1(c.numpy),
                                       {PixelValues(source)});
    if (!reference) GTEST_SKIP() << "numpy not available";
    EXPECT_LT(RelativeError(PixelValues(result), *reference), 1e-4);
  }
}

namespace {

// A mask with given weights (in the image's storage order) and kind.
class WeightsMask : public TMask {
public:
  WeightsMask(uint32_t kind, std::vector<float> weights) : TMask(kind), mWeights(std::move(weights)) {}
  TArray* GetMask(TImage* image) override {
    auto* a = new TArray(image->Width(), image->Height(), RealArraySpace);
    std::copy(mWeights.begin(), mWeights.end(), a->data);
    a->storageMode = image->GetArray()->storageMode;
    return a;
  }
  std::vector<float> mWeights;
};

// Weights that pass the frequencies within radius of zero (FFT order).
std::vector<float> LowPassWeights(int w, int h, int radius) {
  std::vector<float> weights(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int u = x <= w / 2 ? x : x - w, v = y <= h / 2 ? y : y - h;
      weights[size_t(y) * w + x] = u * u + v * v <= radius * radius ? 1.0f : 0.0f;
    }
  return weights;
}

void SendMaskChange(TImageWindow* window) {
  TMessage message(nullptr, FourCharCode("cMsk"));
  window->ListenToMessage(message);
}

} // namespace

TEST_F(ImageFourierCommandsTest, PowerSpectrumOfASingleRowUsesTheWholeRow) {
  TImage* spectrum = RunHandledCommand(DisplayInWindow(RandomFourierInput(6, 1, "row")), "pwsp");
  ASSERT_NE(spectrum, nullptr);
  EXPECT_EQ(spectrum->Width(), 6);
  EXPECT_EQ(spectrum->Height(), 1);
}

TEST_F(ImageFourierCommandsTest, CommandsLeaveTheSourceAsItWas) {
  struct Case {
    const char* code;
    bool complexSource; // run on a Fourier transform
    bool dialog;        // the command asks first (answered with its defaults)
    bool makesWindow;
  };
  const Case cases[] = {
      {"fft ", false, false, true}, {"Hfft", false, false, true}, {"Cfft", false, false, true},
      {"pwsp", false, false, true}, {"ifft", true, false, true},  {"amsk", false, false, true},
      {"WfNr", false, false, true}, {"WfWk", false, false, true}, {"WfSt", false, false, true},
      {"WfAd", false, true, true},  {"BGSN", false, false, true}, {"BGSW", false, false, true},
      {"BGSS", false, false, true}, {"BGSA", false, true, true},  {"GLPF", false, true, true},
      {"GHPF", false, true, true},  {"ALPF", false, true, true},  {"AHPF", false, true, true},
      {"mnmx", false, false, false}, {"mndv", false, false, false}, {"stat", false, false, false},
      {"az2d", false, false, true}, {"az2s", false, false, true}, {"Lfft", false, false, true},
  };
  CapturingMessageSink sink;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TImage* source = RandomFourierInput(64, 64, "source");
    TImageWindow* window = DisplayInWindow(source);
    if (c.complexSource) {
      window = qobject_cast<TImageWindow*>(RunHandledCommand(window, "fft ")->GetWindow());
      source = window->GetImage();
    }
    if (std::string(c.code) == "amsk") window->AddObject(new WeightsMask(kSpotMaskKind, LowPassWeights(64, 64, 9)));
    window->setModified(false);
    window->SetSelection(RectSelection(window, 8, 8, 32, 32));
    bool enabled = false, marked = false;
    ASSERT_TRUE(window->GetCommandStatus(CommandCode(c.code), &enabled, &marked));
    EXPECT_TRUE(enabled);
    const std::vector<float> before = PixelValues(source);
    const FRect rect = static_cast<TSelection*>(window->GetSelection())->selectionRect;
    if (c.dialog) WhenDialogShows([](QDialog* d) { d->accept(); });
    TImage* result = RunHandledCommand(window, c.code);
    EXPECT_EQ(result != nullptr, c.makesWindow);
    EXPECT_EQ(window->GetImage(), source);
    EXPECT_EQ(PixelValues(source), before);
    EXPECT_FALSE(window->isModified());
    auto* selection = dynamic_cast<TSelection*>(window->GetSelection());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->selectionRect.left, rect.left);
    EXPECT_EQ(selection->selectionRect.bottom, rect.bottom);
    CloseAllImageWindows();
  }
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(QStringLiteral(" | ")).toStdString();
}

// A transform that cannot be planned (planner flags that take plans from
// the wisdom alone, at a size no wisdom holds) says so in its one box and
// opens no window, forward and masked as well as inverse and linked: no
// untransformed copy is shown as a transform.
TEST_F(ImageFourierCommandsTest, ATransformWithoutAPlanOpensNoWindow) {
  const unsigned flags = FFTWPlannerFlags();
  TImage* source = RandomFourierInput(1999, 1013, "source");
  std::vector<float> values = RandomValues(2 * 1999 * 1013, 3);
  auto* spectrum = new TImage(1999, 1013, values.data(), 90.0f, ComplexFloatData);
  spectrum->SetName("spectrum");
  spectrum->mRealSpace = false;
  TImageWindow* window = DisplayInWindow(source);
  TImageWindow* spectrumWindow = DisplayInWindow(spectrum);
  const std::vector<float> before = PixelValues(source);
  const int windows = ImageWindows().size();
  SetFFTWPlannerFlags(FFTW_MEASURE | FFTW_WISDOM_ONLY);
  const struct {
    TImageWindow* window;
    const char* code;
  } commands[] = {{window, "fft "}, {window, "Hfft"}, {window, "Cfft"}, {window, "Lfft"}, {spectrumWindow, "ifft"}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.code);
    CapturingMessageSink sink;
    EXPECT_EQ(RunHandledCommand(c.window, c.code), nullptr);
    EXPECT_EQ(sink.messages(), QStringList{QStringLiteral("FFTW could not make a plan for a 1999 x 1013 Fourier transform")});
    EXPECT_EQ(ImageWindows().size(), windows);
  }
  SetFFTWPlannerFlags(flags);
  EXPECT_EQ(PixelValues(source), before);
}

TEST_F(ImageFourierCommandsTest, SelectionChangeTellsListenersAndFeedsTheRegionLink) {
  TImage* source = RandomFourierInput(128, 128, "source");
  TImageWindow* window = DisplayInWindow(source);
  window->SetSelection(RectSelection(window, 10, 20, 32, 32));
  TImage* follower = RunHandledCommand(window, "Lfft");
  ASSERT_NE(follower, nullptr);
  auto* followerWindow = qobject_cast<TImageWindow*>(follower->GetWindow());
  EXPECT_EQ(follower->GetName(), QStringLiteral("Linked Fourier Transform of source"));
  bool enabled = true, marked = false;
  window->GetCommandStatus(FourCharCode("Lfft"), &enabled, &marked);
  EXPECT_FALSE(enabled) << "a window with a follower makes no second link";

  auto expectFollows = [&](int x, int y) {
    TRect r(x, y, x + 32, y + 32);
    TImage expected(source, &r);
    expected.FFT();
    EXPECT_EQ(PixelValues(followerWindow->GetImage()), PixelValues(&expected));
  };
  expectFollows(10, 20);
  struct : TListener {
    bool ListenToMessage(TMessage& m) override {
      if (m.id == FourCharCode("chsl")) windows << m.data;
      return false;
    }
    QList<void*> windows;
  } listener;
  window->AddListener(&listener, FourCharCode("chsl"));
  static_cast<TSelection*>(window->GetSelection())->Shift(30, 5);
  window->selectionChanged();
  expectFollows(40, 25);
  EXPECT_EQ(listener.windows, QList<void*>{window});
  window->RemoveListener(&listener);

  // Removing the selection ends the link: later changes reach nobody.
  window->handleCommand(int(FourCharCode("clea")));
  EXPECT_EQ(window->GetSelection(), nullptr);
  EXPECT_FALSE(followerWindow->HasMessageCode(FourCharCode("Lfft")));
  EXPECT_FALSE(window->IsAnyoneListeningToMessage(FourCharCode("Lfft")));
  window->SetSelection(RectSelection(window, 0, 0, 32, 32));
  window->selectionChanged();
  expectFollows(40, 25);
}


TEST_F(ImageFourierCommandsTest, WholeImageLinkFiltersTheSourceAndRestoresItExactly) {
  TImage* source = RandomFourierInput(64, 64, "source");
  TImageWindow* window = DisplayInWindow(source);
  window->setModified(false);
  const std::vector<float> original = PixelValues(source);
  TImage* transform = RunHandledCommand(window, "Lfft");
  ASSERT_NE(transform, nullptr);
  auto* transformWindow = qobject_cast<TImageWindow*>(transform->GetWindow());
  EXPECT_EQ(window->LinkedTransformWindow(), transformWindow);

  // One whole-image link at a time; a region link may join it.
  bool enabled = true, marked = false;
  window->GetCommandStatus(FourCharCode("Lfft"), &enabled, &marked);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(RunHandledCommand(window, "Lfft"), nullptr);
  window->SetSelection(RectSelection(window, 0, 0, 16, 16));
  window->GetCommandStatus(FourCharCode("Lfft"), &enabled, &marked);
  EXPECT_TRUE(enabled);
  window->SetSelection(nullptr);

  auto* mask = new WeightsMask(kCircleMaskKind, LowPassWeights(64, 64, 6));
  transformWindow->AddObject(mask);
  SendMaskChange(transformWindow);
  TImage expected(transform, nullptr);
  mask->Apply(&expected);
  expected.IFFT(false);
  EXPECT_LT(RelativeError(PixelValues(source), PixelValues(&expected)), 1e-5);
  EXPECT_NE(PixelValues(source), original);
  EXPECT_TRUE(window->isModified()) << "filtered pixels are a change to the image";

  transformWindow->GetDisplayList()->RemoveObject(mask); // the list deletes it
  SendMaskChange(transformWindow);
  EXPECT_EQ(PixelValues(source), original) << "the exact pixels, not a round trip";
  EXPECT_FALSE(window->isModified());

  // A link that ends with a mask applied leaves the filtered pixels.
  transformWindow->AddObject(new WeightsMask(kCircleMaskKind, LowPassWeights(64, 64, 4)));
  SendMaskChange(transformWindow);
  const std::vector<float> filtered = PixelValues(source);
  transformWindow->setModified(false);
  delete transformWindow;
  FlushEvents();
  EXPECT_EQ(window->LinkedTransformWindow(), nullptr);
  EXPECT_FALSE(window->HasMessageCode(FourCharCode("Lfft")));
  EXPECT_EQ(PixelValues(source), filtered);
  EXPECT_TRUE(window->isModified());
}

TEST_F(ImageFourierCommandsTest, ClosingEitherSideOfALinkLeavesNoListener) {
  for (bool closeSourceFirst : {true, false}) {
    SCOPED_TRACE(closeSourceFirst ? "source first" : "transform first");
    // Whole-image link.
    TImageWindow* source = DisplayInWindow(RandomFourierInput(32, 32, "source"));
    auto* transform = qobject_cast<TImageWindow*>(RunHandledCommand(source, "Lfft")->GetWindow());
    transform->AddObject(new WeightsMask(kCircleMaskKind, LowPassWeights(32, 32, 3)));
    // Region link.
    source->SetSelection(RectSelection(source, 0, 0, 16, 16));
    auto* follower = qobject_cast<TImageWindow*>(RunHandledCommand(source, "Lfft")->GetWindow());
    if (closeSourceFirst) {
      source->setModified(false);
      delete source;
      FlushEvents();
      EXPECT_EQ(transform->CountListeners(), 0);
      SendMaskChange(transform); // reaches nobody
    } else {
      transform->setModified(false);
      delete transform;
      follower->setModified(false);
      delete follower;
      FlushEvents();
      EXPECT_FALSE(source->IsAnyoneListeningToMessage(FourCharCode("Lfft")));
      source->selectionChanged();
    }
    CloseAllImageWindows();
  }
}

TEST_F(ImageFourierCommandsTest, ApplyMasksCombinesTheMasksOfTheWindow) {
  // Weights on a 4 x 1 image in natural order: each case lists the masks
  // (kind, weights) and the combined weight expected.
  struct MaskSpec {
    uint32_t kind;
    std::vector<float> weights;
  };
  struct Case {
    const char* what;
    std::vector<MaskSpec> masks;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"one spot mask: its weights, no limit at 1", {{kSpotMaskKind, {0.0f, 0.5f, 1.0f, 2.0f}}}, {0, 0.5f, 1, 2}},
      {"overlapping spots add, limited to 1",
       {{kSpotMaskKind, {0.0f, 0.5f, 0.75f, 1.0f}}, {kSpotMaskKind, {0.0f, 0.25f, 0.75f, 1.0f}}},
       {0, 0.75f, 1, 1}},
      {"circle and spot: the smaller",
       {{kCircleMaskKind, {1.0f, 0.2f, 0.9f, 0.0f}}, {kSpotMaskKind, {0.5f, 1.0f, 0.3f, 1.0f}}},
       {0.5f, 0.2f, 0.3f, 0}},
      {"spot and lattice unite, wedge restricts",
       {{kSpotMaskKind, {0.5f, 0.0f, 0.0f, 1.0f}},
        {kLatticeMaskKind, {0.25f, 0.5f, 0.0f, 0.5f}},
        {kWedgeMaskKind, {1.0f, 1.0f, 1.0f, 0.5f}}},
       {0.75f, 0.5f, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* image = new TImage(4, 1, std::vector<float>{2, 4, 8, 16}.data(), 90.0f, FloatData);
    image->SetName("source");
    TImageWindow* window = DisplayInWindow(image);
    // A selection does not narrow the masked region.
    window->SetSelection(RectSelection(window, 0, 0, 2, 1));
    for (const MaskSpec& m : c.masks) window->AddObject(new WeightsMask(m.kind, m.weights));
    TImage* masked = RunHandledCommand(window, "amsk");
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->GetName(), QStringLiteral("Masked source"));
    const float pixels[] = {2, 4, 8, 16};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(masked->GetArray()->data[i], pixels[i] * c.expected[size_t(i)]) << i;
    CloseAllImageWindows();
  }
  // Without a mask the command is off and does nothing.
  TImageWindow* window = DisplayInWindow(RandomFourierInput(8, 8, "plain"));
  bool enabled = true, marked = false;
  window->GetCommandStatus(FourCharCode("amsk"), &enabled, &marked);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(RunHandledCommand(window, "amsk"), nullptr);
}

TEST_F(ImageFourierCommandsTest, ACopyThatCannotBeAllocatedEndsTheCommandWithAMessage) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  // A copy larger than any free block the allocator keeps, so that it needs
  // new address space.
  const size_t freeBytes = mallinfo2().fordblks;
  const int rows = int((freeBytes + (16u << 20)) / (2048 * sizeof(float))) + 1;
  TImage* source = IndexImage(2048, rows, "large");
  TImageWindow* window = DisplayInWindow(source);
  const std::vector<float> before = PixelValues(source);
  const int windows = ImageWindows().size();
  // Room for far less than the copy: the address space in use plus 4 MB.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  QFile status(QStringLiteral("/proc/self/status"));
  ASSERT_TRUE(status.open(QIODevice::ReadOnly));
  qint64 inUseKb = 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmSize:")) inUseKb = line.mid(7).trimmed().split(' ').first().toLongLong();
  ASSERT_GT(inUseKb, 0);
  CapturingMessageSink sink;
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(inUseKb + 4 * 1024) * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  window->handleCommand(int(FourCharCode("fft ")));
  setrlimit(RLIMIT_AS, &saved);
  // The box says the step, the size asked for and what could be had:
  // nothing beyond the room kept for FFTW. The block refused is the real
  // copy, or its complex transform where the allocator still held free
  // address space the copy fitted in (earlier tests of the same process).
  const int64_t copyBytes = int64_t(2048) * rows * int64_t(sizeof(float));
  const QString step = QStringLiteral("making the Fourier Transform of large");
  EXPECT_THAT(sink.messages(), ::testing::AnyOf(QStringList{OutOfMemoryText(step, copyBytes, 0)},
                                                QStringList{OutOfMemoryText(step, 2 * copyBytes, 0)}));
  EXPECT_EQ(ImageWindows().size(), windows);
  EXPECT_EQ(PixelValues(source), before);
#endif
}

// A transform whose display copy cannot be had: its window opens, and the
// copy's refusal says once, in the box and the log, the image, the size
// asked for and what can be had, however often the window is shown and
// drawn; once the memory is back, the image's next update draws it.
TEST_F(ImageFourierCommandsTest, ADisplayCopyThatCannotBeHadIsSaidOnceAndMadeWhenTheMemoryIsBack) {
  constexpr int kSide = 2048;
  TImage* transform = ComplexIndexImage(kSide, kSide, "spectrum");
  transform->mRealSpace = false;
  transform->GetArray()->storageMode = ReciprocalSpaceStorage;
  CapturingMessageSink sink;
  {
    const MachineMemoryLeft machine(MachineMemoryKeptBytes() + (int64_t(8) << 20));
    TImageWindow* window = DisplayInWindow(transform);
    for (int i = 0; i < 3; ++i) {
      window->repaint();
      QCoreApplication::processEvents();
    }
  }
  ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join('|').toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Memory Allocation Error while making the display of the 2048 x 2048 "
                                                "image: 16.0 MB asked for, [0-9.]+ MB can be had$"))
                  .match(sink.messages()[0])
                  .hasMatch())
      << sink.messages()[0].toStdString();
  EXPECT_TRUE(sink.log().contains(sink.messages()[0])) << sink.log().toStdString();
  transform->Update(true);
  QCoreApplication::processEvents();
  EXPECT_NE(transform->mDisplayArray, nullptr);
  EXPECT_EQ(sink.messages().size(), 1);
}

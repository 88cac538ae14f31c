#include <gtest/gtest.h>

#include <QThreadPool>
#include <cmath>
#include <numeric>
#include <vector>

#include "ImageTestSupport.h"
#include "image/ElectronDose.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

double sumOf(const TImage& image) {
  double s = 0.0;
  for (int i = 0; i < image.mArray->count; ++i) s += image.mArray->data[i];
  return s;
}

std::unique_ptr<TImage> constantImage(int w, int h, float value) {
  auto image = std::make_unique<TImage>(w, h, nullptr, 90.0f, FloatData);
  *image->mArray = value;
  return image;
}

bool gShift = false;
bool gOption = false;

// Holds the modifier keys for the duration of a test.
class Keys {
public:
  Keys(bool shift, bool option) {
    gShift = shift;
    gOption = option;
    SetDoseModifierKeyQueries([] { return gShift; }, [] { return gOption; });
  }
  ~Keys() {
    gShift = gOption = false;
    SetDoseModifierKeyQueries(nullptr, nullptr);
  }
};

} // namespace

TEST(ElectronDose, CountsSumToTheHitsOnEveryPath) {
  struct Case {
    const char* name;
    bool shift, option;
    int count;
  };
  const Case cases[] = {{"tickets, one thread", false, false, 5000},
                        {"tickets, pool", false, false, 250001},
                        {"tickets, Option forces one thread", false, true, 150000},
                        {"exact", true, false, 12345}};
  auto image = constantImage(10, 10, 3.0f);
  for (const Case& c : cases) {
    Keys keys(c.shift, c.option);
    std::unique_ptr<TImage> counts(CreateSparseImage(image.get(), c.count, 100.0));
    ASSERT_NE(counts, nullptr) << c.name;
    EXPECT_FALSE(counts->mIsComplex) << c.name;
    EXPECT_EQ(counts->mWidth, 10);
    EXPECT_DOUBLE_EQ(sumOf(*counts), c.count) << c.name;
  }
}

TEST(ElectronDose, NoHitsGiveZeros) {
  auto image = constantImage(6, 4, 1.0f);
  for (bool shift : {false, true})
    for (int count : {0, -5}) {
      Keys keys(shift, false);
      std::unique_ptr<TImage> counts(CreateSparseImage(image.get(), count, 100.0));
      ASSERT_NE(counts, nullptr);
      EXPECT_EQ(counts->mWidth, 6);
      EXPECT_EQ(counts->mHeight, 4);
      EXPECT_DOUBLE_EQ(sumOf(*counts), 0.0) << shift << " " << count;
    }
  std::unique_ptr<TImage> none(CreateSparseImage(image.get(), 100, 0.0));  // no tickets at all
  EXPECT_DOUBLE_EQ(sumOf(*none), 0.0);
}

TEST(ElectronDose, CountsOnAConstantImageArePoissonLike) {
  // 409600 hits on 64 x 64 equal pixels: each count has mean 100 and, as a
  // multinomial count, variance 100 (1 - 1/4096). The sample variance over
  // 4096 pixels has a relative standard error of about sqrt(2/4096) = 2.2%;
  // 10% is more than four standard errors.
  auto image = constantImage(64, 64, 7.0f);
  std::unique_ptr<TImage> counts(CreateSparseImage(image.get(), 409600, 100.0));
  const int n = counts->mArray->count;
  double mean = sumOf(*counts) / n, variance = 0.0;
  for (int i = 0; i < n; ++i) variance += std::pow(counts->mArray->data[i] - mean, 2);
  variance /= n - 1;
  EXPECT_DOUBLE_EQ(mean, 100.0);
  EXPECT_NEAR(variance / mean, 1.0, 0.10);
}

TEST(ElectronDose, HitsFollowThePixelWeights) {
  // Pixel values 1 and 3, and a negative one, treated as no dose (the pixels'
  // mean is 0, so the tickets are scaled by the mean dose instead).
  auto image = RealImage(3, 1, {1, 3, -4});
  std::unique_ptr<TImage> counts(CreateSparseImage(image.get(), 40000, 100.0));
  EXPECT_FLOAT_EQ(Pixel(*counts, 2, 0), 0.0f);
  // Binomial fraction 0.25 of 40000: standard error 0.0022.
  EXPECT_NEAR(Pixel(*counts, 0, 0) / 40000.0, 0.25, 0.011);
  EXPECT_DOUBLE_EQ(sumOf(*counts), 40000.0);

  Keys keys(true, false);
  std::unique_ptr<TImage> exact(CreateSparseImage(image.get(), 40000, 100.0));
  EXPECT_FLOAT_EQ(Pixel(*exact, 2, 0), 0.0f);
  EXPECT_NEAR(Pixel(*exact, 0, 0) / 40000.0, 0.25, 0.011);
}

TEST(ElectronDose, ComplexSourceKeepsItsPhase) {
  auto wave = ComplexImage(2, 2, {1, 1, 0, 2, -3, 0, 0.5f, -0.5f});
  std::unique_ptr<TImage> noisy(CreateSparseImage(wave.get(), 20000, 100.0));
  ASSERT_TRUE(noisy->mIsComplex);
  double intensity = 0.0;
  for (int k = 0; k < 4; ++k) {
    const float re = noisy->mArray->data[2 * k], im = noisy->mArray->data[2 * k + 1];
    const float sre = wave->mArray->data[2 * k], sim = wave->mArray->data[2 * k + 1];
    intensity += re * re + im * im;
    if (re * re + im * im > 0) {
      EXPECT_NEAR(std::remainder(std::atan2(im, re) - std::atan2(sim, sre), 2 * M_PI), 0.0, 1e-5) << k;
    }
  }
  EXPECT_NEAR(intensity, 20000.0, 1e-2);  // amplitude squared is the count
}

TEST(ElectronDose, ExactSamplerIsIndependentOfThreadsAndTasks) {
  std::vector<float> weights(37 * 11);
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = float((i * 7919) % 101) / 13.0f;
  const unsigned long long seed = 0x0123456789ABCDEFULL;
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
  const auto one = simulateHitsFromPsiSquared(weights.data(), 37, 11, 100003, seed);
  const auto oneTask = simulateHitsFromPsiSquared(weights.data(), 37, 11, 100003, seed, 1);
  pool->setMaxThreadCount(16);
  const auto sixteen = simulateHitsFromPsiSquared(weights.data(), 37, 11, 100003, seed);
  const auto sevenTasks = simulateHitsFromPsiSquared(weights.data(), 37, 11, 100003, seed, 7);
  pool->setMaxThreadCount(threads);
  EXPECT_EQ(one, sixteen);
  EXPECT_EQ(one, oneTask);
  EXPECT_EQ(one, sevenTasks);
  EXPECT_EQ(std::accumulate(one.begin(), one.end(), 0ULL), 100003ULL);
  EXPECT_NE(one, simulateHitsFromPsiSquared(weights.data(), 37, 11, 100003, seed + 1));
}

TEST(ElectronDose, ExactSamplerEdgeWeights) {
  const std::vector<float> zeros(16, 0.0f);
  const auto uniform = simulateHitsFromPsiSquared(zeros.data(), 4, 4, 16000, 7);
  for (auto c : uniform) EXPECT_NEAR(double(c), 1000.0, 150.0);  // about 5 standard errors
  std::vector<float> single(16, 0.0f);
  single[9] = 2.5f;
  const auto all = simulateHitsFromPsiSquared(single.data(), 4, 4, 999, 7);
  EXPECT_EQ(all[9], 999ULL);
}

TEST(ElectronDose, ExactRunsDifferWithinTheSameSecond) {
  auto image = constantImage(16, 16, 1.0f);
  Keys keys(true, false);
  std::unique_ptr<TImage> a(CreateSparseImage(image.get(), 1000, 100.0));
  std::unique_ptr<TImage> b(CreateSparseImage(image.get(), 1000, 100.0));
  bool differ = false;
  for (int i = 0; i < 256; ++i) differ |= a->mArray->data[i] != b->mArray->data[i];
  EXPECT_TRUE(differ);
}

TEST(ElectronDose, PhiloxKnownAnswers) {
  // Published known-answer vectors of Philox4x32-10.
  uint32_t zero[4] = {0, 0, 0, 0};
  Philox4x32x10(zero, 0, 0);
  EXPECT_EQ(zero[0], 0x6627e8d5u);
  EXPECT_EQ(zero[1], 0xe169c58du);
  EXPECT_EQ(zero[2], 0xbc57ac4cu);
  EXPECT_EQ(zero[3], 0x9b00dbd8u);
  uint32_t ones[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
  Philox4x32x10(ones, 0xffffffffu, 0xffffffffu);
  EXPECT_EQ(ones[0], 0x408f276du);
  EXPECT_EQ(ones[1], 0x41c83b0eu);
  EXPECT_EQ(ones[2], 0xa20bc7c6u);
  EXPECT_EQ(ones[3], 0x6d5451fdu);
}

TEST(ElectronDose, UpdateAccumulatesDose) {
  auto probability = constantImage(8, 8, 2.0f);
  TImage target(8, 8, nullptr, 90.0f, FloatData);
  updateSparseImage(probability.get(), &target, 500, 100.0);
  updateSparseImage(probability.get(), &target, 500, 100.0);
  EXPECT_DOUBLE_EQ(sumOf(target), 1000.0);
  EXPECT_DOUBLE_EQ(probability->mMean, 2.0);

  CapturingMessageSink sink;
  TImage wrongSize(4, 4, nullptr, 90.0f, FloatData);
  updateSparseImage(probability.get(), &wrongSize, 500, 100.0);
  EXPECT_DOUBLE_EQ(sumOf(wrongSize), 0.0);
  EXPECT_EQ(sink.messages().size(), 1);
}

TEST(ElectronDose, TableTooLargeIsRefusedBeforeItStarts) {
  auto image = constantImage(100, 100, 1.0f);
  CapturingMessageSink sink;
  TImage* counts = CreateSparseImage(image.get(), 10, 1e12);
  EXPECT_EQ(counts, nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages().front().startsWith(
      QStringLiteral("Out of Memory while building the electron-dose ticket table: ")))
      << sink.messages().front().toStdString();
  // Ticket counts far beyond any memory do not overflow the total either.
  auto huge = constantImage(4, 4, 1.0f);
  EXPECT_EQ(CreateSparseImage(huge.get(), 10, 1e30), nullptr);
  EXPECT_EQ(sink.messages().size(), 2);
}

TEST(ElectronDose, RandomPixelsFollowTheirTickets) {
  auto image = RealImage(2, 1, {0, 3});
  for (int i = 0; i < 50; ++i) {
    int x = -1, y = -1;
    CreateRandomPixel(image.get(), x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
  }
  int x = 7, y = 7;
  CreateRandomPixel(nullptr, x, y);
  EXPECT_EQ(x, 7);
  auto empty = RealImage(2, 1, {0, -2});
  CapturingMessageSink sink;
  CreateRandomPixel(empty.get(), x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(sink.messages().size(), 1);
}

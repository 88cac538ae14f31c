#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <functional>
#include <memory>
#include <vector>

#include "ProcessingTestImages.h"
#include "core/numeric/FFTWPlanContext.h"
#include "image/TImage.h"

namespace {

using PlanFilter = std::function<void(TImage&, fftwf_plan, fftwf_plan)>;

struct NamedPlanFilter {
  const char* name;
  PlanFilter filter;
};

std::vector<NamedPlanFilter> PlanFilters() {
  return {
      {"annular low-pass", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.AnnularLowPassFilter(f, b, 0.2f, 2); }},
      {"annular high-pass", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.AnnularHighPassFilter(f, b, 0.05f, 1, true); }},
      {"band-pass", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.AnnularLowHighPassFilter(f, b, 0.05f, 0.3f, false); }},
      {"Gaussian low-pass", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.GaussianLowPassFilter(f, b, 0.1f); }},
      {"Gaussian high-pass", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.GaussianHighPassFilter(f, b, 0.1f, true); }},
      {"Wiener", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.wienerFilter(f, b, 1.0f); }},
      {"threshold", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.thresholdFilter(f, b, 1.0f); }},
      {"background", [](TImage& i, fftwf_plan f, fftwf_plan b) { i.backgroundSubtractFilter(f, b, 1.0f); }},
  };
}

std::vector<std::unique_ptr<TImage>> Images(int count, int w, int h) {
  std::vector<std::unique_ptr<TImage>> images;
  for (int i = 0; i < count; ++i) images.push_back(PatternImage(w, h, uint32_t(i + 1)));
  return images;
}

// Runs work(image) for every image on a pool of the given number of threads.
void RunOnPool(std::vector<std::unique_ptr<TImage>>& images, int threads, const std::function<void(TImage&)>& work) {
  QThreadPool pool;
  pool.setMaxThreadCount(threads);
  std::vector<TImage*> items;
  for (auto& image : images) items.push_back(image.get());
  QtConcurrent::blockingMap(&pool, items, [&](TImage* image) { work(*image); });
}

} // namespace

// The image stacks filter their images on the global pool with one shared
// plan pair; the pixels must not depend on how many threads do the work.
TEST(ImageFilterThreading, EightPoolThreadsGiveTheSinglePixels) {
  const int w = 96, h = 64, count = 24;
  FFTWFloatPlanPair plans(w, h);
  ASSERT_TRUE(plans.isValid());
  for (const NamedPlanFilter& f : PlanFilters()) {
    auto serial = Images(count, w, h);
    auto parallel = Images(count, w, h);
    const int64_t before = TImage::sizeOfAllocatedImages.load();
    RunOnPool(serial, 1, [&](TImage& image) { f.filter(image, plans.forward, plans.backward); });
    RunOnPool(parallel, 8, [&](TImage& image) { f.filter(image, plans.forward, plans.backward); });
    EXPECT_EQ(TImage::sizeOfAllocatedImages.load(), before) << f.name;
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(serial[size_t(i)]->mArray->isComplex, parallel[size_t(i)]->mArray->isComplex) << f.name;
      EXPECT_EQ(MaxDifference(*serial[size_t(i)]->mArray, *parallel[size_t(i)]->mArray), 0.0) << f.name << " " << i;
    }
  }
  // The forms without plans use each thread's own plans: the same on the pool.
  auto serial = Images(count, w, h), parallel = Images(count, w, h);
  auto work = [](TImage& image) {
    image.GaussianLowPassFilter(0.1f);
    image.wienerFilter(0.5f);
  };
  RunOnPool(serial, 1, work);
  RunOnPool(parallel, 8, work);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(MaxDifference(*serial[size_t(i)]->mArray, *parallel[size_t(i)]->mArray), 0.0) << i;
}

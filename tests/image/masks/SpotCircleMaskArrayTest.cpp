#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/numeric/TArray.h"
#include "image/TCircleMask.h"
#include "image/TSpotMask.h"
#include "tests/image/masks/MaskTestSupport.h"

// The weight arrays of the spot and circle masks against the numpy
// references of make_mask_references.py, on real-space images and
// transforms of an even and an odd size.

namespace {

struct SpotCase {
  const char* name;
  double dx, dy;
  float radius;
  int edge;
  uint32_t opaque;
  bool oneSided;
};

const SpotCase kSpotCases[] = {
    {"spot_hard", 10, -6, 5.0f, 0, 0, false},
    {"spot_soft", 9, -7, 4.5f, 3, 0, false},
    {"spot_soft_opaque", 9, -7, 4.5f, 3, 1, false},
    {"spot_one_sided", -12, 8, 6.0f, 2, 0, true},
    {"spot_clipped", 27, 19, 6.0f, 2, 0, false},
};

struct CircleCase {
  const char* name;
  float inner, outer;
  int edge;
  uint32_t opaque;
};

const CircleCase kCircleCases[] = {
    {"circle_ring", 6, 14, 0, 0},         {"circle_soft", 8, 15, 3, 0},        {"circle_soft_opaque", 8, 15, 3, 1},
    {"circle_small_inner", 2.5f, 12, 2, 0}, {"circle_inner_three", 3, 10, 4, 0}, {"circle_crossed", 14, 8, 2, 0},
};

struct Domain {
  int w, h;
  bool fourier;
};

const Domain kDomains[] = {{64, 48, false}, {64, 48, true}, {65, 49, false}, {65, 49, true}};

std::unique_ptr<TSpotMask> SpotMask(const SpotCase& c, TImage* image) {
  auto mask = std::make_unique<TSpotMask>(static_cast<TObjectSurface*>(nullptr), image);
  mask->offset.x = c.dx;
  mask->offset.y = c.dy;
  mask->radius = c.radius;
  mask->SetEdgeWidth(c.edge);
  mask->opaque = c.opaque;
  mask->oneSided = c.oneSided;
  return mask;
}

std::unique_ptr<TCircleMask> CircleMask(const CircleCase& c, TImage* image) {
  auto mask = std::make_unique<TCircleMask>(static_cast<TObjectSurface*>(nullptr), image);
  mask->innerRadius = c.inner;
  mask->outerRadius = c.outer;
  mask->SetEdgeWidth(c.edge);
  mask->opaque = c.opaque;
  return mask;
}

// The mask's array for the image, as a vector in array order.
std::vector<float> Weights(TMask& mask, TImage* image) {
  std::unique_ptr<TArray> a(mask.GetMask(image));
  if (!a) return {};
  EXPECT_EQ(a->Width(), image->mArray->Width());
  EXPECT_EQ(a->Height(), image->mArray->Height());
  EXPECT_FALSE(a->IsComplex());
  return std::vector<float>(a->data, a->data + a->Count());
}

void ExpectMatches(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  int bad = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (std::fabs(got[i] - want[i]) > 2e-6f && ++bad <= 5)
      ADD_FAILURE() << what << ": element " << i << " is " << got[i] << ", numpy " << want[i];
  EXPECT_EQ(bad, 0) << what;
}

std::string Label(const char* name, const Domain& d) {
  return std::string(name) + " " + std::to_string(d.w) + "x" + std::to_string(d.h) + (d.fourier ? " fourier" : " real");
}

}  // namespace

TEST(SpotCircleMaskArrays, SpotMasksEqualTheNumpyReferences) {
  for (const Domain& d : kDomains)
    for (const SpotCase& c : kSpotCases) {
      auto image = MaskTestImage(d.w, d.h, d.fourier);
      auto mask = SpotMask(c, image.get());
      const std::vector<float> got = Weights(*mask, image.get());
      ExpectMatches(got, LoadMaskReference(c.name, d.w, d.h, d.fourier), Label(c.name, d));
      // A rim that ends at radius + width keeps every weight within [0, 1].
      EXPECT_GE(*std::min_element(got.begin(), got.end()), 0.0f) << Label(c.name, d);
      EXPECT_LE(*std::max_element(got.begin(), got.end()), 1.0f) << Label(c.name, d);
    }
}

TEST(SpotCircleMaskArrays, CircleMasksEqualTheNumpyReferences) {
  for (const Domain& d : kDomains)
    for (const CircleCase& c : kCircleCases) {
      auto image = MaskTestImage(d.w, d.h, d.fourier);
      auto mask = CircleMask(c, image.get());
      ExpectMatches(Weights(*mask, image.get()), LoadMaskReference(c.name, d.w, d.h, d.fourier), Label(c.name, d));
    }
}

TEST(SpotCircleMaskArrays, CircleInnerRadiusBelowThreeBecomesZero) {
  auto image = MaskTestImage(64, 48, false);
  auto mask = CircleMask(kCircleCases[3], image.get());
  ASSERT_FLOAT_EQ(mask->innerRadius, 2.5f);
  std::unique_ptr<TArray> a(mask->GetMask(image.get()));
  EXPECT_EQ(mask->innerRadius, 0.0f);
  char text[256] = {};
  mask->GetObjectInfoText(text);
  EXPECT_STREQ(text, "Circular Mask: \nR1 = 0 Px \nR2 = 12.00 Px");
}

// Every opaque array is the exact complement to 1 of the passing one.
TEST(SpotCircleMaskArrays, OpaqueArraysAreExactComplements) {
  for (const Domain& d : kDomains) {
    auto image = MaskTestImage(d.w, d.h, d.fourier);
    std::vector<std::unique_ptr<TMask>> masks;
    for (const SpotCase& c : kSpotCases) masks.push_back(SpotMask(c, image.get()));
    for (const CircleCase& c : kCircleCases) masks.push_back(CircleMask(c, image.get()));
    for (auto& mask : masks) {
      mask->opaque = 0;
      const std::vector<float> pass = Weights(*mask, image.get());
      mask->opaque = 1;
      const std::vector<float> block = Weights(*mask, image.get());
      ASSERT_EQ(pass.size(), block.size());
      for (size_t i = 0; i < pass.size(); ++i) ASSERT_EQ(block[i], 1.0f - pass[i]) << "kind " << mask->kind << " element " << i;
    }
  }
}

// Clearing the soft-edge box keeps the width but gives the hard array;
// ticking it again brings the rim back.
TEST(SpotCircleMaskArrays, UntickedSoftEdgeGivesTheHardArray) {
  for (const Domain& d : kDomains) {
    auto image = MaskTestImage(d.w, d.h, d.fourier);
    auto spot = SpotMask(kSpotCases[0], image.get());
    auto circle = CircleMask(kCircleCases[0], image.get());
    for (TMask* mask : {static_cast<TMask*>(spot.get()), static_cast<TMask*>(circle.get())}) {
      mask->SetEdgeWidth(3);
      EXPECT_TRUE(mask->HasSoftEdge());
      const std::vector<float> soft = Weights(*mask, image.get());
      mask->useSoftEdge = false;
      EXPECT_EQ(mask->edgeWidth, 3);
      const char* name = mask == spot.get() ? "spot_hard" : "circle_ring";
      ExpectMatches(Weights(*mask, image.get()), LoadMaskReference(name, d.w, d.h, d.fourier), Label(name, d));
      mask->useSoftEdge = true;
      EXPECT_EQ(Weights(*mask, image.get()), soft);
    }
  }
}

// The new masks on 512 x 512 at the sampled pixels of the references: the
// spot's disc at (272, 240) and twin at (240, 272), 0.5 at distance 10 with
// a rim of 3 (in both opaque states), the rim's reach; the circle's ring
// 32..64 and the soft disc's 0.5 at distance 22.
TEST(SpotCircleMaskArrays, NewMasksOn512AtSampledPixels) {
  struct Points {
    const char* name;
    bool circle;
    int edge;
    uint32_t opaque;
  };
  const Points sets[] = {{"spot512_hard", false, 0, 0},
                         {"spot512_soft", false, 3, 0},
                         {"spot512_soft_opaque", false, 3, 1},
                         {"circle512_ring", true, 0, 0},
                         {"circle512_soft_disc", true, 4, 0}};
  for (bool fourier : {false, true}) {
    auto image = MaskTestImage(512, 512, fourier);
    for (const Points& set : sets) {
      std::unique_ptr<TMask> mask;
      if (set.circle) {
        auto circle = std::make_unique<TCircleMask>(static_cast<TObjectSurface*>(nullptr), image.get());
        EXPECT_EQ(circle->innerRadius, 32.0f);
        EXPECT_EQ(circle->outerRadius, 64.0f);
        if (set.edge) {
          circle->innerRadius = 0.0f;
          circle->outerRadius = 20.0f;
        }
        mask = std::move(circle);
      } else {
        auto spot = std::make_unique<TSpotMask>(static_cast<TObjectSurface*>(nullptr), image.get());
        EXPECT_EQ(spot->center[0], 256.0f);
        EXPECT_EQ(spot->center[1], 256.0f);
        EXPECT_EQ(spot->offset.x, 16.0);
        EXPECT_EQ(spot->offset.y, -16.0);
        EXPECT_EQ(spot->radius, 8.0f);
        mask = std::move(spot);
      }
      mask->SetEdgeWidth(set.edge);
      mask->opaque = set.opaque;
      const std::vector<float> got = Weights(*mask, image.get());
      const std::vector<MaskReferencePoint> points = LoadMaskPoints(set.name);
      EXPECT_GE(points.size(), 8u);
      for (const MaskReferencePoint& p : points)
        EXPECT_NEAR(got[size_t(DisplayedElement(p.x, p.y, 512, 512, fourier))], fourier ? p.fourier : p.real, 2e-6)
            << set.name << " at (" << p.x << ", " << p.y << ")" << (fourier ? " fourier" : " real");
    }
  }
}

// One pixel through the whole path: displayed (138, 148) on a 256 x 256
// transform is stored at (10, 20) and its twin at (246, 236); in real space
// the twin of (10, 20) is (246, 236).
TEST(SpotCircleMaskArrays, SinglePixelSpotLandsOnItsElementAndTwin) {
  struct Case {
    bool fourier;
    double dx, dy;
    int x, y, twinX, twinY;
  };
  for (const Case& c : {Case{true, 10, 20, 10, 20, 246, 236}, Case{false, -118, -108, 10, 20, 246, 236}}) {
    auto image = MaskTestImage(256, 256, c.fourier);
    TSpotMask mask(static_cast<TObjectSurface*>(nullptr), image.get());
    mask.offset.x = c.dx;
    mask.offset.y = c.dy;
    mask.radius = 0.4f;
    const std::vector<float> w = Weights(mask, image.get());
    std::vector<float> want(w.size(), 0.0f);
    want[size_t(c.y * 256 + c.x)] = 1.0f;
    want[size_t(c.twinY * 256 + c.twinX)] = 1.0f;
    EXPECT_EQ(w, want) << (c.fourier ? "fourier" : "real");
  }
  const MaskArrayLayout real(256, 256, false, 128, 128), transform(256, 256, true, 128, 128);
  EXPECT_EQ(real.Element(real.TwinX(10), real.TwinY(20)), 236 * 256 + 246);
  EXPECT_EQ(transform.Element(138, 148), 20 * 256 + 10);
  EXPECT_EQ(transform.Element(transform.TwinX(138), transform.TwinY(148)), 236 * 256 + 246);
  EXPECT_EQ(real.Element(256, 3), -1);
  EXPECT_EQ(transform.Element(-1, 3), -1);
}

// Masks cover images wider than 32767 pixels like any other.
TEST(SpotCircleMaskArrays, ImagesWiderThan32767PixelsGetMasks) {
  auto image = MaskTestImage(40000, 3, false);
  TSpotMask mask(static_cast<TObjectSurface*>(nullptr), image.get());
  EXPECT_EQ(mask.center[0], 20000.0f);
  mask.offset.x = 15000;
  mask.offset.y = 0;
  mask.radius = 0.4f;
  const std::vector<float> w = Weights(mask, image.get());
  ASSERT_EQ(w.size(), 120000u);
  EXPECT_EQ(w[size_t(40000 + 35000)], 1.0f);
  EXPECT_EQ(w[size_t(2 * 40000 + 5000)], 1.0f);  // the twin at (W - x, H - y)
  EXPECT_EQ(std::count(w.begin(), w.end(), 1.0f), 2);
}

// Apply multiplies the data by the weights; a one-sided spot mask makes the
// inverse of a transform complex and leaves a real-space image's flags.
TEST(SpotCircleMaskArrays, ApplyMultipliesAndOneSidedSpotMarksTransforms) {
  struct Case {
    bool fourier, oneSided, realAfter;
  };
  for (const Case& c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
    auto image = MaskTestImage(64, 48, c.fourier);
    if (!c.fourier) image->mRealBeforeTransform = image->mFourierOfRealImage = true;
    ASSERT_TRUE(image->mRealBeforeTransform);
    TSpotMask mask(static_cast<TObjectSurface*>(nullptr), image.get());
    mask.oneSided = c.oneSided;
    mask.SetEdgeWidth(2);
    const TArray before(*image->mArray);
    std::unique_ptr<TArray> w(mask.GetMask(image.get()));
    image->mRealBeforeTransform = image->mFourierOfRealImage = true;
    mask.Apply(image.get());
    EXPECT_EQ(image->mRealBeforeTransform, c.realAfter);
    EXPECT_EQ(image->mFourierOfRealImage, c.realAfter);
    const int fpe = before.IsComplex() ? 2 : 1;
    for (int i = 0; i < before.Count(); ++i)
      for (int j = 0; j < fpe; ++j)
        ASSERT_FLOAT_EQ(image->mArray->data[i * fpe + j], before.data[i * fpe + j] * w->data[i]) << i;
  }
}

// A disc far larger than the image covers it whole without visiting its
// whole bounding square; one far outside leaves the fill.
TEST(SpotCircleMaskArrays, HugeAndDistantDiscsStayCheap) {
  for (const Domain& d : kDomains) {
    auto image = MaskTestImage(d.w, d.h, d.fourier);
    TSpotMask mask(static_cast<TObjectSurface*>(nullptr), image.get());
    mask.radius = 1e9f;
    mask.SetEdgeWidth(3);
    std::vector<float> w = Weights(mask, image.get());
    EXPECT_EQ(std::count(w.begin(), w.end(), 1.0f), d.w * d.h) << Label("huge", d);
    mask.radius = 5.0f;
    mask.offset.x = 3e12;
    w = Weights(mask, image.get());
    EXPECT_EQ(std::count(w.begin(), w.end(), 0.0f), d.w * d.h) << Label("distant", d);
  }
}

TEST(SpotCircleMaskArrays, NoArrayWithoutImageData) {
  TSpotMask spot(static_cast<TObjectSurface*>(nullptr), nullptr);
  TCircleMask circle(static_cast<TObjectSurface*>(nullptr), nullptr);
  EXPECT_EQ(spot.GetMask(nullptr), nullptr);
  EXPECT_EQ(circle.GetMask(nullptr), nullptr);
  TMask plain(kSpotMaskKind);
  auto image = MaskTestImage(8, 8, false);
  EXPECT_EQ(plain.GetMask(image.get()), nullptr);
  plain.Apply(image.get());
  EXPECT_EQ(image->mArray->data[0], 1.0f);
}

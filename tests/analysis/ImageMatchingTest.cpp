// The image matching measures against numpy and scipy
// (data/image_matching_reference.py), their degenerate cases, images that
// do not fit each other, and the dispatching comparison.

#include "analysis/ImageMatching.h"

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace image_matching_test {

using Image = std::unique_ptr<TImage>;

Image RealImage(int w, int h, const std::vector<float>& values) {
  return std::make_unique<TImage>(w, h, FloatData, values.data(), 90.0f);
}

Image ComplexImage(int w, int h, const std::vector<float>& re, const std::vector<float>& im) {
  return std::make_unique<TImage>(*RealImage(w, h, re), *RealImage(w, h, im));
}

// The images and values a reference script wrote.
struct Reference {
  std::map<std::string, Image> images;
  std::map<std::string, double> values;

  Image copy(const std::string& name) const {
    const auto it = images.find(name);
    EXPECT_NE(it, images.end()) << name;
    return it == images.end() ? nullptr : std::make_unique<TImage>(*it->second);
  }
  double value(const std::string& name) const {
    const auto it = values.find(name);
    EXPECT_NE(it, values.end()) << name;
    return it == values.end() ? NAN : it->second;
  }
};

QString ReadAll(const QString& name) {
  QFile file(SourceTreePath(QStringLiteral("tests/analysis/data/") + name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return QString::fromLatin1(file.readAll());
}

Reference LoadReference(const QString& stem) {
  Reference ref;
  QString imageText = ReadAll(stem + "_images.txt");
  QTextStream images(&imageText);
  while (!images.atEnd()) {
    QString name, kind;
    int w = 0, h = 0;
    images >> name >> w >> h >> kind;
    if (name.isEmpty()) break;
    std::vector<float> re(size_t(w) * h), im(size_t(w) * h);
    for (size_t i = 0; i < re.size(); ++i) {
      images >> re[i];
      if (kind == "c") images >> im[i];
    }
    ref.images[name.toStdString()] = kind == "c" ? ComplexImage(w, h, re, im) : RealImage(w, h, re);
  }
  QString valueText = ReadAll(stem + "_values.txt");
  QTextStream values(&valueText);
  while (!values.atEnd()) {
    QString name;
    double v = 0.0;
    values >> name >> v;
    if (!name.isEmpty()) ref.values[name.toStdString()] = v;
  }
  return ref;
}

const Reference& Measures() {
  static const Reference ref = LoadReference("image_matching");
  return ref;
}

FRect Area(double top, double left, double bottom, double right) {
  FRect r;
  r.top = top, r.left = left, r.bottom = bottom, r.right = right;
  return r;
}

const std::map<std::string, FRect>& Areas() {
  static const std::map<std::string, FRect> areas = {{"whole", Area(0, 0, 1, 1)},
                                                     {"pixels", Area(0.25, 0.25, 0.75, 0.75)},
                                                     {"off", Area(0.13, 0.21, 0.77, 0.9)}};
  return areas;
}

void ExpectRelative(double actual, double expected, const std::string& what, double tolerance = 1e-5) {
  EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

// Sets the experimental statistics the scaled differences map onto.
struct ExperimentStatistics {
  ExperimentStatistics(double mean, double sigma) : mean(gMeanOfExperiment), sigma(gSigmaOfExperiment) {
    gMeanOfExperiment = mean, gSigmaOfExperiment = sigma;
  }
  ~ExperimentStatistics() { gMeanOfExperiment = mean, gSigmaOfExperiment = sigma; }
  double mean, sigma;
};

TEST(ImageMatching, CorrelationAndChiSquareAgreeWithNumpy) {
  const Reference& ref = Measures();
  for (const auto& [an, area] : Areas()) {
    FRect a = area;
    ExpectRelative(RealSpaceXCoeffCompareFromArea(ref.copy("A").get(), ref.copy("B").get(), &a, RealImaginary),
                   ref.value("corr.real." + an), "correlation " + an);
    for (const auto& [letter, method] : {std::pair{"r", RealImaginary}, std::pair{"a", AmplitudePhase}}) {
      const std::string m = letter;
      ExpectRelative(RealSpaceXCoeffCompareFromArea(ref.copy("C").get(), ref.copy("D").get(), &a, method),
                     ref.value("corr.complex" + m + "." + an), "complex correlation " + m + " " + an);
      for (int p : {0, 3})
        ExpectRelative(ComputeImageChiSquare(ref.copy("C").get(), ref.copy("D").get(), ref.copy("S").get(), &a, p, method),
                       ref.value("chi.complex" + m + "." + an + ".sigma.p" + std::to_string(p)),
                       "complex chi-square " + m + " " + an);
    }
    for (int p : {0, 3}) {
      const std::string suffix = an + ".%s.p" + std::to_string(p);
      ExpectRelative(ComputeImageChiSquare(ref.copy("A").get(), ref.copy("B").get(), nullptr, &a, p, RealImaginary),
                     ref.value("chi.real." + an + ".nosigma.p" + std::to_string(p)), "chi-square " + an);
      ExpectRelative(ComputeImageChiSquare(ref.copy("A").get(), ref.copy("B").get(), ref.copy("S").get(), &a, p,
                                           RealImaginary),
                     ref.value("chi.real." + an + ".sigma.p" + std::to_string(p)), "chi-square with sigma " + an);
    }
  }
  TRect rect(3, 2, 13, 10);
  ExpectRelative(ComputeImageChiSquare(ref.copy("A").get(), ref.copy("B").get(), &rect, RealImaginary),
                 ref.value("chi.rect"), "chi-square over a pixel rectangle");
  for (const std::string s : {"nosigma", "sigma"}) {
    const Image sigma = s == "sigma" ? ref.copy("S") : nullptr;
    ExpectRelative(ComputeImageChiSquare(ref.copy("A").get(), ref.copy("B").get(), sigma.get(), RealImaginary),
                   ref.value("chiwhole.real." + s), "whole chi-square " + s);
    ExpectRelative(ComputeImageChiSquare(ref.copy("C").get(), ref.copy("D").get(), sigma.get(), RealImaginary),
                   ref.value("chiwhole.complexr." + s), "whole complex chi-square " + s);
    for (int p : {0, 5})
      ExpectRelative(calculateChiSquare(ref.copy("A").get(), ref.copy("B").get(), sigma.get(), p),
                     ref.value("plain." + s + ".p" + std::to_string(p)), "plain chi-square " + s);
  }
}

TEST(ImageMatching, DifferencesEntropiesAndResidualsAgreeWithNumpy) {
  const Reference& ref = Measures();
  const ExperimentStatistics statistics(1.2, 0.35);
  for (const auto& [an, area] : Areas()) {
    FRect a = area;
    for (bool unscaled : {false, true}) {
      const std::string u = unscaled ? ".u1" : ".u0";
      ExpectRelative(ComputeMeanSquareDifference(ref.copy("A").get(), ref.copy("B").get(), &a, unscaled),
                     ref.value("rms." + an + u), "RMS " + an + u);
      ExpectRelative(ComputeFMAD(ref.copy("A").get(), ref.copy("B").get(), &a, unscaled), ref.value("fmad." + an + u),
                     "FMAD " + an + u);
    }
    for (const std::string q : {"Q", "Qz"}) {
      const std::string tag = q == "Qz" ? ".zero." : ".";
      ExpectRelative(ComputeCrossEntropy(ref.copy("P").get(), ref.copy(q).get(), &a), ref.value("cross" + tag + an),
                     "cross entropy " + q + " " + an);
      ExpectRelative(ComputeRelativeEntropy(ref.copy("P").get(), ref.copy(q).get(), &a),
                     ref.value("relative" + tag + an), "relative entropy " + q + " " + an);
    }
  }
  FRect off = Areas().at("off");
  for (const std::string kind : {"real", "complex"}) {
    for (const std::string s : {"nosigma", "sigma"}) {
      const std::string name = "residual." + kind + "." + s;
      const Image expected = ref.copy(name);
      const Image first = ref.copy(kind == "real" ? "A" : "C");
      const Image second = ref.copy(kind == "real" ? "B" : "D");
      const Image sigma = s == "sigma" ? ref.copy("S") : nullptr;
      Image residual = std::make_unique<TImage>(*expected);
      *residual->GetArray() = 7.0f;
      ExpectRelative(ComputeResidualImage(first.get(), second.get(), sigma.get(), &off, residual.get()),
                     ref.value(name), name + " chi-square");
      const TArray& got = *residual->GetArray();
      for (int64_t i = 0; i < got.FloatCount(); ++i)
        ASSERT_NEAR(got.data[i], expected->GetArray()->data[i], 1e-6) << name << " at " << i;
    }
  }
}

TEST(ImageMatching, WeightedResidualAndBilinearResizeAgreeWithNumpy) {
  const Reference& ref = Measures();
  const ExperimentStatistics statistics(1.2, 0.35);
  FRect off = Areas().at("off");
  for (const std::string s : {"nosigma", "sigma"}) {
    const std::string name = "weighted." + s;
    const Image sigma = s == "sigma" ? ref.copy("S") : nullptr;
    const Image residual = ref.copy("A");
    ExpectRelative(ComputeResidualImage(ref.copy("A").get(), ref.copy("B").get(), sigma.get(), &off, residual.get(), 2),
                   ref.value(name), name + " chi-square");
    const Image expected = ref.copy(name);
    for (int i = 0; i < 16 * 12; ++i)
      ASSERT_NEAR(residual->GetArray()->data[i], expected->GetArray()->data[i], 1e-4) << name << " at " << i;
  }
  TImage* image = ref.copy("G").release();
  image->SetName("Experiment-g-");
  TImage* kept = image;
  EXPECT_TRUE(AdjustImageSize(&image, 4, 4));
  EXPECT_EQ(image, kept) << "the same size keeps the image";
  EXPECT_TRUE(AdjustImageSize(&image, 8, 8));
  const std::unique_ptr<TImage> resized(image);
  const Image expected = ref.copy("G8");
  ASSERT_EQ(resized->Width(), 8);
  ASSERT_EQ(resized->Height(), 8);
  EXPECT_EQ(resized->GetName(), QString("Experiment-g-"));
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(resized->GetArray()->data[i], expected->GetArray()->data[i], 1e-6) << i;
}

// The degenerate and boundary cases, each one line of the table.
TEST(ImageMatching, EdgeCases) {
  const Reference& ref = Measures();
  FRect whole = Area(0, 0, 1, 1);
  struct Case {
    const char* what;
    std::function<void()> check;
  };
  const std::vector<Case> cases = {
      {"self 1, negative -1, both left zero-mean",
       [&] {
         Image a = ref.copy("A"), b = ref.copy("A");
         EXPECT_NEAR(RealSpaceXCoeffCompareFromArea(a.get(), b.get(), nullptr, RealImaginary), 1.0, 1e-6);
         EXPECT_NEAR(a->GetArray()->Mean(), 0.0, 1e-6);
         EXPECT_NEAR(b->GetArray()->Mean(), 0.0, 1e-6);
         Image c = ref.copy("A"), n = ref.copy("A");
         n->Negate();
         EXPECT_NEAR(RealSpaceXCoeffCompareFromArea(c.get(), n.get(), &whole, RealImaginary), -1.0, 1e-6);
       }},
      {"the area form leaves the pixels and stores the area means",
       [&] {
         Image a = ref.copy("A"), b = ref.copy("B");
         FRect area = Area(0.25, 0.25, 0.75, 0.75);
         const float before = a->GetArray()->data[5];
         RealSpaceXCoeffCompareFromArea(a.get(), b.get(), &area, RealImaginary);
         EXPECT_EQ(a->GetArray()->data[5], before);
         EXPECT_NEAR(a->mMean, ref.copy("A")->GetArray()->Mean(&area), 1e-12);
       }},
      {"sigma 0.005 counts 1 over the whole image and 0.005 over an area",
       [&] {
         const std::vector<float> av = {1, 2, 3, 4}, bv = {1, 2, 4, 3};
         const std::vector<float> sv(4, 0.005f), ov(4, 1.0f), tv(4, 0.01f);
         Image a = RealImage(2, 2, av), b = RealImage(2, 2, bv);
         Image s = RealImage(2, 2, sv), one = RealImage(2, 2, ov), t = RealImage(2, 2, tv);
         FRect column = Area(0, 0, 1, 0.5);
         auto chi = [&](TImage* sigma, FRect* area) {
           return ComputeImageChiSquare(a.get(), b.get(), sigma, area, 0, RealImaginary);
         };
         EXPECT_FLOAT_EQ(chi(s.get(), &whole), chi(one.get(), &whole));
         EXPECT_NEAR(chi(s.get(), &column), chi(one.get(), &column) / (0.005 * 0.005), 1e-3 * chi(s.get(), &column));
         EXPECT_GT(chi(one.get(), &column), 0.0f);
         // A value equal to the threshold counts as 1.
         EXPECT_FLOAT_EQ(chi(t.get(), &whole), chi(one.get(), &whole));
       }},
      {"nu below 2 divides by 1",
       [&] {
         const std::vector<float> av = {1, 2, 3, 4}, bv = {1, 3, 2, 4}, ov = {1, 1, 1, 1};
         Image a = RealImage(2, 2, av), b = RealImage(2, 2, bv), o = RealImage(2, 2, ov);
         const float p0 = ComputeImageChiSquare(a.get(), b.get(), o.get(), &whole, 0, RealImaginary);
         EXPECT_FLOAT_EQ(ComputeImageChiSquare(a.get(), b.get(), o.get(), &whole, 3, RealImaginary), 4.0f * p0);
         EXPECT_FLOAT_EQ(ComputeImageChiSquare(a.get(), b.get(), o.get(), &whole, 2, RealImaginary), 2.0f * p0);
       }},
      {"scaled differences before any experiment measure the first image alone",
       [&] {
         const ExperimentStatistics none(0.0, 0.0);
         Image a = ref.copy("A"), b = ref.copy("B");
         const double rmsA = a->GetArray()->RMS();
         EXPECT_NEAR(ComputeMeanSquareDifference(a.get(), b.get(), &whole, false), rmsA, 1e-5 * rmsA);
         EXPECT_NEAR(ComputeFMAD(a.get(), b.get(), &whole, false), 1.0, 1e-6);
       }},
      {"equal images have relative entropy 0; a zero first pixel adds nothing",
       [&] {
         EXPECT_NEAR(ComputeRelativeEntropy(ref.copy("P").get(), ref.copy("P").get(), nullptr), 0.0, 1e-12);
         const std::vector<float> pv = {0, 1, 1, 2}, qv = {1, 1, 1, 1};
         Image p = RealImage(2, 2, pv), q = RealImage(2, 2, qv);
         const double expected = 0.25 * std::log(0.25 / 0.25) * 2 + 0.5 * std::log(0.5 / 0.25);
         EXPECT_NEAR(ComputeRelativeEntropy(p.get(), q.get(), nullptr), expected, 1e-7);
         EXPECT_EQ(p->GetArray()->data[3], 2.0f) << "the images are not changed";
       }},
      {"a residual equal to sigma stays, a smaller one becomes 0",
       [&] {
         const std::vector<float> av = {1, 1, 1, 1}, bv = {0.5f, 0.75f, 1, 0}, sv = {0.5f, 0.5f, 0.5f, 0.5f};
         Image a = RealImage(2, 2, av), b = RealImage(2, 2, bv), s = RealImage(2, 2, sv);
         Image r = RealImage(2, 2, av);
         ComputeResidualImage(a.get(), b.get(), s.get(), nullptr, r.get());
         const float* d = r->GetArray()->data;
         EXPECT_EQ(d[0], 0.5f);
         EXPECT_EQ(d[1], 0.0f);
         EXPECT_EQ(d[2], 0.0f);
         EXPECT_EQ(d[3], 1.0f);
       }},
      {"a cut-out is found at its placement; a larger second image gives -1",
       [&] {
         Image a = ref.copy("A");
         const TRect r(5, 3, 12, 9);
         Image cut = std::make_unique<TImage>(*a, &r);
         EXPECT_NEAR(RealSpaceXCoeffCompare(a.get(), cut.get()), 1.0, 1e-6);
         EXPECT_EQ(RealSpaceXCoeffCompare(cut.get(), a.get()), -1.0f);
         const float before = a->GetArray()->data[0];
         Image same = ref.copy("A");
         EXPECT_NEAR(CrossCorrelationCoefficient(a.get(), same.get()), 1.0, 1e-6);
         EXPECT_EQ(a->GetArray()->data[0], before) << "the mean is added back";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

// Sizes, kinds and sigma images that do not fit: NaN from the single
// measures, null after a message from the comparison, nothing read outside
// the pixels (the AddressSanitizer build checks that).
TEST(ImageMatching, ImagesThatDoNotFitAreRefused) {
  const Reference& ref = Measures();
  const std::vector<float> small(6, 1.0f), other(6, 2.0f);
  Image a = ref.copy("A");
  Image tiny = RealImage(3, 2, small);
  Image complex = ref.copy("C");
  Image tinySigma = RealImage(3, 2, other);
  FRect whole = Area(0, 0, 1, 1);
  int x = 0, y = 0;
  const std::vector<std::pair<const char*, std::function<double()>>> measures = {
      {"correlation", [&] { return RealSpaceXCoeffCompareFromArea(a.get(), tiny.get(), &whole, RealImaginary); }},
      {"correlation real against complex",
       [&] { return RealSpaceXCoeffCompareFromArea(a.get(), complex.get(), nullptr, RealImaginary); }},
      {"chi-square", [&] { return ComputeImageChiSquare(a.get(), tiny.get(), nullptr, &whole, 0, RealImaginary); }},
      {"chi-square sigma size",
       [&] { return ComputeImageChiSquare(a.get(), ref.copy("B").get(), tinySigma.get(), &whole, 0, RealImaginary); }},
      {"whole chi-square", [&] { return ComputeImageChiSquare(tiny.get(), a.get(), static_cast<TImage*>(nullptr), RealImaginary); }},
      {"plain chi-square", [&] { return calculateChiSquare(a.get(), tiny.get(), nullptr, 0); }},
      {"RMS", [&] { return ComputeMeanSquareDifference(tiny.get(), a.get(), &whole, true); }},
      {"FMAD", [&] { return ComputeFMAD(a.get(), tiny.get(), &whole, true); }},
      {"cross entropy", [&] { return ComputeCrossEntropy(a.get(), tiny.get(), nullptr); }},
      {"relative entropy", [&] { return ComputeRelativeEntropy(tiny.get(), a.get(), nullptr); }},
      {"residual", [&] { return ComputeResidualImage(a.get(), tiny.get(), nullptr, nullptr, a.get()); }},
      {"Fourier", [&] { return FourierSpaceXCoeffCompare(complex.get(), tiny.get(), x, y); }},
  };
  for (const auto& [what, measure] : measures) EXPECT_TRUE(std::isnan(measure())) << what;

  CapturingMessageSink sink;
  EXPECT_EQ(CompareImageWithImage(a.get(), tiny.get(), nullptr, ChiSquare, nullptr), nullptr);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains("16 x 12")) << sink.messages()[0].toStdString();
  EXPECT_TRUE(sink.messages()[0].contains("3 x 2")) << sink.messages()[0].toStdString();
}

// A residual window that counts what it shows, or refuses its images.
class Residuals final : public ResidualImageDisplayHandle {
public:
  Residuals(int& shown, bool refuse) : mShown(shown), mRefuse(refuse) {}
  bool AddImageToDisplay(TImage* image) override {
    mImages.emplace_back(image);
    return !mRefuse;
  }
  void Show() override { mShown += int(mImages.size()); }

private:
  int& mShown;
  bool mRefuse;
  std::vector<Image> mImages;
};

TEST(ImageMatching, CompareImageWithImageMeasuresCopiesOfTheArea) {
  const Reference& ref = Measures();
  FRect area = Area(0.25, 0.25, 0.75, 0.75);
  const TRect pixels(4, 3, 12, 9);
  const Image a = ref.copy("A"), b = ref.copy("B");
  const Image cutA = std::make_unique<TImage>(*a, &pixels), cutB = std::make_unique<TImage>(*b, &pixels);
  const double meanBefore = a->GetArray()->Mean();
  const float pixelBefore = a->GetArray()->data[0];
  struct Expect {
    ComparisonMethod method;
    double value;
  };
  const std::vector<Expect> expected = {
      {XcfRealSpace, RealSpaceXCoeffCompareFromArea(std::make_unique<TImage>(*cutA).get(),
                                                    std::make_unique<TImage>(*cutB).get(), nullptr, RealImaginary)},
      {ChiSquare, ComputeImageChiSquare(std::make_unique<TImage>(*cutA).get(), std::make_unique<TImage>(*cutB).get(),
                                        nullptr, nullptr, 0, RealImaginary)},
      {DifferenceImage, ComputeImageChiSquare(std::make_unique<TImage>(*cutA).get(),
                                              std::make_unique<TImage>(*cutB).get(), nullptr, nullptr, 0, RealImaginary)},
      {RMS, ComputeMeanSquareDifference(std::make_unique<TImage>(*cutA).get(), std::make_unique<TImage>(*cutB).get(),
                                        nullptr, true)},
      {FMAD, ComputeFMAD(std::make_unique<TImage>(*cutA).get(), std::make_unique<TImage>(*cutB).get(), nullptr, true)},
  };
  int shown = 0;
  bool refuse = false;
  const ResidualImageDisplayMaker previous = SetResidualImageDisplayMaker([&](int w, int h, float, int columns, int rows) {
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(columns * rows, 1);
    return std::unique_ptr<ResidualImageDisplayHandle>(std::make_unique<Residuals>(shown, refuse));
  });
  for (const Expect& e : expected) {
    const std::unique_ptr<TImage> result(CompareImageWithImage(a.get(), b.get(), &area, e.method, nullptr));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), 1);
    EXPECT_NEAR(result->GetArray()->data[0], e.value, 1e-6) << e.method;
    EXPECT_EQ(gComparisonMethod, e.method);
  }
  EXPECT_EQ(shown, 1);
  refuse = true;
  {
    CapturingMessageSink sink;
    EXPECT_EQ(CompareImageWithImage(a.get(), b.get(), &area, DifferenceImage, nullptr), nullptr);
    EXPECT_EQ(sink.messages(), QStringList{"Memory Failure !"});
  }
  EXPECT_EQ(shown, 1);
  SetResidualImageDisplayMaker(previous);
  EXPECT_EQ(a->GetArray()->data[0], pixelBefore);
  EXPECT_EQ(a->GetArray()->Mean(), meanBefore);
}

// ---- the Fourier-space correlation ----

const Reference& Fourier() {
  static const Reference ref = LoadReference("fourier_correlation");
  return ref;
}

struct FourierForm {
  FourierForm(bool exact, bool estimate) : exact(gCalculateExactFTXCF), estimate(gEstimateImageShift) {
    gCalculateExactFTXCF = exact, gEstimateImageShift = estimate;
  }
  ~FourierForm() { gCalculateExactFTXCF = exact, gEstimateImageShift = estimate; }
  bool exact, estimate;
};

Image Transformed(Image image) {
  image->ZeroMean(nullptr);
  image->FFT();
  return image;
}

// The value and the shift (−x, −y, as the comparison reports it) of two
// reference images through the dispatching comparison.
std::vector<float> Compared(const std::string& first, const std::string& second) {
  const std::unique_ptr<TImage> result(CompareImageWithImage(Fourier().copy(first).get(), Fourier().copy(second).get(),
                                                             nullptr, XcfReciprocalSpace, nullptr));
  if (result == nullptr) return {};
  const float* d = result->GetArray()->data;
  return std::vector<float>(d, d + result->Width());
}

int Modulo(int v, int n) { return ((v % n) + n) % n; }

TEST(FourierSpaceCorrelation, BothFormsEqualTheSumOverTheHalfSpectrum) {
  {
    const FourierForm exact(true, false);
    const std::vector<float> r = Compared("X", "Y");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], Fourier().value("exact.XY"), 1e-6);
    EXPECT_NEAR(Compared("X", "X")[0], 1.0, 1e-6);
  }
  const FourierForm amplitude(false, true);
  const std::vector<float> r = Compared("X", "Y");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_NEAR(r[0], Fourier().value("amplitude.XY"), 1e-6);
  const std::vector<float> self = Compared("X", "X");
  EXPECT_NEAR(self[0], 1.0, 1e-6);
  EXPECT_EQ(self[1], 0.0f);
  EXPECT_EQ(self[2], 0.0f);
}

TEST(FourierSpaceCorrelation, ShiftedImagesAndTheirEstimatedShift) {
  for (int i = 0; i < 7; ++i) {
    const std::string name = "shift" + std::to_string(i);
    SCOPED_TRACE(name);
    {
      const FourierForm exact(true, false);
      const float value = Compared(name, "base")[0];
      EXPECT_NEAR(value, Fourier().value("exact." + name), 1e-5);
      EXPECT_LT(value, 0.99f);
    }
    const FourierForm amplitude(false, true);
    const std::vector<float> r = Compared(name, "base");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], 1.0, 1e-5);
    // The comparison reports the negated estimate.
    EXPECT_EQ(Modulo(-int(r[1]), 16), int(Fourier().value("x." + name)));
    EXPECT_EQ(Modulo(-int(r[2]), 12), int(Fourier().value("y." + name)));
  }
}

TEST(FourierSpaceCorrelation, EstimateEdgeCases) {
  const FourierForm amplitude(false, true);
  {
    SCOPED_TRACE("an even strongest index with the first harmonic at half the width gives exactly W/2");
    const Image a = Transformed(Fourier().copy("even.half")), b = Transformed(Fourier().copy("even"));
    int x = 0, y = 0;
    FourierSpaceXCoeffCompare(a.get(), b.get(), x, y);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 0);
  }
  {
    SCOPED_TRACE("under 4 pixels nothing is estimated; the entry values come back modulo the size");
    const std::vector<float> av = {1, 5, 2, 0, 3, 1, 4, 2, 7, 1, 0, 3}, bv = {2, 1, 5, 0, 1, 3, 2, 4, 1, 7, 3, 0};
    const Image a = Transformed(RealImage(3, 4, av)), b = Transformed(RealImage(3, 4, bv));
    int x = 5, y = 6;
    EXPECT_FALSE(std::isnan(FourierSpaceXCoeffCompare(a.get(), b.get(), x, y)));
    EXPECT_EQ(x, 2);
    EXPECT_TRUE(y >= -3 && y <= 3);
    const std::vector<float> three = {1, 2, 4};
    const Image c = Transformed(RealImage(3, 1, three)), d = Transformed(RealImage(3, 1, three));
    int u = 4, v = 0;
    EXPECT_TRUE(std::isnan(FourierSpaceXCoeffCompare(c.get(), d.get(), u, v))) << "no coefficients under 4 pixels";
    EXPECT_EQ(u, 1);
  }
  {
    SCOPED_TRACE("a first image without variation has no phases to read");
    const Image flat = Transformed(RealImage(16, 12, std::vector<float>(192, 2.0f)));
    const Image base = Transformed(Fourier().copy("base"));
    int x = 0, y = 0;
    FourierSpaceXCoeffCompare(flat.get(), base.get(), x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
  {
    SCOPED_TRACE("the exact form leaves the references alone");
    const FourierForm exact(true, true);
    const Image a = Transformed(Fourier().copy("shift0")), b = Transformed(Fourier().copy("base"));
    int x = 21, y = -4;
    FourierSpaceXCoeffCompare(a.get(), b.get(), x, y);
    EXPECT_EQ(x, 21);
    EXPECT_EQ(y, -4);
  }
}

}  // namespace image_matching_test

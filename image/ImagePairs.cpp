// Operations on pairs of images. Correlations and convolutions go through
// the unscaled forward FFT of the pixel arrays and the normalised inverse, in
// single precision; dot products accumulate in double precision.

#include "image/ImagePairs.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/ImageMasks.h"
#include "image/TImage.h"

namespace {

constexpr char kSizeMessage[] = "Images need to have the same dimensions";
constexpr char kRealMessage[] = "Images need to be real";
constexpr char kPSFMessage[] = "Image 2 (PSF) cannot be greater than image 1";

bool haveArrays(const TImage* a, const TImage* b) { return a && b && a->mArray && b->mArray; }

bool sameSize(const TImage* a, const TImage* b) {
  return a->mWidth == b->mWidth && a->mHeight == b->mHeight && a->mArray->width == b->mArray->width &&
         a->mArray->height == b->mArray->height;
}

// The size test and the real-space test with their messages.
bool fitTogether(const TImage* a, const TImage* b) {
  if (!haveArrays(a, b)) return false;
  if (!sameSize(a, b)) {
    PutMessage(kSizeMessage);
    return false;
  }
  if (!a->mRealSpace || !b->mRealSpace) {
    PutMessage(kRealMessage);
    return false;
  }
  return true;
}

// The unscaled forward transform of a copy of the array.
TArray spectrum(const TArray& source) {
  TArray t(source);
  t.FFT();
  return t;
}

// IFFT(conj(A)·B), real: the periodic correlation Σp a(p)·b(p + r) of the
// two arrays whose transforms are given. A is consumed.
void correlateSpectra(TArray& A, const TArray& B) {
  A.ComplexConjugate();
  A *= B;
  A.IFFT(false, true);
}

// The correlation normalised by both arrays' norms, zero shift at the centre.
TArray normalisedCorrelationArray(const TArray& a, const TArray& b) {
  TArray A = spectrum(a), B = spectrum(b);
  A /= float(a.VectorLength());
  B /= float(b.VectorLength());
  correlateSpectra(A, B);
  A.ConvertStorage(ReciprocalSpaceStorage);
  return A;
}

TImage* normalisedCorrelation(const TArray& a, const TArray& b) {
  TArray A = normalisedCorrelationArray(a, b);
  auto* result = new TImage(&A, 90.0f);
  result->mData = result->mArray->data;
  return result;
}

// The point-spread function as an array of the image's size: zero-padded
// about the centre when smaller (an odd function's centre pixel lands on
// (w/2, h/2)), its centre moved to the origin when asked. Null, after the
// message, when either image is in Fourier space or the function is larger
// than the image.
std::unique_ptr<TArray> pointSpread(const TImage* image, const TImage* psf, bool centre) {
  if (!haveArrays(image, psf)) return nullptr;
  if (!image->mRealSpace || !psf->mRealSpace) {
    PutMessage(kRealMessage);
    return nullptr;
  }
  const int w = image->mArray->width, h = image->mArray->height;
  const TArray& p = *psf->mArray;
  if (p.width > w || p.height > h) {
    PutMessage(kPSFMessage);
    return nullptr;
  }
  auto result = std::make_unique<TArray>(p.width == w && p.height == h ? TArray(p) : pad(p, w, h, 0.0f));
  if (centre) result->ShiftOrigin(float(w / 2), float(h / 2));
  return result;
}

// The value compared by Min and Max: the real value, or the real part.
float realValue(const TArray& a, int i) { return a.isComplex ? a.data[2 * i] : a.data[i]; }

template <class Better>
TImage* pixelwise(TImage* a, TImage* b, Better better) {
  if (!haveArrays(a, b) || !sameSize(a, b)) return nullptr;
  auto* result = new TImage(*a);
  TArray& r = *result->mArray;
  const TArray& o = *b->mArray;
  for (int i = 0; i < r.count; ++i) {
    const float bv = realValue(o, i);
    if (!better(bv, realValue(r, i))) continue;
    if (r.isComplex) {
      r.data[2 * i] = bv;
      r.data[2 * i + 1] = o.isComplex ? o.data[2 * i + 1] : 0.0f;
    } else {
      r.data[i] = bv;
    }
  }
  r.InvalidateStatistics();
  return result;
}

// The polar resampling of an array (see polar) into a new real array.
TArray polarArray(const TArray& a, int angles, bool halfPlane) {
  const int w = a.width, h = a.height, radii = w / 2;
  TArray result(radii, angles > 0 ? angles : 0, RealArraySpace);
  if (angles <= 0 || radii <= 0) return result;
  const bool fftOrder = a.storageMode == ReciprocalSpaceStorage;
  const double binAngle = halfPlane ? 3.14159265358979323846 / angles : 6.28318530717958647692 / angles;
  const double start = halfPlane ? 1.57079632679489661923 : 3.14159265358979323846;
  auto valueAt = [&](int x, int y) {
    int column = x + w / 2, row = y + h / 2;
    if (fftOrder) {
      column = x < 0 ? x + w : x;
      row = y < 0 ? y + h : y;
    }
    const int64_t i = int64_t(row) * w + column;
    return a.isComplex ? std::hypot(a.data[2 * i], a.data[2 * i + 1]) : a.data[i];
  };
  const int x0 = halfPlane ? 0 : -(w / 2), x1 = halfPlane ? w / 2 : w - w / 2;
  for (int y = -(h / 2); y < h - h / 2; ++y)
    for (int x = x0; x < x1; ++x) {
      const int t = int(std::floor((std::atan2(double(y), double(x)) + start) / binAngle));
      if (t < 0 || t >= angles) continue;
      const int rho = int(std::sqrt(float(x * x + y * y)));
      if (rho >= radii) continue;
      result.data[int64_t(t) * radii + rho] += valueAt(x, y);
    }
  return result;
}

// The half-plane polar map (1024 angles) of the power spectrum of an
// apodised copy of the image.
TArray spectrumPolarMap(TImage* image) {
  TImage copy(*image);
  copy.Mask(kCosineMask, 0, 0);
  TArray& a = *copy.mArray;
  a.FFT();
  a.Modulus(false);
  return polarArray(a, 1024, true);
}

}  // namespace

double DotProduct(TImage* a, TImage* b, bool normalise) {
  if (!fitTogether(a, b)) return 0.0;
  const double d = DotProduct(a->mArray, b->mArray);
  return normalise ? d / (a->mArray->VectorLength() * b->mArray->VectorLength()) : d;
}

double crossCorrelationCoefficent(TImage* a, TImage* b, bool subtractMean) {
  if (!subtractMean) return DotProduct(a, b, true);
  if (!fitTogether(a, b)) return 0.0;
  TArray ca(*a->mArray), cb(*b->mArray);
  for (TArray* c : {&ca, &cb}) {
    *c -= float(c->Mean());
    c->InvalidateStatistics();
  }
  return DotProduct(&ca, &cb) / (ca.VectorLength() * cb.VectorLength());
}

TImage* CrossCorrelationImage(TImage* a, TImage* b) {
  if (!haveArrays(a, b)) return nullptr;
  if (!sameSize(a, b)) {
    PutMessage(kSizeMessage);
    return nullptr;
  }
  TArray A = spectrum(*a->mArray);
  correlateSpectra(A, spectrum(*b->mArray));
  return new TImage(&A, 90.0f);
}

TImage* Correlate(TImage* a, TImage* b) {
  if (!fitTogether(a, b)) return nullptr;
  return normalisedCorrelation(*a->mArray, *b->mArray);
}

TArray* CrossCorrelate(TArray& a, TArray& b) {
  if (a.width != b.width || a.height != b.height || a.count == 0) return nullptr;
  return new TArray(normalisedCorrelationArray(a, b));
}

TImage* CrossCorrelate(TImage* a, TImage* b, TRect* rectA, TRect* rectB) {
  if (!haveArrays(a, b)) return nullptr;
  const TRect ra = rectA ? *rectA : TRect(0, 0, a->mArray->width, a->mArray->height);
  const TRect rb = rectB ? *rectB : TRect(0, 0, b->mArray->width, b->mArray->height);
  if (ra.Width() != rb.Width() || ra.Height() != rb.Height() || ra.Width() <= 0 || ra.Height() <= 0) {
    PutMessage(kSizeMessage);
    return nullptr;
  }
  if (!a->mRealSpace || !b->mRealSpace) {
    PutMessage(kRealMessage);
    return nullptr;
  }
  // Rectangles reaching over an edge wrap around, as the images are periodic.
  return normalisedCorrelation((*a->mArray)[ra], (*b->mArray)[rb]);
}

TImage* Convolve(TImage* image, TImage* psf, bool centre) {
  std::unique_ptr<TArray> p = pointSpread(image, psf, centre);
  if (!p) return nullptr;
  p->FFT();
  auto* result = new TImage(*image);
  TArray& r = *result->mArray;
  const bool complexImage = r.isComplex;
  r.FFT();
  r *= *p;
  r.IFFT(complexImage, true);
  r.InvalidateStatistics();
  result->mData = r.data;
  return result;
}

TImage* DeConvolve(TImage* image, TImage* psf, bool centre, float epsilon) {
  std::unique_ptr<TArray> p = pointSpread(image, psf, centre);
  if (!p) return nullptr;
  TArray X = spectrum(*image->mArray);
  p->FFT();
  Cmplx* x = X.ComplexData();
  const Cmplx* y = p->ComplexData();
  for (int i = 0; i < X.count; ++i) {
    const float denominator = y[i].re * y[i].re + y[i].im * y[i].im + epsilon;
    const Cmplx num{x[i].re * y[i].re + x[i].im * y[i].im, x[i].im * y[i].re - x[i].re * y[i].im};
    // A frequency that the function does not transfer (and no regularisation) gives 0.
    x[i] = denominator != 0.0f ? Cmplx{num.re / denominator, num.im / denominator} : Cmplx{};
  }
  X.IFFT(image->mArray->isComplex, true);
  return new TImage(&X, 90.0f);
}

TImage* Min(TImage* a, TImage* b) {
  return pixelwise(a, b, [](float candidate, float current) { return candidate < current; });
}

TImage* Max(TImage* a, TImage* b) {
  return pixelwise(a, b, [](float candidate, float current) { return candidate > current; });
}

TImage* polar(TImage* image, int angles, bool halfPlane) {
  if (!image || !image->mArray) return nullptr;
  TArray map = polarArray(*image->mArray, angles, halfPlane);
  return new TImage(&map, 90.0f);
}

float angleOfRotation(TImage* a, TImage* b) {
  if (!haveArrays(a, b)) return 0.0f;
  if (!sameSize(a, b)) {
    PutMessage(kSizeMessage);
    return 0.0f;
  }
  TArray pa = spectrumPolarMap(a), pb = spectrumPolarMap(b);
  const int W = pa.width, M = pa.height;
  if (M == 0) return 0.0f;
  const double norm = pa.Sum() * pb.Sum();
  int bestShift = 0;
  double bestScore = 0.0;
  for (int s = 0; s < M; ++s) {
    double score = 0.0;
    for (int j = 0; j < M; ++j) {
      const float* rowA = pa.data + int64_t(j) * W;
      const float* rowB = pb.data + int64_t((j + s) % M) * W;
      for (int k = W / 8; k < W / 4; ++k) score += double(rowA[k]) * double(rowB[k]);
    }
    score /= norm;
    if (score > bestScore) {
      bestScore = score;
      bestShift = s;
    }
  }
  const float u = float(bestShift) * 180.0f / 1024.0f;
  return u > 90.0f ? 180.0f - u : u;
}

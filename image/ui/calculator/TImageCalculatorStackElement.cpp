#include "image/ui/calculator/TImageCalculatorStackElement.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/ui/calculator/CalculatorGlobals.h"

namespace {

constexpr int kMaxShownCharacters = 16;

void copyText(char* target, int size, const char* source) {
  std::snprintf(target, size_t(size), "%s", source ? source : "");
}

} // namespace

void CalculatorNumberText(double value, char* text, int size) {
  std::snprintf(text, size_t(size), "%f", value);
  if (!std::isfinite(value)) return;
  const bool showsNothing = value != 0.0 && std::fabs(value) < 0.0000005;
  if (!showsNothing && int(std::strlen(text)) <= kMaxShownCharacters) return;
  // "-d.ddde-xxx": the sign, one digit, the point and the exponent take
  // 8 characters at most; the rest are decimals.
  char probe[64];
  std::snprintf(probe, sizeof probe, "%.0e", value);
  const int fixedPart = int(std::strlen(probe)) + 1;
  const int decimals = std::max(0, kMaxShownCharacters - fixedPart);
  std::snprintf(text, size_t(size), "%.*e", decimals, value);
}

// ---- construction ----------------------------------------------------------------------------

TImageCalculatorStackElement::TImageCalculatorStackElement() {
  copyText(mText, sizeof mText, "0.");
  mName[0] = 0;
}

TImageCalculatorStackElement::TImageCalculatorStackElement(double value, const char* text) : mValue(value) {
  copyText(mText, sizeof mText, text);
  mName[0] = 0;
}

TImageCalculatorStackElement::TImageCalculatorStackElement(TImage* image, const char* name, int count)
    : mImage(image), mCount(count), mKind(image ? kImageElement : kNumberElement) {
  copyText(mText, sizeof mText, image ? "" : "0.");
  copyText(mName, sizeof mName, name);
}

TImageCalculatorStackElement::TImageCalculatorStackElement(const TImageCalculatorStackElement* other) {
  mText[0] = 0;
  mName[0] = 0;
  if (other) *this = *other;
  else copyText(mText, sizeof mText, "0.");
}

TImageCalculatorStackElement& TImageCalculatorStackElement::operator=(const TImageCalculatorStackElement& other) {
  if (&other == this) return *this;
  delete mImage;
  mImage = nullptr;
  mKind = other.mKind;
  mValue = other.mValue;
  mCount = other.mCount;
  copyText(mText, sizeof mText, other.mText);
  copyText(mName, sizeof mName, other.mName);
  if (other.mImage) {
    mImage = new TImage(other.mImage, static_cast<const TRect*>(nullptr));
    ++mCount;
  }
  mKind = mImage ? kImageElement : kNumberElement;
  return *this;
}

TImageCalculatorStackElement::~TImageCalculatorStackElement() { delete mImage; }

// ---- state -----------------------------------------------------------------------------------

void TImageCalculatorStackElement::EncodeNewValue() { CalculatorNumberText(mValue, mText, sizeof mText); }

void TImageCalculatorStackElement::clear() {
  delete mImage;
  mImage = nullptr;
  mKind = kNumberElement;
  mValue = 0.0;
  copyText(mText, sizeof mText, "0.");
}

void TImageCalculatorStackElement::SetNumber(double value) {
  delete mImage;
  mImage = nullptr;
  mKind = kNumberElement;
  setResult(value);
}

void TImageCalculatorStackElement::SetImage(TImage* image) {
  if (image != mImage) delete mImage;
  mImage = image;
  mKind = image ? kImageElement : kNumberElement;
}

void TImageCalculatorStackElement::SetName(const char* name) { copyText(mName, sizeof mName, name); }

void TImageCalculatorStackElement::SetText(const char* text) { copyText(mText, sizeof mText, text); }

void TImageCalculatorStackElement::setResult(double value) {
  mValue = value;
  EncodeNewValue();
}

void TImageCalculatorStackElement::refreshImage() {
  TArray* pixels = mImage->GetArray();
  if (pixels) pixels->InvalidateStatistics();
  mImage->mContrast = 1.0f;
  mImage->mBrightness = 0.5f;
  mImage->mLimitsFixed = false;
  mImage->Update(true);
  ++mCount;
}

void TImageCalculatorStackElement::becomeStatistic(double value) {
  delete mImage;
  mImage = nullptr;
  mKind = kNumberElement;
  setResult(value);
}

// ---- drawing ---------------------------------------------------------------------------------

void TImageCalculatorStackElement::Display(QPainter& painter, TRect* r) {
  if (!r) return;
  if (mImage) {
    std::snprintf(mText, sizeof mText, "%s.%d", mName, int(mCount));
    painter.drawText(r->left + 4, r->bottom - 3, QString::fromLatin1(mText));
    const int side = r->bottom - r->top;
    TRect square(r->right - 4 - side, r->top, r->right - 4, r->bottom);
    mImage->Draw(painter, square, true);
    return;
  }
  // Numbers line up on the right edge at 8 pixels a character; a wider font
  // is right-aligned by its own advance, so the text is never cut off.
  const QString text = QString::fromLatin1(mText);
  const int advance = painter.fontMetrics().horizontalAdvance(text);
  const int left = std::min(r->right - 8 * int(text.size()), r->right - 2 - advance);
  painter.drawText(left, r->bottom - 3, text);
}

// ---- angles ----------------------------------------------------------------------------------

namespace {

using ArrayFunction = void (TArray::*)();

} // namespace

#define QUORIN_ANGLE_IN(function, arrayFunction)                                                                       \
  void TImageCalculatorStackElement::function() {                                                                      \
    if (mImage) {                                                                                                      \
      TArray* a = mImage->GetArray();                                                                                  \
      if (!a) return;                                                                                                  \
      if (gAngleMode == 0) {                                                                                           \
        *a *= float(gDegreeToRad);                                                                                     \
        a->InvalidateStatistics();                                                                                     \
      }                                                                                                                \
      a->arrayFunction();                                                                                              \
      refreshImage();                                                                                                  \
      return;                                                                                                          \
    }                                                                                                                  \
    const double x = gAngleMode == 0 ? mValue * gDegreeToRad : mValue;                                                 \
    setResult(std::function(x));                                                                                       \
  }

QUORIN_ANGLE_IN(sin, sin)
QUORIN_ANGLE_IN(cos, cos)
QUORIN_ANGLE_IN(tan, tan)
#undef QUORIN_ANGLE_IN

#define QUORIN_ANGLE_OUT(function, arrayFunction, limited)                                                             \
  void TImageCalculatorStackElement::function() {                                                                      \
    if (mImage) {                                                                                                      \
      TArray* a = mImage->GetArray();                                                                                  \
      if (!a) return;                                                                                                  \
      a->arrayFunction();                                                                                              \
      refreshImage();                                                                                                  \
      if (gAngleMode == 0) {                                                                                           \
        *a *= float(gRadToDegree);                                                                                     \
        a->InvalidateStatistics();                                                                                     \
        mImage->Update(true);                                                                                          \
      }                                                                                                                \
      return;                                                                                                          \
    }                                                                                                                  \
    if (limited && std::fabs(mValue) > 1.0) return;                                                                    \
    const double angle = std::function(mValue);                                                                        \
    setResult(gAngleMode == 0 ? angle * gRadToDegree : angle);                                                         \
  }

QUORIN_ANGLE_OUT(asin, asin, true)
QUORIN_ANGLE_OUT(acos, acos, true)
QUORIN_ANGLE_OUT(atan, atan, false)
#undef QUORIN_ANGLE_OUT

// ---- powers, roots and logarithms ------------------------------------------------------------

void TImageCalculatorStackElement::percent() {
  if (mImage) return;
  if (mValue >= 0.0 && mValue <= 100.0) setResult(mValue / 100.0);
}

void TImageCalculatorStackElement::pow(double exponent) {
  if (mImage) {
    if (TArray* a = mImage->GetArray()) {
      a->pow(float(exponent));
      refreshImage();
    }
    return;
  }
  setResult(std::pow(mValue, exponent));
}

// An operation on the pixel array with the refresh, or on the number when
// the number lies in its domain (nonNegative: x >= 0).
#define QUORIN_ELEMENTWISE(function, arrayCall, numberResult, nonNegative)                                             \
  void TImageCalculatorStackElement::function() {                                                                      \
    if (mImage) {                                                                                                      \
      TArray* a = mImage->GetArray();                                                                                  \
      if (!a) return;                                                                                                  \
      a->arrayCall;                                                                                                    \
      refreshImage();                                                                                                  \
      return;                                                                                                          \
    }                                                                                                                  \
    const double x = mValue;                                                                                           \
    if (nonNegative && x < 0.0) return;                                                                                \
    setResult(numberResult);                                                                                           \
  }

QUORIN_ELEMENTWISE(log, log(), std::log(x), true)
QUORIN_ELEMENTWISE(log2, log2(), std::log(x) / 0.6931471805599453, true)
QUORIN_ELEMENTWISE(log10, log10(), std::log10(x), true)
QUORIN_ELEMENTWISE(sqrt, sqrt(), std::sqrt(x), true)
QUORIN_ELEMENTWISE(sq, sq(), x * x, false)
QUORIN_ELEMENTWISE(pow10_x, pow10(), std::pow(10.0, x), false)
QUORIN_ELEMENTWISE(pow2_x, pow2(), std::pow(2.0, x), false)
QUORIN_ELEMENTWISE(exp, exp(), std::exp(x), false)
QUORIN_ELEMENTWISE(x_pow_3, pow(3.0f), x * x * x, false)
QUORIN_ELEMENTWISE(x_root_3, pow(float(1.0 / 3.0)), std::pow(x, 1.0 / 3.0), false)
#undef QUORIN_ELEMENTWISE

// ---- integers and reciprocals ----------------------------------------------------------------

void TImageCalculatorStackElement::factorial() {
  if (mImage) {
    mImage->factorial();
    ++mCount;
    return;
  }
  // In double precision, so that 13! and beyond are not wrapped around as a
  // 32-bit product would be; past 170! the result is infinite.
  const double truncated = std::trunc(mValue);
  const int n = std::fabs(truncated) < 2147483647.0 ? int(truncated) : (truncated < 0 ? -1 : 171);
  if (n < 0) {
    setResult(0.0);
    return;
  }
  double f = 1.0;
  for (int i = 2; i <= n && std::isfinite(f); ++i) f *= double(i);
  setResult(f);
}

void TImageCalculatorStackElement::round() {
  if (mImage) {
    mImage->round();
    ++mCount;
    return;
  }
  setResult(std::fabs(mValue) < 2147483647.0 ? double(inear(mValue)) : std::round(mValue));
}

void TImageCalculatorStackElement::inverse() {
  if (mImage) {
    mImage->Inverse();
    ++mCount;
    return;
  }
  setResult(1.0 / mValue);
}

// ---- Fourier transforms and parts of complex images ------------------------------------------

void TImageCalculatorStackElement::fft() {
  if (!mImage || !mImage->GetArray()) return;
  mImage->FFT();
  mImage->mContrast = 1.0f;
  mImage->mBrightness = 0.5f;
  mImage->Update(true);
  ++mCount;
}

void TImageCalculatorStackElement::ifft() {
  if (!mImage || !mImage->GetArray()) return;
  TArray* a = mImage->GetArray();
  if (a->storageMode == RealSpaceStorage) {
    a->ConvertToReciprocalSpaceStorage();
    mImage->mRealSpace = false;
  }
  mImage->IFFT(!mImage->mRealBeforeTransform);
  mImage->Update(true);
  ++mCount;
}

void TImageCalculatorStackElement::modulus() {
  if (!mImage) return;
  mImage->Modulus();
  ++mCount;
}

void TImageCalculatorStackElement::phase() {
  if (!mImage) return;
  mImage->Phase(false);
  ++mCount;
}

void TImageCalculatorStackElement::real() {
  if (!mImage) return;
  mImage->Real(false);
  ++mCount;
}

void TImageCalculatorStackElement::imaginary() {
  if (!mImage) return;
  mImage->Imaginary(false);
  ++mCount;
}

void TImageCalculatorStackElement::intensity() {
  if (!mImage) return;
  mImage->Intensity();
  ++mCount;
}

void TImageCalculatorStackElement::complexconjugate() {
  if (!mImage || !mImage->GetArray()) return;
  mImage->GetArray()->ComplexConjugate();
  mImage->Update(true);
  ++mCount;
}

// ---- statistics ------------------------------------------------------------------------------

void TImageCalculatorStackElement::Min() {
  if (mImage && mImage->GetArray()) becomeStatistic(double(mImage->GetArray()->Min()));
}

void TImageCalculatorStackElement::Max() {
  if (mImage && mImage->GetArray()) becomeStatistic(double(mImage->GetArray()->Max()));
}

void TImageCalculatorStackElement::Mean() {
  if (mImage && mImage->GetArray()) becomeStatistic(mImage->GetArray()->Mean());
}

void TImageCalculatorStackElement::Stdv() {
  if (mImage && mImage->GetArray()) becomeStatistic(mImage->GetArray()->Stdv());
}

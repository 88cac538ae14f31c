#include "image/ui/calculator/TImageCalculatorStack.h"

#include <cmath>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "core/numeric/Vectors.h"
#include "image/TImage.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"

namespace {

using Element = TImageCalculatorStackElement;

// After the pixel array was changed directly: the image follows the array's
// buffer and complex flag (and its byte count), its statistics and display
// limits are reset and a shown image is redrawn.
void adoptArrayChanges(TImage* image, bool wasComplex) {
  TArray* a = image->GetArray();
  if (!a) return;
  if (!wasComplex && a->isComplex) TImage::sizeOfAllocatedImages.fetch_add(4 * int64_t(a->count));
  if (wasComplex && !a->isComplex) TImage::sizeOfAllocatedImages.fetch_sub(4 * int64_t(a->count));
  image->mData = a->data;
  image->mIsComplex = a->isComplex;
  a->InvalidateStatistics();
  image->mContrast = 1.0f;
  image->mBrightness = 0.5f;
  image->mLimitsFixed = false;
  image->Update(true);
}

// A real image of the size of the model with every pixel the value.
TImage* constantImage(const TImage* model, double value) {
  auto* image = new TImage(model, static_cast<const TRect*>(nullptr));
  const bool wasComplex = image->GetArray()->isComplex;
  if (wasComplex) image->GetArray()->MakeReal();
  *image->GetArray() = float(value);
  adoptArrayChanges(image, wasComplex);
  return image;
}

// The transform flags of a complex image made from two images: real space
// (and natural order) only when both were; not made from a real image.
void setCombinedFlags(TImage* result, const TImage* x, const TImage* y) {
  const bool realSpace = x->mRealSpace && y->mRealSpace;
  result->mRealSpace = realSpace;
  result->GetArray()->storageMode = realSpace ? RealSpaceStorage : ReciprocalSpaceStorage;
  result->mRealBeforeTransform = false;
}

} // namespace

bool CalculatorImagesMatch(const TImage* a, const TImage* b) {
  if (a && b && a->Width() == b->Width() && a->Height() == b->Height()) return true;
  PutMessage("Images don't have the same dimensions");
  return false;
}

TImageCalculatorStack::TImageCalculatorStack() { mLevel[0] = new Element(); }

TImageCalculatorStack::~TImageCalculatorStack() {
  for (int i = 0; i < kDepth; ++i) {
    // A level may still share x's element between a lift and the new x.
    for (int j = i + 1; j < kDepth; ++j)
      if (mLevel[j] == mLevel[i]) mLevel[j] = nullptr;
    delete mLevel[i];
    mLevel[i] = nullptr;
  }
}

int TImageCalculatorStack::Depth() const {
  int n = 0;
  while (n < kDepth && mLevel[n]) ++n;
  return n;
}

void TImageCalculatorStack::Put(int i, Element* element) {
  if (i < 0 || i >= kDepth || mLevel[i] == element) return;
  Element* old = mLevel[i];
  mLevel[i] = element;
  for (int j = 0; j < kDepth; ++j)
    if (mLevel[j] == old) return; // still held by another level
  delete old;
}

// ---- moves between levels --------------------------------------------------------------------

void TImageCalculatorStack::Push(bool duplicate) {
  Element* last = mLevel[kDepth - 1];
  for (int i = kDepth - 1; i > 0; --i) mLevel[i] = mLevel[i - 1];
  bool shared = false;
  for (int i = 0; i < kDepth; ++i) shared |= mLevel[i] == last && i != 0;
  if (!shared) delete last;
  mLevel[0] = nullptr;
  if (duplicate) mLevel[0] = new Element(mLevel[1]);
}

void TImageCalculatorStack::Pop() {
  Element* x = mLevel[0];
  for (int i = 0; i < kDepth - 1; ++i) mLevel[i] = mLevel[i + 1];
  mLevel[kDepth - 1] = nullptr;
  bool shared = false;
  for (int i = 0; i < kDepth; ++i) shared |= mLevel[i] == x;
  if (!shared) delete x;
  if (!mLevel[0]) mLevel[0] = new Element();
}

void TImageCalculatorStack::dropX() { Pop(); }

void TImageCalculatorStack::Roll() {
  int n = 0;
  while (n + 1 < kDepth && mLevel[n + 1]) ++n;
  if (n == 0) return;
  Element* x = mLevel[0];
  for (int i = 0; i < n; ++i) mLevel[i] = mLevel[i + 1];
  mLevel[n] = x;
}

void TImageCalculatorStack::Swap() {
  if (!mLevel[1]) return;
  std::swap(mLevel[0], mLevel[1]);
}

void TImageCalculatorStack::clear() {
  for (int i = 0; i < kDepth; ++i) {
    for (int j = i + 1; j < kDepth; ++j)
      if (mLevel[j] == mLevel[i]) mLevel[j] = nullptr;
    delete mLevel[i];
    mLevel[i] = nullptr;
  }
  mLevel[0] = new Element();
}

// ---- arithmetic ------------------------------------------------------------------------------

void TImageCalculatorStack::Add() { arithmetic(Arithmetic::Add); }
void TImageCalculatorStack::Subtract() { arithmetic(Arithmetic::Subtract); }
void TImageCalculatorStack::Multiply() { arithmetic(Arithmetic::Multiply); }
void TImageCalculatorStack::Divide() { arithmetic(Arithmetic::Divide); }

void TImageCalculatorStack::arithmetic(Arithmetic op) {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y) return;
  if (x->IsImage() && y->IsImage()) {
    if (!CalculatorImagesMatch(y->mImage, x->mImage)) return;
    TImage& a = *y->mImage;
    switch (op) {
    case Arithmetic::Add: a += *x->mImage; break;
    case Arithmetic::Subtract: a -= *x->mImage; break;
    case Arithmetic::Multiply: a *= *x->mImage; break;
    case Arithmetic::Divide: a /= *x->mImage; break;
    }
    adoptArrayChanges(&a, a.IsComplex());
    ++y->mCount;
  } else if (y->IsImage()) {
    TArray& a = *y->mImage->GetArray();
    const float v = float(x->mValue);
    switch (op) {
    case Arithmetic::Add: a += v; break;
    case Arithmetic::Subtract: a -= v; break;
    case Arithmetic::Multiply: a *= v; break;
    case Arithmetic::Divide: a /= v; break;
    }
    adoptArrayChanges(y->mImage, y->mImage->IsComplex());
    ++y->mCount;
  } else if (x->IsImage()) {
    // y (a number) meets x's pixels p: p + y, y - p, p·y, y / p.
    auto* image = new TImage(x->mImage, static_cast<const TRect*>(nullptr));
    TArray& a = *image->GetArray();
    const float v = float(y->mValue);
    switch (op) {
    case Arithmetic::Add: a += v; break;
    case Arithmetic::Subtract: a = v - a; break;
    case Arithmetic::Multiply: a *= v; break;
    case Arithmetic::Divide: a = v / a; break;
    }
    adoptArrayChanges(image, image->IsComplex());
    y->SetImage(image);
    y->mCount = x->mCount + 1;
    std::snprintf(y->mName, sizeof y->mName, "%s", x->mName);
  } else {
    double r = 0.0;
    switch (op) {
    case Arithmetic::Add: r = y->mValue + x->mValue; break;
    case Arithmetic::Subtract: r = y->mValue - x->mValue; break;
    case Arithmetic::Multiply: r = y->mValue * x->mValue; break;
    case Arithmetic::Divide: r = y->mValue / x->mValue; break;
    }
    y->SetNumber(r);
  }
  dropX();
}

// ---- powers ----------------------------------------------------------------------------------

void TImageCalculatorStack::x_pow_y() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y) return;
  if (x->IsImage() && y->IsImage()) {
    if (!CalculatorImagesMatch(x->mImage, y->mImage)) return;
    auto* result = new TImage(x->mImage, static_cast<const TRect*>(nullptr));
    const bool wasComplex = result->IsComplex();
    *result->GetArray() ^= *y->mImage->GetArray();
    adoptArrayChanges(result, wasComplex);
    y->SetImage(result);
    ++y->mCount;
  } else if (x->IsImage()) {
    auto* result = new TImage(x->mImage, static_cast<const TRect*>(nullptr));
    const bool wasComplex = result->IsComplex();
    *result->GetArray() ^= float(y->mValue);
    adoptArrayChanges(result, wasComplex);
    y->SetImage(result);
    y->mCount = x->mCount + 1;
    std::snprintf(y->mName, sizeof y->mName, "%s", x->mName);
  } else if (y->IsImage()) {
    TImage* result = constantImage(y->mImage, x->mValue);
    *result->GetArray() ^= *y->mImage->GetArray();
    adoptArrayChanges(result, false);
    y->SetImage(result);
    ++y->mCount;
  } else {
    y->SetNumber(std::pow(x->mValue, y->mValue));
  }
  dropX();
}

void TImageCalculatorStack::x_root_y() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y) return;
  if (x->IsImage() && y->IsImage() && !CalculatorImagesMatch(x->mImage, y->mImage)) return;
  if (y->IsImage()) {
    y->mImage->Inverse();
    ++y->mCount;
  } else {
    y->SetNumber(1.0 / y->mValue);
  }
  x_pow_y();
}

// ---- limits ----------------------------------------------------------------------------------

void TImageCalculatorStack::ceiling() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y || !y->IsImage() || x->IsImage()) return;
  y->mImage->GetArray()->ceiling(float(x->mValue));
  adoptArrayChanges(y->mImage, y->mImage->IsComplex());
  ++y->mCount;
  dropX();
}

void TImageCalculatorStack::floor() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y || !y->IsImage() || x->IsImage()) return;
  y->mImage->GetArray()->floor(float(x->mValue));
  adoptArrayChanges(y->mImage, y->mImage->IsComplex());
  ++y->mCount;
  dropX();
}

// ---- assignments and complex images ----------------------------------------------------------

void TImageCalculatorStack::equalX() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y || !y->IsImage()) return;
  if (x->IsImage()) {
    if (!CalculatorImagesMatch(y->mImage, x->mImage)) return;
    *y->mImage = *x->mImage;
    ++y->mCount;
  } else {
    TArray& a = *y->mImage->GetArray();
    if (a.isComplex) a = Cmplx{float(x->mValue), 0.0f};
    else a = float(x->mValue);
    adoptArrayChanges(y->mImage, a.isComplex);
  }
  dropX();
}

void TImageCalculatorStack::equalXiY() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  Element* z = mLevel[2];
  if (!x || !y || !z || !z->IsImage()) return;
  TImage* result = nullptr;
  if (x->IsImage() && y->IsImage()) {
    if (!CalculatorImagesMatch(z->mImage, x->mImage) || !CalculatorImagesMatch(y->mImage, z->mImage)) return;
    result = new TImage(*x->mImage, *y->mImage);
  } else if (x->IsImage()) {
    result = new TImage(x->mImage, static_cast<const TRect*>(nullptr));
    result->ConvertingToComplex();
    *result->GetArray() += Cmplx{0.0f, float(y->mValue)};
    adoptArrayChanges(result, true);
  } else if (y->IsImage()) {
    if (!CalculatorImagesMatch(z->mImage, y->mImage)) return;
    TImage* real = constantImage(y->mImage, x->mValue);
    result = new TImage(*real, *y->mImage);
    delete real;
  } else {
    const bool wasComplex = z->mImage->IsComplex();
    *z->mImage->GetArray() = Cmplx{float(x->mValue), float(y->mValue)};
    adoptArrayChanges(z->mImage, wasComplex);
  }
  if (result) {
    *z->mImage = *result;
    delete result;
    adoptArrayChanges(z->mImage, z->mImage->IsComplex());
  }
  ++z->mCount;
  dropX();
  dropX();
}

void TImageCalculatorStack::XiY() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y || !x->IsImage() || !y->IsImage()) return;
  if (!CalculatorImagesMatch(x->mImage, y->mImage)) return;
  auto* result = new TImage(*x->mImage, *y->mImage);
  setCombinedFlags(result, x->mImage, y->mImage);
  y->SetImage(result);
  ++y->mCount;
  dropX();
}

void TImageCalculatorStack::XexpIY() {
  Element* x = mLevel[0];
  Element* y = mLevel[1];
  if (!x || !y || !x->IsImage() || !y->IsImage()) return;
  if (!CalculatorImagesMatch(x->mImage, y->mImage)) return;
  TImage amplitude(x->mImage, static_cast<const TRect*>(nullptr));
  amplitude.Modulus();
  TImage cosine(y->mImage, static_cast<const TRect*>(nullptr));
  TImage sine(y->mImage, static_cast<const TRect*>(nullptr));
  const bool wasComplex = cosine.IsComplex();
  cosine.GetArray()->cos();
  sine.GetArray()->sin();
  adoptArrayChanges(&cosine, wasComplex);
  adoptArrayChanges(&sine, wasComplex);
  cosine *= amplitude;
  sine *= amplitude;
  auto* result = new TImage(cosine, sine);
  setCombinedFlags(result, x->mImage, y->mImage);
  y->SetImage(result);
  ++y->mCount;
  dropX();
}

#pragma once
// One entry of the reverse-Polish calculator: a real number or an image. An
// element always holds its own copy of an image, so nothing done in the
// calculator changes an open document. The unary operations change the
// element in place; a number outside an operation's domain is left as it
// was, and an operation that does not apply to the element's kind does
// nothing. Number results keep their full double value; their text is the
// "%f" form, or an exponent form where "%f" would show no significant digit
// or run past 16 characters (CalculatorNumberText).
//
// Interface thread only.

#include <cstdint>

#include "core/messaging/FourCharCode.h"

class QPainter;
class TImage;
struct TRect;

constexpr uint32_t kNumberElement = FourCharCode("numb");
constexpr uint32_t kImageElement = FourCharCode("imag");

// The text a number result shows: "%f", or "%.*e" with as many digits as fit
// in 16 characters when "%f" would show only zeros for a non-zero value or be
// longer than 16 characters. Infinities and NaN as printf writes them.
void CalculatorNumberText(double value, char* text, int size);

class TImageCalculatorStackElement {
public:
  // A fresh zero: the number 0 with the text "0.".
  TImageCalculatorStackElement();
  // A number with its value and the text it shows.
  TImageCalculatorStackElement(double value, const char* text);
  // An image element that takes ownership of the image.
  TImageCalculatorStackElement(TImage* image, const char* name, int count);
  // The other's value, or an own copy of its image with the count raised by
  // one; text and name copied.
  explicit TImageCalculatorStackElement(const TImageCalculatorStackElement* other);
  TImageCalculatorStackElement(const TImageCalculatorStackElement&) = delete;
  TImageCalculatorStackElement& operator=(const TImageCalculatorStackElement& other);
  ~TImageCalculatorStackElement();

  bool IsImage() const { return mKind == kImageElement; }
  // Writes the number's text from its value.
  void EncodeNewValue();
  // Frees the image and makes the element the number 0 with the text "0.".
  void clear();
  // Makes the element a number (freeing its image) or an image element
  // holding the given image (freeing the one it held).
  void SetNumber(double value);
  void SetImage(TImage* image);
  void SetName(const char* name);
  void SetText(const char* text);

  // Draws the element into a rectangle of a stack view.
  void Display(QPainter& painter, TRect* rect);

  // ---- unary operations (see the table of each in the .cpp) ----
  void sin();
  void cos();
  void tan();
  void asin();
  void acos();
  void atan();
  void percent();
  void pow(double exponent);
  void log();
  void log2();
  void log10();
  void sqrt();
  void sq();
  void pow10_x();
  void pow2_x();
  void exp();
  void x_pow_3();
  void x_root_3();
  void factorial();
  void round();
  void inverse();
  void fft();
  void ifft();
  void modulus();
  void phase();
  void real();
  void imaginary();
  void intensity();
  void complexconjugate();
  void Min();
  void Max();
  void Mean();
  void Stdv();

  TImage* mImage = nullptr;
  double mValue = 0.0;
  char mText[256];
  int32_t mCount = 0;
  char mName[8];
  uint32_t mKind = kNumberElement;

private:
  // Stores a number result and its text.
  void setResult(double value);
  // After pixels changed: cached statistics stale, contrast and brightness
  // reset, limits unset, the display rebuilt when the image is shown; the
  // count raised by one.
  void refreshImage();
  // Turns an image element into the number given (its image freed).
  void becomeStatistic(double value);
};

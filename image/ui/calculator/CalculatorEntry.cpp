// The front half of the calculator's command dispatch: typing a number into
// x digit by digit, the entry keys (Enter, Drop, +/-, Delete), pi, the angle
// unit, and the operations that keep x, the stack views and the typed text
// in step.
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/ui/calculator/CalculatorDisplay.h"
#include "image/ui/calculator/CalculatorGlobals.h"
#include "image/ui/calculator/TImageCalculator.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"

namespace {

constexpr int kMantissaLimit = 16;
constexpr int kExponentLimit = 3;

using Element = TImageCalculatorStackElement;

struct TextShape {
  int length = 0;
  bool hasExponent = false;
  bool exponentFull = false;
  int mantissaLength = 0;
  bool hasPoint = false;
};

TextShape measure(const char* text) {
  TextShape s;
  s.length = int(std::strlen(text));
  const char* e = std::strchr(text, 'e');
  s.hasExponent = e != nullptr;
  s.exponentFull = e && int(std::strlen(e + 1)) >= kExponentLimit;
  s.mantissaLength = e ? int(e - text) : s.length;
  s.hasPoint = std::strchr(text, '.') != nullptr;
  return s;
}

bool isOperationCode(unsigned int code) {
  static const unsigned int codes[] = {
      FourCharCode("10x "), FourCharCode("2x  "), FourCharCode("ex  "), FourCharCode("sin "), FourCharCode("cos "),
      FourCharCode("tan "), FourCharCode("asin"), FourCharCode("acos"), FourCharCode("atan"), FourCharCode("lg10"),
      FourCharCode("log2"), FourCharCode("loge"), FourCharCode("c1/x"), FourCharCode("c2rt"), FourCharCode("c3rt"),
      FourCharCode("cx2 "), FourCharCode("cx3 "), FourCharCode("cxn "), FourCharCode("cnrt"), FourCharCode("cfct"),
      FourCharCode("crnd"), FourCharCode("cal%"), FourCharCode("cal+"), FourCharCode("cal-"), FourCharCode("cal*"),
      FourCharCode("cal/"), FourCharCode("calC"), FourCharCode("caAC"), FourCharCode("ceil"), FourCharCode("flor"),
      FourCharCode("cfft"), FourCharCode("cift"), FourCharCode("cmod"), FourCharCode("cima"), FourCharCode("crl "),
      FourCharCode("cphs"), FourCharCode("mdsq"), FourCharCode("conj"), FourCharCode("cxiy"), FourCharCode("cxey"),
      FourCharCode("eqx "), FourCharCode("eqxy"), FourCharCode("roll"), FourCharCode("swap"), FourCharCode("cnew"),
      FourCharCode("cwin")};
  for (unsigned int c : codes)
    if (c == code) return true;
  return false;
}

} // namespace

bool TImageCalculator::handleCommand(int code) {
  const auto c = static_cast<unsigned int>(code);
  if (c == FourCharCode("past")) {
    paste();
    return true;
  }
  if (TWindow::handleCommand(code)) return true;
  if (c >= FourCharCode("cal0") && c <= FourCharCode("cal9")) {
    typeDigit(int(c - FourCharCode("cal0")));
    return true;
  }
  switch (c) {
  case FourCharCode("cal."): typePoint(); return true;
  case FourCharCode("cexp"): typeExponent(); return true;
  case FourCharCode("dele"): deleteLast(); return true;
  case FourCharCode("c+/-"): changeSign(); return true;
  case FourCharCode("Entr"): enter(); return true;
  case FourCharCode("Drop"): drop(); return true;
  case FourCharCode("cpi "): enterPi(); return true;
  case FourCharCode("cdeg"): setAngleMode(0); return true;
  case FourCharCode("crad"): setAngleMode(1); return true;
  case FourCharCode("cmin"):
  case FourCharCode("cmax"):
  case FourCharCode("cmen"):
  case FourCharCode("cstd"):
    if (mCurrentImage) {
      mInputKind = 1;
      ExecuteCommand(code);
    }
    return true;
  default: break;
  }
  if (!isOperationCode(c)) return false;
  ExecuteCommand(code);
  return true;
}

// ---- typing ----------------------------------------------------------------------------------

void TImageCalculator::typeDigit(int digit) {
  mInputKind = 1;
  if (mStartNewInput) {
    StartNewInput();
  } else {
    const TextShape s = measure(mInputText);
    if ((!s.hasExponent && s.mantissaLength >= kMantissaLimit) || s.exponentFull) return;
  }
  const size_t n = std::strlen(mInputText);
  if (n + 1 >= sizeof mInputText) return;
  mInputText[n] = char('0' + digit);
  mInputText[n + 1] = 0;
  DrawCurrentValue();
}

void TImageCalculator::typePoint() {
  mInputKind = 1;
  if (mStartNewInput) {
    StartNewInput();
    std::snprintf(mInputText, sizeof mInputText, "0.");
  } else {
    const TextShape s = measure(mInputText);
    if (s.hasPoint || s.hasExponent || s.mantissaLength >= kMantissaLimit) return;
    std::strcat(mInputText, ".");
  }
  DrawCurrentValue();
}

void TImageCalculator::typeExponent() {
  mInputKind = 1;
  if (mStartNewInput) {
    StartNewInput();
    std::snprintf(mInputText, sizeof mInputText, "e");
  } else {
    if (measure(mInputText).hasExponent) return;
    std::strcat(mInputText, "e");
  }
  DrawCurrentValue();
  mStartNewInput = false;
}

void TImageCalculator::deleteLast() {
  if (mCurrentImage) {
    mCurrentImage = nullptr;
    mInputText[0] = 0;
  }
  mInputKind = 0;
  size_t n = std::strlen(mInputText);
  if (n > 0) {
    mInputText[--n] = 0;
    if (n >= 2 && mInputText[n - 1] == 'e') mInputText[--n] = 0;
  }
  if (n == 0) mMantissaPositive = mExponentPositive = true;
  DrawCurrentValue();
}

void TImageCalculator::changeSign() {
  if (mStartNewInput) {
    if (mCurrentImage) {
      mCurrentImage->Negate();
      DrawCurrentValue();
      return;
    }
    Element* x = mStack.Level(0);
    x->SetNumber(-x->mValue);
    SetNewValue(true);
    return;
  }
  if (mCurrentImage) mCurrentImage->Negate();
  else if (measure(mInputText).hasExponent) mExponentPositive = !mExponentPositive;
  else mMantissaPositive = !mMantissaPositive;
  DrawCurrentValue();
}

// ---- entry keys ------------------------------------------------------------------------------

void TImageCalculator::enterIntoX(Element* element, bool lift) {
  if (lift) {
    mStack.Push(false);
    mStack.mLevel[0] = element;
    UpdateCalculatorStack();
  } else {
    mStack.Put(0, element);
  }
}

void TImageCalculator::enter() {
  Element* x = mStack.Level(0);
  Element* entry = nullptr;
  if (mInputKind == 0 && mCurrentImage) {
    entry = new Element(new TImage(mCurrentImage, static_cast<const TRect*>(nullptr)), x->mName, x->mCount);
  } else if (mInputKind == 0 || x->IsImage()) {
    // After Delete x has no image of its own any more: x gets its own copy of
    // the element that moves up, never that element itself.
    entry = new Element(x);
  } else if (mInputText[0] == 0) {
    entry = new Element();
  } else {
    entry = new Element(mCurrentValue, x->mText);
    mCurrentImage = nullptr;
  }
  enterIntoX(entry, true);
  SetNewValue(false);
}

void TImageCalculator::drop() {
  mStack.Pop();
  UpdateCalculatorStack();
  SetNewValue(true);
}

void TImageCalculator::enterPi() {
  mInputKind = 1;
  auto* pi = new Element();
  pi->SetNumber(2.0 * std::asin(1.0));
  enterIntoX(pi, mLiftStack);
  SetNewValue(true);
}

void TImageCalculator::setAngleMode(int mode) {
  if (gAngleMode != mode) {
    gAngleMode = mode;
    if (QPushButton* rad = Button("buttonRad")) rad->setChecked(mode == 1);
    if (QPushButton* deg = Button("buttonDeg")) deg->setChecked(mode == 0);
  }
  if (QPushButton* pressed = Button(mode == 1 ? "buttonRad" : "buttonDeg")) pressed->setChecked(true);
  // Only a repaint: x keeps its value (its text is not read back).
  refreshInput();
}

// ---- keeping x, the views and the text in step -----------------------------------------------

void TImageCalculator::StartNewInput() {
  const bool lift = mLiftStack;
  enterIntoX(new Element(), lift);
  mMantissaPositive = mExponentPositive = true;
  mInputText[0] = 0;
  mStartNewInput = false;
  mCurrentImage = nullptr;
  if (!lift && mStackViews[0]) {
    mStackViews[0]->mElement = mStack.Level(0);
    mStackViews[0]->update();
  }
  mLiftStack = false;
}

void TImageCalculator::SetNewValue(bool liftStack) {
  Element* x = mStack.Level(0);
  if (x->IsImage()) {
    mCurrentImage = x->mImage;
    mCurrentImage->Update(true);
    mInputKind = 0;
  } else {
    mCurrentValue = x->mValue;
    mMantissaPositive = !std::signbit(x->mValue) || x->mValue == 0.0;
    std::snprintf(mInputText, sizeof mInputText, "%s", x->mText);
    // A result written with an exponent shows the exponent's sign.
    if (const char* e = std::strchr(mInputText, 'e')) mExponentPositive = e[1] != '-';
    mCurrentImage = nullptr;
    mInputKind = 1;
  }
  // x keeps its full value: the text is what it shows, not what it is.
  refreshInput();
  mStartNewInput = true;
  mLiftStack = liftStack;
}

void TImageCalculator::refreshInput() {
  if (mDisplay) mDisplay->update();
  if (mStackViews[0]) {
    mStackViews[0]->mElement = mStack.Level(0);
    mStackViews[0]->update();
  }
}

void TImageCalculator::DrawCurrentValue() {
  if (!mCurrentImage && mInputText[0] != 0) {
    char mantissa[256];
    std::snprintf(mantissa, sizeof mantissa, "%s", mInputText);
    double multiplier = 1.0;
    if (char* e = std::strchr(mantissa, 'e')) {
      *e = 0;
      const double exponent = std::fabs(std::atof(e + 1));
      multiplier = std::pow(10.0, mExponentPositive ? exponent : -exponent);
    }
    double value = std::fabs(std::atof(mantissa)) * multiplier;
    if (!mMantissaPositive) value = -value;
    int decimals = 0;
    if (const char* point = std::strchr(mantissa, '.')) decimals = std::min(6, int(std::strlen(point + 1)));
    char text[256];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    mCurrentValue = value;
    Element* x = mStack.Level(0);
    if (!x->IsImage()) {
      x->mValue = value;
      x->SetText(text);
    }
  }
  refreshInput();
}

void TImageCalculator::UpdateCalculatorStack() {
  for (int i = 0; i < TImageCalculatorStack::kDepth; ++i) {
    if (!mStackViews[i]) continue;
    mStackViews[i]->mElement = mStack.Level(i);
    mStackViews[i]->update();
  }
}

void TImageCalculator::EncodeNewValue() {
  if (mInputKind != 1) return;
  CalculatorNumberText(mCurrentValue, mInputText, sizeof mInputText);
  mMantissaPositive = mCurrentValue >= 0;
  DrawCurrentValue();
}

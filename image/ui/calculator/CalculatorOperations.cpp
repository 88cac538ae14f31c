// The back half of the calculator's command dispatch: which operation each
// code runs on x or on the stack, and the three ways images cross the
// calculator's border: New, Show Image in Window and Paste.
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "gui/TClipBoard.h"
#include "core/drawing/TString.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/ImageOwner.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/ui/calculator/CalculatorDisplay.h"
#include "image/ui/calculator/CalculatorNewImage.h"
#include "image/ui/calculator/TImageCalculator.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"

namespace {

using Element = TImageCalculatorStackElement;
using ElementOp = void (Element::*)();

struct ElementOperation {
  unsigned int code;
  ElementOp op;
};

// Codes that apply an element operation to x, then re-read x.
const ElementOperation kElementOperations[] = {
    {FourCharCode("sin "), &Element::sin},       {FourCharCode("cos "), &Element::cos},
    {FourCharCode("tan "), &Element::tan},       {FourCharCode("asin"), &Element::asin},
    {FourCharCode("acos"), &Element::acos},      {FourCharCode("atan"), &Element::atan},
    {FourCharCode("lg10"), &Element::log10},     {FourCharCode("log2"), &Element::log2},
    {FourCharCode("loge"), &Element::log},       {FourCharCode("10x "), &Element::pow10_x},
    {FourCharCode("2x  "), &Element::pow2_x},    {FourCharCode("ex  "), &Element::exp},
    {FourCharCode("cx2 "), &Element::sq},        {FourCharCode("cx3 "), &Element::x_pow_3},
    {FourCharCode("c2rt"), &Element::sqrt},      {FourCharCode("c3rt"), &Element::x_root_3},
    {FourCharCode("c1/x"), &Element::inverse},   {FourCharCode("cfct"), &Element::factorial},
    {FourCharCode("crnd"), &Element::round},     {FourCharCode("cfft"), &Element::fft},
    {FourCharCode("cift"), &Element::ifft},      {FourCharCode("conj"), &Element::complexconjugate},
    {FourCharCode("cima"), &Element::imaginary}, {FourCharCode("crl "), &Element::real},
    {FourCharCode("cphs"), &Element::phase},     {FourCharCode("mdsq"), &Element::intensity},
};

using StackOp = void (TImageCalculatorStack::*)();

struct StackOperation {
  unsigned int code;
  StackOp op;
};

// Codes that run a stack operation, then refresh the views and re-read x.
const StackOperation kStackOperations[] = {
    {FourCharCode("cal+"), &TImageCalculatorStack::Add},     {FourCharCode("cal-"), &TImageCalculatorStack::Subtract},
    {FourCharCode("cal*"), &TImageCalculatorStack::Multiply}, {FourCharCode("cal/"), &TImageCalculatorStack::Divide},
    {FourCharCode("cxn "), &TImageCalculatorStack::x_pow_y}, {FourCharCode("cnrt"), &TImageCalculatorStack::x_root_y},
    {FourCharCode("ceil"), &TImageCalculatorStack::ceiling}, {FourCharCode("flor"), &TImageCalculatorStack::floor},
    {FourCharCode("swap"), &TImageCalculatorStack::Swap},
};

bool isImageAt(const TImageCalculatorStack& stack, int level) {
  const Element* e = stack.Level(level);
  return e && e->IsImage();
}

} // namespace

void TImageCalculator::ExecuteCommand(int code) {
  const auto c = static_cast<unsigned int>(code);
  // Swap with y empty changes nothing, the lift included.
  if (c == FourCharCode("swap") && !mStack.Level(1)) return;
  for (const ElementOperation& e : kElementOperations) {
    if (e.code != c) continue;
    (mStack.Level(0)->*e.op)();
    SetNewValue(true);
    return;
  }
  for (const StackOperation& s : kStackOperations) {
    if (s.code != c) continue;
    (mStack.*s.op)();
    UpdateCalculatorStack();
    SetNewValue(true);
    return;
  }
  switch (c) {
  case FourCharCode("cal%"):
    if (mStack.Level(0)->IsImage()) return;
    mStack.Level(0)->percent();
    SetNewValue(true);
    return;
  case FourCharCode("cmod"):
    mStack.Level(0)->modulus();
    // A repaint only; a number in x keeps its full value.
    refreshInput();
    return;
  case FourCharCode("cxiy"):
  case FourCharCode("cxey"):
    if (!isImageAt(mStack, 0) || !isImageAt(mStack, 1)) return;
    if (c == FourCharCode("cxiy")) mStack.XiY();
    else mStack.XexpIY();
    break;
  case FourCharCode("eqx "):
    if (!isImageAt(mStack, 1)) return;
    mStack.equalX();
    break;
  case FourCharCode("eqxy"):
    if (!isImageAt(mStack, 2)) return;
    mStack.equalXiY();
    break;
  case FourCharCode("cmin"):
  case FourCharCode("cmax"):
  case FourCharCode("cmen"):
  case FourCharCode("cstd"): {
    mStack.Push(true);
    Element* x = mStack.Level(0);
    if (c == FourCharCode("cmin")) x->Min();
    else if (c == FourCharCode("cmax")) x->Max();
    else if (c == FourCharCode("cmen")) x->Mean();
    else x->Stdv();
    break;
  }
  case FourCharCode("roll"):
    if (mInputKind == 1 && !mStack.Level(0)->IsImage()) {
      mStack.Level(0)->mValue = mCurrentValue;
      if (mInputText[0] != 0) mStack.Level(0)->SetText(mInputText);
    }
    mStack.Roll();
    break;
  case FourCharCode("calC"):
  case FourCharCode("caAC"):
    if (c == FourCharCode("calC")) mStack.Level(0)->clear();
    else mStack.clear();
    mInputKind = 1;
    mCurrentValue = mStack.Level(0)->mValue;
    mMantissaPositive = mCurrentValue >= 0;
    // A cleared display carries no exponent sign into the next number.
    mExponentPositive = true;
    mInputText[0] = 0;
    mCurrentImage = nullptr;
    mLiftStack = false;
    UpdateCalculatorStack();
    UpdateWindow();
    if (mDisplay) mDisplay->update();
    return;
  case FourCharCode("cnew"): newImage(); return;
  case FourCharCode("cwin"): showImage(); return;
  default: return;
  }
  UpdateCalculatorStack();
  SetNewValue(true);
}

// ---- images in and out -----------------------------------------------------------------------

bool TImageCalculator::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  if (static_cast<unsigned int>(id) == FourCharCode("past")) {
    if (enabled) *enabled = gClipBoard && gClipBoard->Count() > 0;
    if (marked) *marked = false;
    return true;
  }
  return TWindow::GetCommandStatus(id, enabled, marked);
}

void TImageCalculator::newImage() {
  TImage* image = AskForNewCalculatorImage(this);
  if (!image) return;
  const bool lift = mLiftStack;
  if (lift) {
    enterIntoX(new Element(image, "A", 0), true);
  } else {
    Element* x = mStack.Level(0);
    x->SetImage(image);
    x->SetName("A");
    x->mCount = 0;
  }
  SetNewValue(true);
}

void TImageCalculator::showImage() {
  const Element* x = mStack.Level(0);
  if (!x->IsImage()) return;
  auto* copy = new TImage(*x->mImage);
  copy->SetName("untitled");
  copy->Display(nullptr, nullptr);
}

void TImageCalculator::paste() {
  if (!gClipBoard || !gClipBoard->Objects() || gClipBoard->Count() == 0) return;
  TObject* object = gClipBoard->Objects()->GetListObject(0);
  if (!object) return;
  const uint32_t type = object->GetType();
  if (type == FourCharCode("imag") || type == FourCharCode("simg")) {
    auto* image = static_cast<TImage*>(object);
    mInputKind = 0;
    enterIntoX(new Element(new TImage(image, static_cast<const TRect*>(nullptr)), "_", 0), mLiftStack);
    SetNewValue(true);
    return;
  }
  if (type == FourCharCode("text")) {
    const QString text = QString::fromLatin1(static_cast<TString*>(object)->Text()).trimmed();
    bool isNumber = false;
    (void)text.toFloat(&isNumber);
    if (!isNumber) return;
    // The single-precision reading only decides that the text is a number;
    // the value is read from the text at full precision.
    const QByteArray bytes = text.toLatin1().left(255);
    mInputKind = 1;
    enterIntoX(new Element(std::strtod(bytes.constData(), nullptr), bytes.constData()), mLiftStack);
    SetNewValue(true);
    return;
  }
  if (type == FourCharCode("stkI")) {
    auto* image = static_cast<TImage*>(object);
    if (!image->mImageStack) return;
    auto* stack = new TImageStack(image->mImageStack, static_cast<const Volume*>(nullptr));
    stack->SetName(QStringLiteral("untitled"));
    stack->SetCurrentPosition(0);
    if (TImage* shown = stack->GetImage(0)) shown->Display(nullptr, nullptr);
    else delete stack;
    return;
  }
  if (TImage3D* volume = VolumeOf(object)) {
    // A copy of the volume in a window of its own; the calculator keeps its stack.
    auto* copy = new TImage3D(volume, static_cast<Volume*>(nullptr));
    copy->SetName(QStringLiteral("untitled"));
    copy->Display();
    return;
  }
  // Other objects (drawings) have no place on the calculator's stack.
}

#include "image/ui/calculator/TImageCalculator.h"

#include "core/progress/WorkGate.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalMapper>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/TWindowApplication.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/ui/calculator/CalculatorDisplay.h"
#include "image/ui/calculator/CalculatorForm.h"
#include "image/ui/calculator/CalculatorGlobals.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"

namespace {

// The buttons whose form captions spell superscripts and fractions in plain
// characters, and the captions the constructor gives them.
struct SecondCaption {
  const char* name;
  const char* caption;
};
constexpr SecondCaption kSecondCaptions[] = {
    {"buttonXpow2", "x \xC2\xB2"},
    {"buttonXpow3", "x \xC2\xB3"},
    {"buttonXpowY", "x\xE2\x81\xBF"},
    {"buttonRoot2", "x \xC2\xBD"},
    {"buttonRoot3", "x \xE2\x85\x93"},
    {"buttonRootN", "x \xC2\xB9\xE2\x81\x84 \xE2\x81\xBF"},
    {"buttonFFT1", "FT \xE2\x81\xBB\xC2\xB9"},
    {"buttonSin1", "sin \xE2\x81\xBB\xC2\xB9"},
    {"buttonCos1", "cos \xE2\x81\xBB\xC2\xB9"},
    {"buttonTan1", "tan \xE2\x81\xBB\xC2\xB9"},
    {"button10x", "10 \xE2\x81\xBF"},
    {"button2x", "2 \xE2\x81\xBF"},
    {"buttonEx", "e \xE2\x81\xBF"},
};

bool offeredBySelector(const TWindow* window) {
  const unsigned int type = window->GetWindowType();
  return type == FourCharCode("iwnd") || type == FourCharCode("igrf") || type == FourCharCode("simg");
}

} // namespace

// ---- construction ----------------------------------------------------------------------------

TImageCalculator::TImageCalculator(QWidget*) : TWindow(nullptr) {
  mForm = new TImageCalculatorForm;
  mForm->setupUi(this);
  SetWindowTitle(" Reverse Polish Notation Image/Number Calculator");
  mInputText[0] = 0;
  mMapper = new QSignalMapper(this);

  mImageSelector = findChild<QComboBox*>(QStringLiteral("imageSelector"));
  mSelectedIndex = 0;
  UpdateImageSelector();

  for (const SecondCaption& c : kSecondCaptions)
    if (QPushButton* button = Button(c.name)) button->setText(QString::fromUtf8(c.caption));
  mForm->fitButtonCaptions();
  if (QPushButton* rad = Button("buttonRad")) rad->setChecked(gAngleMode == 1);
  if (QPushButton* deg = Button("buttonDeg")) deg->setChecked(gAngleMode == 0);
  setupMapping();

  mMantissaPositive = mExponentPositive = true;
  mLiftStack = false;
  mStartNewInput = true;
  mInputKind = 1;
  mCurrentValue = 0.0;
  mCurrentImage = nullptr;

  mDisplay = findChild<TCalculatorDisplay*>(QStringLiteral("display"));
  if (mDisplay) mDisplay->mCalculator = this;
  for (int i = 0; i < TImageCalculatorStack::kDepth; ++i) {
    mStackViews[i] = findChild<TStackElementDisplay*>(QStringLiteral("stack%1").arg(i));
    if (mStackViews[i]) mStackViews[i]->mCalculator = this;
  }
  UpdateCalculatorStack();
  SetupMenuCallBacks();
  show();
}

TImageCalculator::~TImageCalculator() {
  // The widgets of the form belong to the window; the form object only
  // names them.
  delete mForm;
  mForm = nullptr;
  mSelectableWindows.clear();
  if (gImageCalculator == this) gImageCalculator = nullptr;
}

QPushButton* TImageCalculator::Button(const char* name) const {
  return findChild<QPushButton*>(QString::fromLatin1(name));
}

void TImageCalculator::setupMapping() {
  for (const CalculatorButtonSpec& spec : kCalculatorButtons) {
    QPushButton* button = Button(spec.name);
    if (!button) continue;
    mMapper->setMapping(button, int(FourCharCode(*reinterpret_cast<const char(*)[5]>(spec.code))));
    connect(button, &QPushButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
  }
  // A key is a command by its code, as the keyboard's keys are: it passes
  // the gate by that code (typing a number or an operation goes during any
  // work), not by its caption, which names no command the gate knows.
  connect(mMapper, &QSignalMapper::mappedInt, this, [this](int code) {
    const auto* key = qobject_cast<QAbstractButton*>(mMapper->mapping(code));
    if (!CommandRefused(unsigned(code), key ? key->text() : QString())) handleCommand(code);
  });
  if (mImageSelector)
    connect(mImageSelector, qOverload<int>(&QComboBox::activated), this, &TImageCalculator::selectImage);
}

// ---- the image selector ----------------------------------------------------------------------

void TImageCalculator::UpdateImageSelector(TWindow* leaving) {
  mSelectableWindows.clear();
  if (!mImageSelector) return;
  mImageSelector->clear();
  mSelectedIndex = 0;
  for (TWindow* window : qWindowList)
    if (window != leaving && offeredBySelector(window)) mSelectableWindows.append(window);
  for (TWindow* window : mSelectableWindows) mImageSelector->addItem(window->windowTitle());
  mSelectedIndex = int16_t(mSelectableWindows.size() - 1);
  mImageSelector->setCurrentIndex(mSelectedIndex);
}

void TImageCalculator::selectImage(int index) {
  mSelectedIndex = int16_t(index);
  if (index < 0 || index >= mSelectableWindows.size()) return;
  TWindow* window = mSelectableWindows[index];
  // An entry is used only while its window is still open.
  if (!qWindowList.contains(window)) {
    UpdateImageSelector();
    return;
  }
  auto* host = dynamic_cast<TImageHost*>(window);
  TImage* image = host ? host->HostedImage() : nullptr;
  const unsigned int type = window->GetWindowType();
  if (!image || (type != FourCharCode("iwnd") && type != FourCharCode("igrf"))) return;
  // Names are at most 7 characters: the tag is cut.
  char name[8] = {};
  const char* tag = window->GetWindowTag();
  std::memcpy(name, tag, std::min(std::strlen(tag), sizeof name - 1));
  auto* element = new TImageCalculatorStackElement(new TImage(image, static_cast<const TRect*>(nullptr)), name, 0);
  enterIntoX(element, mLiftStack);
  SetNewValue(true);
}

// ---- keys ------------------------------------------------------------------------------------

int TImageCalculator::keyCode(int key) {
  switch (key) {
  case Qt::Key_Asterisk: return int(FourCharCode("cal*"));
  case Qt::Key_Plus: return int(FourCharCode("cal+"));
  case Qt::Key_Minus: return int(FourCharCode("cal-"));
  case Qt::Key_Period: return int(FourCharCode("cal."));
  case Qt::Key_Slash: return int(FourCharCode("cal/"));
  case Qt::Key_E: return int(FourCharCode("cexp"));
  case Qt::Key_Return:
  case Qt::Key_Enter: return int(FourCharCode("Entr"));
  case Qt::Key_Delete: return int(FourCharCode("dele"));
  default: break;
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    const char code[5] = {'c', 'a', 'l', char('0' + (key - Qt::Key_0)), 0};
    return int(FourCharCode(code));
  }
  return 0;
}

void TImageCalculator::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & Qt::MetaModifier;
  if (event->key() == Qt::Key_W) {
    if (!(modifiers & Qt::ControlModifier)) return;
    if (modifiers & Qt::ShiftModifier) closeAllWindowsOfType(this, GetWindowType());
    close();
    return;
  }
  if (const int code = keyCode(event->key())) handleCommand(code);
}

// ---- opening ---------------------------------------------------------------------------------

void ShowImageCalculator() {
  if (gImageCalculator) {
    gImageCalculator->raise();
    gImageCalculator->activateWindow();
    gImageCalculator->raise();
    return;
  }
  gImageCalculator = new TImageCalculator(nullptr);
}

void InstallImageCalculator() {
  SetImageCalculatorOpener(&ShowImageCalculator);
  SetWindowListObserver([](TWindow* leaving) {
    if (gImageCalculator && leaving != gImageCalculator) gImageCalculator->UpdateImageSelector(leaving);
  });
}

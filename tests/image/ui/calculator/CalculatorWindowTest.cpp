// The calculator window: number entry, the operations' endings and the lift,
// images in and out (selector, Paste, New, Show Image in Window), the LCD
// positions read through a recording paint device, and the close keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <cmath>
#include <cstring>
#include <vector>

#include "gui/NewImageDialog.h"
#include "gui/TClipBoard.h"
#include "app/TQuorinApplication.h"
#include "core/drawing/TString.h"
#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/progress/RunningCalculations.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/ui/calculator/CalculatorDisplay.h"
#include "image/ui/calculator/CalculatorGlobals.h"
#include "image/ui/calculator/CalculatorNewImage.h"
#include "image/ui/calculator/TImageCalculator.h"
#include "image/ui/calculator/TImageCalculatorStackElement.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/calculator/CalculatorTestSupport.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/ClippedTexts.h"

namespace {

using Element = TImageCalculatorStackElement;

unsigned int Code(const char* code) {
  return (unsigned(code[0]) << 24) | (unsigned(code[1]) << 16) | (unsigned(code[2]) << 8) | unsigned(code[3]);
}

class CalculatorWindow : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    static const bool installed = [] {
      InstallImageCalculator();
      return true;
    }();
    (void)installed;
    gAngleMode = 1;
    ShowImageCalculator();
    calc = gImageCalculator;
    ASSERT_NE(calc, nullptr);
    FlushEvents();
  }
  void TearDown() override {
    SetNewCalculatorImageSource({});
    if (gClipBoard) gClipBoard->Clear();
    delete gImageCalculator;
    CloseAllImageWindows();
  }
  // Sends the codes in order ("cal1 cal. cal5").
  void press(const char* codes) {
    for (const char* c = codes; *c;) {
      ASSERT_TRUE(calc->handleCommand(int(Code(c)))) << c;
      c += 4;
      while (*c == ' ') ++c;
    }
  }
  // A new calculator, as the menu command makes it.
  void fresh() {
    delete gImageCalculator;
    ShowImageCalculator();
    calc = gImageCalculator;
  }
  Element* x() const { return calc->mStack.Level(0); }
  Element* y() const { return calc->mStack.Level(1); }

  TImageCalculator* calc = nullptr;
};

} // namespace

TEST_F(CalculatorWindow, NumberEntryFollowsEveryKey) {
  struct Case {
    const char* keys;
    double x;
    const char* xText; // null: not checked
    const char* input; // the typed text, or null
    double y;          // NaN: y empty
  } cases[] = {
      {"cal1 cal2 cal. cal5", 12.5, "12.5", "12.5", NAN},
      {"cal.", 0.0, "0", "0.", NAN},
      {"cal1 cal. cal5 cexp cal3", 1500.0, "1500.0", "1.5e3", NAN},
      {"cal1 cal. cal5 cexp c+/- cal3", 0.0015, "0.0", "1.5e3", NAN},
      {"cal1 cal. cal5 c+/- cexp cal3", -1500.0, "-1500.0", "1.5e3", NAN},
      {"cal1 cal2 cexp cal5 dele", 12.0, "12", "12", NAN},
      {"cal5 dele", 5.0, nullptr, "", NAN},
      {"cal2 Entr cal3", 3.0, "3", "3", 2.0},
      {"cal2 Entr cal+", 4.0, nullptr, nullptr, NAN},
      {"cal2 c+/- Entr Drop", -2.0, nullptr, nullptr, NAN},
      {"cal5 Entr c+/-", -5.0, "-5.000000", nullptr, 5.0},
      {"cexp cal4", 0.0, "0", "e4", NAN},
      {"cal2 cal1 cpi ", 2 * std::asin(1.0), "3.141593", nullptr, NAN},
      {"cal2 cal1 c1/x cpi ", 2 * std::asin(1.0), nullptr, nullptr, 1.0 / 21.0},
      {"cal3 c1/x cal3 cal*", 1.0, "1.000000", nullptr, NAN},
      {"cal9 c+/- cal1 c+/- cal0 cexp cal1 c+/- cal1", 9.1e-9, "0", "910e11", NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fresh();
    press(c.keys);
    EXPECT_NEAR(x()->mValue, c.x, 1e-15 * std::max(1.0, std::fabs(c.x)));
    if (c.xText) {
      EXPECT_STREQ(x()->mText, c.xText);
    }
    if (c.input) {
      EXPECT_STREQ(calc->mInputText, c.input);
    }
    if (std::isnan(c.y)) {
      EXPECT_EQ(y(), nullptr);
    } else {
      ASSERT_NE(y(), nullptr);
      EXPECT_NEAR(y()->mValue, c.y, 1e-15);
    }
  }
}

TEST_F(CalculatorWindow, TypingLimitsRefuseExtraCharacters) {
  press("caAC cal1 cal2 cal3 cal4 cal5 cal6 cal7 cal8 cal9 cal0 cal1 cal2 cal3 cal4 cal5 cal. cal7");
  EXPECT_STREQ(calc->mInputText, "123456789012345.");
  press("cal9");
  EXPECT_STREQ(calc->mInputText, "123456789012345."); // the 17th character
  press("caAC cal1 cexp cal1 cal2 cal3 cal4 cexp cal.");
  EXPECT_STREQ(calc->mInputText, "1e123");
  press("caAC cal1 cal. cal. cal5");
  EXPECT_STREQ(calc->mInputText, "1.5");
}

TEST_F(CalculatorWindow, ResultsKeepTheirFullValue) {
  // 10 to the -9 is not rounded to six decimals, and 1/3 x 3 is 1 exactly.
  press("caAC cal9 c+/- 10x ");
  EXPECT_EQ(x()->mValue, std::pow(10.0, -9.0));
  EXPECT_STREQ(calc->mInputText, "1.0000000000e-09");
  EXPECT_FALSE(calc->mExponentPositive);
  press("caAC cal1 Entr cal3 cal/ cal3 cal*");
  EXPECT_EQ(x()->mValue, 1.0);
  // Neither the angle keys nor Mod read x back from its text.
  press("caAC cal3 c1/x cdeg crad cmod cal3 cal*");
  EXPECT_EQ(x()->mValue, 1.0);
  // A result lifted by Enter keeps its value in both levels.
  press("caAC cal2 c2rt Entr");
  EXPECT_EQ(x()->mValue, std::sqrt(2.0));
  EXPECT_EQ(y()->mValue, std::sqrt(2.0));
}

TEST_F(CalculatorWindow, OperationsArmOrKeepTheLift) {
  calc->mStack.Put(0, ImageElement(ImageOf(2, 2, {1, -2, 3, 4}), "A"));
  calc->SetNewValue(false);
  // Min with an image leaves the image in y and its minimum in x.
  press("cmin");
  EXPECT_EQ(x()->mValue, -2.0);
  ASSERT_TRUE(y()->IsImage());
  // Min with a number does nothing.
  press("cmin");
  EXPECT_EQ(x()->mValue, -2.0);
  EXPECT_EQ(calc->mStack.Depth(), 2);

  // Mod after Enter keeps the lift disarmed: a typed number replaces x.
  press("Drop Entr cmod");
  EXPECT_FALSE(calc->mLiftStack);
  press("cal7");
  EXPECT_EQ(calc->mStack.Depth(), 2);
  EXPECT_EQ(x()->mValue, 7.0);
  EXPECT_TRUE(y()->IsImage());

  // Real arms the lift: the typed number pushes the image up.
  calc->mStack.Put(0, ImageElement(ImageOf(2, 1, {1, 2}), "A"));
  calc->SetNewValue(false);
  press("Entr crl ");
  EXPECT_TRUE(calc->mLiftStack);
  press("cal7");
  EXPECT_TRUE(y()->IsImage());
  EXPECT_EQ(x()->mValue, 7.0);

  // Swap with y empty changes nothing, the lift included.
  press("caAC cal4 Entr Drop");
  calc->mLiftStack = false;
  press("swap");
  EXPECT_FALSE(calc->mLiftStack);

  // Real on a number arms the lift and changes nothing else.
  press("caAC cal4 crl ");
  EXPECT_TRUE(calc->mLiftStack);
  EXPECT_EQ(x()->mValue, 4.0);

  // "%" on an image does nothing at all.
  calc->mStack.Put(0, ImageElement(ImageOf(1, 1, {50}), "A"));
  calc->SetNewValue(false);
  press("cal%");
  EXPECT_FALSE(calc->mLiftStack);
  EXPECT_EQ(RealPixels(x()->mImage)[0], 50.0f);
}

TEST_F(CalculatorWindow, AllClearEmptiesEveryLevel) {
  press("cal1 Entr cal2 Entr cal3 caAC");
  EXPECT_EQ(calc->mStack.Depth(), 1);
  EXPECT_EQ(x()->mValue, 0.0);
  EXPECT_STREQ(calc->mInputText, "");
  EXPECT_FALSE(calc->mLiftStack);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(calc->mStackViews[i]->mElement, nullptr);
  EXPECT_EQ(calc->mStackViews[0]->mElement, x());
}

TEST_F(CalculatorWindow, PasteTakesNumbersAndImagesFromTheClipboard) {
  bool enabled = true;
  gClipBoard->Clear();
  ASSERT_TRUE(calc->GetCommandStatus(FourCharCode("past"), &enabled, nullptr));
  EXPECT_FALSE(enabled);
  AddObjectToClipBoard(new TString("0.1"));
  ASSERT_TRUE(calc->GetCommandStatus(FourCharCode("past"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  press("caAC past");
  EXPECT_EQ(x()->mValue, 0.1);
  EXPECT_TRUE(calc->mLiftStack);

  AddObjectToClipBoard(new TString("not a number"));
  press("past");
  EXPECT_EQ(calc->mStack.Depth(), 1);
  EXPECT_EQ(x()->mValue, 0.1);

  // With the lift armed the image pushes x up; after Enter it replaces the copy.
  TImage* source = ImageOf(2, 1, {3, 4});
  AddObjectToClipBoard(source);
  press("past");
  ASSERT_EQ(calc->mStack.Depth(), 2);
  ASSERT_TRUE(x()->IsImage());
  EXPECT_NE(x()->mImage, source);
  EXPECT_STREQ(x()->mName, "_");
  EXPECT_EQ(calc->mCurrentImage, x()->mImage);
  press("Entr past");
  EXPECT_EQ(calc->mStack.Depth(), 3);
  EXPECT_NE(x()->mImage, y()->mImage);
}

// A volume on the clipboard opens as an untitled copy in a window of its
// own; the calculator's stack stays as it was.
TEST_F(CalculatorWindow, PasteOfAVolumeShowsAnUntitledCopy) {
  gClipBoard->Clear();
  auto* volume = new TImage3D(3, 2, 2, RealArraySpace, 90.0f);
  volume->array->data[7] = 5.0f;
  volume->SetName(QStringLiteral("vol.mrc"));
  AddObjectToClipBoard(volume);
  const int depth = calc->mStack.Depth();
  const int before = ImageWindows().size();
  press("past");
  ASSERT_EQ(ImageWindows().size(), before + 1);
  TImage* shown = ImageWindows().back()->GetImage();
  ASSERT_EQ(shown->GetType(), FourCharCode("sect"));
  ASSERT_NE(shown->mImage3D, volume);
  EXPECT_EQ(shown->mImage3D->name, "untitled");
  EXPECT_EQ(shown->mImage3D->array->data[7], 5.0f);
  EXPECT_EQ(calc->mStack.Depth(), depth);
  gClipBoard->Clear();
}

TEST_F(CalculatorWindow, ShowImageInWindowOpensOneCopyPerPress) {
  calc->mStack.Put(0, ImageElement(ImageOf(2, 2, {1, 2, 3, 4}), "A"));
  calc->SetNewValue(true);
  calc->grab(); // the stack view draws x's image first
  const int before = ImageWindows().size();
  press("cwin cwin");
  const QList<TImageWindow*> windows = ImageWindows();
  ASSERT_EQ(windows.size(), before + 2);
  TImage* first = windows[windows.size() - 2]->GetImage();
  TImage* second = windows.back()->GetImage();
  EXPECT_NE(first, second);
  EXPECT_NE(first, x()->mImage);
  EXPECT_EQ(first->GetName(), "untitled");
  EXPECT_EQ(RealPixels(second), RealPixels(x()->mImage));
  EXPECT_TRUE(x()->IsImage());
  EXPECT_TRUE(calc->mLiftStack);
  // The window shows the pixels: a grey ramp, not a blank picture.
  FlushEvents();
  const QImage shown = windows.back()->grab().toImage();
  int lightest = 0;
  for (int yy = 0; yy < shown.height(); ++yy)
    for (int xx = 0; xx < shown.width(); ++xx) lightest = std::max(lightest, qGray(shown.pixel(xx, yy)));
  EXPECT_GT(lightest, 200);
}

TEST_F(CalculatorWindow, NewReplacesOrPushesX) {
  SetNewCalculatorImageSource([](QWidget*) { return ImageOf(3, 1, {0, 0, 0}); });
  press("caAC cal5 Entr cnew");
  EXPECT_EQ(calc->mStack.Depth(), 2); // replaced the copy made by Enter
  ASSERT_TRUE(x()->IsImage());
  EXPECT_STREQ(x()->mName, "A");
  EXPECT_EQ(x()->mCount, 0);
  press("cnew");
  EXPECT_EQ(calc->mStack.Depth(), 3); // the lift was armed
  EXPECT_TRUE(y()->IsImage());
  SetNewCalculatorImageSource([](QWidget*) { return static_cast<TImage*>(nullptr); });
  press("cnew");
  EXPECT_EQ(calc->mStack.Depth(), 3);

  // Without a replacement New asks the New Image dialog: cancelled, nothing
  // changes; accepted, its image arrives in x.
  SetNewCalculatorImageSource({});
  auto answer = [](bool accept) {
    QTimer::singleShot(0, [accept] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) accept ? dialog->accept() : dialog->reject();
    });
  };
  answer(false);
  press("cnew");
  EXPECT_EQ(calc->mStack.Depth(), 3);
  answer(true);
  press("cnew");
  EXPECT_EQ(calc->mStack.Depth(), 4);
  ASSERT_TRUE(x()->IsImage());
  EXPECT_EQ(x()->mImage->Width(), gCreateNewImageRec.width);
}

TEST_F(CalculatorWindow, EnterAfterDeleteGivesXAnElementOfItsOwn) {
  calc->mStack.Put(0, ImageElement(ImageOf(2, 1, {1, 2}), "A"));
  calc->SetNewValue(true);
  press("dele Entr");
  ASSERT_NE(x(), y());
  ASSERT_TRUE(x()->IsImage() && y()->IsImage());
  EXPECT_NE(x()->mImage, y()->mImage);
  press("Drop Drop caAC"); // under AddressSanitizer: nothing freed twice
}

// ---- the image selector ----------------------------------------------------------------------

namespace {

// A window of another kind that shows an image, with a long tag.
class FakeGraphWindow : public TWindow, public TImageHost {
public:
  explicit FakeGraphWindow(TImage* image) : mImage(image) {
    SetWindowType(FourCharCode("igrf"));
    SetWindowTagText("G1234567890");
    setWindowTitle("graph");
  }
  ~FakeGraphWindow() override { delete mImage; }
  void ShowHostedImage(TImage* image) override { mImage = image; }
  void ReleaseImageAndClose() override {}
  TImage* HostedImage() const override { return mImage; }
  TImage* mImage;
};

} // namespace

TEST_F(CalculatorWindow, SelectorFollowsTheWindowsAndCopiesImages) {
  TImageWindow* first = DisplayInWindow(IndexImage(2, 2, "first"));
  FlushEvents();
  ASSERT_EQ(calc->SelectableWindows().size(), 1);
  TImageWindow* second = DisplayInWindow(IndexImage(3, 1, "second"));
  FlushEvents();
  ASSERT_EQ(calc->SelectableWindows().size(), 2);
  EXPECT_EQ(calc->ImageSelector()->currentIndex(), 1);
  EXPECT_EQ(calc->ImageSelector()->itemText(1), second->windowTitle());

  // Two choices with the lift armed: two independent copies.
  calc->mLiftStack = true;
  calc->selectImage(0);
  calc->selectImage(0);
  ASSERT_TRUE(x()->IsImage() && y()->IsImage());
  EXPECT_NE(x()->mImage, y()->mImage);
  EXPECT_NE(x()->mImage, first->GetImage());
  EXPECT_STREQ(x()->mName, first->GetWindowTag());
  EXPECT_EQ(x()->mCount, 0);

  delete second;
  FlushEvents();
  EXPECT_EQ(calc->SelectableWindows().size(), 1);
  EXPECT_EQ(calc->ImageSelector()->count(), 1);
  (void)first;
}

TEST_F(CalculatorWindow, ClosedGraphWindowEntryDoesNothing) {
  auto* graph = new FakeGraphWindow(IndexImage(2, 1, "g"));
  FlushEvents();
  ASSERT_EQ(calc->SelectableWindows().size(), 1);
  calc->selectImage(0);
  ASSERT_TRUE(x()->IsImage());
  EXPECT_STREQ(x()->mName, "G123456"); // cut to 7 characters
  const int depth = calc->mStack.Depth();

  // A closed window leaves the list at once.
  auto* second = new FakeGraphWindow(IndexImage(2, 1, "h"));
  FlushEvents();
  ASSERT_EQ(calc->SelectableWindows().size(), 2);
  delete second;
  EXPECT_EQ(calc->SelectableWindows().size(), 1);

  // Even where the list was not rebuilt, the entry of a closed window is
  // looked up before use and not touched.
  SetWindowListObserver(nullptr);
  delete graph;
  InstallImageCalculator();
  ASSERT_EQ(calc->SelectableWindows().size(), 1);
  calc->selectImage(0);
  EXPECT_EQ(calc->mStack.Depth(), depth);
  EXPECT_TRUE(calc->SelectableWindows().isEmpty());
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(CalculatorWindow, KeysTypeAndShiftControlWClosesPlainWindows) {
  auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, k, m, text);
    QApplication::sendEvent(calc, &event);
  };
  key(Qt::Key_4);
  key(Qt::Key_E);
  key(Qt::Key_2);
  key(Qt::Key_Q); // ignored
  EXPECT_STREQ(calc->mInputText, "4e2");
  key(Qt::Key_Return);
  key(Qt::Key_Plus);
  EXPECT_EQ(x()->mValue, 800.0);

  TImageWindow* image = DisplayInWindow(IndexImage(2, 2, "stays"));
  QPointer<TWindow> plain = new TWindow();
  plain->setModified(false);
  QPointer<TImageWindow> imageWindow = image;
  key(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  FlushEvents();
  EXPECT_EQ(gImageCalculator, nullptr);
  EXPECT_TRUE(plain.isNull());
  EXPECT_FALSE(imageWindow.isNull());
  calc = nullptr;
}

// ---- the display -----------------------------------------------------------------------------

namespace {

// Records where each pixmap is drawn.
class RecordingEngine : public QPaintEngine {
public:
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  struct Draw {
    QRect target;
    qint64 key;
  };
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF&) override {
    draws.push_back({r.toRect(), pm.cacheKey()});
  }
  Type type() const override { return QPaintEngine::User; }
  std::vector<Draw> draws;
};

class RecordingDevice : public QPaintDevice {
public:
  QPaintEngine* paintEngine() const override { return &engine; }
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
    case PdmWidth: return 378;
    case PdmHeight: return 44;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDepth: return 32;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    default: return 1;
    }
  }
  mutable RecordingEngine engine;
};

struct Placed {
  int picture, x, top;
  bool operator==(const Placed& o) const { return picture == o.picture && x == o.x && top == o.top; }
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << "{picture " << p.picture << " at " << p.x << ", " << p.top << "}";
}

// The pictures the display draws, without the background.
std::vector<Placed> drawnPictures(TCalculatorDisplay* display) {
  RecordingDevice device;
  {
    QPainter painter(&device);
    display->PaintDisplay(painter);
  }
  std::vector<Placed> out;
  for (const auto& d : device.engine.draws) {
    int picture = 0;
    for (int n = 1; n <= TCalculatorDisplay::kPictureCount; ++n)
      if (display->Picture(n)->cacheKey() == d.key) picture = n;
    if (picture != 1) out.push_back({picture, d.target.x(), d.target.y()});
  }
  return out;
}

} // namespace

TEST_F(CalculatorWindow, DisplayPlacesGlyphsInTheirCells) {
  TCalculatorDisplay* display = calc->mDisplay;
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->size(), QSize(378, 44));
  for (int n = 1; n <= TCalculatorDisplay::kPictureCount; ++n) ASSERT_FALSE(display->Picture(n)->isNull()) << n;
  const int large = 2, point = 37, minus = 21, small = 22, smallMinus = 32;
  struct Case {
    const char* text;
    bool mantissaPositive, exponentPositive;
    std::vector<Placed> expected;
  } cases[] = {
      {"3.141593", false, true,
       {{large + 3, 315, 6}, {large + 9, 296, 6}, {large + 5, 277, 6}, {large + 1, 258, 6}, {large + 4, 239, 6},
        {large + 1, 220, 6}, {point, 216, 32}, {large + 3, 201, 6}, {minus, 182, 6}}},
      {"12", true, true, {{point, 330, 32}, {large + 2, 315, 6}, {large + 1, 296, 6}}},
      {"", false, true, {{point, 330, 32}, {large + 0, 315, 6}}},
      {"1.5e12", true, false,
       {{smallMinus, 332, 6}, {small + 1, 341, 6}, {small + 2, 350, 6}, {large + 5, 315, 6}, {point, 311, 32},
        {large + 1, 296, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::snprintf(calc->mInputText, sizeof calc->mInputText, "%s", c.text);
    calc->mMantissaPositive = c.mantissaPositive;
    calc->mExponentPositive = c.exponentPositive;
    EXPECT_EQ(drawnPictures(display), c.expected);
  }

  // An image in x shows its name and count: "A.3".
  calc->mStack.Put(0, new Element(ImageOf(1, 1, {1}), "A", 3));
  calc->SetNewValue(true);
  EXPECT_EQ(drawnPictures(display),
            (std::vector<Placed>{{large + 3, 315, 6}, {point, 311, 32}, {12, 296, 6}}));
  x()->SetName("_");
  EXPECT_EQ(drawnPictures(display), (std::vector<Placed>{{large + 3, 315, 6}, {point, 311, 32}}));
}

TEST_F(CalculatorWindow, StackViewsDrawTheirElements) {
  press("caAC cal2 Entr");
  ASSERT_EQ(calc->mStackViews[1]->mElement, y());
  Element number(2.0, "2.000000");
  TStackElementDisplay view;
  view.resize(200, 50);
  view.mElement = &number;
  QImage picture(200, 50, QImage::Format_RGB32);
  picture.fill(Qt::white);
  view.render(&picture);
  // The text ends at the right edge: nothing drawn left of 199 - 8 x 8.
  int leftmost = 200;
  for (int yy = 0; yy < 50; ++yy)
    for (int xx = 0; xx < 200; ++xx)
      if (qGray(picture.pixel(xx, yy)) < 128) leftmost = std::min(leftmost, xx);
  EXPECT_GE(leftmost, 199 - 64 - 1);
  EXPECT_LT(leftmost, 199 - 64 + 12);
}

TEST_F(CalculatorWindow, FixedFormWithItsButtonsAndScreenshot) {
  EXPECT_EQ(calc->size(), QSize(710, 452));
  EXPECT_EQ(calc->minimumSize(), calc->maximumSize());
  int buttons = 0;
  for (QPushButton* b : calc->findChildren<QPushButton*>()) buttons += b->objectName().startsWith("button") ||
                                                                          b->objectName() == "pushButtonShowImage";
  EXPECT_EQ(buttons, 68);
  EXPECT_EQ(calc->Button("buttonRoot3")->text(), QString::fromUtf8("x \xE2\x85\x93"));
  EXPECT_EQ(calc->windowTitle(), " Reverse Polish Notation Image/Number Calculator");

  // The Deg button sets the unit and the buttons follow.
  calc->Button("buttonDeg")->click();
  EXPECT_EQ(gAngleMode, 0);
  EXPECT_TRUE(calc->Button("buttonDeg")->isChecked());
  EXPECT_FALSE(calc->Button("buttonRad")->isChecked());
  calc->Button("buttonDeg")->click();
  EXPECT_TRUE(calc->Button("buttonDeg")->isChecked());
  gAngleMode = 1;

  // A stack of numbers and images to look at.
  DisplayInWindow(IndexImage(16, 16, "ramp"));
  FlushEvents();
  calc->selectImage(0);
  press("Entr cfft cmod c2rt cal1 cal2 cal. cal5 Entr cal3 c1/x cal1 cal. cal5 cexp c+/- cal1 cal2");
  FlushEvents();
  SaveWindowScreenshot(*calc, "image_calculator");
}

// Every caption of the 68 buttons, the labels and the stack's title shows
// whole in the fixed-size form, with an image chosen in the selector.
TEST_F(CalculatorWindow, TextsShowWhole) {
  DisplayInWindow(IndexImage(16, 16, "ramp"));
  FlushEvents();
  calc->selectImage(0);
  FlushEvents();
  EXPECT_EQ(ClippedTexts(calc), "");
}

TEST(CalculatorCommand, ProcessingMenuOpensOneCalculator) {
  PrepareImageWindowTest();
  InstallImageCalculator();
  TQuorinApplication* app = TestApplication();
  bool enabled = false;
  ASSERT_TRUE(app->GetCommandStatus(FourCharCode("ical"), &enabled, nullptr));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(app->handleCommand(int(FourCharCode("ical"))));
  TImageCalculator* first = gImageCalculator;
  ASSERT_NE(first, nullptr);
  app->handleCommand(int(FourCharCode("ical")));
  EXPECT_EQ(gImageCalculator, first);
  first->close();
  FlushEvents();
  EXPECT_EQ(gImageCalculator, nullptr);
}

// The keys are the calculator's input, as the keyboard's are: clicked while
// a work runs they are taken, not refused as a work of their own.
TEST_F(CalculatorWindow, KeysClickedDuringAWorkAreTaken) {
  const WorkScope work(QStringLiteral("the calculation of \"Si\""));
  const EventPassScope usersEvents;
  for (const char* name : {"button1", "button2"}) {
    auto* key = calc->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(key, nullptr) << name;
    key->click();
  }
  EXPECT_STREQ(calc->mInputText, "12");
}

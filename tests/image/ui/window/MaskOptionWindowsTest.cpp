// The option windows of the spot, annular, wedge and line masks: what each
// entry does to the mask, what it refuses, the message it sends, the mouse
// edits they follow, and how the mask opens, moves and forgets its window.
// The masks live on an image window of a 512 x 512 image, as the tools make
// them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

#include "core/drawing/ObjectLists.h"
#include "gui/MaskOptionWindows.h"
#include "image/TCircleMask.h"
#include "image/TLatticeMask.h"
#include "image/TLineMask.h"
#include "image/TSpotMask.h"
#include "image/TWedgeMask.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/ClippedTexts.h"

namespace mask_option_windows_test {

// Counts the cMsk messages of the masks it listens to.
class MaskMessages : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    if (message.id == kMaskChangedMessage) ++count;
    return true;
  }
  using TListener::ListenToMessage;
  int count = 0;
};

// The text of the box as a user edit leaves it (setText writes it, the
// window hears it as typed).
void Type(QLineEdit* field, const QString& text) {
  field->setText(text);
  Q_EMIT field->textEdited(text);
}

template <class Widget>
Widget* Child(QWidget* window, const char* name) {
  auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
  EXPECT_TRUE(widget) << name;
  return widget;
}

class MaskOptionWindowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    window = DisplayInWindow(IndexImage(512, 512, "spectrum"));
    ASSERT_TRUE(window);
  }
  void TearDown() override {
    CloseAllImageWindows();
    FlushEvents();
  }
  // A mask of the class on the window, heard by the counter; its option window open.
  template <class Mask>
  Mask* MaskOnWindow() {
    auto* mask = new Mask(static_cast<TObjectWindow*>(window));
    window->AddObject(mask);
    mask->AddListener(&messages, kMaskChangedMessage);
    return mask;
  }
  template <class Mask>
  QWidget* OpenWindowOf(Mask* mask) {
    QPoint place(300, 200);
    mask->EditMaskParameters(&place);
    auto* view = dynamic_cast<QWidget*>(mask->propertyWindow);
    EXPECT_TRUE(view);
    messages.count = 0;
    return view;
  }
  TImageWindow* window = nullptr;
  MaskMessages messages;
};


TEST_F(MaskOptionWindowsTest, EachMaskOpensItsWindowWithItsTitleAndStartValues) {
  auto* spot = MaskOnWindow<TSpotMask>();
  spot->radius = 7.6f;
  spot->oneSided = true;
  auto* circle = MaskOnWindow<TCircleMask>();
  circle->opaque = 1;
  auto* wedge = MaskOnWindow<TWedgeMask>();
  auto* line = MaskOnWindow<TLineMask>();
  line->numLatticeVectors = 3;
  line->lineWidth = 1.0f;
  line->lineDistance = 17.4f;

  QWidget* spotView = OpenWindowOf(spot);
  EXPECT_EQ(spotView->windowTitle(), "Spot Mask Properties");
  EXPECT_EQ(Child<QLineEdit>(spotView, "spotRadius")->text(), "8");
  EXPECT_TRUE(Child<QCheckBox>(spotView, "oneSided")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(spotView, "opaque")->isChecked());

  QWidget* circleView = OpenWindowOf(circle);
  EXPECT_EQ(circleView->windowTitle(), "Annular Mask Properties");
  EXPECT_EQ(Child<QLineEdit>(circleView, "innerRadius")->text(), "32");
  EXPECT_EQ(Child<QLineEdit>(circleView, "outerRadius")->text(), "64");
  EXPECT_TRUE(Child<QCheckBox>(circleView, "opaque")->isChecked());

  QWidget* wedgeView = OpenWindowOf(wedge);
  EXPECT_EQ(wedgeView->windowTitle(), "Wedge Mask Properties");
  EXPECT_EQ(wedgeView->findChildren<QLineEdit*>().size(), 0);

  QWidget* lineView = OpenWindowOf(line);
  EXPECT_EQ(lineView->windowTitle(), "Line Mask Properties");
  EXPECT_EQ(Child<QLineEdit>(lineView, "lineWidth")->text(), "1");
  EXPECT_EQ(Child<QLineEdit>(lineView, "numLatticeVectorsV")->text(), "3");
  EXPECT_EQ(Child<QLineEdit>(lineView, "lineDistance")->text(), "17");

  // Top-level windows that stay on top, at the requested place.
  for (QWidget* view : {spotView, circleView, wedgeView, lineView}) {
    EXPECT_TRUE(view->isWindow());
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->pos(), QPoint(300, 200)) << view->windowTitle().toStdString();
  }
}

TEST_F(MaskOptionWindowsTest, SpotRadiusTakesOnlyWholeNumbersFromOne) {
  auto* spot = MaskOnWindow<TSpotMask>();
  auto* field = Child<QLineEdit>(OpenWindowOf(spot), "spotRadius");
  struct Case {
    const char* text;
    float radius;
    int sent;
  } cases[] = {{"0", 8, 0}, {"-3", 8, 0}, {"2.5", 8, 0}, {"abc", 8, 0}, {"", 8, 0}, {" 12 ", 12, 1}, {"1", 1, 1}};
  for (const Case& c : cases) {
    messages.count = 0;
    Type(field, QString::fromLatin1(c.text));
    EXPECT_EQ(spot->radius, c.radius) << c.text;
    EXPECT_EQ(messages.count, c.sent) << c.text;
    EXPECT_EQ(field->text(), QString::fromLatin1(c.text)) << "the box keeps what was typed";
  }
}

TEST_F(MaskOptionWindowsTest, EdgeWidthSetsTheSoftEdgeOfSpotAndAnnularMasks) {
  auto* spot = MaskOnWindow<TSpotMask>();
  auto* circle = MaskOnWindow<TCircleMask>();
  for (TMask* mask : {static_cast<TMask*>(spot), static_cast<TMask*>(circle)}) {
    QWidget* view = mask == spot ? OpenWindowOf(spot) : OpenWindowOf(circle);
    auto* field = Child<QLineEdit>(view, "edgeWidth");
    auto* box = Child<QCheckBox>(view, "useSoftEdge");
    struct Case {
      const char* text;
      int width;
      bool soft;
      int sent;
    } cases[] = {
        {"4", 4, true, 1},   {"2.5", 4, true, 0}, {"four", 4, true, 0}, {"", 0, false, 1},
        {"7", 7, true, 1},   {"0", 0, false, 1},  {"-3", 0, false, 1},  {"3", 3, true, 1},
    };
    for (const Case& c : cases) {
      messages.count = 0;
      Type(field, QString::fromLatin1(c.text));
      EXPECT_EQ(mask->edgeWidth, c.width) << c.text;
      EXPECT_EQ(mask->useSoftEdge, c.soft) << c.text;
      EXPECT_EQ(box->isChecked(), c.soft) << c.text;
      EXPECT_EQ(messages.count, c.sent) << c.text;
    }
    // Clearing the box gives a hard edge and keeps the width; ticking it
    // again brings the rim back.
    messages.count = 0;
    box->click();
    EXPECT_FALSE(mask->HasSoftEdge());
    EXPECT_EQ(mask->edgeWidth, 3);
    EXPECT_EQ(field->text(), "3");
    box->click();
    EXPECT_TRUE(mask->HasSoftEdge());
    EXPECT_EQ(messages.count, 2);
  }
}

TEST_F(MaskOptionWindowsTest, AnnularRadiiKeepTheInnerBelowTheOuter) {
  auto* circle = MaskOnWindow<TCircleMask>();
  QWidget* view = OpenWindowOf(circle);
  auto* inner = Child<QLineEdit>(view, "innerRadius");
  auto* outer = Child<QLineEdit>(view, "outerRadius");
  struct Case {
    QLineEdit* field;
    const char* text;
    float inner, outer;
    int sent;
  } cases[] = {
      {inner, "20", 10, 20, 0}, {inner, "25", 10, 20, 0}, {inner, "-1", 10, 20, 0}, {inner, "4.5", 10, 20, 0},
      {inner, "", 10, 20, 0},   {inner, "19", 19, 20, 1}, {inner, "10", 10, 20, 1}, {outer, "10", 10, 20, 0},
      {outer, "", 10, 20, 0},   {outer, "x", 10, 20, 0},  {outer, "11", 10, 11, 1}, {inner, "0", 0, 11, 1},
  };
  circle->innerRadius = 10;
  circle->outerRadius = 20;
  for (const Case& c : cases) {
    messages.count = 0;
    Type(c.field, QString::fromLatin1(c.text));
    EXPECT_EQ(circle->innerRadius, c.inner) << c.text;
    EXPECT_EQ(circle->outerRadius, c.outer) << c.text;
    EXPECT_EQ(messages.count, c.sent) << c.text;
  }
}

TEST_F(MaskOptionWindowsTest, LineCountSetsTheDistanceFromTheVectorAndDistanceAndWidthStandAlone) {
  auto* line = MaskOnWindow<TLineMask>();
  line->latticeVector = FPoint{60.0, -80.0};  // length 100
  line->numLatticeVectors = 1;
  line->lineDistance = 100.0f;
  QWidget* view = OpenWindowOf(line);
  auto* count = Child<QLineEdit>(view, "numLatticeVectorsV");
  auto* distance = Child<QLineEdit>(view, "lineDistance");
  auto* width = Child<QLineEdit>(view, "lineWidth");
  struct Case {
    QLineEdit* field;
    const char* text;
    int n;
    float d, w;
    int sent;
  } cases[] = {
      {count, "4", 4, 25, 1, 1},       {distance, "7", 4, 7, 1, 1},     {count, "0", 4, 7, 1, 0},
      {count, "-2", 4, 7, 1, 0},       {count, "", 4, 7, 1, 0},         {count, "2.5", 4, 7, 1, 0},
      {count, "40000", 4, 7, 1, 0},    {distance, "-5", 4, 7, 1, 0},    {distance, "", 4, 7, 1, 0},
      {distance, "3.5", 4, 7, 1, 0},   {width, "-5", 4, 7, 1, 0},       {width, "", 4, 7, 1, 0},
      {width, "3", 4, 7, 3, 1},        {distance, "0", 4, 0, 3, 1},     {count, "8", 8, 12.5f, 3, 1},
  };
  for (const Case& c : cases) {
    messages.count = 0;
    Type(c.field, QString::fromLatin1(c.text));
    EXPECT_EQ(line->numLatticeVectors, c.n) << c.field->objectName().toStdString() << " " << c.text;
    EXPECT_FLOAT_EQ(line->lineDistance, c.d) << c.field->objectName().toStdString() << " " << c.text;
    EXPECT_FLOAT_EQ(line->lineWidth, c.w) << c.field->objectName().toStdString() << " " << c.text;
    EXPECT_EQ(messages.count, c.sent) << c.field->objectName().toStdString() << " " << c.text;
    // The vector itself is never changed by the window.
    EXPECT_DOUBLE_EQ(line->latticeVector.x, 60.0);
  }
}

TEST_F(MaskOptionWindowsTest, OpaqueBoxOfEveryWindowSwitchesTheMask) {
  TMask* masks[] = {MaskOnWindow<TSpotMask>(), MaskOnWindow<TCircleMask>(), MaskOnWindow<TWedgeMask>(),
                    MaskOnWindow<TLineMask>()};
  for (TMask* mask : masks) {
    mask->EditMaskParameters(nullptr);
    auto* view = dynamic_cast<QWidget*>(mask->propertyWindow);
    ASSERT_TRUE(view);
    messages.count = 0;
    auto* box = Child<QCheckBox>(view, "opaque");
    box->click();
    EXPECT_EQ(mask->opaque, 1u) << view->windowTitle().toStdString();
    box->click();
    EXPECT_EQ(mask->opaque, 0u);
    EXPECT_EQ(messages.count, 2);
  }
}

TEST_F(MaskOptionWindowsTest, MouseEditsOnTheImageShowInTheOpenWindow) {
  auto* spot = MaskOnWindow<TSpotMask>();
  QWidget* spotView = OpenWindowOf(spot);
  auto* radius = Child<QLineEdit>(spotView, "spotRadius");
  auto* circle = MaskOnWindow<TCircleMask>();
  QWidget* circleView = OpenWindowOf(circle);
  auto* outer = Child<QLineEdit>(circleView, "outerRadius");
  auto drag = [this](TMask* mask, QPointF from, QPointF to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, window->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QPoint p = from.toPoint();
    ASSERT_TRUE(mask->InMask(p));
    QMouseEvent move(QEvent::MouseMove, to, window->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    mask->mouseMoveEvent(&move, 0);
  };
  // The right handle of the disc, dragged 5 pixels outwards.
  const QPointF disc = spot->DiscOnScreen();
  const double m = window->mMagnification;
  drag(spot, disc + QPointF(8 * m, 0), disc + QPointF(8 * m + 5, 0));
  EXPECT_EQ(radius->text(), QString::number(std::lround(spot->radius)));
  EXPECT_NE(radius->text(), "8");
  // Moving the disc leaves the window as it was.
  const QString before = radius->text();
  drag(spot, spot->DiscOnScreen(), spot->DiscOnScreen() + QPointF(10, 10));
  EXPECT_EQ(radius->text(), before);
  // The outer circle of the annular mask.
  const QPointF centre = circle->CentreOnScreen();
  drag(circle, centre + QPointF(0, 64 * m), centre + QPointF(0, 64 * m + 6));
  EXPECT_EQ(outer->text(), QString::number(std::lround(circle->outerRadius)));
  EXPECT_NE(outer->text(), "64");
}

TEST_F(MaskOptionWindowsTest, TheMaskKeepsOneWindowAndForgetsItWhenClosed) {
  auto* spot = MaskOnWindow<TSpotMask>();
  spot->EditMaskParameters(nullptr);
  QPointer<QWidget> first = dynamic_cast<QWidget*>(spot->propertyWindow);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pos(), QPoint(200, 200));
  const QSize size = first->size();
  QPoint elsewhere(420, 310);
  spot->EditMaskParameters(&elsewhere);
  EXPECT_EQ(dynamic_cast<QWidget*>(spot->propertyWindow), first.data());
  EXPECT_EQ(first->pos(), elsewhere);
  EXPECT_EQ(first->size(), size);
  spot->EditMaskParameters(nullptr);
  EXPECT_EQ(first->pos(), elsewhere);

  // Closing the window clears the mask's pointer at once; the window goes.
  first->close();
  EXPECT_EQ(spot->propertyWindow, nullptr);
  FlushEvents();
  EXPECT_TRUE(first.isNull());
  spot->EditMaskParameters(nullptr);
  QPointer<QWidget> second = dynamic_cast<QWidget*>(spot->propertyWindow);
  ASSERT_TRUE(second);

  // A copy has no window; deleting the mask deletes its window before the
  // last cMsk goes out.
  std::unique_ptr<TObject> copy(spot->Copy());
  EXPECT_EQ(static_cast<TMask*>(copy.get())->propertyWindow, nullptr);
  struct Watcher : TListener {
    QPointer<QWidget> view;
    bool goneFirst = false;
    bool ListenToMessage(TMessage& message) override {
      if (message.id == kMaskChangedMessage) goneFirst = view.isNull();
      return true;
    }
    using TListener::ListenToMessage;
  } watcher;
  watcher.view = second;
  spot->AddListener(&watcher, kMaskChangedMessage);
  window->GetDisplayList()->RemoveObject(spot);
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(watcher.goneFirst);
}

TEST_F(MaskOptionWindowsTest, TextsShowWhole) {
  TMask* masks[] = {MaskOnWindow<TSpotMask>(), MaskOnWindow<TCircleMask>(), MaskOnWindow<TWedgeMask>(),
                    MaskOnWindow<TLineMask>()};
  for (TMask* mask : masks) {
    mask->EditMaskParameters(nullptr);
    auto* view = dynamic_cast<QWidget*>(mask->propertyWindow);
    ASSERT_TRUE(view);
    QCoreApplication::processEvents();
    EXPECT_EQ(ClippedTexts(view), "") << view->windowTitle().toStdString();
    SaveWindowScreenshot(*view, view->objectName().toLatin1().constData());
  }
}

// The lattice mask's window: counts of 1 or more only, the spot radius, the
// soft-edge rule shared with the spot mask, the mouse edits it follows, and
// the refine button (which on an image that is no transform changes nothing).
TEST_F(MaskOptionWindowsTest, LatticeMaskWindowEntriesAndRefineButton) {
  auto* lattice = MaskOnWindow<TLatticeMask>();
  lattice->spotRadius = 6.5f;
  QPoint place(300, 200);
  lattice->TMask::EditMaskParameters(&place);
  auto* view = dynamic_cast<QWidget*>(lattice->propertyWindow);
  ASSERT_TRUE(view);
  messages.count = 0;
  EXPECT_EQ(view->windowTitle(), "Lattice Mask Properties");
  EXPECT_EQ(view->size(), QSize(273, 200));
  QLineEdit* countU = Child<QLineEdit>(view, "numLatticeVectorsU");
  QLineEdit* countV = Child<QLineEdit>(view, "numLatticeVectorsV");
  QLineEdit* radius = Child<QLineEdit>(view, "spotRadius");
  EXPECT_EQ(countU->text(), "1");
  EXPECT_EQ(radius->text(), "7");

  struct Entry {
    QLineEdit* field;
    const char* text;
    int nU, nV;
    int sent;
  } entries[] = {{countU, "3", 3, 1, 1}, {countU, "0", 3, 1, 0},  {countU, "-2", 3, 1, 0}, {countU, "abc", 3, 1, 0},
                 {countU, "", 3, 1, 0},  {countV, "2", 3, 2, 1},  {countV, "0", 3, 2, 0},  {countV, "40000", 3, 2, 0}};
  for (const Entry& e : entries) {
    messages.count = 0;
    Type(e.field, e.text);
    EXPECT_EQ(lattice->numLatticeVectorsU, e.nU) << e.text;
    EXPECT_EQ(lattice->numLatticeVectorsV, e.nV) << e.text;
    EXPECT_EQ(messages.count, e.sent) << e.text;
  }
  EXPECT_NEAR(lattice->BasisA().x, lattice->vectorU.x / 3, 1e-5);
  Type(radius, "12");
  EXPECT_EQ(lattice->spotRadius, 12.0f);
  Type(radius, "0");
  EXPECT_EQ(lattice->spotRadius, 12.0f);
  Type(Child<QLineEdit>(view, "edgeWidth"), "4");
  EXPECT_EQ(lattice->edgeWidth, 4);
  EXPECT_TRUE(lattice->useSoftEdge);
  EXPECT_TRUE(Child<QCheckBox>(view, "useSoftEdge")->isChecked());

  // An Alt-press on the end of U shows the new count in the window.
  const QPointF endU = lattice->ImageToScreenPoint(lattice->vectorU.x, lattice->vectorU.y);
  QMouseEvent alt(QEvent::MouseButtonPress, endU, endU, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
  lattice->EditMask(&alt);
  EXPECT_EQ(lattice->numLatticeVectorsU, 4);
  EXPECT_EQ(countU->text(), "4");

  const TVector before = lattice->vectorU;
  messages.count = 0;
  Child<QPushButton>(view, "refine")->click();
  EXPECT_EQ(lattice->vectorU, before);
  EXPECT_EQ(messages.count, 0);
}

} // namespace mask_option_windows_test

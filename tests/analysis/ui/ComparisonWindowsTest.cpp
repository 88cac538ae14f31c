// The image comparison dialogs and the result tables: what the dialogs take
// from and write to the comparison settings, the compared area, the views'
// mirrored selections and coupled geometry, and the tables' marks, formats
// and labels.

#include "analysis/refinement/ComparisonCommands.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/ui/AtomRefinementDialogs.h"
#include "analysis/ui/ComparisonWindows.h"
#include "analysis/ui/TCompareTwoImagesDialog.h"
#include "analysis/ui/TImageComparisonDialog.h"
#include "analysis/ui/TImageComparisonWidget.h"
#include "analysis/ui/TResultTable.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/ClippedTexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace comparison_windows_test {

// A tool palette of the test's own.
class ToolPalette : public TCurrentToolHolder {
public:
  ToolPalette() : mPrevious(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~ToolPalette() override { SetCurrentToolHolder(mPrevious); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* mPrevious;
};

// The comparison settings and experimental images, restored after a test;
// a palette, and unsaved result tables close without asking.
struct SavedSettings {
  ToolPalette palette;
  TTable::SaveQuestion question = std::exchange(TTable::sSaveQuestion, [](TTable*, const QString&) {
    return int(QMessageBox::Discard);
  });
  ComparisonMethod method = gComparisonMethod;
  bool entire = gCompareEntireImage, exact = gCalculateExactFTXCF, estimate = gEstimateImageShift;
  FRect rect = gComparisonRect;
  TImage* experiment = gExperimentalImage;
  TImage* sigma = gStandardDeviationImage;
  QString name = gExperimentalImageName;
  SavedSettings() { PrepareImageWindowTest(); }
  ~SavedSettings() {
    gComparisonMethod = method, gCompareEntireImage = entire, gCalculateExactFTXCF = exact;
    gEstimateImageShift = estimate, gComparisonRect = rect;
    gExperimentalImage = experiment, gStandardDeviationImage = sigma, gExperimentalImageName = name;
    TTable::sSaveQuestion = question;
  }
};

FRect Rect(double top, double left, double bottom, double right) {
  FRect r;
  r.top = top, r.left = left, r.bottom = bottom, r.right = right;
  return r;
}

template <typename W>
W* Child(QWidget& parent, const char* name) {
  W* w = parent.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// A drag with the current tool from a to b.
void Drag(QWidget* w, QPoint a, QPoint b) {
  Mouse(w, QEvent::MouseButtonPress, a, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, (a + b) / 2, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, b, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, b, Qt::NoButton);
}

// The widget point of an image pixel in the view.
QPoint At(TImageWidget* view, double x, double y) {
  return QPoint(int(std::lround(view->ObjectToScreenX(x))), int(std::lround(view->ObjectToScreenY(y))));
}

const char* kMethodButtons[6] = {"xcfRealSpace", "xcfReciprocalSpace", "chiSquare", "rms", "differenceImage", "fmad"};

// ---- the comparison dialog -------------------------------------------------------------------

TEST(ImageComparisonDialog, ItIsBuiltFromTheSettingsAndTheExperimentalImage) {
  SavedSettings saved;
  std::unique_ptr<TImage> experiment(IndexImage(40, 30, "exp"));
  gExperimentalImage = experiment.get();
  gExperimentalImageName = QStringLiteral("Experiment-exp");
  gStandardDeviationImage = nullptr;
  struct Case {
    int method;
    bool exact, estimate, entire;
  };
  for (const Case c : {Case{0, true, false, true}, Case{1, false, true, false}, Case{5, true, true, true},
                       Case{7, false, false, true}, Case{-1, true, false, true}}) {
    SCOPED_TRACE(c.method);
    gComparisonMethod = ComparisonMethod(c.method);
    gCalculateExactFTXCF = c.exact, gEstimateImageShift = c.estimate, gCompareEntireImage = c.entire;
    gMeanOfExperiment = gSigmaOfExperiment = -1.0;
    TImageComparisonDialog dialog(false, ExitWaveMode::ComplexExitWave, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Comparison Dialog"));
    for (int m = 0; m < 6; ++m) EXPECT_EQ(Child<QRadioButton>(dialog, kMethodButtons[m])->isChecked(), m == c.method);
    EXPECT_EQ(Child<QGroupBox>(dialog, "options")->isEnabled(), c.method == 1);
    EXPECT_EQ(Child<QRadioButton>(dialog, "exact")->isChecked(), c.exact);
    EXPECT_EQ(Child<QRadioButton>(dialog, "amplitudesOnly")->isChecked(), !c.exact);
    EXPECT_EQ(Child<QCheckBox>(dialog, "estimateImageShift")->isChecked(), c.estimate);
    EXPECT_EQ(Child<QRadioButton>(dialog, "entireImage")->isChecked(), c.entire);
    EXPECT_EQ(Child<QRadioButton>(dialog, "selection")->isChecked(), !c.entire);
    EXPECT_FALSE(Child<QRadioButton>(dialog, "selection")->isEnabled()) << "a new view has no selection";
    EXPECT_EQ(Child<QLabel>(dialog, "imageName")->text(), QStringLiteral("Experiment-exp"));
    EXPECT_EQ(Child<QLabel>(dialog, "imageWidth")->text(), QStringLiteral("40"));
    EXPECT_EQ(Child<QLabel>(dialog, "imageHeight")->text(), QStringLiteral("30"));
    EXPECT_TRUE(Child<QToolButton>(dialog, "pointerButton")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "limitResolution")->isEnabled()) << "nothing reads it";
    EXPECT_FALSE(Child<QLineEdit>(dialog, "resolutionLimit")->isEnabled());
    // Pixels 0 .. 1199: mean 599.5, population σ √((1200² − 1) / 12).
    EXPECT_NEAR(gMeanOfExperiment, 599.5, 1e-3);
    EXPECT_NEAR(gSigmaOfExperiment, std::sqrt((1200.0 * 1200.0 - 1.0) / 12.0), 0.5);
    ASSERT_NE(dialog.ExperimentalCopy(), nullptr);
    EXPECT_NE(dialog.ExperimentalCopy(), experiment.get()) << "the view shows a copy";
  }
}

TEST(ImageComparisonDialog, WithoutImagesTheLabelsStayAndAcceptStillWrites) {
  SavedSettings saved;
  gExperimentalImage = gStandardDeviationImage = nullptr;
  gComparisonMethod = ComparisonMethod(9);
  gCompareEntireImage = false;
  gComparisonRect = Rect(0.1, 0.2, 0.3, 0.4);
  TImageComparisonDialog dialog(false, ExitWaveMode::ComplexExitWave, nullptr);
  EXPECT_EQ(Child<QLabel>(dialog, "imageName")->text(), QStringLiteral("None Loaded"));
  EXPECT_EQ(Child<QLabel>(dialog, "imageWidth")->text(), QStringLiteral("0"));
  dialog.accept();
  EXPECT_EQ(int(gComparisonMethod), 9) << "an unknown method is written back";
  EXPECT_FALSE(gCompareEntireImage);
  EXPECT_DOUBLE_EQ(gComparisonRect.top, 0.1);
  EXPECT_DOUBLE_EQ(gComparisonRect.right, 0.4);
}

TEST(ImageComparisonDialog, SelectionFractionsClampEdgesOutsideTheImage) {
  struct Case {
    FRect selection;
    FRect expected;
  };
  // Image 100 × 50; the selection in image pixels (top, left, bottom, right).
  const Case cases[] = {
      {Rect(10, 20, 40, 80), Rect(0.2, 0.2, 0.8, 0.8)},
      {Rect(10, 20, 60, 130), Rect(0.2, 0.2, 1.0, 1.0)},   // past the bottom and right
      {Rect(-5, -3, 25, 50), Rect(0.0, 0.0, 0.5, 0.5)},    // starting above and left
      {Rect(9.5, 19.6, 40.4, 80.5), Rect(0.2, 0.2, 0.8, 0.81)},  // edges rounded, halves away from 0
      {Rect(0, 0, 50, 100), Rect(0.0, 0.0, 1.0, 1.0)},
  };
  for (const Case& c : cases) {
    const FRect r = SelectionFractions(c.selection, 100, 50);
    SCOPED_TRACE(c.selection.left);
    EXPECT_NEAR(r.top, c.expected.top, 1e-6);
    EXPECT_NEAR(r.left, c.expected.left, 1e-6);
    EXPECT_NEAR(r.bottom, c.expected.bottom, 1e-6);
    EXPECT_NEAR(r.right, c.expected.right, 1e-6);
  }
}

struct ShownDialog {
  SavedSettings saved;
  std::unique_ptr<TImage> experiment{IndexImage(64, 64, "exp")};
  std::unique_ptr<TImage> sigma{IndexImage(64, 64, "sigma")};
  std::unique_ptr<TImageComparisonDialog> dialog;
  TImageWidget* first = nullptr;
  TImageWidget* second = nullptr;
  ShownDialog() {
    gExperimentalImage = experiment.get();
    gStandardDeviationImage = sigma.get();
    gComparisonMethod = XcfRealSpace;
    gCompareEntireImage = true;
    dialog = std::make_unique<TImageComparisonDialog>(false, ExitWaveMode::ComplexExitWave, nullptr);
    dialog->resize(900, 700);
    dialog->show();
    FlushEvents();
    first = dialog->FirstView();
    second = dialog->SecondView();
    first->ResetPanAndZoom();
    second->ResetPanAndZoom();
  }
  void drawSelection(TImageWidget* view, double x0, double y0, double x1, double y1) {
    dialog->selectSelectionTool();
    Drag(view, At(view, x0, y0), At(view, x1, y1));
  }
};

TEST(ImageComparisonDialog, ASelectionIsMirroredToTheOtherViewAndRemovedFromIt) {
  ShownDialog d;
  auto* selection = Child<QRadioButton>(*d.dialog, "selection");
  auto* entire = Child<QRadioButton>(*d.dialog, "entireImage");
  for (TImageWidget* drawn : {d.first, d.second}) {
    TImageWidget* other = drawn == d.first ? d.second : d.first;
    SCOPED_TRACE(drawn == d.first ? "experimental view" : "deviation view");
    d.drawSelection(drawn, 16, 8, 48, 40);
    ASSERT_NE(drawn->GetSelection(), nullptr);
    ASSERT_NE(other->GetSelection(), nullptr) << "mirrored";
    EXPECT_NEAR(other->GetSelection()->selectionRect.left, drawn->GetSelection()->selectionRect.left, 0.51);
    EXPECT_NEAR(other->GetSelection()->selectionRect.bottom, drawn->GetSelection()->selectionRect.bottom, 0.51);
    EXPECT_TRUE(selection->isEnabled());
    EXPECT_TRUE(selection->isChecked());
    EXPECT_EQ(GetCurrentTool(), kPointerTool) << "a selection returns the palette to the pointer";
    EXPECT_TRUE(d.dialog->PointerButton()->isChecked());
    EXPECT_NEAR(d.dialog->CompareRect().left, 0.25, 0.02);
    EXPECT_NEAR(d.dialog->CompareRect().bottom, 40.0 / 64.0, 0.02);

    // Removing the selection (a pointer click outside it) removes the mirror.
    d.dialog->selectPointerTool();
    const QPoint outside = At(drawn, 4, 60);
    Mouse(drawn, QEvent::MouseButtonPress, outside, Qt::LeftButton);
    Mouse(drawn, QEvent::MouseButtonRelease, outside, Qt::NoButton);
    if (drawn->GetSelection()) {
      // Not every press outside removes it: send the view's report directly.
      drawn->DeleteSelection();
      TMessage changed(drawn, FourCharCode("chsl"), drawn);
      drawn->BroadCastMessage(changed);
    }
    EXPECT_EQ(other->GetSelection(), nullptr);
    EXPECT_FALSE(selection->isEnabled());
    EXPECT_TRUE(entire->isChecked());
    EXPECT_DOUBLE_EQ(d.dialog->CompareRect().right, 1.0);
  }
}

TEST(ImageComparisonDialog, TheFourierSpaceCorrelationForcesTheWholeImage) {
  ShownDialog d;
  d.drawSelection(d.first, 10, 10, 30, 30);
  ASSERT_NE(d.second->GetSelection(), nullptr);
  Child<QRadioButton>(*d.dialog, "xcfReciprocalSpace")->click();
  EXPECT_EQ(d.first->GetSelection(), nullptr);
  EXPECT_EQ(d.second->GetSelection(), nullptr);
  EXPECT_TRUE(Child<QRadioButton>(*d.dialog, "entireImage")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(*d.dialog, "selection")->isEnabled());
  EXPECT_TRUE(Child<QGroupBox>(*d.dialog, "options")->isEnabled());
  EXPECT_DOUBLE_EQ(d.dialog->CompareRect().top, 0.0);
  EXPECT_DOUBLE_EQ(d.dialog->CompareRect().bottom, 1.0);
  Child<QRadioButton>(*d.dialog, "rms")->click();
  EXPECT_FALSE(Child<QGroupBox>(*d.dialog, "options")->isEnabled());
}

TEST(ImageComparisonDialog, AcceptWritesTheOptionsOnlyForTheFourierSpaceCorrelation) {
  struct Case {
    const char* method;
    const char* option;  // "exact" or "amplitudesOnly"
    bool tick;
    int writtenMethod;
    bool exact, estimate;  // the settings after accept, from exact false, estimate false
  };
  const Case cases[] = {
      {"xcfReciprocalSpace", "amplitudesOnly", true, 1, false, true},
      {"xcfReciprocalSpace", "exact", true, 1, true, false},  // the shift flag stays with "Exact"
      {"chiSquare", "exact", true, 2, false, false},          // other methods leave both
      {"fmad", "amplitudesOnly", true, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.option);
    ShownDialog d;
    gCalculateExactFTXCF = false, gEstimateImageShift = false;
    d.dialog.reset();
    d.dialog = std::make_unique<TImageComparisonDialog>(false, ExitWaveMode::ComplexExitWave, nullptr);
    Child<QRadioButton>(*d.dialog, c.method)->click();
    Child<QRadioButton>(*d.dialog, c.option)->setChecked(true);
    Child<QCheckBox>(*d.dialog, "estimateImageShift")->setChecked(c.tick);
    d.dialog->accept();
    EXPECT_EQ(int(gComparisonMethod), c.writtenMethod);
    EXPECT_EQ(gCalculateExactFTXCF, c.exact);
    EXPECT_EQ(gEstimateImageShift, c.estimate);
    EXPECT_TRUE(gCompareEntireImage);
  }
}

TEST(ImageComparisonDialog, AZoomDoubleClickResetsTheViewAndReturnsToThePointer) {
  ShownDialog d;
  const double fitted = d.first->mMagnification;
  ASSERT_TRUE(d.first->SetMagnificationChecked(fitted * 3.0));
  d.first->mOriginX += 25;
  d.dialog->selectZoomTool();
  const QPoint p = d.first->rect().center();
  Mouse(d.first, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
  Mouse(d.first, QEvent::MouseButtonRelease, p, Qt::NoButton);
  EXPECT_DOUBLE_EQ(d.first->mMagnification, fitted);
  EXPECT_EQ(GetCurrentTool(), kPointerTool);
  EXPECT_TRUE(d.dialog->PointerButton()->isChecked());

  // With the pointer a double click does nothing (no copy of the image opens).
  const int windows = int(QApplication::topLevelWidgets().size());
  Mouse(d.first, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
  Mouse(d.first, QEvent::MouseButtonRelease, p, Qt::NoButton);
  FlushEvents();
  EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
}

// ---- the result tables -----------------------------------------------------------------------

TImage* ValueImage(int width, int height, std::vector<float> values, const char* name = "result") {
  auto* image = new TImage(width, height, values.data(), 90.0f, FloatData);
  image->SetName(name);
  return image;
}

struct TableCase {
  float ideal, threshold;
  std::vector<float> values;  // 3 × 2
  std::vector<bool> red;
  int bestRow, bestColumn;
};

TEST(ResultTable, PassingCellsAreRedAndTheFirstBestIsBold) {
  SavedSettings saved;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TableCase cases[] = {
      {1.0f, 0.9f, {0.5f, 0.95f, 0.97f, 0.97f, nan, 0.9f}, {false, true, true, true, false, false}, 1, 3},
      {0.0f, 4.0f, {5.0f, 3.0f, 1.0f, 4.0f, 1.0f, nan}, {false, true, true, false, true, false}, 1, 3},
      {1.0f, 0.9f, {nan, nan, nan, nan, nan, nan}, {false, false, false, false, false, false}, 0, 0},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.threshold);
    QPointer<TResultTable> table = new TResultTable(ValueImage(3, 2, c.values));
    table->SetSuccessValues(c.ideal, c.threshold);
    EXPECT_EQ(table->BestRow(), c.bestRow);
    EXPECT_EQ(table->BestColumn(), c.bestColumn);
    for (int i = 0; i < 6; ++i) {
      const int r = i / 3, col = i % 3;
      EXPECT_EQ(table->CellTextColor(r, col) == QColor(255, 0, 0), c.red[i]) << i;
      EXPECT_EQ(table->CellFont(r, col).bold(), r + 1 == c.bestRow && col + 1 == c.bestColumn) << i;
    }
    table->close();
    FlushEvents();
  }
}

TEST(ResultTable, ValuesAreWrittenByMagnitude) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{1.0f, "1.0000"}, {-0.5f, "-0.5000"}, {9.5f, "9.500"}, {10.0f, "10.00"},
                        {999.0f, "999.0"}, {1000.0f, "1.00E+03"}, {-25000.0f, "-2.50E+04"}};
  for (const Case& c : cases) EXPECT_EQ(FormatMatchingValue(c.value), QString::fromLatin1(c.text)) << c.value;
  // Not a number takes the exponent form, six wide.
  const QString nan = FormatMatchingValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan.size(), 6);
  EXPECT_EQ(nan.trimmed().toLower(), QStringLiteral("nan"));
}

TEST(ResultTable, LabelsAreCutToFourCharacters) {
  SavedSettings saved;
  QPointer<TResultTable> table = new TResultTable(ValueImage(2, 1000, std::vector<float>(2000, 0.5f)));
  char label[64];
  table->GetRowLabel(1000, label);
  EXPECT_STREQ(label, "T100");
  table->GetRowLabel(12, label);
  EXPECT_STREQ(label, "T12");
  table->GetColLabel(2, label);
  EXPECT_STREQ(label, "F2");
  table->SetDefocusLabel(1, -12.6f);
  table->GetColLabel(1, label);
  EXPECT_STREQ(label, "-13");
  table->close();
  FlushEvents();
}

TEST(ShiftResultTable, CellsShowTheValueAndTheRoundedShifts) {
  SavedSettings saved;
  QPointer<TShiftResultTable> table =
      new TShiftResultTable(ValueImage(6, 1, {0.95f, 2.5f, -1.5f, 0.5f, 0.4f, -0.6f}, "FTXCF-Amplitudes"));
  EXPECT_EQ(table->NumberOfColumns(), 2);
  EXPECT_EQ(table->NumberOfRows(), 1);
  table->SetSuccessValues(1.0f, 0.9f);
  EXPECT_EQ(table->text(0, 0), QStringLiteral("0.9500\n3,-2"));
  EXPECT_EQ(table->text(0, 1), QStringLiteral("0.5000\n0,-1"));
  EXPECT_EQ(table->CellTextColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(table->CellTextColor(0, 1), QColor(0, 0, 0));
  EXPECT_TRUE(table->CellFont(0, 0).bold());
  EXPECT_EQ(table->BestColumn(), 1);
  table->close();
  FlushEvents();

  QPointer<TShiftResultTable> narrow = new TShiftResultTable(ValueImage(2, 3, std::vector<float>(6, 1.0f)));
  EXPECT_EQ(narrow->NumberOfColumns(), 0);
  EXPECT_EQ(narrow->NumberOfRows(), 3);
  narrow->SetSuccessValues(1.0f, 0.9f);  // nothing to mark
  narrow->close();
  FlushEvents();
}

TEST(ResultTable, ClosingAnyTableClearsTheExitWaveTable) {
  SavedSettings saved;
  QPointer<TResultTable> kept = new TResultTable(ValueImage(1, 2, {0.1f, 0.2f}));
  QPointer<TResultTable> other = new TResultTable(ValueImage(1, 2, {0.1f, 0.2f}));
  gMatchingResultTable = kept.data();
  other->close();
  FlushEvents();
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(gMatchingResultTable, nullptr);
  kept->close();
  FlushEvents();
}

TEST(ResultTable, TheTableHookLaysOutTheCommandsTables) {
  SavedSettings saved;
  MatchingTableLayout layout;
  layout.successValues = true;
  layout.ideal = 0.0f, layout.threshold = 4.0f;
  layout.defocusLabels = {-50.0f, -40.0f};
  layout.thicknessLabels = {20.0f, 40.0f};
  QPointer<TResultTable> table = ShowMatchingResultTable(ValueImage(2, 2, {6.0f, 2.0f, 3.0f, 5.0f}), layout);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->isVisible());
  char label[64];
  table->GetColLabel(1, label);
  EXPECT_STREQ(label, "-50");
  table->GetRowLabel(2, label);
  EXPECT_STREQ(label, "40");
  EXPECT_EQ(table->BestRow(), 1);
  EXPECT_EQ(table->BestColumn(), 2);
  EXPECT_EQ(table->text(0, 0), QStringLiteral("6.000"));
  table->close();
  FlushEvents();
}

// ---- the two-image dialog --------------------------------------------------------------------

struct TwoImages {
  SavedSettings saved;
  TImageWindow* a = nullptr;
  TImageWindow* b = nullptr;
  TImageWindow* wave = nullptr;
  TwoImages() {
    // The menus list every image window: start from none, whatever tests
    // before in this program left open.
    CloseAllImageWindows();
    a = DisplayInWindow(IndexImage(32, 32, "first"));
    b = DisplayInWindow(IndexImage(48, 24, "second"));
    wave = DisplayInWindow(ComplexIndexImage(16, 16, "wave"));
  }
  ~TwoImages() { CloseAllImageWindows(); }
};

TEST(CompareTwoImagesDialog, TheMenusListThePlainImagesAndCompareWaitsForBoth) {
  TwoImages images;
  images.wave->HostedImage()->mType = FourCharCode("cplx");  // not a plain image
  TCompareTwoImagesDialog dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Compare 2 Images"));
  auto* menu1 = Child<QComboBox>(dialog, "selectImage1");
  auto* menu2 = Child<QComboBox>(dialog, "selectImage2");
  ASSERT_EQ(menu1->count(), 3) << "-------, then the two plain images";
  EXPECT_EQ(menu1->itemText(0), QStringLiteral("-------"));
  EXPECT_EQ(menu1->itemText(1), images.a->windowTitle());
  EXPECT_EQ(menu2->itemText(2), images.b->windowTitle());
  QPushButton* compare = dialog.CompareButton();
  EXPECT_EQ(compare->text(), QStringLiteral("Compare"));
  EXPECT_FALSE(compare->isEnabled());

  dialog.selectFirstImageFromMenu(1);
  EXPECT_FALSE(compare->isEnabled());
  EXPECT_EQ(Child<QLabel>(dialog, "imageName1")->text(), QStringLiteral("first"));
  dialog.selectSecondImageFromMenu(2);
  EXPECT_TRUE(compare->isEnabled());
  EXPECT_TRUE(compare->isDefault());
  EXPECT_EQ(Child<QLabel>(dialog, "imageWidth")->text(), QStringLiteral("48")) << "the image chosen last";
  EXPECT_EQ(Child<QLabel>(dialog, "imageHeight")->text(), QStringLiteral("24"));
  ASSERT_NE(dialog.FirstChosenImage(), nullptr);
  EXPECT_NE(dialog.FirstChosenImage(), images.a->HostedImage()) << "a copy";

  dialog.selectFirstImageFromMenu(0);
  EXPECT_FALSE(compare->isEnabled());
  EXPECT_NE(dialog.FirstChosenImage(), nullptr) << "the first image stays";
  dialog.selectSecondImageFromMenu(1);
  EXPECT_TRUE(compare->isEnabled());
}

TEST(CompareTwoImagesDialog, BrowseTakesTheImageReadAndACancelChangesNothing) {
  TwoImages images;
  TCompareTwoImagesDialog dialog(nullptr);
  static TImage* next = nullptr;
  const auto reader = TCompareTwoImagesDialog::sImageReader;
  TCompareTwoImagesDialog::sImageReader = [] { return std::exchange(next, nullptr); };
  Child<QPushButton>(dialog, "chooseImage2")->click();
  EXPECT_EQ(dialog.SecondChosenImage(), nullptr);
  EXPECT_EQ(Child<QLabel>(dialog, "imageName2")->text(), QStringLiteral("None Loaded"));
  next = IndexImage(20, 10, "from file");
  TImage* read = next;
  Child<QPushButton>(dialog, "chooseImage2")->click();
  EXPECT_EQ(dialog.SecondChosenImage(), read) << "taken without a copy";
  EXPECT_EQ(Child<QLabel>(dialog, "imageName2")->text(), QStringLiteral("from file"));
  EXPECT_EQ(Child<QComboBox>(dialog, "selectImage2")->currentIndex(), 0);
  EXPECT_FALSE(dialog.CompareButton()->isEnabled());
  dialog.selectFirstImageFromMenu(1);
  EXPECT_TRUE(dialog.CompareButton()->isEnabled());
  TCompareTwoImagesDialog::sImageReader = reader;
}

TEST(CompareTwoImagesDialog, PanAndZoomAreCoupledAndASelectionReturnsToThePointer) {
  TwoImages images;
  TCompareTwoImagesDialog dialog(nullptr);
  dialog.resize(900, 700);
  dialog.show();
  dialog.selectFirstImageFromMenu(1);
  dialog.selectSecondImageFromMenu(1);
  FlushEvents();
  TImageWidget* first = dialog.FirstView();
  TImageWidget* second = dialog.SecondView();
  dialog.resetImageViews();

  dialog.selectHandTool();
  Drag(second, second->rect().center(), second->rect().center() + QPoint(30, 12));
  EXPECT_DOUBLE_EQ(first->mOriginX, second->mOriginX);
  EXPECT_DOUBLE_EQ(first->mOriginY, second->mOriginY);

  dialog.selectSelectionTool();
  Drag(first, At(first, 4, 4), At(first, 20, 12));
  ASSERT_NE(first->GetSelection(), nullptr);
  EXPECT_NE(second->GetSelection(), nullptr) << "mirrored";
  EXPECT_EQ(GetCurrentTool(), kPointerTool);
  EXPECT_TRUE(dialog.PointerButton()->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(dialog, "selection")->isChecked());
  dialog.accept();
  EXPECT_FALSE(gCompareEntireImage);
  EXPECT_NEAR(gComparisonRect.left, 4.0 / 32.0, 0.04);
  EXPECT_NEAR(gComparisonRect.right, 20.0 / 32.0, 0.04);
}

}  // namespace comparison_windows_test

// ---- the comparison area mark ----------------------------------------------------------------

namespace comparison_area_test {

using comparison_windows_test::Mouse;
using comparison_windows_test::SavedSettings;

struct MarkedView {
  SavedSettings saved;
  TImageComparisonWidget view;
  TImageSelection* mark = nullptr;
  MarkedView() {
    view.SetImage(IndexImage(64, 64, "exp"), true);
    view.resize(400, 400);
    view.show();
    FlushEvents();
    view.ResetPanAndZoom();
    TRect r(-5, 16, 32, 48);  // clamped to the image
    SetComparisonArea(&view, r);
    mark = view.comparisonArea;
  }
  QPoint at(double x, double y) {
    return QPoint(int(std::lround(view.ObjectToScreenX(x))), int(std::lround(view.ObjectToScreenY(y))));
  }
  // A press on the mark as the view's pointer gives it, then moves to b.
  bool drag(QPoint a, QPoint b) {
    if (!mark->InObject(a)) return false;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), QPointF(a), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mark->mousePressEvent(&press, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(b), QPointF(b), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mark->mouseMoveEvent(&move, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(b), QPointF(b), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    mark->mouseReleaseEvent(&release, 0);
    return true;
  }
};

TEST(ComparisonArea, ItIsClampedToTheImageAndTakesTheViewsSelection) {
  MarkedView m;
  ASSERT_NE(m.mark, nullptr);
  EXPECT_DOUBLE_EQ(m.mark->selectionRect.left, 0.0);
  EXPECT_DOUBLE_EQ(m.mark->selectionRect.top, 16.0);
  EXPECT_DOUBLE_EQ(m.mark->penWidth, 3.0f);
  TRect s(2, 2, 10, 10);
  m.view.SetSelectionRect(s);
  TRect r(8, 8, 100, 100);
  SetComparisonArea(&m.view, r);
  EXPECT_EQ(m.view.comparisonArea, m.mark) << "replaced in place";
  EXPECT_EQ(r.right, 64);
  EXPECT_DOUBLE_EQ(m.mark->selectionRect.bottom, 64.0);
  EXPECT_EQ(m.view.GetSelection(), nullptr);
}

TEST(ComparisonArea, AnUnselectedMarkIsGrabbedOnlyByItsFrame) {
  MarkedView m;
  QPoint inside = m.at(16, 32);
  EXPECT_FALSE(m.mark->InObject(inside)) << "well inside";
  EXPECT_FALSE(m.mark->IsSelected());
  const FRect& s = m.mark->displayRect;
  QPoint nearFrame(int(s.right) + 3, int((s.top + s.bottom) / 2) + 20);
  EXPECT_TRUE(m.mark->InObject(nearFrame));
  EXPECT_TRUE(m.mark->IsSelected());
  EXPECT_TRUE(m.mark->InObject(inside)) << "once selected, anywhere inside";
  QPoint far(int(s.right) + 9, int(s.top) + 40);
  m.mark->Select(false);
  EXPECT_FALSE(m.mark->InObject(far));
}

TEST(ComparisonArea, DragsStopAtTheImageEdgeAndAnEdgeTurnsTheAreaOver) {
  MarkedView m;
  const FRect before = m.mark->displayRect;
  const QRect image = m.view.ImageRect();
  // The body, grabbed on its left edge band, dragged far right and down.
  QPoint grab(int(before.left) + 1, int((before.top + before.bottom) / 2) + 15);
  ASSERT_TRUE(m.drag(grab, grab + QPoint(2000, 2000)));
  const FRect& d = m.mark->displayRect;
  EXPECT_NEAR(d.right - d.left, before.right - before.left, 1e-6) << "size kept";
  EXPECT_NEAR(d.bottom - d.top, before.bottom - before.top, 1e-6);
  EXPECT_NEAR(d.right, double(image.right()), 1.0);
  EXPECT_NEAR(d.bottom, double(image.bottom()), 1.0);

  // The top handle dragged below the bottom: the old bottom is the new top.
  TRect r(16, 16, 48, 32);
  SetComparisonArea(&m.view, r);
  const FRect start = m.mark->displayRect;
  QPoint top(int(std::lround((start.left + start.right) / 2)), int(std::lround(start.top)));
  ASSERT_TRUE(m.drag(top, QPoint(top.x(), int(start.bottom) + 60)));
  EXPECT_NEAR(m.mark->displayRect.top, std::trunc(start.bottom), 1.0);
  EXPECT_NEAR(m.mark->displayRect.bottom, std::trunc(start.bottom) + 60, 1.0);
  EXPECT_NEAR(m.mark->displayRect.left, start.left, 1e-6);
}

TEST(ComparisonArea, ItIsYellowThenBlueWhileSelectedAndReportsItsEdits) {
  MarkedView m;
  struct Listener : TListener {
    int edits = 0;
    bool ListenToMessage(TMessage& message) override {
      if (message.id == FourCharCode("IcAc")) ++edits;
      return true;
    }
    using TListener::ListenToMessage;
  } listener;
  m.view.AddListener(&listener);
  QImage picture(m.view.size(), QImage::Format_ARGB32);
  m.view.render(&picture);
  EXPECT_EQ(m.mark->frameColor.red, 1.0f);
  EXPECT_EQ(m.mark->frameColor.blue, 0.0f);
  const FRect s = m.mark->displayRect;
  const QPoint frame(int(s.left) + 1, int(s.top) + 30);
  EXPECT_EQ(QColor(picture.pixel(frame)), QColor(Qt::yellow));
  ASSERT_TRUE(m.drag(frame, frame + QPoint(3, 0)));
  EXPECT_EQ(listener.edits, 1);
  m.view.render(&picture);
  EXPECT_EQ(m.mark->frameColor.blue, 1.0f);
  EXPECT_EQ(m.mark->frameColor.red, 0.0f);
  const FRect t = m.mark->displayRect;
  EXPECT_EQ(QColor(picture.pixel(QPoint(int(t.left) + 1, int(t.top) + 30))), QColor(Qt::blue));
  TRect again(0, 0, 10, 10);
  SetComparisonArea(&m.view, again);
  EXPECT_EQ(m.mark->frameColor.blue, 0.0f) << "the dialog takes it over: yellow again";
  m.view.RemoveListener(&listener);
}

TEST(ComparisonArea, ThePointerToolOfTheViewMovesIt) {
  MarkedView m;
  const FRect before = m.mark->displayRect;
  const QPoint grab(int(before.left) + 1, int(before.top) + 30);
  comparison_windows_test::Drag(&m.view, grab, grab + QPoint(40, 0));
  EXPECT_NEAR(m.mark->displayRect.left, before.left + 40, 1.0);
  EXPECT_NEAR(m.mark->displayRect.right - m.mark->displayRect.left, before.right - before.left, 1e-6);
}

}  // namespace comparison_area_test

namespace comparison_windows_test {

// Every caption of the comparison and atom dialogs shows whole (also at
// 125 %, where the scaled run repeats this test).
TEST(ComparisonWindows, TextsShowWhole) {
  TwoImages images;
  std::unique_ptr<TImage> experiment(IndexImage(40, 30, "exp"));
  gExperimentalImage = experiment.get();
  gExperimentalImageName = QStringLiteral("Experiment-exp-");
  TImageComparisonDialog comparison(false, ExitWaveMode::ComplexExitWave, nullptr);
  TCompareTwoImagesDialog two(nullptr);
  two.selectFirstImageFromMenu(1);
  bool oneByOne = false;
  TAtomRefinementDialog atoms(&oneByOne, nullptr);
  TActiveElementsDialog elements(nullptr, nullptr);
  for (QDialog* dialog : std::initializer_list<QDialog*>{&comparison, &two, &atoms, &elements}) {
    dialog->show();
    FlushEvents();
    EXPECT_EQ(ClippedTexts(dialog), "") << dialog->windowTitle().toStdString();
    dialog->hide();
  }
}

}  // namespace comparison_windows_test

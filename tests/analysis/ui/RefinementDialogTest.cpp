// The structure refinement control dialog on a small Fe/O specimen and a
// calibrated experimental image: the tools, the dose and image area, what
// OK writes with the sparse image on and off, the question before a new
// list, the tags, Optimize..., the atoms under the comparison area, and the
// fields that refuse text that is no number.

#include "analysis/ui/TImageComparisonWidget.h"
#include "analysis/ui/TRefinementDialog.h"
#include "core/drawing/CurrentTool.h"
#include "image/TImage.h"
#include "simulation/relaxation/TRefinementSpecimen.h"
#include "simulation/relaxation/TStructureRefinement.h"
#include "simulation/ui/specimen/CCrystal.h"
#include "simulation/ui/specimen/CCrystalWidget.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/simulation/relaxation/RelaxationTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/ClippedTexts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cstring>

namespace refinement_dialog_test {

class Palette : public TCurrentToolHolder {
public:
  Palette() : previous(GetCurrentToolHolder()) { SetCurrentToolHolder(this); }
  ~Palette() override { SetCurrentToolHolder(previous); }
  int CurrentTool() const override { return tool; }
  void SelectTool(int id) override { tool = id; }
  int tool = kPointerTool;

private:
  TCurrentToolHolder* previous;
};

int gQuestions = 0;
bool gAnswer = true;
int gTagAnswer = 7;

struct ControlDialog {
  Palette palette;
  CellSpecimen cell = MakeCellSpecimen({{"Fe", -4, -4, 0}, {"O", 4, 4, 0}, {"Fe", 4, -4, 0}}, 20.0);
  TStructureRefinement refinement;
  std::unique_ptr<TRefinementSpecimen> specimen;
  std::unique_ptr<TImage> image{IndexImage(100, 50, "exp")};
  TImage* previousImage = gExperimentalImage;
  TRefinementDialog::Question question = TRefinementDialog::sQuestion;
  TRefinementDialog::IntegerPrompt prompt = TRefinementDialog::sPromptInteger;
  std::unique_ptr<TRefinementDialog> dialog;
  ControlDialog() {
    PrepareImageWindowTest();
    specimen = std::make_unique<TRefinementSpecimen>(cell.specimen.get(), &refinement);
    refinement.mSpecimen = specimen.get();
    refinement.SetActiveElementsFromSpecimen();
    image->mCalibrationX = image->mCalibrationY = 0.2f;  // 20 × 10 Å
    image->mCalibrationUnit = kAngstrom;
    gExperimentalImage = image.get();
    gQuestions = 0;
    gAnswer = true;
    TRefinementDialog::sQuestion = [](const char*) {
      ++gQuestions;
      return gAnswer;
    };
    TRefinementDialog::sPromptInteger = [](const char*, int) { return gTagAnswer; };
  }
  void open() {
    dialog = std::make_unique<TRefinementDialog>(&refinement, nullptr);
    dialog->resize(1100, 800);
    dialog->show();
    FlushEvents();
  }
  template <typename W>
  W* child(const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void aList() {
    RefinementGroup g;
    g.numInGroup = 1, g.atomIndex = {0}, g.refinementFlag = {7};
    refinement.mRefinementList.groups = {g};
    refinement.mRefinementList.numGroups = 1;
  }
  ~ControlDialog() {
    dialog.reset();
    gExperimentalImage = previousImage;
    TRefinementDialog::sQuestion = question;
    TRefinementDialog::sPromptInteger = prompt;
  }
};

TEST(RefinementDialog, EachToolButtonSetsItsPaletteToolAndInfo) {
  ControlDialog s;
  s.open();
  EXPECT_EQ(s.dialog->windowTitle(), QStringLiteral("Structure Refinement Control"));
  EXPECT_EQ(s.child<QLabel>("info")->text(), QStringLiteral("Use tools to manipulate model and image"));
  SaveWindowScreenshot(*s.dialog, "refinement_control_dialog");
  struct Tool {
    const char* button;
    int palette;
    const char* info;
  };
  const Tool tools[] = {
      {"selectionRectButton", 2, "Select area for image comparison (image) and select atoms to move (model)"},
      {"rotateButton", 9, "Rotate crystal. Pressing 'Shift' key rotates model around the Z-axis"},
      {"questionmarkButton", 10, "Click on selected atoms to get information"},
      {"zoomButton", 1, "Magnify or Demagnify (Press 'Option' key). 'Shift' key (de)magnifies in steps of 2"},
      {"rulerButton", 5, "Click on two atoms to measure their distance"},
      {"angleButton", 14, "Click on three atoms to measure the angle between them"},
      {"addAtomButton", 6, "Click on an atom to add it to the list of atoms to be refined"},
      {"deleteAtomButton", 15, "Click on an atom to remove it from the list of atoms to be refined"},
      {"pointerButton", 0, "Click on an atom to remove it from the list of atoms to be refined"},  // the pointer writes none
  };
  for (const Tool& t : tools) {
    s.child<QToolButton>(t.button)->click();
    EXPECT_EQ(s.palette.tool, t.palette) << t.button;
    EXPECT_TRUE(s.child<QToolButton>(t.button)->isChecked());
    EXPECT_EQ(s.child<QLabel>("info")->text(), QString::fromLatin1(t.info)) << t.button;
  }
}

TEST(RefinementDialog, TheDoseIsPerSquareAngstromOfTheImage) {
  ControlDialog s;
  EXPECT_DOUBLE_EQ(ImageAreaInSquareAngstrom(*s.image), double(20.0f) * double(10.0f));
  s.image->mCalibrationUnit = kNanometer;
  EXPECT_NEAR(ImageAreaInSquareAngstrom(*s.image), 20000.0, 1e-2) << "nm² taken ×100";
  s.image->mCalibrationUnit = kAngstrom;

  s.refinement.electronCount = 400000.0;  // 2000 per Å² over 200 Å²
  s.refinement.mSparseImage = true;
  s.open();
  auto* dose = s.child<QLineEdit>("electronCount");
  EXPECT_EQ(dose->text(), QStringLiteral("2000"));
  // From the experiment: N · mean / A = 5000 · 2499.5 / 200.
  s.child<QCheckBox>("useExperimentalDose")->click();
  EXPECT_EQ(dose->text(), QStringLiteral("62487.5"));
  s.child<QCheckBox>("useExperimentalDose")->click();
  EXPECT_EQ(dose->text(), QStringLiteral("1.0e3"));
  s.dialog->accept();
  EXPECT_DOUBLE_EQ(s.refinement.electronCount, 1000.0 * 200.0);
}

TEST(RefinementDialog, OkWritesTheSparseSettingsOnlyWithTheSparseImage) {
  for (const bool sparse : {false, true}) {
    SCOPED_TRACE(sparse);
    ControlDialog s;
    s.refinement.mSparseImage = sparse;
    s.refinement.electronCount = 123.0;
    s.refinement.mSmoothImage = true;
    s.refinement.mFrequencyCutoff = 2.0;
    s.refinement.mUseStartingSparseImage = true;
    s.refinement.mRecalculateSparseImage = true;
    s.open();
    s.child<QLineEdit>("electronCount")->setText(QStringLiteral("10"));
    s.child<QCheckBox>("recalculateSparseImage")->setChecked(false);
    s.dialog->accept();
    EXPECT_EQ(s.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(s.refinement.mSparseImage, sparse);
    EXPECT_DOUBLE_EQ(s.refinement.electronCount, sparse ? 2000.0 : 123.0);
    EXPECT_EQ(s.refinement.mSmoothImage, !sparse) << "the cut-off box starts off";
    EXPECT_DOUBLE_EQ(s.refinement.mFrequencyCutoff, 2.0);
    EXPECT_EQ(s.refinement.mUseStartingSparseImage, !sparse) << "no sparse image was chosen";
    EXPECT_EQ(s.refinement.mRecalculateSparseImage, !sparse);
    EXPECT_FALSE(s.refinement.mRelaxationParams.useActiveRect) << "the whole image";
  }
}

TEST(RefinementDialog, FieldsThatHoldNoNumberKeepTheDialogOpen) {
  struct Case {
    const char* field;
    const char* check;  // the box that makes the field count
    const char* named;
  };
  const Case cases[] = {{"electronCount", nullptr, "Electron Dose"},
                        {"frequencyLimit", "smoothImage", "High Frequency Limit"},
                        {"columnSpread", "moveTogether", "distance of atoms moved together"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ControlDialog s;
    s.refinement.mSparseImage = true;
    s.open();
    if (c.check) s.child<QCheckBox>(c.check)->setChecked(true);
    s.child<QLineEdit>(c.field)->setText(QStringLiteral("a lot"));
    CapturingMessageSink sink;
    s.dialog->accept();
    EXPECT_TRUE(s.dialog->isVisible());
    EXPECT_NE(s.dialog->result(), QDialog::Accepted);
    ASSERT_FALSE(sink.messages().isEmpty());
    EXPECT_TRUE(sink.messages().last().contains(QString::fromLatin1(c.named)));
    EXPECT_DOUBLE_EQ(s.refinement.electronCount, 1000000.0) << "nothing written";
  }
}

TEST(RefinementDialog, EveryListedActionAsksBeforeItDropsTheList) {
  struct Action {
    const char* name;
    void (TRefinementDialog::*slot)();
  };
  const Action actions[] = {{"addTagAtoms", &TRefinementDialog::addTagAtoms},
                            {"addTagGroup", &TRefinementDialog::addTagGroup}};
  for (const Action& a : actions) {
    for (const bool ok : {false, true}) {
      SCOPED_TRACE(std::string(a.name) + (ok ? " OK" : " Cancel"));
      ControlDialog s;
      s.aList();
      s.open();
      gAnswer = ok;
      (s.dialog.get()->*a.slot)();
      EXPECT_EQ(gQuestions, 1);
      EXPECT_EQ(s.refinement.mRefinementList.numGroups, ok ? 0 : 1);
    }
  }
  // The model's area, added alone or as a group.
  for (const bool grouped : {false, true}) {
    for (const bool ok : {false, true}) {
      SCOPED_TRACE(std::string(grouped ? "addGroupSelection" : "addSelection") + (ok ? " OK" : " Cancel"));
      ControlDialog s;
      s.aList();
      s.open();
      s.dialog->ModelView()->setSelectionRect(CellFraction{0.0, 0.0}, CellFraction{1.0, 1.0});
      gAnswer = ok;
      if (grouped) s.dialog->addGroupSelection();
      else s.dialog->addSelection();
      EXPECT_EQ(gQuestions, 1);
      EXPECT_EQ(s.refinement.mRefinementList.numGroups, ok ? 0 : 1);
      EXPECT_EQ(s.dialog->ModelView()->hasSelectionRect(), !ok) << "the area goes once its atoms are added";
    }
  }
  // The two switches set themselves back on Cancel.
  ControlDialog s;
  s.aList();
  s.open();
  gAnswer = false;
  s.child<QCheckBox>("useSymmetry")->click();
  EXPECT_FALSE(s.child<QCheckBox>("useSymmetry")->isChecked());
  s.child<QCheckBox>("moveTogether")->click();
  EXPECT_FALSE(s.child<QCheckBox>("moveTogether")->isChecked());
  EXPECT_FALSE(s.refinement.mRelaxationParams.groupCloseAtoms);
  EXPECT_EQ(gQuestions, 2);
  gAnswer = true;
  s.child<QCheckBox>("moveTogether")->click();
  EXPECT_TRUE(s.refinement.mRelaxationParams.groupCloseAtoms);
  EXPECT_EQ(s.refinement.mRefinementList.numGroups, 0) << "gone at once, also if the dialog is cancelled";
}

TEST(RefinementDialog, TagsThatNoAtomCarriesGiveAMessageAndAFoundTagProposesTheNext) {
  ControlDialog s;
  s.open();
  CapturingMessageSink sink;
  gTagAnswer = 7;
  s.dialog->addTagAtoms();
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(sink.messages().last(), QStringLiteral("The Tag Group #7 does not exist"));
  EXPECT_EQ(gTagID, 7);
  std::strcpy(s.dialog->Crystal()->mAtoms[0].tag, "7");
  s.dialog->addTagAtoms();
  EXPECT_EQ(gTagID, 8);
}

TEST(RefinementDialog, OptimizeNeedsActiveElementsAndAtoms) {
  ControlDialog s;
  s.open();
  CapturingMessageSink sink;
  s.dialog->setOptimizeOptions();
  EXPECT_EQ(gQuestions, 1) << "the list is made from the marks after a question";
  ASSERT_FALSE(sink.messages().isEmpty());
  EXPECT_EQ(sink.messages().last(), QStringLiteral("There are no atoms defined to be moved"));
  s.refinement.mNumActiveElements = 0;
  s.dialog->setOptimizeOptions();
  EXPECT_EQ(sink.messages().last(), QStringLiteral("There are no active elements defined"));
}

TEST(RefinementDialog, TextsShowWhole) {
  ControlDialog s;
  s.open();
  EXPECT_EQ(ClippedTexts(s.dialog.get()), "");
}

TEST(RefinementDialog, AtomsUnderTheComparisonAreaAreMarked) {
  ControlDialog s;
  s.open();
  CCrystal& crystal = *s.dialog->Crystal();
  auto marked = [&] {
    int n = 0;
    for (int u = 0; u < crystal.mNumUnitCellAtoms; ++u) n += crystal.mUnitCellAtoms[u].refinementGroup >= 0;
    return n;
  };
  // The comparison area over the whole image view covers every atom drawn
  // under the same widget pixels of the model view.
  s.dialog->useAtomsInRegion();
  EXPECT_GT(marked(), 0);
  s.dialog->deselectAll();
  EXPECT_EQ(marked(), 0);
}

namespace {

void DragOn(QWidget& widget, QPointF from, QPointF to) {
  QMouseEvent press(QEvent::MouseButtonPress, from, widget.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, widget.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
}

}  // namespace

TEST(RefinementDialog, AnAreaOnTheModelEnablesItsButtonsAndAClickWithoutExtentDiscardsIt) {
  ControlDialog s;
  s.open();
  CCrystalWidget& model = *s.dialog->ModelView();
  auto* add = s.child<QPushButton>("addSelection");
  auto* addGrouped = s.child<QPushButton>("addGroupSelection");
  ASSERT_FALSE(add->isEnabled());

  s.child<QToolButton>("selectionRectButton")->click();
  DragOn(model, model.areaPointOf({0.2, 0.2}), model.areaPointOf({0.7, 0.6}));
  ASSERT_TRUE(model.hasSelectionRect());
  EXPECT_TRUE(add->isEnabled());
  EXPECT_TRUE(addGrouped->isEnabled());
  EXPECT_TRUE(s.child<QLabel>("info")->text().startsWith(QStringLiteral("Model Selection Rectangle (xmin,ymin) = [0.2")));
  EXPECT_EQ(s.palette.tool, kPointerTool) << "a new area returns to the pointer";
  EXPECT_EQ(s.dialog->ToolKind(), 0);
  EXPECT_TRUE(s.child<QToolButton>("pointerButton")->isChecked());

  // A click of the area tool that draws no extent leaves no area.
  s.child<QToolButton>("selectionRectButton")->click();
  const QPointF at = model.areaPointOf({0.5, 0.5});
  DragOn(model, at, at);
  EXPECT_FALSE(model.hasSelectionRect());
  EXPECT_FALSE(add->isEnabled());
  EXPECT_FALSE(addGrouped->isEnabled());
  EXPECT_EQ(s.palette.tool, kPointerTool);
}

TEST(RefinementDialog, CancelKeepsWhatTheActionsChangedAtOnceAndDropsTheFields) {
  ControlDialog s;
  s.aList();
  FRect part;
  part.top = 0.1, part.left = 0.2, part.bottom = 0.5, part.right = 0.6;
  s.refinement.mComparisonRect = part;
  s.refinement.electronCount = 123.0;
  s.refinement.mSparseImage = false;
  s.open();
  EXPECT_TRUE(s.child<QRadioButton>("compareImageSelection")->isChecked());
  EXPECT_TRUE(s.refinement.mRelaxationParams.useActiveRect) << "construction sets the active area";

  gAnswer = true;
  s.child<QCheckBox>("useSymmetry")->click();  // confirmed: the old list goes
  s.child<QCheckBox>("moveTogether")->click();
  EXPECT_EQ(s.refinement.mRefinementList.numGroups, 0);
  s.child<QRadioButton>("compareEntireImage")->click();
  s.dialog->useAtomsInRegion();
  // Optimize... builds the list and opens the atom dialog, cancelled here.
  QTimer::singleShot(0, [] {
    if (QWidget* atoms = QApplication::activeModalWidget()) atoms->close();
  });
  s.dialog->setOptimizeOptions();
  const int groups = s.refinement.mRefinementList.numGroups;
  EXPECT_GT(groups, 0);

  // Fields that only OK writes.
  s.child<QGroupBox>("sparseImage")->setChecked(true);
  s.child<QLineEdit>("electronCount")->setText(QStringLiteral("5"));
  s.child<QLineEdit>("columnSpread")->setText(QStringLiteral("0.4"));
  s.dialog->reject();

  EXPECT_TRUE(s.refinement.mUseSymmetryElements);
  EXPECT_TRUE(s.refinement.mRelaxationParams.groupCloseAtoms);
  EXPECT_FALSE(s.refinement.mRelaxationParams.useActiveRect) << "Optimize... took the whole image";
  EXPECT_EQ(s.refinement.mRelaxationParams.activeRect.right, 1.0);
  EXPECT_EQ(s.refinement.mRefinementList.numGroups, groups);
  EXPECT_FALSE(s.refinement.mSparseImage);
  EXPECT_DOUBLE_EQ(s.refinement.electronCount, 123.0);
  EXPECT_FLOAT_EQ(s.refinement.mRelaxationParams.groupAtomsWithin, 0.1f);
  EXPECT_EQ(s.refinement.mComparisonRect.left, part.left) << "the comparison area is OK's";
  EXPECT_EQ(s.refinement.mComparisonRect.bottom, part.bottom);
}

}  // namespace refinement_dialog_test

// The layer and stacking dialogs of a layered simulation: the list of
// defined potentials (columns, widths, alignments before and after a
// refill), editing a slice thickness and a colour, Delete taking the
// layer's entries out of the sequence, a cancelled Add; the stacking text
// and its editing aids (deposit, insert, repeat, reset), the refusal of a
// layer without a positive thickness, and the specimen column in pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <deque>
#include <memory>

#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/StackingInfo.h"
#include "simulation/multislice/TLayeredSimulation.h"
#include "simulation/ui/dialogs/LayerPotentialList.h"
#include "simulation/ui/dialogs/TDefineLayersDialog.h"
#include "simulation/ui/dialogs/TStackingDialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"
#include "tests/support/CapturingMessageSink.h"

using namespace layered_fixtures;

namespace {

QList<int> Sequence(const TStackingInfo& info) { return QList<int>(info.sequence.begin(), info.sequence.end()); }

// A layered document with three layers of the given slice thicknesses (the
// files are never read by the dialogs) and a sequence.
class LayeredDocument {
public:
  LayeredDocument(std::initializer_list<float> thicknesses, QList<int32_t> sequence)
      : document(NewLayeredDocument("dialogs")) {
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    int i = 0;
    for (const float t : thicknesses) {
      stacking()->AddLayer(new TLayerRecord(QString("/data/layer%1.pout").arg(i + 1), t, colors[i % 4]));
      ++i;
    }
    stacking()->sequence = sequence;
    simulation()->SetNumSlices();
    document->mModified = false;
  }
  TLayeredSimulation* simulation() const { return LayeredSimulationOf(document.get()); }
  TStackingInfo* stacking() const { return simulation()->GetStackingInfo(); }

  std::unique_ptr<TQuorixDataObject> document;
};

// ---- define layers ------------------------------------------------------------------------------------

TEST(DefineLayersDialog, ListColumnsWidthsAndAlignmentsBeforeAndAfterARefill) {
  LayeredDocument layered({2.5f, 3.0f, 1.25f}, {1, 2, 3});
  ASSERT_NE(layered.document, nullptr);
  TDefineLayersDialog dialog(layered.simulation(), nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Layers Info");
  TPotentialDisplayWidget* list = dialog.potentialList();
  ASSERT_EQ(list, dialog.findChild<TPotentialDisplayWidget*>("potentials"));
  QTreeWidgetItem* header = list->headerItem();
  EXPECT_EQ(header->text(0), "#");
  EXPECT_EQ(header->text(1), "File Path");
  EXPECT_EQ(header->text(2), QString::fromUtf8("∂z[Å]"));
  EXPECT_EQ(header->text(3), "Color");
  const int widths[] = {40, 292, 50, 40};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(list->columnWidth(c), widths[c]) << c;
  ASSERT_EQ(list->topLevelItemCount(), 3);
  QTreeWidgetItem* second = list->topLevelItem(1);
  EXPECT_EQ(second->text(0), "2");
  EXPECT_EQ(second->text(1), "/data/layer2.pout");
  EXPECT_EQ(second->text(2), "3.000");
  EXPECT_EQ(second->text(3), "");
  EXPECT_EQ(second->background(3).color(), QColor(Qt::green));
  EXPECT_TRUE(second->flags() & Qt::ItemIsEditable);
  EXPECT_EQ(second->textAlignment(0), int(Qt::AlignLeft));
  EXPECT_EQ(second->textAlignment(1), int(Qt::AlignLeft));

  auto* remove = dialog.findChild<QPushButton*>("deleteButton");
  ASSERT_NE(remove, nullptr);
  EXPECT_FALSE(remove->isEnabled());
  dialog.itemClicked(list->topLevelItem(0), 1);  // not the colour column: nothing opens
  EXPECT_TRUE(remove->isEnabled());
  remove->click();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  QTreeWidgetItem* first = list->topLevelItem(0);
  EXPECT_EQ(first->text(0), "1");
  EXPECT_EQ(first->text(1), "/data/layer2.pout");
  EXPECT_EQ(first->textAlignment(0), 0);  // the default
  EXPECT_EQ(first->textAlignment(1), int(Qt::AlignHCenter));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(list->columnWidth(c), widths[c]) << c;
}

TEST(DefineLayersDialog, DeleteTakesTheLayersEntriesOutAndLowersTheHigherNumbers) {
  struct Case {
    QList<int32_t> sequence;
    int deleted;  // from 1
    QList<int> left;
  } cases[] = {
      {{1, 2, 3, 2}, 2, {1, 2}},
      {{3, 1, 1, 2}, 1, {2, 1}},
      {{1, 2, 3}, 3, {1, 2}},
      {{2, 2}, 2, {}},
  };
  for (const Case& c : cases) {
    LayeredDocument layered({2.0f, 2.0f, 1.0f}, c.sequence);
    TDefineLayersDialog dialog(layered.simulation(), nullptr);
    dialog.potentialList()->setCurrentItem(dialog.potentialList()->topLevelItem(c.deleted - 1));
    dialog.deletePotentialFile();
    EXPECT_EQ(Sequence(*layered.stacking()), c.left) << c.deleted;
    EXPECT_EQ(layered.stacking()->NumberOfLayers(), 2);
    EXPECT_EQ(layered.simulation()->fTotalSlices, c.left.size());
    EXPECT_TRUE(layered.document->mModified);
    // Every entry still names a defined layer.
    for (int s = 0; s < layered.stacking()->sequence.size(); ++s)
      EXPECT_NE(layered.stacking()->LayerOfSlice(s), nullptr);
  }
  // Without a current row Delete changes nothing.
  LayeredDocument layered({2.0f}, {1});
  TDefineLayersDialog dialog(layered.simulation(), nullptr);
  dialog.deletePotentialFile();
  EXPECT_EQ(layered.stacking()->NumberOfLayers(), 1);
  EXPECT_FALSE(layered.document->mModified);
}

TEST(DefineLayersDialog, AnEditedThicknessCellIsStoredAtOnceAndOKReadsTheColumnAgain) {
  LayeredDocument layered({2.0f, 3.0f}, {1, 2});
  TDefineLayersDialog dialog(layered.simulation(), nullptr);
  QTreeWidgetItem* row = dialog.potentialList()->topLevelItem(1);
  row->setText(2, "2.5");
  EXPECT_FLOAT_EQ(layered.stacking()->layers[1]->thickness, 2.5f);
  EXPECT_TRUE(layered.document->mModified);
  row->setText(2, "abc");
  EXPECT_FLOAT_EQ(layered.stacking()->layers[1]->thickness, 0.0f);
  // Rewriting the same value is no change.
  layered.document->mModified = false;
  row->setText(2, "0.000");
  EXPECT_FALSE(layered.document->mModified);

  // OK stores every row's column, without setting the flag.
  {
    const QSignalBlocker quiet(dialog.potentialList());
    dialog.potentialList()->topLevelItem(0)->setText(2, "4.25");
    row->setText(2, "1.5");
  }
  dialog.accept();
  EXPECT_FLOAT_EQ(layered.stacking()->layers[0]->thickness, 4.25f);
  EXPECT_FLOAT_EQ(layered.stacking()->layers[1]->thickness, 1.5f);
  EXPECT_FALSE(layered.document->mModified);
}

TEST(DefineLayersDialog, OnlyTheColourColumnOpensTheColourChooser) {
  LayeredDocument layered({2.0f, 3.0f}, {1, 2});
  TDefineLayersDialog dialog(layered.simulation(), nullptr);
  QTreeWidgetItem* row = dialog.potentialList()->topLevelItem(0);
  for (int column = 0; column < 3; ++column) dialog.itemClicked(row, column);  // would block on a dialog
  EXPECT_FALSE(layered.document->mModified);

  QColor offered;
  WhenDialogShows([&](QDialog* shown) {
    auto* chooser = qobject_cast<QColorDialog*>(shown);
    ASSERT_NE(chooser, nullptr);
    offered = chooser->currentColor();
    chooser->setCurrentColor(QColor(10, 20, 30));
    chooser->accept();
  });
  dialog.itemClicked(row, 3);
  EXPECT_EQ(offered, QColor(Qt::red));
  EXPECT_EQ(layered.stacking()->layers[0]->color, QColor(10, 20, 30));
  EXPECT_EQ(row->background(3).color(), QColor(10, 20, 30));
  EXPECT_TRUE(layered.document->mModified);

  // A cancelled chooser changes nothing.
  layered.document->mModified = false;
  WhenDialogShows([](QDialog* shown) { shown->reject(); });
  dialog.itemClicked(row, 3);
  EXPECT_EQ(layered.stacking()->layers[0]->color, QColor(10, 20, 30));
  EXPECT_FALSE(layered.document->mModified);
}

TEST(DefineLayersDialog, ACancelledAddSetsTheFlagWhichTheCallerPutsBackAfterCancel) {
  LayeredDocument layered({2.0f}, {1});
  bool flagAfterAdd = false;
  LayeredSimulationHooks hooks;
  hooks.choosePotentialFile = [](const QString&) { return QString(); };
  hooks.defineLayers = [&](TLayeredSimulation* simulation) {
    TDefineLayersDialog dialog(simulation, nullptr);
    dialog.addPotentialFile();
    flagAfterAdd = simulation->fDataObject->mModified;
    EXPECT_EQ(dialog.potentialList()->topLevelItemCount(), 1);
    return false;  // Cancel
  };
  const LayeredSimulationHooks previous = SetLayeredSimulationHooks(hooks);
  layered.simulation()->DefinePhasegratings();
  SetLayeredSimulationHooks(previous);
  EXPECT_TRUE(flagAfterAdd);
  EXPECT_FALSE(layered.document->mModified);
  EXPECT_EQ(layered.stacking()->NumberOfLayers(), 1);
}

// ---- stacking -----------------------------------------------------------------------------------------

// A stacking dialog whose prompts take their answers from a queue (an empty
// optional: Cancel).
class ScriptedStacking {
public:
  explicit ScriptedStacking(TStackingInfo* info) : dialog(info, nullptr) {
    dialog.askInteger = [this](const char* label, int& value) {
      labels << label;
      if (answers.empty()) return false;
      const double answer = answers.front();
      answers.pop_front();
      if (answer != answer) return false;  // NaN: Cancel
      value = int(answer);
      return true;
    };
    dialog.askReal = [this](const char* label, float& value) {
      labels << label;
      offered << value;
      if (answers.empty()) return false;
      const double answer = answers.front();
      answers.pop_front();
      if (answer != answer) return false;
      value = float(answer);
      return true;
    };
  }
  QString text() const { return dialog.findChild<QPlainTextEdit*>("stackingText")->toPlainText(); }
  void setText(const QString& text) { dialog.findChild<QPlainTextEdit*>("stackingText")->setPlainText(text); }
  QString total() const { return dialog.findChild<QLabel*>("thickness")->text(); }

  TStackingDialog dialog;
  std::deque<double> answers;
  QStringList labels;
  QList<float> offered;
};

std::unique_ptr<TStackingInfo> Stacking(std::initializer_list<float> thicknesses, QList<int32_t> sequence) {
  auto info = std::make_unique<TStackingInfo>();
  const QColor colors[] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200)};
  int i = 0;
  for (const float t : thicknesses) {
    info->AddLayer(new TLayerRecord(QString("l%1.pout").arg(i), t, colors[i % 3]));
    ++i;
  }
  info->sequence = sequence;
  return info;
}

TEST(StackingDialog, TheTextIsReadPieceByPieceAndRewrittenInCanonicalForm) {
  auto info = Stacking({2.5f, 3.0f, 1.0f}, {1, 1, 2});
  ScriptedStacking s(info.get());
  EXPECT_EQ(s.dialog.windowTitle(), "Stacking Sequence Control");
  EXPECT_EQ(s.text(), "1,1,2");
  EXPECT_EQ(s.total(), "8.00");
  struct Case {
    const char* text;
    QList<int> entries;
  } cases[] = {
      {"1, 2 ,x,,7", {1, 2}}, {"", {}},          {"0,-1,3", {3}},         {"1\n2,3", {3}},
      {"+2, 3", {2, 3}},      {"99999999999,1", {1}}, {"1;2", {}},     {" 3 , 3 ", {3, 3}},
  };
  for (const Case& c : cases) {
    s.setText(c.text);
    EXPECT_EQ(s.dialog.workingSequence(), c.entries) << c.text;
  }
  s.setText("1, 2 ,x,,7");
  EXPECT_EQ(s.total(), "5.50");
  s.answers = {std::nan("")};  // Repeat, cancelled: the text is still rewritten
  s.dialog.repeat();
  EXPECT_EQ(s.text(), "1,2");
  s.setText("");
  EXPECT_EQ(s.total(), "0.00");
  // Nothing reached the stacking information; Reset brings its sequence back.
  EXPECT_EQ(Sequence(*info), (QList<int>{1, 1, 2}));
  s.dialog.reset();
  EXPECT_EQ(s.text(), "1,1,2");
  EXPECT_EQ(s.total(), "8.00");
}

TEST(StackingDialog, DepositAppendsWholeSlices) {
  struct Case {
    double amount;
    QString text;
  } cases[] = {{5.0, "1,2,2"}, {4.0, "1,2,2"}, {1.5, "1"}, {2.0, "1,2"}};
  for (const Case& c : cases) {
    auto info = Stacking({1.0f, 2.0f}, {1});
    ScriptedStacking s(info.get());
    s.setText(" 1 ,");
    s.answers = {2, c.amount};
    s.dialog.deposit();
    EXPECT_EQ(s.text(), c.text) << c.amount;
    EXPECT_EQ(s.labels, (QStringList{"Which Potential to Deposit [1-2]", "Deposit how much [A]?"}));
  }
}

TEST(StackingDialog, InsertGoesBelowTheLayerTheDepthLiesIn) {
  struct Case {
    double depth;
    QString text;
  } cases[] = {{0.0, "1,3,3,2"}, {2.0, "1,2,3,3"}, {4.0, "1,2,3,3"}, {1.99, "1,3,3,2"}};
  for (const Case& c : cases) {
    auto info = Stacking({2.0f, 2.0f, 1.0f}, {1, 2});
    ScriptedStacking s(info.get());
    s.answers = {3, c.depth, 2.0};
    s.dialog.insert();
    EXPECT_EQ(s.text(), c.text) << c.depth;
    // The amount offered is potential 1's slice thickness.
    ASSERT_EQ(s.offered.size(), 2);
    EXPECT_FLOAT_EQ(s.offered[1], 2.0f);
  }
  // Into an empty sequence at depth 0.
  auto info = Stacking({2.0f, 2.0f, 1.0f}, {});
  ScriptedStacking s(info.get());
  s.answers = {3, 0.0, 2.0};
  s.dialog.insert();
  EXPECT_EQ(s.text(), "3,3");
}

TEST(StackingDialog, RefusalsLeaveTheTextAsItWas) {
  struct Case {
    const char* name;
    void (TStackingDialog::*operation)();
    std::deque<double> answers;
    QString message;
  } cases[] = {
      {"deposit number", &TStackingDialog::deposit, {4}, "Invalid entry. Valid number is 1-3"},
      {"deposit amount", &TStackingDialog::deposit, {1, 0.0}, "Invalid entry. Valid thickness is 4.00 ->"},
      {"deposit thin layer", &TStackingDialog::deposit, {3}, "The slice thickness of potential 3 must be positive"},
      {"insert number", &TStackingDialog::insert, {0}, "Invalid entry. Valid number is 1-3"},
      {"insert depth", &TStackingDialog::insert, {1, 4.5}, "Invalid entry. Valid thickness is 0-4.00"},
      {"insert amount", &TStackingDialog::insert, {1, 1.0, -1.0}, "Invalid entry. Valid thickness is 4.00 ->"},
      {"insert thin layer", &TStackingDialog::insert, {3}, "The slice thickness of potential 3 must be positive"},
  };
  for (const Case& c : cases) {
    auto info = Stacking({2.0f, 2.0f, 0.0f}, {1, 2});
    ScriptedStacking s(info.get());
    s.setText("1, 2");
    CapturingMessageSink sink;
    s.answers = c.answers;
    (s.dialog.*c.operation)();
    EXPECT_EQ(sink.messages(), QStringList{c.message}) << c.name;
    EXPECT_EQ(s.text(), "1, 2") << c.name;
  }
}

TEST(StackingDialog, RepeatAppendsCopiesAndOKStoresTheSequence) {
  auto info = Stacking({2.0f, 3.0f}, {1, 2});
  {
    ScriptedStacking s(info.get());
    s.answers = {2};
    s.dialog.repeat();
    EXPECT_EQ(s.text(), "1,2,1,2,1,2");
    EXPECT_EQ(s.labels, QStringList{"Repeat Sequence How many times?"});
    s.answers = {-1};
    s.dialog.repeat();
    EXPECT_EQ(s.text(), "1,2,1,2,1,2");
    s.dialog.reject();
  }
  EXPECT_EQ(Sequence(*info), (QList<int>{1, 2}));
  ScriptedStacking s(info.get());
  s.setText("2,2,x,1");
  s.dialog.accept();
  EXPECT_EQ(Sequence(*info), (QList<int>{2, 2, 1}));
}

TEST(StackingDialog, TheSpecimenColumnPaintsOneBandPerEntry) {
  // 2.5 + 3.0 Å over 200 rows: the first band ends at row round(2.5 * 200 /
  // 5.5) = 91, which the lower band paints; the last band reaches row 199.
  auto info = Stacking({2.5f, 3.0f}, {1, 2});
  ScriptedStacking s(info.get());
  auto* column = s.dialog.findChild<TSpecimenWidget*>("specimen");
  ASSERT_NE(column, nullptr);
  ASSERT_EQ(column->size(), QSize(49, 200));
  QImage picture = column->grab().toImage();
  const QRgb first = QColor(200, 0, 0).rgb(), second = QColor(0, 200, 0).rgb();
  for (const int x : {0, 24, 48}) {
    EXPECT_EQ(picture.pixel(x, 0), first);
    EXPECT_EQ(picture.pixel(x, 90), first);
    EXPECT_EQ(picture.pixel(x, 91), second);
    EXPECT_EQ(picture.pixel(x, 199), second);
  }
  // A zero total draws nothing (no band colour anywhere).
  info->layers[0]->thickness = 0.0f;
  info->layers[1]->thickness = 0.0f;
  s.setText("1,2");
  EXPECT_EQ(s.total(), "0.00");
  picture = column->grab().toImage();
  for (const int y : {0, 91, 199}) {
    EXPECT_NE(picture.pixel(24, y), first);
    EXPECT_NE(picture.pixel(24, y), second);
  }
}

}  // namespace

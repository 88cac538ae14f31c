// The lattice dialogs: what the parameters dialog shows (handle vectors,
// lengths, angle, counts; the one-dimensional form on a graph), that it
// writes only the groups typed into and refuses text that is no number;
// the Fit Lattice dialog's values and refusals; the list of equivalent cells.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/drawing/TObjectSurface.h"
#include "image/peaks/TLattice.h"
#include "image/ui/dialogs/LatticeDialogs.h"
#include "tests/image/ui/dialogs/DialogScreenshot.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class GraphStandIn : public TObjectWindow {
public:
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return {}; }
  unsigned int GetWindowType() const override { return FourCharCode("igrf"); }
};

std::unique_ptr<TLattice> EditedLattice(FPoint u, FPoint v, int nU, int nV) {
  FPoint o{12.5, 30};
  auto lattice = std::make_unique<TLattice>(o, u, v);
  lattice->numLatticeVectorsU = int16_t(nU);
  lattice->numLatticeVectorsV = int16_t(nV);
  lattice->handleU.x = u.x * std::max(nU, 1);
  lattice->handleU.y = u.y * std::max(nU, 1);
  lattice->handleV.x = v.x * std::max(nV, 1);
  lattice->handleV.y = v.y * std::max(nV, 1);
  return lattice;
}

template <typename D>
QString DialogText(D& dialog, const char* name) {
  if (auto* field = dialog.template findChild<QLineEdit*>(name)) return field->text();
  return dialog.template findChild<QLabel*>(name)->text();
}

template <typename D>
void TypeInto(D& dialog, const char* name, const QString& text) {
  QLineEdit* field = dialog.template findChild<QLineEdit*>(name);
  field->selectAll();
  QTest::keyClicks(field, text);
}

class LatticeDialogsTest : public ::testing::Test {
protected:
  void SetUp() override { DialogTestApplication(); }
  CapturingMessageSink sink;
};

} // namespace

TEST_F(LatticeDialogsTest, ParametersShowHandlesLengthsAndTheAngle) {
  auto lattice = EditedLattice({10, 0}, {0, 5}, 3, 1);
  TEditLatticeDialog dialog(lattice.get(), nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Lattice Parameters");
  EXPECT_EQ(DialogText(dialog, "ux"), "30.00");
  EXPECT_EQ(DialogText(dialog, "uy"), "0.00");
  EXPECT_EQ(DialogText(dialog, "lengthU"), "10.00");
  EXPECT_EQ(DialogText(dialog, "theta"), "90.00");
  EXPECT_EQ(DialogText(dialog, "ox"), "12.50");
  EXPECT_EQ(DialogText(dialog, "oy"), "30.00");
  EXPECT_EQ(DialogText(dialog, "numLatticeVectorsU"), "3");
  SaveDialogScreenshot(dialog, "lattice_parameters");

  auto oblique = EditedLattice({10, 0}, {5, 5}, 1, 1);
  TEditLatticeDialog second(oblique.get(), nullptr);
  EXPECT_EQ(DialogText(second, "theta"), "45.00");

  auto row = EditedLattice({10, 0}, {2, 3}, 1, 0);
  TEditLatticeDialog third(row.get(), nullptr);
  EXPECT_EQ(DialogText(third, "vx"), "2.00");
  EXPECT_FALSE(third.findChild<QLineEdit*>("vx")->isEnabled());
  EXPECT_EQ(DialogText(third, "lengthV"), "0");
  EXPECT_EQ(DialogText(third, "theta"), "N/A");

  GraphStandIn graph;
  auto onGraph = EditedLattice({10, 0}, {0, 0}, 1, 0);
  onGraph->SetWindow(&graph);
  TEditLatticeDialog fourth(onGraph.get(), nullptr);
  EXPECT_EQ(DialogText(fourth, "oy"), "0");
  for (const char* name : {"vx", "vy", "oy", "numLatticeVectorsV"})
    EXPECT_FALSE(fourth.findChild<QLineEdit*>(name)->isEnabled()) << name;
  EXPECT_TRUE(fourth.findChild<QLineEdit*>("ox")->isEnabled());
}

TEST_F(LatticeDialogsTest, OkWritesOnlyTheGroupsTyped) {
  auto lattice = EditedLattice({10, 0.004}, {0, 5}, 3, 1);
  {
    TEditLatticeDialog dialog(lattice.get(), nullptr);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  // Nothing typed: the unrounded handle stays.
  EXPECT_EQ(lattice->handleU.y, 0.004 * 3);
  EXPECT_EQ(lattice->origin.x, 12.5);
  {
    TEditLatticeDialog dialog(lattice.get(), nullptr);
    TypeInto(dialog, "numLatticeVectorsU", "6");
    dialog.accept();
  }
  EXPECT_EQ(lattice->numLatticeVectorsU, 6);
  EXPECT_EQ(lattice->handleU.x, 30);
  // The caller derives the vectors: the same extent in twice the cells.
  lattice->UpdateVectorsFromHandles();
  EXPECT_EQ(lattice->u.x, 5);
  {
    TEditLatticeDialog dialog(lattice.get(), nullptr);
    TypeInto(dialog, "ox", "40");
    TypeInto(dialog, "vy", "7.5");
    TypeInto(dialog, "ux", "33");
    dialog.accept();
  }
  EXPECT_EQ(lattice->handleU.x, 33);
  // uy was not typed into: it keeps its value behind "0.02".
  EXPECT_EQ(lattice->handleU.y, 0.004 * 3);
  EXPECT_EQ(lattice->origin.x, 40);
  EXPECT_EQ(lattice->origin.y, 30);
  EXPECT_EQ(lattice->handleV.y, 7.5);
}

// The vector fields hold the span of the handle (count × one cell): the
// lengths and the angle shown beside them follow the typing, so that a
// one-cell vector typed with ten vectors shows its tenth at once.
TEST_F(LatticeDialogsTest, LengthsAndAngleFollowTheTyping) {
  struct Step {
    const char* field;
    const char* text;
    const char* lengthU, *lengthV, *theta;
  };
  const Step steps[] = {
      {"ux", "8.3", "0.83", "5.00", "90.00"},
      {"uy", "0.3", "0.83", "5.00", "87.93"},
      {"numLatticeVectorsU", "1", "8.31", "5.00", "87.93"},
      {"vx", "5", "8.31", "7.07", "42.93"},
      {"numLatticeVectorsV", "0", "8.31", "0", "N/A"},
      {"numLatticeVectorsV", "2", "8.31", "3.54", "42.93"},
      {"vy", "abc", "8.31", "-", "-"},
  };
  auto lattice = EditedLattice({10, 0}, {0, 5}, 10, 1);
  TEditLatticeDialog dialog(lattice.get(), nullptr);
  EXPECT_EQ(DialogText(dialog, "ux"), "100.00");
  EXPECT_TRUE(dialog.findChild<QLineEdit*>("ux")->toolTip().contains("number of lattice vectors"));
  for (const Step& step : steps) {
    TypeInto(dialog, step.field, step.text);
    EXPECT_EQ(DialogText(dialog, "lengthU"), step.lengthU) << step.field << " " << step.text;
    EXPECT_EQ(DialogText(dialog, "lengthV"), step.lengthV) << step.field << " " << step.text;
    EXPECT_EQ(DialogText(dialog, "theta"), step.theta) << step.field << " " << step.text;
  }
}

TEST_F(LatticeDialogsTest, TextThatIsNoNumberIsRefusedAndTheDialogStaysOpen) {
  struct Case {
    const char* field;
    const char* text;
  };
  const Case cases[] = {{"ux", "abc"}, {"oy", "1.5x"}, {"numLatticeVectorsU", "2.5"}, {"numLatticeVectorsV", "40000"}};
  for (const Case& c : cases) {
    CapturingMessageSink messages;
    auto lattice = EditedLattice({10, 0}, {0, 5}, 3, 1);
    TEditLatticeDialog dialog(lattice.get(), nullptr);
    TypeInto(dialog, c.field, c.text);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.field;
    ASSERT_EQ(messages.messages().size(), 1) << c.field;
    EXPECT_TRUE(messages.messages()[0].contains(c.text)) << messages.messages()[0].toStdString();
    EXPECT_EQ(lattice->handleU.x, 30);
    EXPECT_EQ(lattice->origin.y, 30);
    EXPECT_EQ(lattice->numLatticeVectorsU, 3);
    EXPECT_EQ(lattice->numLatticeVectorsV, 1);
  }
}

TEST_F(LatticeDialogsTest, FitLatticeShowsSixDigitsAndRefusesLetters) {
  RefineLatticeRecord record;
  record.lattice.u = FPoint{12.5, 0.25};
  record.lattice.v = FPoint{-3, 11};
  record.lattice.origin = FPoint{1234567, 100};
  record.tolerance = 0.1f;
  {
    TRefineLatticeDialog dialog(&record, nullptr);
    EXPECT_EQ(DialogText(dialog, "ux"), "12.5");
    EXPECT_EQ(DialogText(dialog, "uy"), "0.25");
    EXPECT_EQ(DialogText(dialog, "ox"), "1.23457e+06");
    EXPECT_EQ(DialogText(dialog, "tolerance"), "0.1");
    SaveDialogScreenshot(dialog, "fit_lattice");
    TypeInto(dialog, "vy", "ten");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].contains("Vy"));
    EXPECT_EQ(record.lattice.v.y, 11);
    TypeInto(dialog, "vy", "10.123456789");
    TypeInto(dialog, "tolerance", "0.2");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(record.lattice.v.y, double(10.123456789f));
  EXPECT_EQ(record.tolerance, 0.2f);
  // A field left alone keeps the value behind its six digits.
  EXPECT_EQ(record.lattice.origin.x, 1234567);
  // Cancel leaves the record.
  TRefineLatticeDialog cancelled(&record, nullptr);
  TypeInto(cancelled, "ux", "99");
  cancelled.reject();
  EXPECT_EQ(record.lattice.u.x, 12.5);
}

TEST_F(LatticeDialogsTest, TheCellListShowsOneRowPerLattice) {
  FPoint o{0, 0}, u{10, 0}, v{10, 10}, w{0, 10}, h{5, 8.66};
  TLattice current(o, u, v), square(o, u, w), hexagonal(o, u, h);
  QList<TLattice*> lattices{&current, &square, &hexagonal};
  TSelectLatticeDialog dialog(lattices, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Select Lattice");
  auto* table = dialog.findChild<QTableWidget*>("tableWidget");
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Ux,Uy");
  EXPECT_EQ(table->item(0, 2)->text(), "10,10");
  EXPECT_EQ(table->item(0, 4)->text(), "14");
  EXPECT_EQ(table->item(0, 5)->text(), "45");
  EXPECT_EQ(table->item(1, 5)->text(), "90");
  EXPECT_EQ(table->item(2, 5)->text(), "60");
  EXPECT_EQ(dialog.GetSelectedLattice(), -1);
  table->selectRow(1);
  EXPECT_EQ(dialog.GetSelectedLattice(), 1);
  SaveDialogScreenshot(dialog, "select_lattice");
}

// Through the lattice's own editing (a double click): the installed dialog,
// then the vectors from the handles and the counts.
TEST_F(LatticeDialogsTest, EditingTheCountKeepsTheHandleAndHalvesU) {
  const LatticeDialogs previous = GetLatticeDialogs();
  InstallLatticeDialogs();
  auto lattice = EditedLattice({10, 0}, {0, 5}, 3, 1);
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<TEditLatticeDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    TypeInto(*dialog, "numLatticeVectorsU", "6");
    dialog->accept();
  });
  EXPECT_TRUE(lattice->EditLatticeParameters());
  EXPECT_EQ(lattice->numLatticeVectorsU, 6);
  EXPECT_EQ(lattice->handleU.x, 30);
  EXPECT_EQ(lattice->u.x, 5);
  EXPECT_EQ(lattice->origin.x, 12.5);
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(lattice->EditLatticeParameters());
  EXPECT_EQ(lattice->u.x, 5);
  SetLatticeDialogs(previous);
}

// The reciprocal-space table, the angle table, the plane calculator and the
// reflection angle search as the user sees them: cells, labels, re-sorting
// by the row header, saved files and messages.
#include <gtest/gtest.h>

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/windows/AngleSearch.h"
#include "simulation/ui/windows/ReciprocalSpaceTables.h"
#include "simulation/ui/windows/THKLCalculatorWindow.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"

namespace {

using parameter_dialog_fixtures::OpenDocument;

const QString kSilicon = "Silicon\n227-2\n5.43 5.43 5.43 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n1 1\n"
                         "1 Si 0.125 0.125 0.125 0.45 1.0\n" +
                         parameter_dialog_fixtures::Optics("5.43,54.3,5.43");

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Label(TTable& table, bool row, int n) {
  char text[256];
  row ? table.GetRowLabel(n, text) : table.GetColLabel(n, text);
  return QString::fromLatin1(text);
}

class ReciprocalTables : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    mSilicon = OpenDocument("silicon_tables", kSilicon);
    ASSERT_NE(mSilicon, nullptr);
  }
  void TearDown() override { gCurrentSimulation = nullptr; }
  std::unique_ptr<TQuorixDataObject> mSilicon;
};

TEST_F(ReciprocalTables, ReflectionTableRowsLabelsAndSavedFormat) {
  auto* table = new TReciprocalSpaceTable(mSilicon->mSpecimen, 200.0f, 1.0f);
  std::unique_ptr<TReciprocalSpaceTable> owner(table);
  EXPECT_EQ(table->windowTitle(), "Reciprocal Space Data");
  ASSERT_GT(table->NumberOfRows(), 10);
  EXPECT_EQ(table->NumberOfColumns(), 5);
  EXPECT_EQ(table->ColumnWidth(), 80);
  EXPECT_EQ(table->RowHeight(), 16);
  const QStringList columns = {"h k l", "d[A]]", "g[1/A]", "S.F.", "Ex.[A]]"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(Label(*table, false, c + 1), columns[c]);
  EXPECT_EQ(table->text(0, 0), "  0  0  0");
  EXPECT_EQ(table->text(0, 1), "0.00");
  EXPECT_EQ(table->text(0, 2), "0.00");
  EXPECT_EQ(table->text(0, 4), "0");
  EXPECT_EQ(Label(*table, true, 1), "  1");
  // 111 family next: d 3.14, |g| 0.32; no 200 in silicon.
  EXPECT_EQ(table->text(1, 1), "3.14");
  EXPECT_EQ(table->text(1, 2), "0.32");
  for (int r = 0; r < table->NumberOfRows(); ++r) EXPECT_NE(table->text(r, 2), "0.37") << "200 is forbidden";

  const QString path = TestTemporaryFolder() + "/reflections.txt";
  ASSERT_TRUE(table->SaveContent(path));
  QList<QByteArray> lines = ReadFile(path).split('\n');
  EXPECT_EQ(lines.value(0), "Reflection\th k l\td[A]]\tg[1/A]\tS.F.\tEx.[A]]");
  EXPECT_TRUE(lines.value(1).startsWith("  1\t  0  0  0\t0.00\t0.00\t")) << lines.value(1).constData();
  EXPECT_EQ(lines.size(), table->NumberOfRows() + 2);  // the last line ends with LF
  EXPECT_FALSE(table->SaveContent(TestTemporaryFolder() + "/no/such/folder/reflections.txt"));

  // The row header of row 3 sorts by |F| once; a second click does nothing.
  table->show();
  QHeaderView* header = table->TableView()->verticalHeader();
  auto clickRow = [header](int row) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(4, header->sectionViewportPosition(row) + 4));
  };
  const QList<QByteArray> before = lines;
  clickRow(2);
  EXPECT_EQ(table->SortKey(), 1);
  const auto sorted = table->Rows();
  for (size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i - 1].structureFactor, sorted[i].structureFactor);
  EXPECT_EQ(Label(*table, true, 1), "1");
  EXPECT_EQ(table->text(0, 0), "  0  0  0");  // the central beam is the strongest
  ASSERT_TRUE(table->SaveContent(path));
  const QByteArray once = ReadFile(path);
  clickRow(2);
  ASSERT_TRUE(table->SaveContent(path));
  EXPECT_EQ(ReadFile(path), once);
  EXPECT_NE(once.split('\n').value(1), before.value(1)) << "row labels are rewritten without padding";
  // Row 2 goes back to the |g| order.
  clickRow(1);
  EXPECT_EQ(table->SortKey(), 0);
  EXPECT_EQ(table->text(1, 1), "3.14");
}

TEST_F(ReciprocalTables, AngleTableOfSilicon) {
  std::unique_ptr<TReciprocalAngleTable> table(new TReciprocalAngleTable(mSilicon->mSpecimen));
  EXPECT_EQ(table->windowTitle(), "Angles Between Reflections");
  ASSERT_EQ(table->Count(), 64);
  EXPECT_EQ(table->NumberOfRows(), 64);
  EXPECT_EQ(table->ColumnWidth(), 60);
  // The eight 111 reflections first; each opposite of another.
  int antiparallel = 0;
  for (int r = 0; r < 64; ++r) {
    EXPECT_EQ(table->text(r, r), "0");
    for (int c = 0; c < 8; ++c) antiparallel += r < 8 && table->text(r, c) == "180.00";
  }
  EXPECT_EQ(antiparallel, 8);
  const TVector first = table->Reflections()[0].hkl;
  EXPECT_EQ(std::fabs(first.x) + std::fabs(first.y) + std::fabs(first.z), 3.0);
  EXPECT_EQ(Label(*table, true, 1), QString::asprintf("%3d%3d%3d", int(first.x), int(first.y), int(first.z)));

  const QString path = TestTemporaryFolder() + "/angles.txt";
  ASSERT_TRUE(table->SaveContent(path));
  const QList<QByteArray> lines = ReadFile(path).split('\n');
  ASSERT_EQ(lines.size(), 66);
  EXPECT_TRUE(lines[0].startsWith("col/row\t" + Label(*table, false, 1).toLatin1() + "\t"));
  EXPECT_EQ(lines[0].count('\t'), 64);
  EXPECT_TRUE(lines[1].startsWith(Label(*table, true, 1).toLatin1() + "\t0\t"));
}

TEST_F(ReciprocalTables, PlaneCalculatorPairsEditsAndLattice) {
  auto cubic = OpenDocument("calculator_cube", parameter_dialog_fixtures::kCubic);
  ASSERT_NE(cubic, nullptr);
  std::unique_ptr<THKLCalculatorWindow> window(new THKLCalculatorWindow(cubic->mCrystal, nullptr));
  auto field = [&](const char* name) { return window->findChild<QLineEdit*>(name); };
  auto* list = window->findChild<QListWidget*>("listWidget");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(window->windowTitle(), "Angle / Plane Calculator");
  EXPECT_EQ(field("axisA")->text(), "4.0000");
  EXPECT_EQ(field("gamma")->text(), "90.00");
  EXPECT_EQ(field("length1")->text(), "0.2500");
  EXPECT_EQ(field("spacing2")->text(), "4.0000");
  ASSERT_EQ(list->count(), 4);
  QStringList zones;
  for (int i = 0; i < 4; ++i) {
    const QString line = list->item(i)->text();
    EXPECT_TRUE(line.contains("     90.00     ")) << line.toStdString();
    zones << line.right(10);
  }
  zones.sort();
  EXPECT_EQ(zones, (QStringList{"[ 0, 0, 1]", "[ 0, 0, 1]", "[ 0, 0,-1]", "[ 0, 0,-1]"}));
  EXPECT_EQ(list->item(0)->text(), " [ 1, 0, 0]     [ 0, 1, 0]     90.00     [ 0, 0, 1]");

  // Typing: each index counts at once and the field is rewritten; 10000 is
  // ignored; "01" reads as 1.
  field("h2")->selectAll();
  QTest::keyClicks(field("h2"), "1");
  QTest::keyClicks(field("l2"), "1");
  EXPECT_EQ(window->Reflection(1), (TVector{1, 1, 1, 0}));
  EXPECT_EQ(field("l2")->text(), "1");
  QTest::keyClicks(field("k1"), "1");
  QTest::keyClicks(field("l1"), "1");
  EXPECT_EQ(window->Reflection(0), (TVector{1, 1, 1, 0}));
  window->k1Edited("10000");
  EXPECT_EQ(window->Reflection(0), (TVector{1, 1, 1, 0}));
  EXPECT_EQ(list->count(), 4) << "angles change only on the button";
  window->findChild<QPushButton*>("calculateAngles")->click();
  EXPECT_EQ(list->count(), 48);
  window->l1Edited("-");
  EXPECT_EQ(window->Reflection(0), (TVector{1, 1, 0, 0}));
  EXPECT_EQ(field("l1")->text(), "0");
  EXPECT_EQ(field("length1")->text(), QString::asprintf("%.4f", std::sqrt(2.0) / 4.0));

  // 0 0 0 has no pairs (no angle that is not a number).
  window->h1Edited("0");
  window->k1Edited("0");
  window->findChild<QPushButton*>("calculateAngles")->click();
  EXPECT_EQ(list->count(), 0);

  // A new lattice changes only the window's copy; an emptied field is 0.
  field("axisA")->setText("2");
  field("axisB")->setText("");
  window->findChild<QPushButton*>("updateLattice")->click();
  EXPECT_EQ(field("axisA")->text(), "2.0000");
  EXPECT_EQ(field("axisB")->text(), "0.0000");
  EXPECT_EQ(cubic->mCrystal->mA, 4.0);
  field("axisB")->setText("4");
  window->findChild<QPushButton*>("updateLattice")->click();
  window->h2Edited("1");
  window->k2Edited("0");
  window->l2Edited("0");
  EXPECT_EQ(field("length2")->text(), "0.5000");
  SaveScreenshot(window.get(), "plane_calculator");
}

TEST_F(ReciprocalTables, AngleSearchMessagesTableAndSavedFormat) {
  CapturingMessageSink sink;
  gCurrentSimulation = nullptr;
  SearchForReciprocalAngle(nullptr);
  EXPECT_EQ(sink.messages(), QStringList{"There is no Simulation Object Selected"});

  gCurrentSimulation = mSilicon->mSimulation;
  ASSERT_NE(gCurrentSimulation, nullptr);
  // The dialog shows the criteria and stores them on OK; a letter reads as 0.
  gSearchMethod = 0;
  {
    TAngleSearchDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Search for Reflections based on Angles");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("angle")->text(), "45.00");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("ratio")->text(), "1.50");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("radioButton")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("checkBox")->isChecked());
    SaveScreenshot(&dialog, "angle_search_dialog");
    dialog.findChild<QLineEdit*>("angle")->setText("x");
    dialog.findChild<QLineEdit*>("spacing1")->setText("3.1");
    dialog.findChild<QRadioButton*>("radioButton_3")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(gSearchAngle, 0.0);
    EXPECT_EQ(gSearchVector1, 3.1);
    EXPECT_EQ(gSearchMethod, 2);
  }
  gSearchMethod = 0;
  gSearchAngle = 90.0;
  gToleranceAngle = 0.5;
  std::unique_ptr<TFindReciprocalAngleTable> table(FindMatchingAngles());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->windowTitle(), "Angle Search Result");
  EXPECT_EQ(table->RowCount(), 64);  // 111 and 220 give more than 64 pairs at 90 degrees
  EXPECT_EQ(Label(*table, false, 2), QString::fromUtf8("|d1| [Å]"));
  EXPECT_EQ(table->text(0, 0), "90.00");
  const QString rowLabel = Label(*table, true, 1);
  EXPECT_TRUE(QRegularExpression(R"(^\[( {0,2}-?\d){3}\] / \[( {0,2}-?\d){3}\]$)").match(rowLabel).hasMatch()) << rowLabel.toStdString();
  const QString path = TestTemporaryFolder() + "/angle_search.txt";
  ASSERT_TRUE(table->SaveContent(path));
  const QList<QByteArray> lines = ReadFile(path).split('\n');
  EXPECT_EQ(lines.value(0), "Reflection Pairs\tAngle [Deg.]\t|d1| [\xC5]\t|d2| [\xC5]\t|d1|/|d2|\tZone Axis");
  const QList<QByteArray> fields = lines.value(1).split('\t');
  ASSERT_EQ(fields.size(), 6);
  EXPECT_EQ(fields[0], rowLabel.toLatin1());
  EXPECT_EQ(fields[1], "90");  // EncodeNumber: a whole number as an integer
  EXPECT_EQ(fields[5].size(), 9);
  EXPECT_FALSE(fields[5].contains('['));
  EXPECT_FALSE(table->SaveContent(TestTemporaryFolder() + "/no/such/folder/a.txt"));
  SaveScreenshot(table.get(), "angle_search_result");

  // Nothing at 0.5 ± 0.2 degrees: (anti)parallel pairs count as 0 and 180.
  gSearchAngle = 0.5;
  gToleranceAngle = 0.2;
  EXPECT_EQ(FindMatchingAngles(), nullptr);
  EXPECT_EQ(sink.messages().last(), "Failed to find a matching angle for the given data");
  gSearchAngle = 45.0;
  gToleranceAngle = 5.0;
  gSearchVector1 = 2.0;
}

}  // namespace

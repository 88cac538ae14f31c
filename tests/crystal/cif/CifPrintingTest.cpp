// Diagnostic printing: the heading line, and the three print forms of a
// small block against committed text.

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <memory>
#include <string>

#include "crystal/cif/CifFile.h"
#include "crystal/cif/CifJoin.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PrintedBy(const std::function<void()>& print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

// A block of two categories: one row with a null and an esd relation, and
// a loop whose second column lacks its last value.
void FillPrintedBlock(CifDataBlock& block) {
  block._name = CifString("demo");
  block._fileName = CifString("demo.cif");
  block._dictionaryTitle = CifString("demo");
  block._errors.Append(CifString("ERROR: one"));
  block._warnings.Append(CifString("Warning: two"));
  CifCategory& cell = block._categories.AppendDefault();
  cell._name = CifString("cell");
  cell.keys.Append(CifString("_cell.entry_id"));
  for (const char* keyword : {"entry_id", "length_a", "angle_gamma"})
    cell._items.AppendDefault().SetKeyword("cell", keyword, nullptr);
  cell._items[0]._itemValues.Append(CifItemValue(1, CifString("demo")));
  cell._items[1]._itemValues.Append(CifItemValue(5.43));
  cell._items[1]._dataType = CifTypeDouble;
  cell._items[2]._itemValues.Append(CifItemValue(CifTypeDouble, 1, CifValueNull, nullptr));
  CifRelatedItem related;
  related._categoryIndex = 0;
  related._itemIndex = 2;
  related._name = CifString("_cell.angle_gamma");
  related._functionCode = CifString("associated_esd");
  cell._items[1]._itemRelated.Append(related);
  CifCategory& sites = block._categories.AppendDefault();
  sites._name = CifString("atom_site");
  sites._order = 1;
  for (const char* keyword : {"id", "type_symbol"}) sites._items.AppendDefault().SetKeyword("atom_site", keyword, nullptr);
  sites._items[0]._itemValues.Append(CifItemValue(1L));
  sites._items[0]._itemValues.Append(CifItemValue(2L));
  sites._items[1]._itemValues.Append(CifItemValue(1, CifString("Si")));
}

std::string CommittedPrint(const char* name) {
  QFile f(SourceTreePath(QString("tests/crystal/cif/fixtures/print/%1.txt").arg(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
}

}  // namespace

TEST(CifPrinting, PrintLineCases) {
  struct Case {
    const char* text;
    std::string printed;
  };
  const Case cases[] = {
      {"Data Block", "\n" + std::string(35, '-') + " Data Block " + std::string(35, '-') + "\n\n"},
      {nullptr, "\n" + std::string(80, '-') + "\n\n"},
      {"", "\n" + std::string(80, '-') + "\n\n"},
      {"Item 7", "\n" + std::string(37, '-') + " Item 7 " + std::string(37, '-') + "\n\n"},
      {"x123456789x123456789x123456789x123456789x123456789x123456789x123456789x1234567",
       "\n" + std::string(1, '-') + " x123456789x123456789x123456789x123456789x123456789x123456789x123456789x1234567 " +
           std::string(1, '-') + "\n\n"},
      {"x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789",
       "\n x123456789x123456789x123456789x123456789x123456789x123456789x123456789x123456789 \n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintedBy([&] { PrintLine(c.text); }), c.printed) << (c.text ? c.text : "null");
}

TEST(CifPrinting, ThreeFormsOfASmallBlock) {
  CifDataBlock block;
  FillPrintedBlock(block);
  EXPECT_EQ(PrintedBy([&] { block.Print(); }), CommittedPrint("demo_print"));
  EXPECT_EQ(PrintedBy([&] { block.PrintDetails(); }), CommittedPrint("demo_details"));
  // The loop's second column lacks row 1: it prints as null.
  const std::string table = PrintedBy([&] { block.PrintTable(); });
  EXPECT_EQ(table, CommittedPrint("demo_table"));
  EXPECT_NE(table.find("1\t\"2\"\t\"null\"\n"), std::string::npos) << table;
}

TEST(CifPrinting, QueryAndConditionTree) {
  CifJoin join;
  join.AddSelection(CifString("atom_site"), CifString("id"));
  join.AddSelection(CifString("cell"), CifString("length_a"));
  join.AddJoinTable(CifString("atom_site"));
  join.AddJoinTable(CifString("cell"));
  const CifItemValue five(1, CifString("5.0"));
  join.AddJoinCondition(JoinAnd, CifString("cell"), CifString("length_a"), CondGreaterEqual, &five);
  join.AddJoinCondition(JoinOr, CifString("atom_site"), CifString("label"), CondEqual, CifString("cell"),
                        CifString("entry_id"));
  join.AddJoinCondition(JoinAnd, CifString("atom_site"), CifString("occupancy"), CondIsNull, nullptr);
  join.AddJoinCondition(JoinAnd, CifString("atom_site"), CifString("type_symbol"), CondLike, nullptr);
  // An unknown joining word and a comparison past the last one.
  join.AddJoinCondition(7, CifString("cell"), CifString("volume"), 15, nullptr);
  const std::string printed = PrintedBy([&] { join.Print(); });
  EXPECT_EQ(printed, CommittedPrint("join"));
  EXPECT_EQ(printed.substr(0, printed.find('\n')), "Select _atom_site.id, _cell.length_a");

  int position = 0;
  std::unique_ptr<CifTree> tree(join.BuildConditionTree(&position));
  ASSERT_TRUE(tree);
  EXPECT_EQ(PrintedBy([&] { tree->Print(); }), CommittedPrint("join_tree"));
}

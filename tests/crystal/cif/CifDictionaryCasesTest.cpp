// The dictionary layer's cases on small hand-made DDL2 dictionaries
// (fixtures/dictionary), read against the shipped DDL2 core: records, keys,
// constructs, implicit items, value and block checks, key merging and esd
// columns.

#include <gtest/gtest.h>

#include <cctype>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "crystal/cif/CifFile.h"
#include "tests/support/TestPaths.h"

namespace {

std::string DictionaryFixture(const char* name) {
  return SourceTreePath(QString("tests/crystal/cif/fixtures/dictionary/") + name).toStdString();
}

std::string Messages(const ReVarCifArray<CifString>& list) {
  std::string text;
  for (unsigned i = 0; i < list.Count(); ++i) text += std::string(list[i].Text()) + "\n";
  return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The DDL2 core, then a small dictionary against it, both validating; then
// files against the small dictionary.
class MiniDictionary : public testing::Test {
protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    ASSERT_EQ(cif.ReadFile(QUORIN_CIF_DICTIONARIES "/ddl_core", nullptr, 1), 1);
    ASSERT_EQ(cif.ReadFile(DictionaryFixture("mini.dic").c_str(), cif._datablocks[0]._name.Text(), 1), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(cif._datablocks.Count(), 2u);
  }
  CifDataBlock& Mini() { return cif._datablocks[1]; }
  CifNameAttribute& Record(const char* name) {
    const int i = Mini()._nameAttributes.GetIndex(name);
    EXPECT_GE(i, 0) << name;
    return Mini()._nameAttributes[unsigned(i < 0 ? 0 : i)];
  }
  // Reads a data text against the small dictionary with validate 1 and
  // gives its block.
  CifDataBlock& ReadData(const QByteArray& text) {
    QFile file(dir.filePath("data.cif"));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    const unsigned before = cif._datablocks.Count();
    EXPECT_EQ(cif.ReadFile(dir.filePath("data.cif").toLocal8Bit().constData(), Mini()._name.Text(), 1), 1);
    EXPECT_EQ(cif._datablocks.Count(), before + 1);
    return cif._datablocks[before];
  }
  // Status and text of a value.
  static std::pair<int, std::string> Cell(CifDataBlock& block, const char* category, const char* keyword,
                                          unsigned row) {
    const int c = block.GetIndex(category);
    if (c < 0) return {-1, "<no category>"};
    CifCategory& table = block._categories[unsigned(c)];
    const int i = table.GetIndex(keyword);
    if (i < 0) return {-1, "<no column>"};
    CifDataItem& column = table._items[unsigned(i)];
    if (row >= column._itemValues.Count()) return {-1, "<no row>"};
    return {int(column._itemValues[row]._status), column._itemValues[row]._text.Text()};
  }

  CifFile cif;
  QTemporaryDir dir;
};

// A category of the given columns and rows, all character values; "?" is
// null.
CifCategory MakeCategory(const std::vector<const char*>& keywords, const std::vector<std::vector<const char*>>& rows) {
  CifCategory category;
  category.SetCategoryName("t");
  for (const char* keyword : keywords) {
    CifDataItem& item = category._items.AppendDefault();
    item.SetKeyword("t", keyword, nullptr);
    item._case = 0;
  }
  for (const auto& row : rows)
    for (size_t j = 0; j < row.size(); ++j) {
      CifItemValue& v = category._items[unsigned(j)]._itemValues.AppendDefault();
      if (std::string(row[j]) == "?")
        v.UpdateItemValue(unsigned(CifTypeString), 1, nullptr);
      else
        v.UpdateItemValue(unsigned(CifTypeString), 0, row[j]);
    }
  return category;
}

std::string ColumnText(CifCategory& category, unsigned column) {
  std::string text;
  CifDataItem& item = category._items[column];
  for (unsigned r = 0; r < item._itemValues.Count(); ++r) {
    if (r) text += "|";
    text += item._itemValues[r]._status == CifValueNull ? "?" : item._itemValues[r]._text.Text();
  }
  return text;
}

}  // namespace

TEST_F(MiniDictionary, RecordsConstructsKeysAndImplicitItems) {
  CifDataBlock& mini = Mini();
  EXPECT_STREQ(mini.GetDictionaryTitle()->Text(), "mini.dic");
  // Escapes: \101 is A, \18 the byte 1 (the 8 goes too), \t a tab, a final
  // backslash stays.
  ASSERT_GE(mini._constructs.Count(), 6u);
  EXPECT_EQ(std::string(mini._constructs[4].Text()), std::string("A\001x\tz\\"));
  EXPECT_EQ(std::string(mini._constructs[5].Text()), std::string("[^\n]*"));

  struct RecordCase {
    const char* name;
    int dataType, caseRule, constructIndex;
  } records[] = {{"_thing.kind", CifTypeString, 0, 1}, {"_THING.Label", CifTypeString, 1, 0},
                 {"_thing.x", CifTypeDouble, 1, 3},    {"_thing.n", CifTypeInteger, 1, 2},
                 {"_thing.old", CifTypeString, 1, -1}};
  for (const RecordCase& c : records) {
    CifNameAttribute& record = Record(c.name);
    EXPECT_EQ(record._dataType, c.dataType) << c.name;
    EXPECT_EQ(int(record._case), c.caseRule) << c.name;
    EXPECT_EQ(record._constructIndex, c.constructIndex) << c.name;
  }
  // The first structure row of a code: dimension 3 to the power 2.
  EXPECT_EQ(Record("_thing.m")._structureNumValue, 9);
  EXPECT_EQ(Record("_thing.m")._structureOrganization, 1);
  // The same numbers for one item, read from the structure rows' texts.
  {
    CifDataItem item;
    item.SetKeyword("thing", "m", nullptr);
    mini.GetItemStructureInfo(&item, CifString("thing"));
    EXPECT_EQ(item._structureNumValue, 9);
    EXPECT_EQ(item._structureOrganization, 1);
    CifDataItem unknown;
    unknown.SetKeyword("thing", "nowhere", nullptr);
    const auto before = unknown._structureNumValue;
    mini.GetItemStructureInfo(&unknown, CifString("thing"));
    EXPECT_EQ(unknown._structureNumValue, before);
  }
  ASSERT_TRUE(Record("_thing.flag")._defaultValue);
  EXPECT_STREQ(Record("_thing.flag")._defaultValue->_text.Text(), "no");
  // A child takes its parent's type and keeps its own name.
  EXPECT_EQ(Record("_part.thing_id")._dataType, CifTypeString);
  const std::string errors = Messages(mini._errors), warnings = Messages(mini._warnings);
  EXPECT_TRUE(Contains(errors, "\"Value 'yyyy-mm-dd' of item_type.code for item '_thing.old' is not recognized\""))
      << errors;
  // The frame left the item type's name implicit in every frame but one,
  // which gave it as n.a.
  EXPECT_TRUE(Contains(warnings, "Value for implicit mandatory item '_item_type.name' specified as n.a.")) << warnings;

  struct KeyCase {
    const char* category;
    std::vector<std::string> keys;
    bool none;
  } keyCases[] = {{"thing", {"id", "datablock_id"}, false}, {"nokeys", {"datablock_id"}, false}, {"datablock", {}, true}};
  for (const KeyCase& c : keyCases) {
    std::unique_ptr<ReVarCifArray<CifString>> keys(mini.BuildCategoryKeys(CifString(c.category)));
    if (c.none) {
      EXPECT_FALSE(keys) << c.category;
      continue;
    }
    ASSERT_TRUE(keys) << c.category;
    std::vector<std::string> got;
    for (unsigned k = 0; k < keys->Count(); ++k) got.push_back((*keys)[k].Text());
    EXPECT_EQ(got, c.keys) << c.category;
  }
}

TEST_F(MiniDictionary, ALinkCycleReadsWithoutHanging) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(cif.ReadFile(DictionaryFixture("cycle.dic").c_str(), cif._datablocks[0]._name.Text(), 1), 1);
  testing::internal::GetCapturedStdout();
  CifDataBlock& cycle = cif._datablocks[2];
  std::unique_ptr<ReVarCifArray<CifString>> parents(cycle.GetParentsName(CifString("_loop.a")));
  ASSERT_TRUE(parents);
  ASSERT_EQ(parents->Count(), 1u);
  EXPECT_STREQ((*parents)[0].Text(), "_loop.b");
  EXPECT_EQ(cycle._nameAttributes.Count(), 2u);
}

TEST_F(MiniDictionary, ValuesAreCheckedAndMarked) {
  QFile data(QString::fromStdString(DictionaryFixture("data.cif")));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  CifDataBlock& block = ReadData(data.readAll());
  const std::string errors = Messages(block._errors), warnings = Messages(block._warnings);
  struct Case {
    const char* category;
    const char* keyword;
    unsigned row;
    int status;
    const char* text;
  } cases[] = {
      // Enumerations: case-insensitive (uchar), blanks removed, and exact.
      {"thing", "kind", 0, 0, "ALPHA"},
      {"thing", "kind", 1, 0, "beta gamma"},
      {"thing", "kind", 2, CifNotInEnumeration, "delta"},
      {"thing", "label", 0, 0, "alpha"},
      {"thing", "label", 1, CifNotInEnumeration, "Alpha"},
      {"thing", "label", 2, 0, "Beta"},
      // Ranges: (0,0) admits 0, (0,.) what is above 0; bounds are exclusive.
      {"thing", "x", 0, 0, "0"},
      {"thing", "x", 1, 0, "0.5"},
      {"thing", "x", 2, CifOutOfRange, "-1"},
      {"thing", "x", 3, 0, "1.52(4)"},
      {"thing", "n", 0, 0, "5"},
      {"thing", "n", 1, CifOutOfRange, "0"},
      {"thing", "n", 2, CifOutOfRange, "-1"},
      // Defaults for ? and .
      {"thing", "flag", 0, 0, "no"},
      {"thing", "flag", 1, 0, "no"},
      {"thing", "flag", 2, 0, "yes"},
      // Parents: in one of two parents 1001, in none 10007.
      {"part", "thing_id", 0, CifMissingInParent, "t1"},
      {"part", "thing_id", 1, CifMissingInParent, "o1"},
      {"part", "thing_id", 2, CifNoParentValue, "zz"},
      {"part", "other_id", 0, 0, "o1"},
      // The esd of 1.52(4), in the units of its last digit.
      {"thing", "x_esd", 3, 0, "0.04"},
      {"thing", "x_esd", 0, CifValueNull, ""},
  };
  for (const Case& c : cases) {
    const auto [status, text] = Cell(block, c.category, c.keyword, c.row);
    EXPECT_EQ(status, c.status) << c.category << "." << c.keyword << " row " << c.row;
    EXPECT_EQ(text, c.text) << c.category << "." << c.keyword << " row " << c.row;
  }
  for (const char* message :
       {"\"Value 'delta' of item '_thing.kind' is not in enumeration list\"",
        "\"Value 'Alpha' of item '_thing.label' is not in enumeration list\"",
        "\"Value '-1.000000' of item '_thing.x' is out of item range\"",
        "\"Value 'zz' of item '_part.thing_id' does not exist in any parent item\""})
    EXPECT_TRUE(Contains(errors, message)) << message << "\n" << errors;
  EXPECT_TRUE(Contains(warnings, "\"Missing the parent item '_other.id' of item '_part.thing_id' with value 't1'\""))
      << warnings;
  // The value in no parent draws a warning per parent and one error.
  EXPECT_TRUE(Contains(warnings, "Missing the parent item '_thing.id' of item '_part.thing_id' with value 'zz'"));
  EXPECT_TRUE(Contains(warnings, "Missing the parent item '_other.id' of item '_part.thing_id' with value 'zz'"));
}

TEST_F(MiniDictionary, EsdColumnsInUnitsOfTheLastDigit) {
  CifDataBlock& block = ReadData(
      "data_esd\nloop_\n_thing.id\n_thing.x\n_thing.x_esd\n"
      "a 1.52(4) ?\nb 2.1 ?\nc 0.5(12) ?\nd 5.4307(2) ?\ne 1234(56) ?\nf 1.5(a) ?\ng 1.52(4) 7\nh 3(0.5) ?\n"
      "i 1e5.3(2) ?\n"
      "loop_\n_other.id\n'x (1)'\n");
  const auto column = [&](const char* keyword) {
    std::string text;
    for (unsigned r = 0; r < 9; ++r) {
      const auto [status, value] = Cell(block, "thing", keyword, r);
      text += (r ? "|" : "") + (status == CifValueNull ? std::string("?") : value);
    }
    return text;
  };
  EXPECT_EQ(column("x_esd"), "0.04|?|1.2|0.0002|56|?|7|0.5|?");  // i: a point after the exponent
  EXPECT_EQ(column("x"), "1.52(4)|2.1|0.5(12)|5.4307(2)|1234(56)|1.5(a)|1.52(4)|3(0.5)|1e5.3(2)");
  const std::string warnings = Messages(block._warnings);
  EXPECT_TRUE(Contains(warnings, "\"Duplicate Values '7' and '0.04' of item '_thing.x_esd'\"")) << warnings;
  // A character item gets no esd column and no warning.
  const int other = block.GetIndex("other");
  ASSERT_GE(other, 0);
  EXPECT_EQ(block._categories[unsigned(other)]._items.Count(), 2u);  // id and the block name
}

// Rows of a repeated key: merged into the first while a dictionary is read
// (merge set) when they agree wherever both have values, otherwise kept;
// a data file keeps them all.
TEST(CifCheckKeys, MergesDuplicatesAndReportsKeys) {
  const std::vector<const char*> columns = {"id", "datablock_id", "x"};
  CifString idKey("id"), blockKey("datablock_id");
  ReVarCifArray<CifString> keys;
  keys.Append(idKey);
  keys.Append(blockKey);
  struct Case {
    const char* name;
    std::vector<std::vector<const char*>> rows;
    int merge;
    std::string x;
    std::vector<std::string> messages;
  } cases[] = {
      {"earlier value kept", {{"a", "b", "2.0"}, {"a", "b", "?"}}, 1, "2.0",
       {"Duplicate key values 'a' of item 'id' are detected", "Duplicate key values 'b' of item 'datablock_id'"}},
      {"earlier null filled", {{"a", "b", "?"}, {"a", "b", "2.0"}}, 1, "2.0", {}},
      {"three rows", {{"a", "b", "2.0"}, {"A", "b", "?"}, {"a", "b", "?"}}, 1, "2.0", {}},
      {"disagreeing rows kept", {{"a", "b", "2.0"}, {"a", "b", "3.0"}}, 1, "2.0|3.0",
       {"Duplicate key values '3.0' of item '_t.x' are detected"}},
      {"a data file keeps its rows", {{"a", "b", "2.0"}, {"a", "b", "?"}}, 0, "2.0|?",
       {"Duplicate key values 'a' of item 'id' are detected"}},
      {"other keys stay", {{"a", "b", "1"}, {"c", "b", "2"}}, 1, "1|2", {}},
      {"a null key", {{"?", "b", "1"}}, 1, "1", {"\"Category key value of item '_t.id' is missing\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CifCategory category = MakeCategory(columns, c.rows);
    CifDataBlock messages;
    category.CheckKeys(&category, &keys, &messages, -1, c.merge);
    EXPECT_EQ(ColumnText(category, 2), c.x);
    const std::string text = Messages(messages._errors) + Messages(messages._warnings);
    for (const std::string& m : c.messages) EXPECT_TRUE(Contains(text, m)) << m << "\n" << text;
    if (c.messages.empty()) {
      EXPECT_EQ(messages._errors.Count(), 0u) << text;
    }
  }
  // Many rows, each key three times in any case (the table of first rows
  // fills and wraps): the later rows merge into the first of their key.
  {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
      std::string id = "Key" + std::to_string(i % 1000);
      if (i / 1000 == 1)
        for (char& c : id) c = char(std::toupper(static_cast<unsigned char>(c)));
      texts.push_back(id);
      texts.push_back(i < 1000 ? std::to_string(i) : "?");
    }
    std::vector<std::vector<const char*>> manyRows;
    for (int i = 0; i < 3000; ++i) manyRows.push_back({texts[2 * i].c_str(), "b", texts[2 * i + 1].c_str()});
    CifCategory many = MakeCategory(columns, manyRows);
    CifDataBlock quiet;
    many.CheckKeys(&many, &keys, &quiet, -1, 1);
    ASSERT_EQ(many.CountRows(), 1000);
    for (unsigned r : {0u, 1u, 517u, 999u}) {
      EXPECT_STREQ(many._items[0]._itemValues[r]._text.Text(), ("Key" + std::to_string(r)).c_str());
      EXPECT_STREQ(many._items[2]._itemValues[r]._text.Text(), std::to_string(r).c_str());
    }
  }
  // A missing key column: one error, the category unchanged.
  CifCategory lacking = MakeCategory({"datablock_id", "x"}, {{"b", "1"}, {"b", "1"}});
  CifDataBlock messages;
  lacking.CheckKeys(&lacking, &keys, &messages, -1, 1);
  EXPECT_EQ(ColumnText(lacking, 1), "1|1");
  EXPECT_EQ(Messages(messages._errors), "ERROR: Datablock() \"Category key '_t.id' is missing\"\n");
  // The block name alone as key never merges.
  ReVarCifArray<CifString> blockOnly;
  blockOnly.Append(blockKey);
  CifCategory rows = MakeCategory(columns, {{"a", "b", "1"}, {"c", "b", "?"}});
  rows.CheckKeys(&rows, &blockOnly, &messages, -1, 1);
  EXPECT_EQ(ColumnText(rows, 2), "1|?");
}

TEST_F(MiniDictionary, ConstructMismatchesNameWhereTheMatchEnds) {
  CifDataBlock& block = ReadData("data_c\nloop_\n_thing.id\n_thing.n\na abc\nb 12x\nc 7\n");
  EXPECT_EQ(Cell(block, "thing", "n", 0).first, CifConstructMismatch);
  EXPECT_EQ(Cell(block, "thing", "n", 1).first, CifConstructMismatch);
  EXPECT_EQ(Cell(block, "thing", "n", 2).first, CifValuePresent);
  const std::string errors = Messages(block._errors);
  EXPECT_TRUE(Contains(errors, "\"Value 'abc' of item '_thing.n' does not match regular expression [+-]?[0-9]+ 0 'a'\""))
      << errors;
  EXPECT_TRUE(Contains(errors, "\"Value '12x' of item '_thing.n' does not match regular expression [+-]?[0-9]+ 2 'x'\""))
      << errors;
}

// A DDL2 dictionary that describes itself: the frame columns become the
// items they stand for by their mandatory codes, or draw the messages.
TEST(CifSelfDescribingDictionary, ImplicitAndMandatoryItems) {
  CifFile cif;
  testing::internal::CaptureStdout();
  ASSERT_EQ(cif.ReadFile(DictionaryFixture("mini_ddl.dic").c_str(), nullptr, 1), 1);
  testing::internal::GetCapturedStdout();
  CifDataBlock& ddl = cif._datablocks[0];
  const std::string errors = Messages(ddl._errors);
  // Implicit: the item type's name is the item frame's name; the category
  // key's id the category frame's name.
  const int types = ddl.GetIndex("item_type");
  ASSERT_GE(types, 0);
  CifCategory& itemType = ddl._categories[unsigned(types)];
  const int name = itemType.GetIndex("name");
  ASSERT_GE(name, 0);
  EXPECT_EQ(itemType.GetIndex("temp.name"), -1);
  EXPECT_STREQ(itemType._items[unsigned(name)]._itemValues[0]._text.Text(), "_category.id");
  const int keys = ddl.GetIndex("category_key");
  ASSERT_GE(keys, 0);
  const int keyId = ddl._categories[unsigned(keys)].GetIndex("id");
  ASSERT_GE(keyId, 0);
  EXPECT_STREQ(ddl._categories[unsigned(keys)]._items[unsigned(keyId)]._itemValues[0]._text.Text(), "category");
  for (const char* message : {"\"Value for implicit mandatory item '_item_type.name' specified as n.a.\"",
                              "\"Value for mandatory item '_note.category_id' is missing\"",
                              "\"Mandatory code 'maybe' for item '_odd.name' is not recognized\""})
    EXPECT_TRUE(Contains(errors, message)) << message << "\n" << errors;
  // The core's own values are checked once it is whole.
  EXPECT_EQ(ddl._nameAttributes.GetIndex("_item.name") >= 0, true);
}

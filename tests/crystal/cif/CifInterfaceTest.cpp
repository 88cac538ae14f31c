// The flat function interface over its global file object: lookups by name
// and index with their failure codes, lists and their ownership, values
// read and replaced, relations, structures and matrices, error lists,
// schemas, and failures inside the library coming back as results.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "crystal/cif/CifInterface.h"
#include "crystal/cif/CifInterfaceSupport.h"
#include "tests/support/TestPaths.h"

namespace {

const char* kNull = "<null>";

// A caller-owned text as a string (kNull for none), released.
std::string Take(char* text) {
  std::string s = text ? text : kNull;
  std::free(text);
  return s;
}

// A caller-owned text list of count texts and extra more (the null after
// the last), released. The count is read after the call that sets it.
std::vector<std::string> Take(char** texts, const int& count, int extra = 0) {
  std::vector<std::string> list;
  for (int i = 0; texts && i < count + extra; ++i) list.push_back(Take(texts[i]));
  std::free(texts);
  return list;
}

std::vector<int> TakeIntegers(int* values, const int& count, int extra = 0) {
  std::vector<int> list(values, values ? values + count + extra : values);
  std::free(values);
  return list;
}

std::string Fixture(const char* name) {
  return SourceTreePath(QString("tests/crystal/cif/fixtures/") + name).toStdString();
}

std::string Captured(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

// The DDL2 core, a small dictionary against it (mini.dic: blocks 0 and 1)
// and data files against that, read with validation through the interface.
class CifInterface : public testing::Test {
protected:
  void SetUp() override {
    Captured([&] {
      ASSERT_EQ(cifInit(QUORIN_CIF_DICTIONARIES "/ddl_core", 1), 1);
      char* core = cifGetDataBlockName(0);
      ASSERT_EQ(cifReadFile(Fixture("dictionary/mini.dic").c_str(), core), 1);
      std::free(core);
    });
    ASSERT_EQ(cifCountDataBlocks(), 2);
  }
  void TearDown() override { cifFree(); }

  // Reads a data text against mini.dic; the index of its first block.
  int Read(const char* name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const int first = cifCountDataBlocks();
    Captured([&] { EXPECT_EQ(cifReadFile(path.toLocal8Bit().constData(), "mini.dic"), 1); });
    return first;
  }
  int ReadSample() {
    QFile file(QString::fromStdString(Fixture("dictionary/data.cif")));
    file.open(QIODevice::ReadOnly);
    return Read("data.cif", file.readAll());
  }
  std::string Path(const char* name) { return dir.filePath(name).toStdString(); }

  QTemporaryDir dir;
};

}  // namespace

// Every family answers its failure result when there is no file object,
// before cifInit and after cifFree, and nothing is printed but the line
// ends of the block printing.
TEST(CifInterfaceWithoutFile, EveryFamilyFails) {
  cifFree();
  char* text = reinterpret_cast<char*>(1);
  char** texts = reinterpret_cast<char**>(1);
  int* first = reinterpret_cast<int*>(1);
  int* second = reinterpret_cast<int*>(1);
  int count = 7, a = 7, b = 7, c = 7;
  const char* values[] = {"1"};
  struct Case {
    const char* what;
    std::function<bool()> fails;
  } cases[] = {
      {"cifReadFile", [] { return cifReadFile("x.cif", nullptr) == 0; }},
      {"cifCloseFile", [] { return cifCloseFile("x.cif") == 0; }},
      {"cifWriteFile", [] { return cifWriteFile("x.cif", "y.cif", 'w', 0, 0, nullptr, nullptr) == 0; }},
      {"cifCountDataBlocks", [] { return cifCountDataBlocks() == 0; }},
      {"cifGetDataBlockNames", [&] { return !cifGetDataBlockNames(&count) && count == 0; }},
      {"cifGetDataBlockIndex", [] { return cifGetDataBlockIndex("a") == -1; }},
      {"cifGetDataBlockFileOffset", [] { return cifGetDataBlockFileOffsetByIndex(0) == -1; }},
      {"cifAddDataBlock", [] { return cifAddDataBlockByIndex("new", 0) == -1; }},
      {"cifMergeDataBlocks", [] { return cifMergeDataBlocksByIndex("new", 0, 0) == -1; }},
      {"cifCountCategories", [] { return cifCountCategories("a") == 0; }},
      {"cifGetCategoryIndex", [] { return cifGetCategoryIndexByIndex(0, "a") == -1; }},
      {"cifGetColumn", [&] { return !cifGetColumnByIndex(&texts, 0, 0, 0, &count) && !texts && count == 0; }},
      {"cifAddCategory", [] { return cifAddCategoryByIndex("thing", 0) == -1; }},
      {"cifGetSubcategories", [&] { return !cifGetSubcategories("a", "atom_site", &count) && count == 0; }},
      {"cifConstructSchemas", [&] { return !cifConstructSchemas(&count) && !cifConstructSchema(0) && count == 0; }},
      {"cifGetItemName", [] { return !cifGetItemNameByIndex(0, 0, 0) && !cifGetItemName("a", "b", 0); }},
      {"cifGetItemNames", [&] { return !cifGetItemKeywordsByIndex(0, 0, &count) && count == 0; }},
      {"cifGetItemIndex",
       [] { return cifGetItemIndexByIndex(0, 0, "id") == -1 && cifGetItemIndexByName("a", "_b.c") == -1; }},
      {"cifGetItemValueByIndex", [&] { return cifGetItemValueByIndex(&text, 0, 0, 0, 0) == 10054 && !text; }},
      {"cifGetItemValue", [&] { return cifGetItemValue(&text, "a", "b", "c", 0) == 10052 && !text; }},
      {"cifGetItemValueByAlias", [&] { return cifGetItemValueByAlias(&text, 0, "_b.c", 0) == 10055 && !text; }},
      {"cifGetRow", [&] { return !cifGetRowByIndex(&texts, 0, 0, 0, &count) && !texts && count == 0; }},
      {"cifUpdateItemValue", [] { return cifUpdateItemValueByIndex("1", 0, 0, 0, 0) == 10054; }},
      {"cifGetItemCaseSensitivity", [] { return cifGetItemCaseSensitivity("a", "b", "c") == 10054; }},
      {"cifGetItemFileOffset", [] { return cifGetItemFileOffset(0, "_b.c") == -1; }},
      {"cifAddDataItem", [] { return cifAddDataItemByIndex("_b.c", 0, 0) == -1; }},
      {"cifAddRow", [] { return cifAddRowByIndex(0, 0) == -1; }},
      {"cifGetParentItemNames", [&] { return !cifGetParentItemNames("a", "b", "c", &count) && count == 0; }},
      {"cifGetParentIndexList",
       [&] { return cifGetParentIndexList("a", "b", "c", &first, &second, &count) == 0 && !first && !second; }},
      {"cifGetRelatedItemFunctionCode", [] { return !cifGetRelatedItemFunctionCodeByIndex(0, 0, 0, 0); }},
      {"cifGetParentRow",
       [&] {
         return !cifGetParentRow(&texts, &a, &b, &c, "a", "b", "c", 0, "v", &count) && a == -1 && b == -1 && c == -1;
       }},
      {"cifGetItemStructureNumValue", [] { return cifGetItemStructureNumValueByIndex(0, 0, 0) == 10054; }},
      {"cifGetMatrixItemValues", [&] { return cifGetMatrixItemValuesByIndex(&texts, 0, 0, 0, 0, &count) == 10054; }},
      {"cifUpdateMatrixItemValues", [&] { return cifUpdateMatrixItemValuesByIndex(values, 0, 0, 0, 0, 1) == 0; }},
      {"cifCountDataBlockErrors", [] { return cifCountDataBlockErrorsByIndex(0) == 0; }},
      {"cifGetDataBlockWarnings", [&] { return !cifGetDataBlockWarnings("a", &count) && count == 0; }},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& testCase : cases) {
      std::string printed;
      bool failed = false;
      printed = Captured([&] { failed = testCase.fails(); });
      EXPECT_TRUE(failed) << testCase.what;
      EXPECT_EQ(printed, "") << testCase.what;
    }
    EXPECT_EQ(Captured([] {
                cifFreeDataBlockErrors("a");
                cifDeleteDataBlockByIndex(0);
                cifSaveFile("x.cif");
                cifPrintDataBlockByIndex(0);
              }),
              "\n\n");
    // The second round: after a file object was made and freed again.
    Captured([] { cifInit(QUORIN_CIF_DICTIONARIES "/ddl_core", 0); });
    cifFree();
  }
}

TEST_F(CifInterface, InitStartsAfreshAndCloseFileDeletesTheFilesBlocks) {
  const int sample = ReadSample();
  EXPECT_EQ(sample, 2);
  // Six blocks, the fourth and sixth from one file.
  Read("a.cif", "data_a1\n_thing.id a1\n");
  Read("b.cif", "data_b1\n_thing.id b1\n");
  Read("a.cif", "data_a2\n_thing.id a2\n");
  ASSERT_EQ(cifCountDataBlocks(), 6);
  EXPECT_EQ(cifCloseFile(Path("A.cif").c_str()), 0) << "names compare with case";
  EXPECT_EQ(cifCloseFile(Path("a.cif").c_str()), 1);
  EXPECT_EQ(Take(cifGetDataBlockNames(nullptr), 4),
            (std::vector<std::string>{"mmcif_ddl.dic", "mini.dic", "sample", "b1"}));
  EXPECT_EQ(cifGetDataBlockDictionaryIndex("b1"), 1);
  EXPECT_EQ(cifCloseFile(Path("a.cif").c_str()), 0);

  Captured([] { EXPECT_EQ(cifInit(QUORIN_CIF_DICTIONARIES "/ddl_core", 1), 1); });
  EXPECT_EQ(cifCountDataBlocks(), 1);
}

TEST_F(CifInterface, BlocksAndCategoriesByNameAndIndex) {
  const int sample = ReadSample();
  int count = -1;
  const std::vector<std::string> names = Take(cifGetDataBlockNames(&count), 4);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names, (std::vector<std::string>{"mmcif_ddl.dic", "mini.dic", "sample", kNull}));
  EXPECT_EQ(cifGetDataBlockIndex("SAMPLE"), sample);
  EXPECT_EQ(cifGetDataBlockDictionaryIndex("sample"), 1);
  EXPECT_EQ(cifGetDataBlockDictionaryIndexByIndex(9), -1);
  EXPECT_EQ(Take(cifGetDataBlockDictionaryName("sample")), "mini.dic");
  EXPECT_EQ(Take(cifGetDataBlockDictionaryNameByIndex(3)), kNull);
  EXPECT_STREQ(cifGetDataBlockFileName("sample"), Path("data.cif").c_str());
  EXPECT_EQ(cifGetDataBlockFileNameByIndex(-1), nullptr);
  EXPECT_EQ(cifGetDataBlockFileOffset("sample"), 0);
  EXPECT_EQ(cifGetDataBlockFileOffset("none"), -1);

  EXPECT_EQ(cifCountCategories("sample"), 3);
  EXPECT_EQ(Take(cifGetCategoryNamesByIndex(sample, &count), 4),
            (std::vector<std::string>{"other", "part", "thing", kNull}));
  EXPECT_EQ(Take(cifGetCategoryName("sample", 2)), "thing");
  EXPECT_EQ(Take(cifGetCategoryNameByIndex(sample, 3)), kNull);
  EXPECT_EQ(cifGetCategoryIndex("sample", "THING"), 2);
  EXPECT_EQ(Take(cifGetCategoryKeys("sample", "thing", &count), count, 1),
            (std::vector<std::string>{"id", "datablock_id", kNull}));
  EXPECT_EQ(cifCountRows("sample", "thing"), 4);
  EXPECT_EQ(cifCountColumnsByIndex(sample, 2), cifCountColumns("sample", "thing"));
  EXPECT_GE(cifCountColumnsByIndex(sample, 2), 6);

  // A missing category by name leaves an error in that block; a missing
  // block stores nothing anywhere.
  const int errors = cifCountDataBlockErrorsByIndex(sample);
  EXPECT_EQ(cifGetCategoryIndex("sample", "nothing"), -1);
  EXPECT_EQ(cifCountRows("sample", "nothing"), 0);
  ASSERT_EQ(cifCountDataBlockErrorsByIndex(sample), errors + 2);
  EXPECT_NE(Take(cifGetDataBlockErrorByIndex(sample, errors)).find("\"Category 'nothing' does not exist\""),
            std::string::npos);
  std::vector<int> counts;
  for (int b = 0; b <= sample; ++b) counts.push_back(cifCountDataBlockErrorsByIndex(b));
  EXPECT_EQ(cifGetCategoryIndex("none", "thing"), -1);
  for (int b = 0; b <= sample; ++b) EXPECT_EQ(cifCountDataBlockErrorsByIndex(b), counts[unsigned(b)]) << b;
}

TEST_F(CifInterface, ColumnsAndRowsWithTheirStatuses) {
  Read("nulls.cif",
       "data_nulls\nloop_\n_thing.id\n_thing.label\n_thing.flag\n"
       "a ? ?\nb . .\nc alpha .\n");
  char** texts = nullptr;
  int count = -1;
  std::vector<int> statuses = TakeIntegers(cifGetColumn(&texts, "nulls", "thing", "label", &count), count);
  EXPECT_EQ(Take(texts, count), (std::vector<std::string>{"", "", "alpha"}));
  EXPECT_EQ(statuses, (std::vector<int>{1, 2, 0}));
  // An item with a default takes it for "?" and ".".
  statuses = TakeIntegers(cifGetColumn(&texts, "nulls", "thing", "flag", &count), count);
  EXPECT_EQ(Take(texts, count), (std::vector<std::string>{"no", "no", "no"}));
  EXPECT_EQ(cifGetColumn(&texts, "nulls", "thing", "nothing", &count), nullptr);
  EXPECT_EQ(texts, nullptr);
  EXPECT_EQ(count, 0);
  char* value = nullptr;
  EXPECT_EQ(cifGetItemValue(&value, "nulls", "thing", "label", 0), 1);
  EXPECT_EQ(Take(value), "");
  // A column without values gives empty arrays.
  const int nulls = cifGetDataBlockIndex("nulls");
  const int thing = cifGetCategoryIndex("nulls", "thing");
  cifinterface::Item(nulls, thing, 0)->_itemValues.DeleteAt(0, 3);
  int* none = cifGetColumnByIndex(&texts, nulls, thing, 0, &count);
  EXPECT_NE(none, nullptr);
  EXPECT_NE(texts, nullptr);
  EXPECT_EQ(count, 0);
  std::free(none);
  std::free(texts);

  const int sample = ReadSample();

  // A row across columns of unequal length: the short column has no value.
  const int id = cifGetItemIndex("sample", "thing", "id");
  ASSERT_GE(id, 0);
  cifinterface::Item(sample, cifGetCategoryIndex("sample", "thing"), id)->_itemValues.DeleteAt(3, 1);
  const int columns = cifCountColumns("sample", "thing");
  statuses = TakeIntegers(cifGetRow(&texts, "sample", "thing", 3, &count), columns + 1);
  EXPECT_EQ(count, columns);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts[count], nullptr);
  const std::vector<std::string> row = Take(texts, count);
  EXPECT_EQ(statuses[unsigned(id)], 10051);
  EXPECT_EQ(row[unsigned(id)], kNull);
  EXPECT_EQ(row[unsigned(cifGetItemIndex("sample", "thing", "label"))], "alpha");
  EXPECT_EQ(statuses[unsigned(columns)], 0);
  EXPECT_EQ(cifGetRowByIndex(&texts, sample, 7, 0, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(CifInterface, ItemsAndValues) {
  const int sample = ReadSample();
  const int thing = cifGetCategoryIndex("sample", "thing");
  const int x = cifGetItemIndexByIndex(sample, thing, "X");
  ASSERT_GE(x, 0);
  EXPECT_EQ(cifGetItemIndexByName("sample", "_THING.x"), x);
  EXPECT_EQ(Take(cifGetItemNameByIndex(sample, thing, x)), "_thing.x");
  EXPECT_EQ(Take(cifGetItemKeyword("sample", "thing", x)), "x");
  EXPECT_EQ(Take(cifGetItemAliasNameByIndex(sample, thing, x)), "") << "read under its own name";
  EXPECT_EQ(Take(cifGetItemDataTypeCode("sample", "thing", "x")), "float");
  EXPECT_EQ(Take(cifGetItemPrimitiveCodeByIndex(sample, thing, x)), "numb");
  EXPECT_EQ(Take(cifGetItemDefaultValue("sample", "thing", "flag")), "no");
  EXPECT_EQ(Take(cifGetItemDefaultValue("sample", "thing", "x")), kNull);
  EXPECT_EQ(cifGetItemCaseSensitivity("sample", "thing", "kind"), 0);
  EXPECT_EQ(cifGetItemCaseSensitivityByIndex(sample, thing, x), 1);
  int count = 0;
  const std::vector<std::string> names = Take(cifGetItemNames("sample", "thing", &count), count, 1);
  EXPECT_EQ(names[unsigned(x)], "_thing.x");
  EXPECT_EQ(names.back(), kNull);

  struct Lookup {
    const char* what;
    int status;
    std::string text;
    std::function<int(char**)> read;
  } lookups[] = {
      {"by indices", 0, "1.52(4)", [&](char** v) { return cifGetItemValueByIndex(v, sample, thing, x, 3); }},
      {"a value marked out of range", 10006, "-1",
       [&](char** v) { return cifGetItemValue(v, "sample", "Thing", "X", 2); }},
      {"by full name", 0, "0.5", [&](char** v) { return cifGetItemValueByAlias(v, sample, "_thing.x", 1); }},
      {"past the last row", 10051, kNull, [&](char** v) { return cifGetItemValueByIndex(v, sample, thing, x, 4); }},
      {"a negative row", 10051, kNull, [&](char** v) { return cifGetItemValueByIndex(v, sample, thing, x, -1); }},
      {"a bad item index", 10052, kNull, [&](char** v) { return cifGetItemValueByIndex(v, sample, thing, 99, 0); }},
      {"a bad category", 10053, kNull, [&](char** v) { return cifGetItemValueByIndex(v, sample, 9, 0, 0); }},
      {"a bad block", 10054, kNull, [&](char** v) { return cifGetItemValueByIndex(v, 9, 0, 0, 0); }},
      {"a block name that names none", 10052, kNull,
       [&](char** v) { return cifGetItemValue(v, "no", "thing", "x", 0); }},
      {"an unknown alias", 10055, kNull, [&](char** v) { return cifGetItemValueByAlias(v, sample, "_thing_x", 0); }},
  };
  for (const Lookup& lookup : lookups) {
    char* value = reinterpret_cast<char*>(1);
    EXPECT_EQ(lookup.read(&value), lookup.status) << lookup.what;
    EXPECT_EQ(Take(value), lookup.text) << lookup.what;
  }
  EXPECT_EQ(cifGetItemCaseSensitivity("no", "thing", "x"), 10054);
  EXPECT_EQ(cifGetItemCaseSensitivity("sample", "no", "x"), 10053);
  EXPECT_EQ(cifGetItemCaseSensitivity("sample", "thing", "no"), 10052);
}

// Replacing a value from a text: the item's own data type, and "?" and "."
// as null and not applicable whatever the type; an empty text takes the
// item's default.
TEST_F(CifInterface, UpdatedValuesKeepTheItemsType) {
  const int sample = ReadSample();
  const int thing = cifGetCategoryIndex("sample", "thing");
  struct Update {
    const char* keyword;
    const char* text;
    int status, dataType;
    const char* stored;
  } updates[] = {
      {"n", "12", 0, CifTypeInteger, "12"},      {"n", ".", 2, CifTypeInteger, ""},
      {"n", "?", 1, CifTypeInteger, ""},         {"x", "2.5", 0, CifTypeDouble, "2.5"},
      {"x", ".", 2, CifTypeDouble, ""},          {"kind", "?", 1, CifTypeString, ""},
      {"kind", ".", 2, CifTypeString, ""},       {"flag", "", 0, CifTypeString, "no"},
      {"flag", nullptr, 0, CifTypeString, "no"},
  };
  for (const Update& update : updates) {
    SCOPED_TRACE(std::string(update.keyword) + " '" + (update.text ? update.text : "null") + "'");
    EXPECT_LT(cifUpdateItemValue(update.text, "sample", "thing", update.keyword, 1), 10050);
    CifItemValue& cell =
        cifinterface::Item(sample, thing, cifGetItemIndex("sample", "thing", update.keyword))->_itemValues[1];
    EXPECT_EQ(int(cell._status), update.status);
    EXPECT_EQ(cell._dataType, update.dataType);
    EXPECT_STREQ(cell._text.Text(), update.stored);
    if (update.status == 0 && update.dataType == CifTypeInteger) EXPECT_EQ(cell.longVal, std::atoll(update.stored));
  }
  // An integer text that breaks the item's construct is marked.
  EXPECT_EQ(cifUpdateItemValueByIndex("1.5", sample, thing, cifGetItemIndex("sample", "thing", "n"), 0), 10020);
  EXPECT_EQ(cifUpdateItemValue("1", "none", "thing", "n", 0), 10052);
  EXPECT_EQ(cifUpdateItemValueByAlias("1", sample, "_thing.nothing", 0), 10055);
  // A text for an index that finds no item has no type to be read in.
  EXPECT_EQ(cifUpdateItemValueByIndex("1", 9, 0, 0, 0), 10004);
  EXPECT_EQ(cifUpdateItemValueByIndex("", 9, 0, 0, 0), 10054);
  EXPECT_EQ(cifUpdateItemValueByIndex("", sample, 9, 0, 0), 10053);
}

TEST_F(CifInterface, AddingGivesTheNewObjectsIndex) {
  const int sample = ReadSample();
  // Blocks are appended; categories take their sorted place.
  const int added = cifAddDataBlock("extra", "mini.dic");
  EXPECT_EQ(added, sample + 1);
  EXPECT_EQ(cifAddDataBlock("extra", "mini.dic"), -1);
  EXPECT_EQ(cifAddDataBlockByIndex("", 1), -1);
  EXPECT_EQ(cifAddCategory("thing", "extra"), 0);
  EXPECT_EQ(cifAddCategory("other", "extra"), 0);
  EXPECT_EQ(cifAddCategoryByIndex("part", added), 1);
  EXPECT_EQ(Take(cifGetCategoryNamesByIndex(added, nullptr), 3), (std::vector<std::string>{"other", "part", "thing"}));
  EXPECT_EQ(cifAddCategoryByIndex("", added), -1);
  EXPECT_EQ(cifAddCategoryByIndex("unknown", added), -1);

  // Items are appended; rows are added at the end of every column.
  const int columns = cifCountColumns("sample", "thing");
  EXPECT_EQ(cifAddDataItem("_thing.m", "sample", "thing"), columns);
  EXPECT_EQ(cifAddDataItem("_thing.unknown", "sample", "thing"), -1);
  EXPECT_NE(Take(cifGetDataBlockErrorByIndex(sample, cifCountDataBlockErrors("sample") - 1))
                .find("Add new column error: Item name '_thing.unknown' does "
                      "not exist in dictionary 'mini.dic'"),
            std::string::npos);
  EXPECT_EQ(cifCountRows("sample", "thing"), 4);
  EXPECT_EQ(cifAddRow("sample", "thing"), 4);
  EXPECT_EQ(cifAddRowByIndex(sample, cifGetCategoryIndex("sample", "thing")), 5);
  EXPECT_EQ(cifCountRows("sample", "thing"), 6);
  EXPECT_EQ(cifAddRowByIndex(sample, 9), -1);

  CifSchema* schema = cifConstructSchema(added + 1);
  EXPECT_EQ(schema, nullptr);
  schema = cifConstructSchema(added);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->numCategories, 3);
  EXPECT_STREQ(schema->categories[0].categoryName, "other");
  ASSERT_EQ(schema->categories[0].numItems, 1);
  EXPECT_STREQ(schema->categories[0].items[0].itemName, "datablock_id");
  EXPECT_EQ(schema->categories[0].items[0].itemNumber, 1);
  EXPECT_EQ(schema->categories[3].categoryName, nullptr);
  cifFreeSchema(schema);
}

TEST_F(CifInterface, SchemasOutlineTheBlocks) {
  const int sample = ReadSample();
  const int empty = cifAddDataBlock("empty", "mini.dic");
  CifSchema* schema = cifConstructSchema(empty);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->numCategories, 0);
  EXPECT_EQ(schema->categories, nullptr);
  cifFreeSchema(schema);

  const std::string longName(100, 'n');
  const int tiny = cifAddDataBlock(longName.c_str(), "mini.dic");
  ASSERT_GE(cifAddCategoryByIndex("other", tiny), 0);
  schema = cifConstructSchemaByAlias(tiny);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(std::string(schema->datablockName), longName.substr(0, 79));
  EXPECT_EQ(Captured([&] { cifPrintSchema(schema); }), "Datablock: " + longName.substr(0, 79) + "\n0 other\n\t0 \n");
  cifFreeSchema(schema);

  int count = 0;
  CifSchema** schemas = cifConstructSchemas(&count);
  ASSERT_EQ(count, 5);
  EXPECT_STREQ(schemas[sample]->datablockName, "sample");
  EXPECT_EQ(schemas[sample]->numCategories, 3);
  const CifSchemaCategory& thing = schemas[sample]->categories[2];
  EXPECT_STREQ(thing.categoryName, "thing");
  EXPECT_STREQ(thing.items[1].itemName, "kind");
  EXPECT_EQ(thing.items[1].itemNumber, 2);
  EXPECT_EQ(thing.items[thing.numItems].itemName, nullptr);
  const std::string printed = Captured([&] { cifPrintSchemas(schemas, count); });
  EXPECT_NE(printed.find("Datablock: sample\n0 other\n\t0 id\n"), std::string::npos) << printed;
  cifFreeSchemas(schemas, count);
  EXPECT_EQ(Captured([] { cifPrintSchema(nullptr); }), "");
}

TEST_F(CifInterface, RelationsOfAnItem) {
  ReadSample();
  int count = -1;
  EXPECT_EQ(Take(cifGetParentItemNames("sample", "part", "thing_id", &count), 3),
            (std::vector<std::string>{"_thing.id", "_other.id", kNull}));
  EXPECT_EQ(count, 2);
  char** none = cifGetParentItemNames("sample", "thing", "id", &count);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(none[0], nullptr);
  std::free(none);
  EXPECT_EQ(cifGetParentItemNames("sample", "part", "nothing", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Take(cifGetChildItemNames("sample", "other", "id", &count), 2),
            (std::vector<std::string>{"_part.thing_id", "_part.other_id"}));

  int* categories = nullptr;
  int* items = nullptr;
  ASSERT_EQ(cifGetParentIndexList("sample", "part", "thing_id", &categories, &items, &count), 1);
  EXPECT_EQ(TakeIntegers(categories, count, 1),
            (std::vector<int>{cifGetCategoryIndex("sample", "thing"), cifGetCategoryIndex("sample", "other"), 0}));
  EXPECT_EQ(TakeIntegers(items, count, 1),
            (std::vector<int>{cifGetItemIndex("sample", "thing", "id"), cifGetItemIndex("sample", "other", "id"), 0}));
  EXPECT_EQ(cifGetChildIndexList("sample", "nothing", "id", &categories, &items, &count), 0);
  EXPECT_EQ(categories, nullptr);
  EXPECT_EQ(items, nullptr);

  // Related items give their function code, found ignoring case.
  EXPECT_EQ(Take(cifGetRelatedItemNames("sample", "thing", "x", &count), 1),
            (std::vector<std::string>{"_thing.x_esd"}));
  EXPECT_EQ(Take(cifGetRelatedItemFunctionCode("sample", "thing", "x", "_THING.X_ESD")), "associated_esd");
  EXPECT_EQ(Take(cifGetRelatedItemFunctionCode("sample", "thing", "x", "_thing.y")), kNull);
  const int thing = cifGetCategoryIndex("sample", "thing");
  const int x = cifGetItemIndex("sample", "thing", "x");
  EXPECT_EQ(Take(cifGetRelatedItemFunctionCodeByIndex(2, thing, x, 0)), "associated_esd");
  EXPECT_EQ(Take(cifGetRelatedItemFunctionCodeByIndex(2, thing, x, 1)), kNull);
}

TEST_F(CifInterface, ParentAndChildRowsOfAKeyValue) {
  const int block = Read("rows.cif",
                         "data_rows\nloop_\n_thing.id\n_thing.label\na alpha\nb Beta\nc alpha\n"
                         "loop_\n_other.id\nb\n"
                         "loop_\n_part.id\n_part.thing_id\n_part.other_id\np1 c b\np2 a b\np3 c "
                         "b\np4 c b\n");
  const int thing = cifGetCategoryIndex("rows", "thing");
  const int part = cifGetCategoryIndex("rows", "part");
  char** texts = nullptr;
  int category = 7, item = 7, row = 7, count = 0;
  std::vector<int> statuses =
      TakeIntegers(cifGetParentRow(&texts, &category, &item, &row, "rows", "part", "thing_id", 0, "c", &count), count);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(category, thing);
  EXPECT_EQ(item, cifGetItemIndex("rows", "thing", "id"));
  std::vector<std::string> values = Take(texts, count);
  EXPECT_EQ(values[unsigned(cifGetItemIndex("rows", "thing", "label"))], "alpha");
  EXPECT_EQ(values[unsigned(item)], "c");

  // A value no row holds: the parent category's shape without values.
  statuses =
      TakeIntegers(cifGetParentRow(&texts, &category, &item, &row, "rows", "part", "thing_id", 0, "C", &count), count);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(category, thing);
  EXPECT_EQ(count, cifCountColumnsByIndex(block, thing));
  EXPECT_EQ(statuses, std::vector<int>(unsigned(count), 10051));
  EXPECT_EQ(Take(texts, count), std::vector<std::string>(unsigned(count), kNull));
  EXPECT_EQ(cifGetParentRow(&texts, &category, &item, &row, "rows", "part", "thing_id", 2, "c", &count), nullptr);
  EXPECT_EQ(row, -1);

  struct ChildCase {
    int occurrence;
    const char* value;
    int row, category;
    bool values;
  } children[] = {{2, "c", 2, part, true},
                  {1, "a", 1, part, true},
                  {4, "c", -1, part, false},
                  {0, "c", -1, part, false},
                  {1, "z", -1, -1, false}};
  for (const ChildCase& c : children) {
    SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.occurrence));
    statuses = TakeIntegers(
        cifGetChildRow(&texts, &category, &item, &row, c.occurrence, "rows", "thing", "id", 0, c.value, &count), count);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(category, c.category);
    values = Take(texts, count);
    if (c.category < 0) {
      EXPECT_EQ(count, 0);
      continue;
    }
    ASSERT_EQ(count, cifCountColumnsByIndex(block, part));
    EXPECT_EQ(values[unsigned(item)], c.values ? c.value : kNull);
    if (c.values) EXPECT_EQ(values[unsigned(cifGetItemIndex("rows", "part", "id"))], "p" + std::to_string(c.row + 1));
  }
}

TEST_F(CifInterface, StructuresAndMatrixValues) {
  const int block = Read("matrix.cif",
                         "data_matrix\nloop_\n_thing.id\n_thing.m\n_thing.x\n"
                         "t1 1 2 3 4 5 6 7 8 9 0.5\nt2 ? ? ? ? ? ? ? ? ? 1\n");
  const int thing = cifGetCategoryIndex("matrix", "thing");
  const int m = cifGetItemIndex("matrix", "thing", "m");
  const int x = cifGetItemIndex("matrix", "thing", "x");
  ASSERT_GE(m, 0);
  struct Attribute {
    const char* what;
    int expected;
    int value;
  } attributes[] = {
      {"elements", 9, cifGetItemStructureNumValue("matrix", "thing", "m")},
      {"dimension", 3, cifGetItemStructureDimensionByIndex(block, thing, m)},
      {"index", 2, cifGetItemStructureIndex("matrix", "thing", "m")},
      {"columnwise", 1, cifGetItemStructureOrganizationByIndex(block, thing, m)},
      {"plain item", 1, cifGetItemStructureNumValueByIndex(block, thing, x)},
      {"bad block", 10054, cifGetItemStructureDimensionByIndex(9, thing, m)},
      {"bad category", 10053, cifGetItemStructureIndexByIndex(block, 9, m)},
      {"bad item", 10052, cifGetItemStructureOrganizationByIndex(block, thing, 99)},
      {"block by name", 10054, cifGetItemStructureNumValue("none", "thing", "m")},
      {"keyword by name", 10052, cifGetItemStructureDimension("matrix", "thing", "none")},
  };
  for (const Attribute& a : attributes) EXPECT_EQ(a.value, a.expected) << a.what;

  char** texts = nullptr;
  int count = -1;
  EXPECT_EQ(cifGetMatrixItemValuesByIndex(&texts, block, thing, m, 0, &count), 0);
  EXPECT_EQ(Take(texts, count), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(cifGetMatrixItemValues(&texts, "matrix", "thing", "x", 1, &count), 0);
  EXPECT_EQ(Take(texts, count), (std::vector<std::string>{"1"}));
  EXPECT_EQ(cifGetMatrixItemValues(&texts, "none", "thing", "m", 0, &count), 10052);
  EXPECT_EQ(cifGetMatrixItemValuesByIndex(&texts, block, thing, m, 2, &count), 10051);
  EXPECT_EQ(texts, nullptr);
  EXPECT_EQ(count, 0);

  // Written and read again, the rows keep their elements and marks.
  EXPECT_EQ(cifWriteDataBlock(Path("written.cif").c_str(), 'w', "matrix", 0, 0, nullptr, nullptr), 1);
  Captured([&] { EXPECT_EQ(cifReadFile(Path("written.cif").c_str(), "mini.dic"), 1); });
  const int reread = cifCountDataBlocks() - 1;
  const int rereadThing = cifGetCategoryIndexByIndex(reread, "thing");
  const int rereadM = cifGetItemIndexByIndex(reread, rereadThing, "m");
  EXPECT_EQ(cifGetMatrixItemValuesByIndex(&texts, reread, rereadThing, rereadM, 0, &count), 0);
  EXPECT_EQ(Take(texts, count),
            (std::vector<std::string>{"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "8.0", "9.0"}));
  EXPECT_EQ(cifGetMatrixItemValuesByIndex(&texts, reread, rereadThing, rereadM, 1, &count), 1);
  char* value = nullptr;
  EXPECT_EQ(cifGetItemValue(&value, "matrix", "thing", "x", 1), 0);
  EXPECT_EQ(Take(value), "1");

  // One element by its subscripts; the bare keyword of a structured item
  // names no element.
  EXPECT_EQ(cifGetItemValue(&value, "matrix", "thing", "m[1][1]", 0), 0);
  EXPECT_EQ(Take(value), "1");
  EXPECT_EQ(cifGetItemValue(&value, "matrix", "thing", "m", 0), 10052);
  EXPECT_EQ(value, nullptr);

  // Fewer texts than elements make a shorter value; elements keep the
  // item's type, "." and "?" are not applicable and null.
  const char* four[] = {"1.5", ".", "?", "7"};
  EXPECT_LT(cifUpdateMatrixItemValues(four, "matrix", "thing", "m", 1, 4), 10050);
  EXPECT_EQ(cifGetMatrixItemValuesByIndex(&texts, block, thing, m, 1, &count), 0);
  EXPECT_EQ(Take(texts, count), (std::vector<std::string>{"1.5", "", "", "7"}));
  const CifItemValue& cell = cifinterface::Item(block, thing, m)->_itemValues[1];
  ASSERT_EQ(cell.SubValueCount(), 4u);
  EXPECT_EQ(int(cell.arrayVal->Data()[0]._dataType), CifTypeDouble);
  EXPECT_EQ(cell.arrayVal->Data()[0].doubleVal, 1.5);
  EXPECT_EQ(int(cell.arrayVal->Data()[1]._status), 2);
  EXPECT_EQ(int(cell.arrayVal->Data()[2]._status), 1);
  EXPECT_EQ(cifUpdateMatrixItemValuesByIndex(nullptr, block, thing, m, 1, 4), 0);
  EXPECT_EQ(cifUpdateMatrixItemValuesByIndex(four, block, thing, 99, 1, 4), 0);
  EXPECT_EQ(cifinterface::Item(block, thing, m)->_itemValues[1].SubValueCount(), 4u);
  // A plain item takes the first text as its value.
  const char* one[] = {"2.25"};
  EXPECT_LT(cifUpdateMatrixItemValuesByIndex(one, block, thing, x, 0, 1), 10050);
  EXPECT_EQ(cifinterface::Item(block, thing, x)->_itemValues[0].doubleVal, 2.25);
}

// The error and warning functions run the same cases on their two lists.
TEST_F(CifInterface, ErrorAndWarningLists) {
  const int sample = ReadSample();
  struct Family {
    ReVarCifArray<CifString> CifDataBlock::*list;
    int (*countByName)(const char*);
    char* (*atByIndex)(int, int);
    char** (*allByName)(const char*, int*);
    void (*removeByIndex)(int, int);
    void (*removeAll)(const char*);
  } families[] = {
      {&CifDataBlock::_errors, cifCountDataBlockErrors, cifGetDataBlockErrorByIndex, cifGetDataBlockErrors,
       cifFreeDataBlockErrorByIndex, cifFreeDataBlockErrors},
      {&CifDataBlock::_warnings, cifCountDataBlockWarnings, cifGetDataBlockWarningByIndex, cifGetDataBlockWarnings,
       cifFreeDataBlockWarningByIndex, cifFreeDataBlockWarnings},
  };
  for (const Family& f : families) {
    ReVarCifArray<CifString>& list = cifinterface::Block(sample)->*f.list;
    list.DeleteAt(0, list.Count());
    int count = -1;
    EXPECT_EQ(f.allByName("sample", &count), nullptr);
    EXPECT_EQ(count, 0);
    for (const char* text : {"first", "", "third"}) list.Append(CifString(text));
    EXPECT_EQ(f.countByName("sample"), 3);
    EXPECT_EQ(Take(f.allByName("sample", &count), 4), (std::vector<std::string>{"first", "", "third", kNull}));
    EXPECT_EQ(Take(f.atByIndex(sample, 1)), kNull) << "an empty text";
    EXPECT_EQ(Take(f.atByIndex(sample, 3)), kNull);
    f.removeByIndex(sample, 0);
    f.removeByIndex(sample, 5);
    f.removeByIndex(9, 0);
    EXPECT_EQ(f.countByName("sample"), 2);
    EXPECT_EQ(Take(f.atByIndex(sample, 1)), "third");
    f.removeAll("none");
    f.removeAll("sample");
    EXPECT_EQ(f.countByName("sample"), 0);
    EXPECT_EQ(f.countByName("none"), 0);
  }
}

TEST_F(CifInterface, PrintingABlock) {
  const int sample = ReadSample();
  EXPECT_EQ(Captured([] { cifPrintDataBlockByIndex(9); }), "\n\n");
  EXPECT_EQ(Captured([] { cifPrintDataBlockTable(-1); }), "\n\n\n\n");
  const std::string printed = Captured([&] { cifPrintDataBlock("sample"); });
  EXPECT_NE(printed.find("sample"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n");
  EXPECT_GT(Captured([&] { cifPrintDataBlockTable(sample); }).size(), 8u);
}

// A subscript out of range inside the library (a list of blocks that cannot
// grow) goes to the range-error hook, whose thrown text becomes an error of
// the block addressed and a failure result.
TEST_F(CifInterface, RangeErrorComesBackAsFailure) {
  ReVarCifArray<CifDataBlock>& blocks = theCifFiles->_datablocks;
  blocks.ShrinkToFit();
  const unsigned step = blocks.GrowStep();
  blocks.SetGrowStep(0);
  int merged = 0, added = 0;
  const int errorsBefore = cifCountDataBlockErrorsByIndex(1);
  const std::string printed = Captured([&] {
    added = cifAddDataBlockByIndex("more", 1);
    merged = cifMergeDataBlocks("both", "mini.dic", "mini.dic");
  });
  blocks.SetGrowStep(step);
  EXPECT_EQ(added, -1);
  EXPECT_EQ(merged, -1);
  EXPECT_NE(printed.find(" Subscript of CifArray 2 out of range"), std::string::npos) << printed;
  EXPECT_EQ(cifCountDataBlocks(), 2);
  int count = 0;
  const std::vector<std::string> errors = Take(cifGetDataBlockErrorsByIndex(1, &count), count);
  ASSERT_EQ(count, errorsBefore + 2);
  EXPECT_NE(errors.back().find("Datablock(mini.dic) \"Index out of range in reading CIF file\""), std::string::npos)
      << errors.back();
  // The interface goes on working.
  EXPECT_EQ(cifAddDataBlockByIndex("more", 1), 2);
}

// The dictionary queries and aliases on the shipped PDBx/mmCIF dictionary
// and a core CIF read against it.
class CifInterfaceShipped : public testing::Test {
protected:
  static void SetUpTestSuite() {
    Captured([] {
      cifInit(QUORIN_CIF_DICTIONARIES "/ddl_core", 1);
      cifReadFile(QUORIN_CIF_DICTIONARIES "/cif_mm.dic", "mmcif_ddl.dic");
      cifReadFile(Fixture("interface/magnesium.cif").c_str(), "mmcif_pdbx.dic");
    });
  }
  static void TearDownTestSuite() { cifFree(); }
  void SetUp() override { ASSERT_EQ(cifCountDataBlocks(), 3); }
};

TEST_F(CifInterfaceShipped, AliasesOfCoreNames) {
  const int cell = cifGetCategoryIndex("magnesium", "cell");
  const int a = cifGetItemIndexByName("magnesium", "_CELL_LENGTH_A");
  ASSERT_GE(a, 0);
  EXPECT_EQ(a, cifGetItemIndex("magnesium", "cell", "length_a"));
  EXPECT_EQ(Take(cifGetItemAliasNameByIndex(2, cell, a)), "_cell_length_a");
  EXPECT_EQ(Take(cifGetItemAliasName("magnesium", "cell", "length_a")), "_cell_length_a");
  int count = 0;
  const std::vector<std::string> aliases = Take(cifGetItemAliasNames("magnesium", "cell", &count), count);
  EXPECT_EQ(aliases[unsigned(a)], "_cell_length_a");
  char* value = nullptr;
  EXPECT_EQ(cifGetItemValueByAlias(&value, 2, "_cell_length_c", 0), 0);
  EXPECT_EQ(Take(value), "5.2108");
  EXPECT_EQ(cifUpdateItemValueByAlias("3.21", 2, "_cell_length_a", 0),
            cifUpdateItemValue("3.21", "magnesium", "cell", "length_a", 0));
  EXPECT_EQ(cifGetItemValue(&value, "magnesium", "cell", "length_a", 0), 0);
  EXPECT_EQ(Take(value), "3.21");

  CifSchema* schema = cifConstructSchemaByAlias(2);
  ASSERT_NE(schema, nullptr);
  EXPECT_STREQ(schema->categories[cell].items[a].itemName, "_cell_length_a");
  cifFreeSchema(schema);
}

TEST_F(CifInterfaceShipped, CategoryGroupsAndSubcategories) {
  int count = 0;
  std::vector<std::string> groups = Take(cifGetCategoryGroupsByIndex(1, &count), count);
  EXPECT_GT(count, 10);
  EXPECT_NE(std::find(groups.begin(), groups.end(), "atom_group"), groups.end());
  EXPECT_EQ(cifGetCategoryGroups("magnesium", &count), nullptr);
  EXPECT_EQ(count, 0);

  const std::vector<std::string> cellGroup =
      Take(cifGetCategoriesInCategoryGroup("mmcif_pdbx.dic", "cell_group", &count), count);
  EXPECT_NE(std::find(cellGroup.begin(), cellGroup.end(), "cell"), cellGroup.end());
  EXPECT_NE(std::find(cellGroup.begin(), cellGroup.end(), "cell_measurement"), cellGroup.end());

  std::vector<std::string> subcategories = Take(cifGetSubcategories("mmcif_pdbx.dic", "atom_site", &count), count);
  ASSERT_GE(count, 3);
  EXPECT_EQ(subcategories[0], "atom_site");
  EXPECT_NE(std::find(subcategories.begin(), subcategories.end(), "fractional_coordinate"), subcategories.end());
  EXPECT_EQ(Take(cifGetSubcategories("none", "atom_site", &count), count), std::vector<std::string>{"atom_site"});

  EXPECT_EQ(Take(cifGetItemNamesInSubcategory("mmcif_pdbx.dic", "atom_site", "fractional_coordinate", &count), count),
            (std::vector<std::string>{"_atom_site.fract_x", "_atom_site.fract_y", "_atom_site.fract_z"}));
  EXPECT_EQ(
      Take(cifGetItemKeywordsInSubcategory("mmcif_pdbx.dic", "atom_site", "fractional_coordinate", &count), count),
      (std::vector<std::string>{"fract_x", "fract_y", "fract_z"}));
  const std::vector<std::string> all =
      Take(cifGetItemNamesInSubcategory("mmcif_pdbx.dic", "atom_site", "atom_site", &count), count);
  EXPECT_GT(all.size(), 3u);
  EXPECT_EQ(cifGetItemNamesInSubcategory("mmcif_pdbx.dic", "cell", "fractional_coordinate", &count), nullptr);
  EXPECT_EQ(count, 0);
}

// The flat function interface on files, data blocks and categories, the
// dictionary queries over category groups and subcategories, and schemas.

#include <cstdio>
#include <memory>

#include "crystal/cif/CifInterfaceSupport.h"

CifFile* theCifFiles = nullptr;
int theValidateFlag = 0;

using namespace cifinterface;

void cifinterface::StoreThrown(int block, const char* text) {
  CifDataBlock* b = Block(block);
  if (!b) return;
  try {
    b->ErrorMessage(1, -1, text ? text : "");
  } catch (...) {
    // Nothing more can be recorded.
  }
}

namespace {

// The block names found or -1, without touching a missing file object.
int NamedBlock(const char* name) { return BlockIndex(name); }

char* BlockNameCopy(int block) {
  CifDataBlock* b = Block(block);
  return b ? CopyText(b->_name) : nullptr;
}

}  // namespace

// ---- lifecycle and files ----

int cifInit(const char* fileName, int validate) {
  theValidateFlag = validate;
  delete theCifFiles;
  theCifFiles = nullptr;
  try {
    theCifFiles = new CifFile;
  } catch (...) {
    return 0;
  }
  return Guarded(0, 0, [&] { return theCifFiles->ReadFile(fileName, nullptr, validate); });
}

void cifFree(void) {
  delete theCifFiles;
  theCifFiles = nullptr;
}

int cifReadFile(const char* fileName, const char* dictionaryBlockName) {
  return Guarded(NamedBlock(dictionaryBlockName), 0,
                 [&] { return theCifFiles->ReadFile(fileName, dictionaryBlockName, theValidateFlag); });
}

int cifCloseFile(const char* fileName) {
  return Guarded(-1, 0, [&] {
    if (!fileName) return 0;
    int deleted = 0;
    for (int i = int(theCifFiles->_datablocks.Count()) - 1; i >= 0; --i)
      if (std::strcmp(theCifFiles->_datablocks.Data()[i]._fileName.Text(), fileName) == 0) {
        theCifFiles->DeleteDataBlock(i);
        deleted = 1;
      }
    return deleted;
  });
}

void cifSaveFile(const char* fileName) {
  GuardedCall(-1, [&] { theCifFiles->PermanentWrite(fileName); });
}

int cifWriteFile(const char* sourceFileName, const char* outputFileName, int mode, int withComments, int separateEsd,
                 const char* aliasDictionary, const char* aliasVersion) {
  if (!sourceFileName) sourceFileName = outputFileName;
  if (!outputFileName) outputFileName = sourceFileName;
  return Guarded(-1, 0, [&] {
    return theCifFiles->WriteFile(sourceFileName, outputFileName, char(mode), withComments, separateEsd,
                                  aliasDictionary, aliasVersion);
  });
}

int cifWriteDataBlock(const char* outputFileName, int mode, const char* blockName, int withComments, int separateEsd,
                      const char* aliasDictionary, const char* aliasVersion) {
  return Guarded(NamedBlock(blockName), 0, [&] {
    return theCifFiles->WriteDataBlock(outputFileName, char(mode), blockName, withComments, separateEsd,
                                       aliasDictionary, aliasVersion);
  });
}

// ---- data blocks ----

int cifCountDataBlocks(void) {
  return Guarded(-1, 0, [] { return int(theCifFiles->_datablocks.Count()); });
}

char** cifGetDataBlockNames(int* count) {
  if (count) *count = 0;
  return Guarded(-1, static_cast<char**>(nullptr), [&]() -> char** {
    if (theCifFiles->_datablocks.Count() == 0) return nullptr;
    TextList names;
    for (unsigned i = 0; i < theCifFiles->_datablocks.Count(); ++i) names.Add(theCifFiles->_datablocks.Data()[i]._name);
    return names.Release(count, true);
  });
}

char* cifGetDataBlockName(int block) {
  return Guarded(block, static_cast<char*>(nullptr), [&] { return BlockNameCopy(block); });
}

int cifGetDataBlockIndex(const char* block) {
  return Guarded(-1, -1, [&] { return NamedBlock(block); });
}

int cifGetDataBlockDictionaryIndexByIndex(int block) {
  return Guarded(block, -1, [&] {
    CifDataBlock* b = Block(block);
    return b ? b->_dictionaryIndex : -1;
  });
}

int cifGetDataBlockDictionaryIndex(const char* block) {
  return cifGetDataBlockDictionaryIndexByIndex(NamedBlock(block));
}

char* cifGetDataBlockDictionaryNameByIndex(int block) {
  return Guarded(block, static_cast<char*>(nullptr), [&]() -> char* {
    CifDataBlock* dictionary = DictionaryOf(block);
    return dictionary ? CopyText(dictionary->_name) : nullptr;
  });
}

char* cifGetDataBlockDictionaryName(const char* block) {
  return cifGetDataBlockDictionaryNameByIndex(NamedBlock(block));
}

const char* cifGetDataBlockFileNameByIndex(int block) {
  return Guarded(block, static_cast<const char*>(nullptr), [&]() -> const char* {
    CifDataBlock* b = Block(block);
    return b ? b->_fileName.Text() : nullptr;
  });
}

const char* cifGetDataBlockFileName(const char* block) { return cifGetDataBlockFileNameByIndex(NamedBlock(block)); }

int64_t cifGetDataBlockFileOffsetByIndex(int block) {
  return Guarded(block, int64_t(-1), [&] {
    CifDataBlock* b = Block(block);
    return b ? b->_fileOffset : int64_t(-1);
  });
}

int64_t cifGetDataBlockFileOffset(const char* block) { return cifGetDataBlockFileOffsetByIndex(NamedBlock(block)); }

int cifMergeDataBlocksByIndex(const char* newBlock, int first, int second) {
  return Guarded(first, -1, [&] { return theCifFiles->MergeDataBlock(newBlock, first, second); });
}

int cifMergeDataBlocks(const char* newBlock, const char* first, const char* second) {
  return cifMergeDataBlocksByIndex(newBlock, NamedBlock(first), NamedBlock(second));
}

void cifDeleteDataBlockByIndex(int block) {
  GuardedCall(-1, [&] { theCifFiles->DeleteDataBlock(block); });
}

void cifDeleteDataBlock(const char* block) { cifDeleteDataBlockByIndex(NamedBlock(block)); }

int cifCheckDataBlockByIndex(int block) {
  return Guarded(block, 0, [&] { return Block(block) ? theCifFiles->CheckDataBlock(block) : 0; });
}

int cifCheckDataBlock(const char* block) { return cifCheckDataBlockByIndex(NamedBlock(block)); }

int cifAddDataBlockByIndex(const char* newBlock, int dictionaryBlock) {
  return Guarded(dictionaryBlock, -1, [&] {
    if (!theCifFiles->AddDatablock(dictionaryBlock, newBlock)) return -1;
    return int(theCifFiles->_datablocks.Count()) - 1;
  });
}

int cifAddDataBlock(const char* newBlock, const char* dictionaryBlock) {
  return cifAddDataBlockByIndex(newBlock, NamedBlock(dictionaryBlock));
}

// ---- categories ----

int cifCountCategoriesByIndex(int block) {
  return Guarded(block, 0, [&] {
    CifDataBlock* b = Block(block);
    return b ? int(b->_categories.Count()) : 0;
  });
}

int cifCountCategories(const char* block) { return cifCountCategoriesByIndex(NamedBlock(block)); }

char* cifGetCategoryNameByIndex(int block, int category) {
  return Guarded(block, static_cast<char*>(nullptr), [&]() -> char* {
    CifCategory* c = Category(block, category);
    return c ? CopyText(c->_name) : nullptr;
  });
}

char* cifGetCategoryName(const char* block, int category) {
  return cifGetCategoryNameByIndex(NamedBlock(block), category);
}

char** cifGetCategoryNamesByIndex(int block, int* count) {
  if (count) *count = 0;
  return Guarded(block, static_cast<char**>(nullptr), [&]() -> char** {
    CifDataBlock* b = Block(block);
    if (!b || b->_categories.Count() == 0) return nullptr;
    TextList names;
    for (unsigned c = 0; c < b->_categories.Count(); ++c) names.Add(b->_categories.Data()[c]._name);
    return names.Release(count, true);
  });
}

char** cifGetCategoryNames(const char* block, int* count) {
  return cifGetCategoryNamesByIndex(NamedBlock(block), count);
}

int cifGetCategoryIndexByIndex(int block, const char* category) {
  return Guarded(block, -1, [&] {
    CifDataBlock* b = Block(block);
    const int found = b ? b->GetIndex(category) : -1;
    if (found >= 0 || !b) return found;
    CifString message("Category '");
    message += category ? category : "";
    message += "' does not exist";
    b->ErrorMessage(1, -1, message.Text());
    return -1;
  });
}

int cifGetCategoryIndex(const char* block, const char* category) {
  return cifGetCategoryIndexByIndex(NamedBlock(block), category);
}

char** cifGetCategoryKeysByIndex(int block, int category, int* count) {
  if (count) *count = 0;
  return Guarded(block, static_cast<char**>(nullptr), [&]() -> char** {
    CifCategory* c = Category(block, category);
    if (!c || c->keys.Count() == 0) return nullptr;
    TextList keys;
    for (unsigned k = 0; k < c->keys.Count(); ++k) keys.Add(c->keys.Data()[k]);
    return keys.Release(count, true);
  });
}

char** cifGetCategoryKeys(const char* block, const char* category, int* count) {
  if (count) *count = 0;
  const int b = NamedBlock(block);
  return cifGetCategoryKeysByIndex(b, cifGetCategoryIndexByIndex(b, category), count);
}

int cifCountRowsByIndex(int block, int category) {
  return Guarded(block, 0, [&] {
    CifCategory* c = Category(block, category);
    return c ? c->CountRows() : 0;
  });
}

int cifCountRows(const char* block, const char* category) {
  const int b = NamedBlock(block);
  return cifCountRowsByIndex(b, cifGetCategoryIndexByIndex(b, category));
}

int cifCountColumnsByIndex(int block, int category) {
  return Guarded(block, 0, [&] {
    CifCategory* c = Category(block, category);
    return c ? int(c->_items.Count()) : 0;
  });
}

int cifCountColumns(const char* block, const char* category) {
  const int b = NamedBlock(block);
  return cifCountColumnsByIndex(b, cifGetCategoryIndexByIndex(b, category));
}

int* cifGetColumnByIndex(char*** values, int block, int category, int item, int* count) {
  if (values) *values = nullptr;
  if (count) *count = 0;
  return Guarded(block, static_cast<int*>(nullptr), [&]() -> int* {
    CifDataBlock* b = Block(block);
    ReVarCifArray<CifItemValue>* column = b ? b->GetColumnItemValues(category, item) : nullptr;
    if (!column) return nullptr;
    const unsigned n = column->Count();
    TextList texts;
    std::unique_ptr<int, decltype(&std::free)> statuses(NewIntegers(n), &std::free);
    for (unsigned r = 0; r < n; ++r) {
      texts.Add(column->Data()[r]._text);
      statuses.get()[r] = int(column->Data()[r]._status);
    }
    texts.HandOver(values, count, false);
    return statuses.release();
  });
}

int* cifGetColumn(char*** values, const char* block, const char* category, const char* keyword, int* count) {
  if (values) *values = nullptr;
  if (count) *count = 0;
  const int b = NamedBlock(block);
  int c = -1, i = -1;
  if (!TableItem(b, category, keyword, &c, &i)) return nullptr;
  return cifGetColumnByIndex(values, b, c, i, count);
}

char** cifGetCategoryGroupsByIndex(int block, int* count) {
  if (count) *count = 0;
  return Guarded(block, static_cast<char**>(nullptr), [&]() -> char** {
    CifDataBlock* b = Block(block);
    int c = -1, i = -1;
    if (!b || !TableIndex(b->GetTableIndex("category_group_list", "id"), &c, &i)) return nullptr;
    char** texts = nullptr;
    int n = 0;
    std::free(cifGetColumnByIndex(&texts, block, c, i, &n));
    if (count) *count = n;
    return texts;
  });
}

char** cifGetCategoryGroups(const char* block, int* count) {
  return cifGetCategoryGroupsByIndex(NamedBlock(block), count);
}

int cifAddCategoryByIndex(const char* newCategory, int block) {
  return Guarded(block, -1, [&] {
    if (!theCifFiles->AddCategory(block, newCategory)) return -1;
    // Categories stay sorted by name: the new one's place is looked up.
    return Block(block)->GetIndex(newCategory);
  });
}

int cifAddCategory(const char* newCategory, const char* block) {
  return cifAddCategoryByIndex(newCategory, NamedBlock(block));
}

// ---- dictionary queries ----

namespace {

// Whether a full item name belongs to a category: "_" (not tested), the
// category name, "." and at least one more character.
bool ItemOfCategory(const CifString& itemName, const char* category) {
  const unsigned length = unsigned(std::strlen(category));
  return itemName.Length() > length + 2 && CompareNoCase(itemName.Text() + 1, category, length) == 0 &&
         itemName.Text()[length + 1] == '.';
}

// The value of column at row when its status is 0, else null.
const CifString* PresentText(CifDataItem& column, int row) {
  CifString* text = nullptr;
  if (column.GetItemValue(row, &text, 0) != CifValuePresent) return nullptr;
  return text;
}

// The "id" and "name" columns of the block's item_sub_category, or false.
bool SubcategoryColumns(CifDataBlock* b, CifDataItem** ids, CifDataItem** names, CifCategory** table) {
  int ic = -1, ii = -1, nc = -1, ni = -1;
  const bool idFound = TableIndex(b->GetTableIndex("item_sub_category", "id"), &ic, &ii);
  const bool nameFound = TableIndex(b->GetTableIndex("item_sub_category", "name"), &nc, &ni);
  if (!idFound || !nameFound) return false;
  *table = &b->_categories.Data()[ic];
  *ids = &(*table)->_items.Data()[ii];
  *names = &(*table)->_items.Data()[ni];
  return true;
}

// The items of a category that the dictionary lists under a subcategory
// (every listed item when the subcategory is the category itself), as full
// names or keywords.
char** ItemsInSubcategory(const char* block, const char* category, const char* subcategory, int* count, bool keywords) {
  if (count) *count = 0;
  const int b = NamedBlock(block);
  return Guarded(b, static_cast<char**>(nullptr), [&]() -> char** {
    CifDataBlock* blockFound = Block(b);
    CifDataItem *ids = nullptr, *names = nullptr;
    CifCategory* table = nullptr;
    if (!category || !blockFound || !SubcategoryColumns(blockFound, &ids, &names, &table)) return nullptr;
    const bool everyId = subcategory && std::strcmp(category, subcategory) == 0;
    const CifString wanted(subcategory ? subcategory : "");
    TextList found;
    const unsigned prefix = unsigned(std::strlen(category)) + 2;
    for (int r = 0; r < table->CountRows(); ++r) {
      const CifString* id = PresentText(*ids, r);
      if (!id || (!everyId && Compare(*id, wanted) != 0)) continue;
      const CifString* name = PresentText(*names, r);
      if (!name || !ItemOfCategory(*name, category)) continue;
      if (keywords)
        found.Add(CopyText(name->Text() + prefix, name->Length() - prefix));
      else
        found.Add(*name);
    }
    if (found.Size() == 0) return nullptr;
    return found.Release(count, false);
  });
}

}  // namespace

char** cifGetCategoriesInCategoryGroup(const char* block, const char* group, int* count) {
  if (count) *count = 0;
  const int b = NamedBlock(block);
  return Guarded(b, static_cast<char**>(nullptr), [&]() -> char** {
    CifDataBlock* blockFound = Block(b);
    if (!blockFound) return nullptr;
    const CifItemValue value(CifTypeString, 0, CifValuePresent, group ? group : "");
    std::unique_ptr<CifCategory> table(
        blockFound->GetItemAttribute(&value, CifString("id"), CifString("category_group"), CifString("category_id")));
    if (!table) return nullptr;
    CifString column;
    JoinCategoryItemName("category_group", "category_id", &column);
    const int j = table->GetIndex(column.Text());
    TextList names;
    for (int r = 0; r < table->CountRows(); ++r) {
      const CifString* text = j >= 0 ? PresentText(table->_items.Data()[j], r) : nullptr;
      names.Add(text ? CopyText(*text) : CopyText(""));
    }
    return names.Release(count, false);
  });
}

char** cifGetSubcategories(const char* block, const char* category, int* count) {
  if (count) *count = 0;
  if (!category) return nullptr;
  const int b = NamedBlock(block);
  return Guarded(b, static_cast<char**>(nullptr), [&]() -> char** {
    TextList found;
    found.Add(CopyText(category));
    CifDataBlock* blockFound = Block(b);
    CifDataItem *ids = nullptr, *names = nullptr;
    CifCategory* table = nullptr;
    if (blockFound && SubcategoryColumns(blockFound, &ids, &names, &table)) {
      for (int r = 0; r < table->CountRows(); ++r) {
        const CifString* name = PresentText(*names, r);
        if (!name || !ItemOfCategory(*name, category)) continue;
        const CifString* id = PresentText(*ids, r);
        if (!id) continue;
        bool known = false;
        for (unsigned k = 0; k < found.Size() && !known; ++k) known = std::strcmp(found[k], id->Text()) == 0;
        if (!known) found.Add(*id);
      }
    }
    return found.Release(count, false);
  });
}

char** cifGetItemNamesInSubcategory(const char* block, const char* category, const char* subcategory, int* count) {
  return ItemsInSubcategory(block, category, subcategory, count, false);
}

char** cifGetItemKeywordsInSubcategory(const char* block, const char* category, const char* subcategory, int* count) {
  return ItemsInSubcategory(block, category, subcategory, count, true);
}

// ---- schemas ----

namespace {

void FreeSchemaContent(CifSchema* schema) {
  if (!schema->categories) return;
  for (int c = 0; c < schema->numCategories; ++c) {
    CifSchemaCategory& category = schema->categories[c];
    if (category.items)
      for (int i = 0; i < category.numItems; ++i) std::free(category.items[i].itemName);
    std::free(category.items);
    std::free(category.categoryName);
  }
  std::free(schema->categories);
}

struct SchemaOwner {
  CifSchema* schema;
  ~SchemaOwner() { cifFreeSchema(schema); }
};

template <class Zeroed>
Zeroed* NewZeroed(size_t n) {
  auto* records = static_cast<Zeroed*>(std::calloc(n, sizeof(Zeroed)));
  if (!records) throw std::bad_alloc();
  return records;
}

CifSchema* ConstructSchema(int block, bool byAlias) {
  return Guarded(block, static_cast<CifSchema*>(nullptr), [&]() -> CifSchema* {
    CifDataBlock* b = Block(block);
    if (!b) return nullptr;
    SchemaOwner owner{NewZeroed<CifSchema>(1)};
    CifSchema* schema = owner.schema;
    const unsigned nameLength = b->_name.Length() < sizeof schema->datablockName - 1
                                    ? b->_name.Length()
                                    : unsigned(sizeof schema->datablockName - 1);
    std::memcpy(schema->datablockName, b->_name.Text(), nameLength);
    const unsigned n = b->_categories.Count();
    if (n == 0) {
      owner.schema = nullptr;
      return schema;
    }
    schema->categories = NewZeroed<CifSchemaCategory>(n + 1);
    schema->numCategories = int(n);
    for (unsigned c = 0; c < n; ++c) {
      CifCategory& category = b->_categories.Data()[c];
      CifSchemaCategory& record = schema->categories[c];
      record.categoryName = CopyText(category._name);
      const unsigned items = category._items.Count();
      if (items == 0 && !byAlias) continue;
      record.items = NewZeroed<CifSchemaItem>(items + 1);
      record.numItems = int(items);
      for (unsigned i = 0; i < items; ++i) {
        CifDataItem& item = category._items.Data()[i];
        const CifAlias* alias = byAlias ? b->GetItemAliasName(int(c), int(i), nullptr, nullptr) : nullptr;
        record.items[i].itemName = CopyText(alias ? alias->aliasName : item._keyword);
        record.items[i].itemNumber = int(i) + 1;
      }
    }
    owner.schema = nullptr;
    return schema;
  });
}

CifSchema** ConstructSchemas(int* count, bool byAlias) {
  if (count) *count = 0;
  return Guarded(-1, static_cast<CifSchema**>(nullptr), [&]() -> CifSchema** {
    const unsigned n = theCifFiles->_datablocks.Count();
    if (n == 0) return nullptr;
    CifSchema** schemas = NewZeroed<CifSchema*>(n);
    for (unsigned b = 0; b < n; ++b) {
      schemas[b] = ConstructSchema(int(b), byAlias);
      if (!schemas[b]) {
        cifFreeSchemas(schemas, int(b));
        return nullptr;
      }
    }
    if (count) *count = int(n);
    return schemas;
  });
}

}  // namespace

CifSchema* cifConstructSchema(int block) { return ConstructSchema(block, false); }

CifSchema* cifConstructSchemaByAlias(int block) { return ConstructSchema(block, true); }

CifSchema** cifConstructSchemas(int* count) { return ConstructSchemas(count, false); }

CifSchema** cifConstructSchemasByAlias(int* count) { return ConstructSchemas(count, true); }

void cifFreeSchema(CifSchema* schema) {
  if (!schema) return;
  FreeSchemaContent(schema);
  std::free(schema);
}

void cifFreeSchemas(CifSchema** schemas, int count) {
  if (!schemas) return;
  for (int s = 0; s < count; ++s) cifFreeSchema(schemas[s]);
  std::free(schemas);
}

void cifPrintSchema(const CifSchema* schema) {
  if (!schema) return;
  std::printf("Datablock: %s\n", schema->datablockName);
  for (int c = 0; schema->categories && c < schema->numCategories; ++c) {
    const CifSchemaCategory& category = schema->categories[c];
    std::printf("%d %s\n", c, category.categoryName ? category.categoryName : "");
    for (int i = 0; category.items && i < category.numItems; ++i)
      std::printf("\t%d %s\n", i, category.items[i].itemName ? category.items[i].itemName : "");
  }
  std::fflush(stdout);
}

void cifPrintSchemas(CifSchema** schemas, int count) {
  if (!schemas || count < 1) return;
  for (int s = 0; s < count; ++s) cifPrintSchema(schemas[s]);
}

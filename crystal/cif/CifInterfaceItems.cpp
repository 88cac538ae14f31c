// The flat function interface on items, values and rows: names, keywords
// and aliases of items, their dictionary attributes, reading and replacing
// values, and adding items and rows.

#include <memory>

#include "crystal/cif/CifInterfaceSupport.h"

using namespace cifinterface;

namespace {

// The category of a name form, found through cifGetCategoryIndexByIndex
// (which stores an error in the block when the block lacks it).
int NamedCategory(int block, const char* category) { return cifGetCategoryIndexByIndex(block, category); }

// The text of an item's alias for the interface: its alias record's name
// (empty for an item given under its own name), else its full name.
const CifString& AliasText(int block, int category, int item) {
  const CifAlias* alias = Block(block)->GetItemAliasName(category, item, nullptr, nullptr);
  return alias ? alias->aliasName : Item(block, category, item)->_name;
}

using ItemText = const CifString* (*)(int block, int category, int item);

const CifString* NameOf(int block, int category, int item) { return &Item(block, category, item)->_name; }
const CifString* KeywordOf(int block, int category, int item) { return &Item(block, category, item)->_keyword; }
const CifString* AliasOf(int block, int category, int item) { return &AliasText(block, category, item); }

char* ItemTextCopy(int block, int category, int item, ItemText text) {
  return Guarded(block, static_cast<char*>(nullptr), [&]() -> char* {
    if (!Item(block, category, item)) return nullptr;
    return CopyText(*text(block, category, item));
  });
}

char** ItemTextList(int block, int category, int* count, ItemText text) {
  if (count) *count = 0;
  return Guarded(block, static_cast<char**>(nullptr), [&]() -> char** {
    CifCategory* c = Category(block, category);
    if (!c || c->_items.Count() == 0) return nullptr;
    TextList texts;
    for (unsigned i = 0; i < c->_items.Count(); ++i) texts.Add(*text(block, category, int(i)));
    return texts.Release(count, true);
  });
}

char* CopyOrNull(const CifString* text) { return text ? CopyText(*text) : nullptr; }

}  // namespace

// ---- single item texts ----

char* cifGetItemNameByIndex(int block, int category, int item) { return ItemTextCopy(block, category, item, NameOf); }

char* cifGetItemName(const char* block, const char* category, int item) {
  const int b = BlockIndex(block);
  return cifGetItemNameByIndex(b, NamedCategory(b, category), item);
}

char* cifGetItemKeywordByIndex(int block, int category, int item) {
  return ItemTextCopy(block, category, item, KeywordOf);
}

char* cifGetItemKeyword(const char* block, const char* category, int item) {
  const int b = BlockIndex(block);
  return cifGetItemKeywordByIndex(b, NamedCategory(b, category), item);
}

char* cifGetItemAliasNameByIndex(int block, int category, int item) {
  return ItemTextCopy(block, category, item, AliasOf);
}

char* cifGetItemAliasName(const char* block, const char* category, const char* keyword) {
  const int b = BlockIndex(block);
  int c = -1, i = -1;
  if (!TableItem(b, category, keyword, &c, &i)) return nullptr;
  return cifGetItemAliasNameByIndex(b, c, i);
}

char* cifGetItemDefaultValueByIndex(int block, int category, int item) {
  return Guarded(block, static_cast<char*>(nullptr), [&]() -> char* {
    CifDataItem* found = Item(block, category, item);
    return found && found->_defaultValue ? CopyText(found->_defaultValue->_text) : nullptr;
  });
}

char* cifGetItemDataTypeCodeByIndex(int block, int category, int item) {
  return Guarded(block, static_cast<char*>(nullptr),
                 [&] { return CopyOrNull(theCifFiles->GetItemDataTypeCode(block, category, item)); });
}

char* cifGetItemPrimitiveCodeByIndex(int block, int category, int item) {
  return Guarded(block, static_cast<char*>(nullptr),
                 [&] { return CopyOrNull(theCifFiles->GetItemPrimitiveCode(block, category, item)); });
}

namespace {

// A name form over (category name, keyword) of an index form.
template <class Result>
Result ByItemName(const char* block, const char* category, const char* keyword, Result failure,
                  Result (*indexForm)(int, int, int)) {
  const int b = BlockIndex(block);
  int c = -1, i = -1;
  if (!TableItem(b, category, keyword, &c, &i)) return failure;
  return indexForm(b, c, i);
}

}  // namespace

char* cifGetItemDefaultValue(const char* block, const char* category, const char* keyword) {
  return ByItemName<char*>(block, category, keyword, nullptr, cifGetItemDefaultValueByIndex);
}

char* cifGetItemDataTypeCode(const char* block, const char* category, const char* keyword) {
  return ByItemName<char*>(block, category, keyword, nullptr, cifGetItemDataTypeCodeByIndex);
}

char* cifGetItemPrimitiveCode(const char* block, const char* category, const char* keyword) {
  return ByItemName<char*>(block, category, keyword, nullptr, cifGetItemPrimitiveCodeByIndex);
}

// ---- item text lists ----

char** cifGetItemNamesByIndex(int block, int category, int* count) {
  return ItemTextList(block, category, count, NameOf);
}

char** cifGetItemKeywordsByIndex(int block, int category, int* count) {
  return ItemTextList(block, category, count, KeywordOf);
}

char** cifGetItemAliasNamesByIndex(int block, int category, int* count) {
  return ItemTextList(block, category, count, AliasOf);
}

char** cifGetItemNames(const char* block, const char* category, int* count) {
  const int b = BlockIndex(block);
  return cifGetItemNamesByIndex(b, NamedCategory(b, category), count);
}

char** cifGetItemKeywords(const char* block, const char* category, int* count) {
  const int b = BlockIndex(block);
  return cifGetItemKeywordsByIndex(b, NamedCategory(b, category), count);
}

char** cifGetItemAliasNames(const char* block, const char* category, int* count) {
  const int b = BlockIndex(block);
  return cifGetItemAliasNamesByIndex(b, NamedCategory(b, category), count);
}

// ---- item indices ----

int cifGetItemIndexByIndex(int block, int category, const char* keyword) {
  return Guarded(block, -1, [&] {
    CifCategory* c = Category(block, category);
    return c ? c->GetIndex(keyword) : -1;
  });
}

int cifGetItemIndex(const char* block, const char* category, const char* keyword) {
  const int b = BlockIndex(block);
  return Guarded(b, -1, [&] {
    int c = -1, i = -1;
    return TableItem(b, category, keyword, &c, &i) ? i : -1;
  });
}

int cifGetItemIndexByName(const char* block, const char* name) {
  const int b = BlockIndex(block);
  return Guarded(b, -1, [&] {
    int c = -1, i = -1;
    return TableItem(b, name, &c, &i) ? i : -1;
  });
}

// ---- values ----

int cifGetItemValueByIndex(char** value, int block, int category, int item, int row) {
  if (value) *value = nullptr;
  return Guarded(block, int(CifBlockNotFound), [&] {
    if (const int code = ItemLookupCode(block, category, item)) return code;
    CifItemValue* found = nullptr;
    const int status = Item(block, category, item)->GetItemValue(row, &found);
    if (status < CifNotFoundThreshold && found && value) *value = CopyText(found->_text);
    return status;
  });
}

int cifGetItemValue(char** value, const char* block, const char* category, const char* keyword, int row) {
  if (value) *value = nullptr;
  const int b = BlockIndex(block);
  int c = -1, i = -1;
  if (!TableItem(b, category, keyword, &c, &i)) return CifItemNotFound;
  if (Item(b, c, i)->_structureNumValue == 1) return cifGetItemValueByIndex(value, b, c, i, row);
  // One element of a vector or matrix item, addressed by its subscripts.
  return Guarded(b, int(CifItemNotFound), [&] {
    CifString* text = nullptr;
    const int status = Category(b, c)->GetItemValue(&text, CifString(keyword), row);
    if (status == CifValuePresent && text && value) *value = CopyText(*text);
    return status;
  });
}

int cifGetItemValueByAlias(char** value, int block, const char* name, int row) {
  if (value) *value = nullptr;
  int c = -1, i = -1;
  if (!TableItem(block, name, &c, &i)) return CifAliasNotFound;
  return cifGetItemValueByIndex(value, block, c, i, row);
}

int* cifGetRowByIndex(char*** values, int block, int category, int row, int* count) {
  if (values) *values = nullptr;
  if (count) *count = 0;
  return Guarded(block, static_cast<int*>(nullptr), [&]() -> int* {
    CifCategory* c = Category(block, category);
    if (!c || c->_items.Count() == 0) return nullptr;
    const unsigned n = c->_items.Count();
    TextList texts;
    std::unique_ptr<int, decltype(&std::free)> statuses(NewIntegers(n + 1), &std::free);
    for (unsigned i = 0; i < n; ++i) {
      CifItemValue* found = nullptr;
      const int status = c->_items.Data()[i].GetItemValue(row, &found);
      statuses.get()[i] = status;
      texts.Add(status < CifNotFoundThreshold && found ? CopyText(found->_text) : nullptr);
    }
    texts.HandOver(values, count, true);
    return statuses.release();
  });
}

int* cifGetRow(char*** values, const char* block, const char* category, int row, int* count) {
  if (values) *values = nullptr;
  if (count) *count = 0;
  const int b = BlockIndex(block);
  return cifGetRowByIndex(values, b, NamedCategory(b, category), row, count);
}

int cifUpdateItemValueByIndex(const char* text, int block, int category, int item, int row) {
  return Guarded(block, int(CifBlockNotFound), [&] {
    const int type = theCifFiles->GetItemDataType(block, category, item);
    CifDataItem* found = Item(block, category, item);
    const int caseFlag = found ? int(found->_case) : 1;
    std::unique_ptr<CifItemValue> value(NewValueFromText(type, caseFlag, text));
    if (!value) return int(CifTypeMismatch);
    if (!Block(block)) return int(CifBlockNotFound);
    return Block(block)->UpdateItemValue(DictionaryOf(block), value.get(), category, item, row, 1);
  });
}

int cifUpdateItemValue(const char* text, const char* block, const char* category, const char* keyword, int row) {
  const int b = BlockIndex(block);
  int c = -1, i = -1;
  if (!TableItem(b, category, keyword, &c, &i)) return CifItemNotFound;
  return cifUpdateItemValueByIndex(text, b, c, i, row);
}

int cifUpdateItemValueByAlias(const char* text, int block, const char* name, int row) {
  int c = -1, i = -1;
  if (!TableItem(block, name, &c, &i)) return CifAliasNotFound;
  return cifUpdateItemValueByIndex(text, block, c, i, row);
}

// ---- item attributes ----

int cifGetItemCaseSensitivityByIndex(int block, int category, int item) {
  return Guarded(block, int(CifBlockNotFound), [&] {
    if (const int code = ItemLookupCode(block, category, item)) return code;
    return int(Item(block, category, item)->_case);
  });
}

int cifGetItemCaseSensitivity(const char* block, const char* category, const char* keyword) {
  const int b = BlockIndex(block);
  return Guarded(b, int(CifBlockNotFound), [&] {
    CifDataItem* item = nullptr;
    const int code = ItemByNames(b, category, keyword, &item);
    return item ? int(item->_case) : code;
  });
}

int64_t cifGetItemFileOffset(int block, const char* name) {
  return Guarded(block, int64_t(-1), [&] {
    CifDataBlock* found = Block(block);
    return found ? int64_t(found->GetItemFileOffset(name)) : int64_t(-1);
  });
}

// ---- adding ----

int cifAddDataItemByIndex(const char* itemName, int block, int category) {
  return Guarded(block, -1, [&] {
    if (!theCifFiles->AddDataItem(block, category, itemName)) return -1;
    return int(Category(block, category)->_items.Count()) - 1;
  });
}

int cifAddDataItem(const char* itemName, const char* block, const char* category) {
  const int b = BlockIndex(block);
  return cifAddDataItemByIndex(itemName, b, NamedCategory(b, category));
}

int cifAddRowByIndex(int block, int category) {
  return Guarded(block, -1, [&] {
    if (theCifFiles->AddRow(block, category) < 0) return -1;
    // One value went to the end of every column: the new row is the last.
    return Category(block, category)->CountRows() - 1;
  });
}

int cifAddRow(const char* block, const char* category) {
  const int b = BlockIndex(block);
  return cifAddRowByIndex(b, NamedCategory(b, category));
}

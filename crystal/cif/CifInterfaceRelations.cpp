// The flat function interface on what the dictionary layer derived for an
// item (parents, children, dependents, related items, structures), matrix
// values, a block's error and warning lists, and printing a block.

#include <cstdio>
#include <memory>

#include "crystal/cif/CifInterfaceSupport.h"

using namespace cifinterface;

namespace {

// The item of (block, category name, keyword); null when a part is missing.
CifDataItem* ItemByNames(int block, const char* category, const char* keyword) {
  CifDataItem* item = nullptr;
  cifinterface::ItemByNames(block, category, keyword, &item);
  return item;
}

enum class Relation { Parents, Children, Dependents, Related };

const CifCategoryIndex& RelationAt(CifDataItem* item, Relation relation, unsigned i) {
  switch (relation) {
    case Relation::Parents:
      return item->_linkParents.Data()[i];
    case Relation::Children:
      return item->_linkChildren.Data()[i];
    case Relation::Dependents:
      return item->_itemDependents.Data()[i];
    case Relation::Related:
      break;
  }
  return item->_itemRelated.Data()[i];
}

unsigned RelationCount(CifDataItem* item, Relation relation) {
  switch (relation) {
    case Relation::Parents:
      return item->_linkParents.Count();
    case Relation::Children:
      return item->_linkChildren.Count();
    case Relation::Dependents:
      return item->_itemDependents.Count();
    case Relation::Related:
      break;
  }
  return item->_itemRelated.Count();
}

char** RelationNames(const char* block, const char* category, const char* keyword, int* count, Relation relation) {
  if (count) *count = 0;
  const int b = BlockIndex(block);
  return Guarded(b, static_cast<char**>(nullptr), [&]() -> char** {
    CifDataItem* item = ItemByNames(b, category, keyword);
    if (!item) return nullptr;
    TextList names;
    for (unsigned r = 0; r < RelationCount(item, relation); ++r) names.Add(RelationAt(item, relation, r)._name);
    return names.Release(count, true);
  });
}

int RelationIndices(const char* block, const char* category, const char* keyword, int** categories, int** items,
                    int* count, Relation relation) {
  if (categories) *categories = nullptr;
  if (items) *items = nullptr;
  if (count) *count = 0;
  const int b = BlockIndex(block);
  return Guarded(b, 0, [&] {
    CifDataItem* item = ItemByNames(b, category, keyword);
    if (!item) return 0;
    const unsigned n = RelationCount(item, relation);
    std::unique_ptr<int, decltype(&std::free)> c(NewIntegers(n + 1), &std::free);
    std::unique_ptr<int, decltype(&std::free)> i(NewIntegers(n + 1), &std::free);
    for (unsigned r = 0; r < n; ++r) {
      c.get()[r] = RelationAt(item, relation, r)._categoryIndex;
      i.get()[r] = RelationAt(item, relation, r)._itemIndex;
    }
    if (categories) *categories = c.release();
    if (items) *items = i.release();
    if (count) *count = int(n);
    return 1;
  });
}

}  // namespace

// ---- relation name and index lists ----

char** cifGetParentItemNames(const char* block, const char* category, const char* keyword, int* count) {
  return RelationNames(block, category, keyword, count, Relation::Parents);
}

char** cifGetChildItemNames(const char* block, const char* category, const char* keyword, int* count) {
  return RelationNames(block, category, keyword, count, Relation::Children);
}

char** cifGetDependentItemNames(const char* block, const char* category, const char* keyword, int* count) {
  return RelationNames(block, category, keyword, count, Relation::Dependents);
}

char** cifGetRelatedItemNames(const char* block, const char* category, const char* keyword, int* count) {
  return RelationNames(block, category, keyword, count, Relation::Related);
}

int cifGetParentIndexList(const char* block, const char* category, const char* keyword, int** categories, int** items,
                          int* count) {
  return RelationIndices(block, category, keyword, categories, items, count, Relation::Parents);
}

int cifGetChildIndexList(const char* block, const char* category, const char* keyword, int** categories, int** items,
                         int* count) {
  return RelationIndices(block, category, keyword, categories, items, count, Relation::Children);
}

int cifGetDependentItemIndexList(const char* block, const char* category, const char* keyword, int** categories,
                                 int** items, int* count) {
  return RelationIndices(block, category, keyword, categories, items, count, Relation::Dependents);
}

int cifGetRelatedItemIndexList(const char* block, const char* category, const char* keyword, int** categories,
                               int** items, int* count) {
  return RelationIndices(block, category, keyword, categories, items, count, Relation::Related);
}

// ---- related items' function codes ----

char* cifGetRelatedItemFunctionCode(const char* block, const char* category, const char* keyword,
                                    const char* relatedName) {
  const int b = BlockIndex(block);
  return Guarded(b, static_cast<char*>(nullptr), [&]() -> char* {
    CifDataItem* item = ItemByNames(b, category, keyword);
    if (!item || !relatedName) return nullptr;
    for (unsigned r = 0; r < item->_itemRelated.Count(); ++r) {
      const CifRelatedItem& related = item->_itemRelated.Data()[r];
      if (CompareNoCase(related._name.Text(), relatedName) == 0) return CopyText(related._functionCode);
    }
    return nullptr;
  });
}

char* cifGetRelatedItemFunctionCodeByIndex(int block, int category, int item, int position) {
  return Guarded(block, static_cast<char*>(nullptr), [&]() -> char* {
    CifDataItem* found = Item(block, category, item);
    if (!found || position < 0 || unsigned(position) >= found->_itemRelated.Count()) return nullptr;
    return CopyText(found->_itemRelated.Data()[position]._functionCode);
  });
}

// ---- parent and child rows ----

namespace {

// The row of a linked category whose linked item holds the value text:
// the occurrence-th match (counting from 1), or -1 when fewer rows match;
// matches counts the rows that matched.
struct LinkedRow {
  int category = -1, item = -1, row = -1;
  int matches = 0;
};

LinkedRow FindLinkedRow(int block, const CifCategoryIndex& link, const char* value, int occurrence) {
  LinkedRow found;
  found.category = link._categoryIndex;
  found.item = link._itemIndex;
  CifDataItem* linked = Item(block, link._categoryIndex, link._itemIndex);
  if (!linked) return found;
  CifString wanted(value ? value : "");
  const bool ignoreCase = linked->_case == 0;
  if (ignoreCase) wanted.ToLower();
  for (int r = 0;; ++r) {
    CifItemValue* cell = nullptr;
    if (linked->GetItemValue(r, &cell) >= CifNotFoundThreshold || !cell) break;
    const int differs = ignoreCase ? CompareNoCase(cell->_text, wanted) : Compare(cell->_text, wanted);
    if (differs != 0) continue;
    if (++found.matches == occurrence) {
      found.row = r;
      return found;
    }
  }
  return found;
}

// The whole linked row, or a row of the linked category's shape without
// values (statuses 10051, null texts) when none was found.
int* LinkedRowValues(char*** values, int block, const LinkedRow& found, int* count) {
  if (found.row >= 0) return cifGetRowByIndex(values, block, found.category, found.row, count);
  int* statuses = cifGetRowByIndex(values, block, found.category, 0, count);
  if (!statuses) return nullptr;
  for (int i = 0; i < *count; ++i) {
    statuses[i] = CifRowNotFound;
    std::free((*values)[i]);
    (*values)[i] = nullptr;
  }
  return statuses;
}

int* RelatedRow(char*** values, int* linkedCategory, int* linkedItem, int* linkedRow, int occurrence, const char* block,
                const char* category, const char* keyword, int number, const char* value, int* count,
                Relation relation) {
  char** scratch = nullptr;
  int scratchCount = 0;
  if (!values) values = &scratch;
  if (!count) count = &scratchCount;
  *values = nullptr;
  *count = 0;
  int ignored[3];
  if (!linkedCategory) linkedCategory = &ignored[0];
  if (!linkedItem) linkedItem = &ignored[1];
  if (!linkedRow) linkedRow = &ignored[2];
  *linkedCategory = *linkedItem = *linkedRow = -1;
  const int b = BlockIndex(block);
  int* statuses = Guarded(b, static_cast<int*>(nullptr), [&]() -> int* {
    CifDataItem* item = ItemByNames(b, category, keyword);
    if (!item || number < 0 || unsigned(number) >= RelationCount(item, relation)) return nullptr;
    const LinkedRow found = FindLinkedRow(b, RelationAt(item, relation, unsigned(number)), value, occurrence);
    // Children: nothing at all when no row matched.
    if (relation == Relation::Children && found.matches == 0) return nullptr;
    int* row = LinkedRowValues(values, b, found, count);
    *linkedCategory = found.category;
    *linkedItem = found.item;
    *linkedRow = found.row;
    return row;
  });
  if (values == &scratch) FreeTexts(scratch, scratchCount);
  return statuses;
}

}  // namespace

int* cifGetParentRow(char*** values, int* parentCategory, int* parentItem, int* parentRow, const char* block,
                     const char* category, const char* keyword, int parentNumber, const char* value, int* count) {
  return RelatedRow(values, parentCategory, parentItem, parentRow, 1, block, category, keyword, parentNumber, value,
                    count, Relation::Parents);
}

int* cifGetChildRow(char*** values, int* childCategory, int* childItem, int* childRow, int occurrence,
                    const char* block, const char* category, const char* keyword, int childNumber, const char* value,
                    int* count) {
  return RelatedRow(values, childCategory, childItem, childRow, occurrence, block, category, keyword, childNumber,
                    value, count, Relation::Children);
}

// ---- structures ----

namespace {

int StructureAttribute(int block, int category, int item, int32_t CifNameAttribute::*attribute) {
  return Guarded(block, int(CifBlockNotFound), [&] {
    if (const int code = ItemLookupCode(block, category, item)) return code;
    return int(Item(block, category, item)->*attribute);
  });
}

int StructureAttribute(const char* block, const char* category, const char* keyword,
                       int32_t CifNameAttribute::*attribute) {
  const int b = BlockIndex(block);
  return Guarded(b, int(CifBlockNotFound), [&] {
    CifDataItem* item = nullptr;
    const int code = cifinterface::ItemByNames(b, category, keyword, &item);
    return item ? int(item->*attribute) : code;
  });
}

}  // namespace

int cifGetItemStructureNumValueByIndex(int block, int category, int item) {
  return StructureAttribute(block, category, item, &CifNameAttribute::_structureNumValue);
}

int cifGetItemStructureNumValue(const char* block, const char* category, const char* keyword) {
  return StructureAttribute(block, category, keyword, &CifNameAttribute::_structureNumValue);
}

int cifGetItemStructureDimensionByIndex(int block, int category, int item) {
  return StructureAttribute(block, category, item, &CifNameAttribute::_structureDimension);
}

int cifGetItemStructureDimension(const char* block, const char* category, const char* keyword) {
  return StructureAttribute(block, category, keyword, &CifNameAttribute::_structureDimension);
}

int cifGetItemStructureIndexByIndex(int block, int category, int item) {
  return StructureAttribute(block, category, item, &CifNameAttribute::_structureIndex);
}

int cifGetItemStructureIndex(const char* block, const char* category, const char* keyword) {
  return StructureAttribute(block, category, keyword, &CifNameAttribute::_structureIndex);
}

int cifGetItemStructureOrganizationByIndex(int block, int category, int item) {
  return StructureAttribute(block, category, item, &CifNameAttribute::_structureOrganization);
}

int cifGetItemStructureOrganization(const char* block, const char* category, const char* keyword) {
  return StructureAttribute(block, category, keyword, &CifNameAttribute::_structureOrganization);
}

// ---- matrix values ----

int cifGetMatrixItemValuesByIndex(char*** values, int block, int category, int item, int row, int* count) {
  if (values) *values = nullptr;
  if (count) *count = 0;
  return Guarded(block, int(CifBlockNotFound), [&] {
    if (const int code = ItemLookupCode(block, category, item)) return code;
    CifItemValue* value = nullptr;
    const int status = Item(block, category, item)->GetItemValue(row, &value);
    if (status != CifValuePresent || !value) return status;
    TextList texts;
    if (value->IsStructured()) {
      for (unsigned j = 0; j < value->SubValueCount(); ++j) texts.Add(value->arrayVal->Data()[j]._text);
    } else {
      texts.Add(value->_text);
    }
    texts.HandOver(values, count, false);
    return status;
  });
}

int cifGetMatrixItemValues(char*** values, const char* block, const char* category, const char* keyword, int row,
                           int* count) {
  if (values) *values = nullptr;
  if (count) *count = 0;
  const int b = BlockIndex(block);
  int c = -1, i = -1;
  if (!TableItem(b, category, keyword, &c, &i)) return CifItemNotFound;
  return cifGetMatrixItemValuesByIndex(values, b, c, i, row, count);
}

int cifUpdateMatrixItemValuesByIndex(const char** texts, int block, int category, int item, int row, int n) {
  if (!texts) return 0;
  const int s = cifGetItemStructureNumValueByIndex(block, category, item);
  if (s == 1) return cifUpdateItemValueByIndex(texts[0], block, category, item, row);
  return Guarded(block, 0, [&] {
    const int type = theCifFiles->GetItemDataType(block, category, item);
    if (type != CifTypeString && type != CifTypeInteger && type != CifTypeDouble) return 0;
    const int caseFlag = int(Item(block, category, item)->_case);
    CifItemValue value(type, s, caseFlag);
    const int elements = s < n ? s : n;
    for (int j = 0; j < elements; ++j) {
      std::unique_ptr<CifItemValue> element(NewValueFromText(type, caseFlag, texts[j]));
      value.arrayVal->Append(*element);
      value._status = CifValuePresent;
    }
    return Block(block)->UpdateItemValue(DictionaryOf(block), &value, category, item, row, 1);
  });
}

int cifUpdateMatrixItemValues(const char** texts, const char* block, const char* category, const char* keyword, int row,
                              int n) {
  const int b = BlockIndex(block);
  int c = -1, i = -1;
  if (!TableItem(b, category, keyword, &c, &i)) return CifItemNotFound;
  return cifUpdateMatrixItemValuesByIndex(texts, b, c, i, row, n);
}

// ---- error and warning lists ----

namespace {

using MessageList = ReVarCifArray<CifString> CifDataBlock::*;

int CountMessages(int block, MessageList list) {
  return Guarded(block, 0, [&] { return Block(block) ? int((Block(block)->*list).Count()) : 0; });
}

char* MessageAt(int block, int position, MessageList list) {
  return Guarded(block, static_cast<char*>(nullptr), [&]() -> char* {
    CifDataBlock* b = Block(block);
    if (!b || position < 0 || unsigned(position) >= (b->*list).Count()) return nullptr;
    const CifString& text = (b->*list).Data()[position];
    return text.Length() ? CopyText(text) : nullptr;
  });
}

char** Messages(int block, int* count, MessageList list) {
  if (count) *count = 0;
  return Guarded(block, static_cast<char**>(nullptr), [&]() -> char** {
    CifDataBlock* b = Block(block);
    if (!b || (b->*list).Count() == 0) return nullptr;
    TextList texts;
    for (unsigned m = 0; m < (b->*list).Count(); ++m) texts.Add((b->*list).Data()[m]);
    return texts.Release(count, true);
  });
}

void RemoveMessage(int block, int position, MessageList list) {
  GuardedCall(block, [&] {
    CifDataBlock* b = Block(block);
    if (b && position >= 0) (b->*list).DeleteAt(unsigned(position), 1);
  });
}

void RemoveMessages(int block, MessageList list) {
  GuardedCall(block, [&] {
    if (CifDataBlock* b = Block(block)) (b->*list).DeleteAt(0, (b->*list).Count());
  });
}

constexpr MessageList kErrors = &CifDataBlock::_errors;
constexpr MessageList kWarnings = &CifDataBlock::_warnings;

}  // namespace

int cifCountDataBlockErrorsByIndex(int block) { return CountMessages(block, kErrors); }
int cifCountDataBlockErrors(const char* block) { return CountMessages(BlockIndex(block), kErrors); }
char* cifGetDataBlockErrorByIndex(int block, int position) { return MessageAt(block, position, kErrors); }
char* cifGetDataBlockError(const char* block, int position) { return MessageAt(BlockIndex(block), position, kErrors); }
char** cifGetDataBlockErrorsByIndex(int block, int* count) { return Messages(block, count, kErrors); }
char** cifGetDataBlockErrors(const char* block, int* count) { return Messages(BlockIndex(block), count, kErrors); }
void cifFreeDataBlockErrorByIndex(int block, int position) { RemoveMessage(block, position, kErrors); }
void cifFreeDataBlockError(const char* block, int position) { RemoveMessage(BlockIndex(block), position, kErrors); }
void cifFreeDataBlockErrorsByIndex(int block) { RemoveMessages(block, kErrors); }
void cifFreeDataBlockErrors(const char* block) { RemoveMessages(BlockIndex(block), kErrors); }

int cifCountDataBlockWarningsByIndex(int block) { return CountMessages(block, kWarnings); }
int cifCountDataBlockWarnings(const char* block) { return CountMessages(BlockIndex(block), kWarnings); }
char* cifGetDataBlockWarningByIndex(int block, int position) { return MessageAt(block, position, kWarnings); }
char* cifGetDataBlockWarning(const char* block, int position) {
  return MessageAt(BlockIndex(block), position, kWarnings);
}
char** cifGetDataBlockWarningsByIndex(int block, int* count) { return Messages(block, count, kWarnings); }
char** cifGetDataBlockWarnings(const char* block, int* count) { return Messages(BlockIndex(block), count, kWarnings); }
void cifFreeDataBlockWarningByIndex(int block, int position) { RemoveMessage(block, position, kWarnings); }
void cifFreeDataBlockWarning(const char* block, int position) { RemoveMessage(BlockIndex(block), position, kWarnings); }
void cifFreeDataBlockWarningsByIndex(int block) { RemoveMessages(block, kWarnings); }
void cifFreeDataBlockWarnings(const char* block) { RemoveMessages(BlockIndex(block), kWarnings); }

// ---- printing ----

namespace {

void PrintBlock(int block, void (CifDataBlock::*print)()) {
  GuardedCall(block, [&] {
    if (CifDataBlock* b = Block(block)) (b->*print)();
  });
  std::printf("\n\n");
  std::fflush(stdout);
}

}  // namespace

void cifPrintDataBlockByIndex(int block) { PrintBlock(block, &CifDataBlock::Print); }

void cifPrintDataBlock(const char* block) { cifPrintDataBlockByIndex(BlockIndex(block)); }

void cifPrintDataBlockDetails(int block) { PrintBlock(block, &CifDataBlock::PrintDetails); }

void cifPrintDataBlockTable(int block) {
  std::printf("\n\n");
  GuardedCall(block, [&] {
    if (CifDataBlock* b = Block(block)) b->PrintTable();
  });
  std::printf("\n\n");
  std::fflush(stdout);
}

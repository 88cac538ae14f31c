// The end of reading a block: its refinement by its dictionary; and the
// dictionary's answers about single items (records, aliases, placeholders,
// defaults, titles).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crystal/cif/CifDictionaryIndex.h"

namespace {

void CifProgressLine(const CifDataBlock& block, const char* text) {
  if (!block._verbose) return;
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

void CifDataBlock::RefineDataBlock(CifDataBlock* dictionary, int validate) {
  if (!dictionary) dictionary = this;
  // What was looked up while reading is looked up again on the whole block.
  DropIndex();
  if (CifString* title = dictionary->GetDictionaryTitle()) {
    _dictionaryTitle = title->Clone();
  } else {
    _dictionaryTitle = dictionary->_name.Clone();
    _dictionaryTitle.RemoveBlanks();
  }
  if (CifString* version = dictionary->GetDictionaryVersion()) {
    _dictionaryVersion = version->Clone();
    _dictionaryVersion.RemoveBlanks();
  } else {
    _dictionaryVersion = CifString();
  }
  if (dictionary == this) {
    CheckIdAndItemColumns(dictionary);
    BuildItemTypeListConstruct();
    BuildNameAttributes();
    // A block with definitions describes itself: files read against it
    // are dictionaries.
    _describesItself = _nameAttributes.Count() > 0;
    CifProgressLine(*this, "Getting item structure, item case-sensitive ");
    GetDDLItemInfo(dictionary, validate);
  } else {
    BuildItemTypeListConstruct();
    BuildNameAttributes();
  }
  DropIndex();
  if (validate) {
    CifProgressLine(*this, "Building parents and children list");
    BuildParentsChildrenLinkList(dictionary);
    CifProgressLine(*this, "Building item_dependent list");
    BuildDependentItems(dictionary);
    CheckDataBlock(dictionary, 1);
  }
  CifProgressLine(*this, "Building item_related list");
  BuildRelatedItems(dictionary);
}

void CifDataBlock::GetDDLItemInfo(CifDataBlock* dictionary, int validate) {
  for (unsigned c = 0; c < _categories.Count(); ++c) {
    CifCategory& category = _categories.Data()[c];
    std::unique_ptr<ReVarCifArray<CifString>> keys(dictionary->BuildCategoryKeys(category._name));
    if (!keys) continue;
    category.keys.DeleteAt(0, category.keys.Count());
    for (unsigned k = 0; k < keys->Count(); ++k) category.keys.Append(keys->Data()[k]);
  }
  DeleteDuplicateRows();
  for (unsigned c = 0; c < _categories.Count(); ++c) {
    CifCategory& category = _categories.Data()[c];
    for (unsigned i = 0; i < category._items.Count(); ++i) dictionary->GetItemInfo(&category._items.Data()[i]);
  }
  if (!validate) return;
  for (unsigned c = 0; c < _categories.Count(); ++c)
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) {
      CifDataItem& item = _categories.Data()[c]._items.Data()[i];
      for (unsigned r = 0; r < item._itemValues.Count(); ++r)
        VerifyItemValue(dictionary, &item._itemValues.Data()[r], int(c), int(i), -1);
    }
}

void CifDataBlock::GetItemInfo(CifDataItem* item) {
  if (!item) return;
  const int i = _nameAttributes.GetIndex(item->_name.Text());
  if (i >= 0) {
    // The column keeps its own relation lists and values; the record gives
    // the rest.
    static_cast<CifNameAttribute&>(*item).Copy(_nameAttributes[unsigned(i)]);
    if (item->_alias && item->aliasNames)
      for (unsigned a = 0; a < item->aliasNames->Count(); ++a) {
        const CifAlias& alias = item->aliasNames->Data()[a];
        if (CompareNoCase(alias.aliasName, item->_alias->aliasName) != 0) continue;
        item->_alias->dictionary = alias.dictionary.Clone();
        item->_alias->version = alias.version.Clone();
        break;
      }
    return;
  }
  const char* keyword = item->_keyword.Text();
  if (CompareNoCase(keyword, "file_offset") == 0) {
    item->_dataType = CifTypeInteger;
    for (unsigned r = 0; r < _nameAttributes.Count(); ++r)
      if (_nameAttributes[r]._dataType == CifTypeInteger) {
        item->_constructIndex = _nameAttributes[r]._constructIndex;
        break;
      }
    return;
  }
  const char* code = CompareNoCase(keyword, "datablock_id") == 0       ? "code"
                     : CompareNoCase(keyword, "temp.category_id") == 0 ? "idname"
                     : CompareNoCase(keyword, "temp.name") == 0        ? "name"
                                                                       : nullptr;
  if (!code) return;
  item->_case = 0;
  item->_dataType = CifTypeString;
  if (CifDataItem* codes = CifFindColumn(CifFindCategory(*this, "item_type_list"), "code"))
    for (unsigned r = 0; r < codes->_itemValues.Count(); ++r)
      if (CompareNoCase(codes->_itemValues.Data()[r]._text.Text(), code) == 0) {
        item->_constructIndex = int(r);
        break;
      }
}

void CifDataBlock::GetItemNameFromAlias(CifString* name, CifString** out) {
  if (!name || !out) return;
  const int i = _nameAttributes.GetIndex(name->Text());
  if (i < 0) return;
  if (!*out) *out = new CifString;
  **out = _nameAttributes[unsigned(i)]._name;
}

int CifDataBlock::GetIdOrItemKeyword(CifString category, const char* placeholder, CifString* out) {
  if (!placeholder || !out) return CifRowNotFound;
  if (std::strcmp(category.Text(), "category") == 0 && std::strcmp(placeholder, "temp.category_id") == 0) {
    *out = CifString("id");
    return 0;
  }
  if (std::strcmp(category.Text(), "item") == 0 && std::strcmp(placeholder, "temp.name") == 0) {
    *out = CifString("name");
    return 0;
  }
  CifCategory* linked = CifFindCategory(*this, "item_linked");
  if (!linked) return CifCategoryNotFound;
  CifDataItem* parents = CifFindColumn(linked, "parent_name");
  CifDataItem* children = CifFindColumn(linked, "child_name");
  if (!parents || !children) return CifItemNotFound;
  const bool wantsId = std::strcmp(placeholder, "temp.category_id") == 0;
  const char* parentName = wantsId ? "_category.id" : "_item.name";
  for (unsigned r = 0;; ++r) {
    CifItemValue* child = CifValueAt(children, r);
    if (!child) return CifRowNotFound;
    if (child->_status >= CifNotFoundThreshold) return int(child->_status);
    if (child->_status != CifValuePresent) continue;
    const char* text = child->_text.Text();
    const char* point = std::strchr(text, '.');
    if (!point || text[0] != '_') continue;
    const unsigned length = unsigned(point - text - 1);
    if (length != category.Length() || CompareNoCase(text + 1, category.Text(), length) != 0) continue;
    CifItemValue* parent = CifValueAt(parents, r);
    if (!CifPresent(parent) || CompareNoCase(parent->_text.Text(), parentName) != 0) continue;
    *out = CifString(point + 1);
    return 0;
  }
}

void CifDataBlock::GetItemStructureInfo(CifDataItem* item, CifString category) {
  if (!item) return;
  CifString name;
  const char* keyword = item->_keyword.Text();
  if (std::strcmp(keyword, "temp.category_id") == 0 || std::strcmp(keyword, "temp.name") == 0) {
    CifString real;
    if (GetIdOrItemKeyword(category, keyword, &real) != 0) return;
    JoinCategoryItemName(category, real, &name);
    name.ToLower();
  } else if (std::strcmp(keyword, "datablock_id") == 0) {
    name = CifString("_datablock.id");
  } else {
    name = item->_name;
  }
  CifCategory* structures = CifFindCategory(*this, "item_structure");
  CifDataItem* names = CifFindColumn(structures, "name");
  if (!names) return;
  CifDataItem* organizations = CifFindColumn(structures, "organization");
  CifDataItem* codes = CifFindColumn(structures, "code");
  CifCategory* list = CifFindCategory(*this, "item_structure_list");
  if (!list) return;
  CifDataItem* listCodes = CifFindColumn(list, "code");
  CifDataItem* dimensions = CifFindColumn(list, "dimension");
  CifDataItem* indexes = CifFindColumn(list, "index");
  for (unsigned r = 0; r < names->_itemValues.Count(); ++r) {
    CifItemValue& n = names->_itemValues.Data()[r];
    if (n._status != CifValuePresent || CompareNoCase(n._text, name) != 0) continue;
    if (CifItemValue* o = CifValueAt(organizations, r); CifPresent(o)) {
      if (CompareNoCase(o->_text.Text(), "rowwise") == 0) item->_structureOrganization = 0;
      if (CompareNoCase(o->_text.Text(), "columnwise") == 0) item->_structureOrganization = 1;
    }
    CifItemValue* code = CifValueAt(codes, r);
    if (!CifPresent(code) || !listCodes) return;
    for (unsigned s = 0; s < listCodes->_itemValues.Count(); ++s) {
      CifItemValue& c = listCodes->_itemValues.Data()[s];
      if (c._status != CifValuePresent || CompareNoCase(c._text, code->_text) != 0) continue;
      if (CifItemValue* d = CifValueAt(dimensions, s); CifPresent(d))
        item->_structureDimension = int32_t(std::strtol(d->_text.Text(), nullptr, 10));
      if (CifItemValue* i = CifValueAt(indexes, s); CifPresent(i))
        item->_structureIndex = int32_t(std::strtol(i->_text.Text(), nullptr, 10));
      int64_t count = 1;
      for (int k = 0; k < item->_structureIndex && count < (int64_t(1) << 30); ++k) count *= item->_structureDimension;
      item->_structureNumValue = int32_t(count);
      return;
    }
    return;
  }
}

CifItemValue* CifDataBlock::GetItemDefaultValue(CifString name) {
  const int i = _nameAttributes.GetIndex(name.Text());
  return i < 0 ? nullptr : _nameAttributes[unsigned(i)]._defaultValue;
}

CifAlias* CifDataBlock::GetItemAliasName(int category, int item, const CifString* dictionary,
                                         const CifString* version) {
  if (category < 0 || unsigned(category) >= _categories.Count()) return nullptr;
  CifCategory& table = _categories.Data()[category];
  if (item < 0 || unsigned(item) >= table._items.Count()) return nullptr;
  return table._items.Data()[item].GetItemAliasName(dictionary, version);
}

namespace {

CifString* CifDictionaryText(CifDataBlock& block, const char* column) {
  CifItemValue* value = CifValueAt(CifFindColumn(CifFindCategory(block, "dictionary"), column), 0);
  return CifPresent(value) ? &value->_text : nullptr;
}

}  // namespace

CifString* CifDataBlock::GetDictionaryTitle() { return CifDictionaryText(*this, "title"); }

CifString* CifDataBlock::GetDictionaryVersion() { return CifDictionaryText(*this, "version"); }

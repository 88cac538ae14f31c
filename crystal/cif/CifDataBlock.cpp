// Data blocks: sorted categories, cells added, changed and removed, the
// merge of a parsed category into the block, and the block's messages.

#include <cstring>
#include <memory>

#include "crystal/cif/CifDataBlock.h"
#include "crystal/cif/CifJoin.h"

CifDataBlock::~CifDataBlock() { DeleteElement(); }

void CifDataBlock::CopyMembers(const CifDataBlock& src) {
  _verbose = src._verbose;
  _dictionaryIndex = src._dictionaryIndex;
  _fileOffset = src._fileOffset;
  _describesItself = src._describesItself;
  _name = src._name;
  _dictionaryTitle = src._dictionaryTitle;
  _dictionaryVersion = src._dictionaryVersion;
  _fileName = src._fileName;
  for (unsigned i = 0; i < src._nameAttributes.Count(); ++i)
    _nameAttributes.List().Append(const_cast<CifDataBlock&>(src)._nameAttributes[i]);
  for (unsigned i = 0; i < src._categories.Count(); ++i) _categories.Append(src._categories.Data()[i]);
  for (unsigned i = 0; i < src._constructs.Count(); ++i) _constructs.Append(src._constructs.Data()[i]);
  for (unsigned i = 0; i < src._errors.Count(); ++i) _errors.Append(src._errors.Data()[i]);
  for (unsigned i = 0; i < src._warnings.Count(); ++i) _warnings.Append(src._warnings.Data()[i]);
}

CifDataBlock& CifDataBlock::Copy(const CifDataBlock& src) {
  if (this == &src) return *this;
  DeleteElement();
  CopyMembers(src);
  return *this;
}

void CifDataBlock::Swap(CifDataBlock& other) {
  std::swap(_verbose, other._verbose);
  std::swap(_dictionaryIndex, other._dictionaryIndex);
  std::swap(_fileOffset, other._fileOffset);
  std::swap(_describesItself, other._describesItself);
  std::swap(_index, other._index);
  _name.Swap(other._name);
  _dictionaryTitle.Swap(other._dictionaryTitle);
  _dictionaryVersion.Swap(other._dictionaryVersion);
  _fileName.Swap(other._fileName);
  _nameAttributes.List().Swap(other._nameAttributes.List());
  _constructs.Swap(other._constructs);
  _errors.Swap(other._errors);
  _warnings.Swap(other._warnings);
  _categories.Swap(other._categories);
}

void CifDataBlock::DeleteElement() {
  DropIndex();
  _describesItself = 0;
  _name.Clear();
  _dictionaryTitle.Clear();
  _dictionaryVersion.Clear();
  _fileName.Clear();
  _dictionaryIndex = -1;
  _fileOffset = 0;
  _constructs.DeleteAt(0, _constructs.Count());
  _categories.DeleteAt(0, _categories.Count());
  _errors.DeleteAt(0, _errors.Count());
  _warnings.DeleteAt(0, _warnings.Count());
  _nameAttributes.List().DeleteAt(0, _nameAttributes.Count());
}

void CifDataBlock::FreeExtra() {
  _categories.Realloc(_categories.Count(), 1);
  for (unsigned i = 0; i < _categories.Count(); ++i) {
    ReVarCifArray<CifDataItem>& items = _categories.Data()[i]._items;
    items.Realloc(items.Count(), 1);
  }
  _constructs.Realloc(_constructs.Count(), 1);
  _errors.Realloc(_errors.Count(), 1);
  _warnings.Realloc(_warnings.Count(), 1);
}

void CifDataBlock::SetDatablockName(const char* name) {
  if (name) _name = CifString(name);
}

unsigned CifDataBlock::GetInsertIndex(const char* name) {
  const unsigned n = _categories.Count();
  if (n == 0 || !name) return 0;
  const CifCategory* list = _categories.Data();
  unsigned lo = 0, hi = n;
  while (hi - lo > 1) {
    const unsigned mid = (lo + hi + 1) / 2;
    const int c = CompareNoCase(name, list[mid]._name.Text());
    if (c == 0) return mid;
    if (c < 0)
      hi = mid;
    else
      lo = mid;
  }
  return CompareNoCase(name, list[lo]._name.Text()) <= 0 ? lo : hi;
}

int CifDataBlock::GetIndex(const char* name) {
  if (!name) return -1;
  const unsigned i = GetInsertIndex(name);
  if (i < _categories.Count() && CompareNoCase(name, _categories.Data()[i]._name.Text()) == 0) return int(i);
  return -1;
}

int CifDataBlock::FindCategory(const CifString& name) { return GetIndex(name.Text()); }

CifCategoryIndex* CifDataBlock::GetTableIndex(const char* name) {
  if (!name) return nullptr;
  for (unsigned c = 0; c < _categories.Count(); ++c) {
    CifCategory& category = _categories.Data()[c];
    for (unsigned i = 0; i < category._items.Count(); ++i) {
      const CifDataItem& item = category._items.Data()[i];
      if (CompareNoCase(item._name.Text(), name) == 0 ||
          (item._alias && item._alias->aliasName.Length() && CompareNoCase(item._alias->aliasName.Text(), name) == 0)) {
        auto* index = new CifCategoryIndex;
        index->_categoryIndex = int(c);
        index->_itemIndex = int(i);
        return index;
      }
    }
  }
  return nullptr;
}

CifCategoryIndex* CifDataBlock::GetTableIndex(const char* category, const char* item) {
  const int c = GetIndex(category);
  if (c < 0 || !item) return nullptr;
  const int i = _categories.Data()[c].GetIndex(item);
  if (i < 0) return nullptr;
  auto* index = new CifCategoryIndex;
  index->_categoryIndex = c;
  index->_itemIndex = i;
  return index;
}

CifCategory* CifDataBlock::AddCategory(CifDataBlock* dictionary, const char* name) {
  if (!name) return nullptr;
  if (GetIndex(name) >= 0) {
    CifString message("Category name '");
    message += name;
    message += "' already exists in the current datablock '";
    message += _name;
    message += "'";
    ErrorMessage(1, -1, message.Text());
    return nullptr;
  }
  if (!dictionary) return nullptr;
  const int list = dictionary->GetIndex("category");
  if (list < 0 || dictionary->_categories.Data()[list].GetIndex("id") < 0) return nullptr;
  const CifItemValue wanted(0, CifString(name));
  if (!dictionary->ItemValueExist(&wanted, "category", "id")) {
    CifString message("Category name '");
    message += name;
    message += "' does not exist in dictionary '";
    message += dictionary->_name;
    message += "'";
    ErrorMessage(1, -1, message.Text());
    return nullptr;
  }
  CifCategory category;
  category.SetCategoryName(name);
  category._order = int(_categories.Count()) + 1;
  category.AddDataItem(dictionary, this, CompareNoCase(name, "datablock") == 0 ? "id" : "datablock_id");
  if (ReVarCifArray<CifString>* keyList = dictionary->BuildCategoryKeys(CifString(name))) {
    for (unsigned i = 0; i < keyList->Count(); ++i) category.keys.Append(keyList->Data()[i]);
    delete keyList;
  }
  // At its sorted place, so that later name searches find it.
  CifCategory& added = _categories.InsertDefault(GetInsertIndex(category._name.Text()));
  added.Swap(category);
  return &added;
}

CifDataItem* CifDataBlock::AddDataItem(CifDataBlock* dictionary, int category, const char* itemName) {
  if (category < 0 || unsigned(category) >= _categories.Count()) return nullptr;
  CifDataItem* item = _categories.Data()[category].AddDataItem(dictionary, this, itemName);
  if (dictionary) {
    BuildParentsChildrenLinkList(dictionary);
    BuildDependentItems(dictionary);
    BuildRelatedItems(dictionary);
  }
  return item;
}

int CifDataBlock::AddRow(int category) {
  if (category < 0 || unsigned(category) >= _categories.Count()) return -1;
  CifCategory& table = _categories.Data()[category];
  const bool isDatablock = CompareNoCase(table._name.Text(), "datablock") == 0;
  for (unsigned i = 0; i < table._items.Count(); ++i) {
    CifDataItem& item = table._items.Data()[i];
    const bool blockColumn = isDatablock ? CompareNoCase(item._keyword.Text(), "id") == 0
                                         : CompareNoCase(item._keyword.Text(), "datablock_id") == 0;
    if (blockColumn) {
      CifItemValue value(item._dataType, item._case, 0, _name.Text());
      item._itemValues.Append(value);
    } else {
      CifItemValue value(item._dataType, item._structureNumValue, item._case);
      item._itemValues.Append(value);
    }
  }
  return int(table._items.Count()) - 1;
}

void CifDataBlock::InsertRows(CifDataBlock* dictionary, CifCategory* category, int verify, int level) {
  InsertRows(dictionary, category, verify, level, false);
}

void CifDataBlock::InsertRows(CifDataBlock* dictionary, CifCategory* category, int verify, int level, bool take) {
  if (!category || category->_items.Count() == 0) return;
  const unsigned pos = GetInsertIndex(category->_name.Text());
  const bool exists = pos < _categories.Count() && CompareNoCase(_categories.Data()[pos]._name, category->_name) == 0;
  const bool ownDictionary = dictionary == this || !dictionary;
  // Rows of a repeated key are merged only in a dictionary read against the
  // DDL2 core; a data file keeps them all.
  const int merge = !ownDictionary && dictionary->_describesItself;
  if (!ownDictionary && exists) {
    category->CheckKeys(category, &_categories.Data()[pos].keys, this, level, merge);
    category->CheckKeys(&_categories.Data()[pos], &_categories.Data()[pos].keys, this, level, merge);
  }
  if (exists) {
    CifCategory& existing = _categories.Data()[pos];
    existing._readErrors += category->_readErrors;
    existing._droppedRows += category->_droppedRows;
    const int rows = existing.CountRows();
    const unsigned oldColumns = existing._items.Count();
    std::unique_ptr<bool[]> filled(new bool[oldColumns ? oldColumns : 1]());
    const int incomingRows = category->CountRows();
    for (unsigned k = 0; k < category->_items.Count(); ++k) {
      CifDataItem& incoming = category->_items.Data()[k];
      const int index = existing.GetIndex(incoming._keyword.Text());
      if (index < 0) {
        existing._items.Append(incoming);
        // The rows already there get empty values in front of the new
        // ones, made in one pass (a null value passes every check).
        CifDataItem& column = existing._items.Data()[existing._items.Count() - 1];
        ReVarCifArray<CifItemValue> values;
        values.ReserveTotal(unsigned(rows) + column._itemValues.Count());
        for (int r = 0; r < rows; ++r) {
          CifItemValue& null = values.AppendDefault();
          if (level == -1 && column._defaultValue)
            null.UpdateItemValue(unsigned(null._dataType), int(column._defaultValue->_status),
                                 column._defaultValue->_text.Text());
        }
        for (unsigned r = 0; r < column._itemValues.Count(); ++r) values.Append(column._itemValues.Data()[r]);
        column._itemValues.Swap(values);
        continue;
      }
      if (unsigned(index) < oldColumns) filled[index] = true;
      for (unsigned r = 0; r < incoming._itemValues.Count(); ++r) {
        CifItemValue value(incoming._itemValues.Data()[r]);
        InsertItemValue(dictionary, &value, pos, index, rows + int(r), verify, level);
      }
    }
    for (unsigned c = 0; c < oldColumns && incomingRows > 0; ++c) {
      if (filled[c]) continue;
      for (int r = 0; r < incomingRows; ++r) {
        CifItemValue null;
        InsertItemValue(dictionary, &null, pos, int(c), rows + r, verify, level);
      }
    }
    return;
  }
  category->_order = int(_categories.Count());
  if (!ownDictionary) {
    if (ReVarCifArray<CifString>* keyList = dictionary->BuildCategoryKeys(category->_name)) {
      category->keys.DeleteAt(0, category->keys.Count());
      for (unsigned i = 0; i < keyList->Count(); ++i) category->keys.Append(keyList->Data()[i]);
      delete keyList;
      category->CheckKeys(category, &category->keys, this, level, merge);
    }
  }
  CifCategory& inserted = _categories.InsertDefault(pos);
  if (take)
    inserted.Swap(*category);
  else
    inserted.Copy(*category);
  if (verify) {
    for (unsigned c = 0; c < inserted._items.Count(); ++c) {
      CifDataItem& item = inserted._items.Data()[c];
      for (unsigned r = 0; r < item._itemValues.Count(); ++r)
        VerifyItemValue(dictionary, &item._itemValues.Data()[r], int(pos), int(c), level);
    }
  }
}

int CifDataBlock::InsertItemValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row,
                                  int verify, int level) {
  if (category < 0 || unsigned(category) >= _categories.Count()) return CifCategoryNotFound;
  CifCategory& table = _categories.Data()[category];
  if (item < 0 || unsigned(item) >= table._items.Count()) return CifItemNotFound;
  if (!value) return CifRowNotFound;
  if (verify) VerifyItemValue(dictionary, value, category, item, level);
  CifDataItem& column = table._items.Data()[item];
  if (level == -1 && (value->_status == CifValueNull || value->_status == CifValueNotApplicable) &&
      column._defaultValue)
    value->UpdateItemValue(unsigned(value->_dataType), int(column._defaultValue->_status),
                           column._defaultValue->_text.Text());
  const int e = column.InsertItemValue(row, value);
  return value->_status >= 3 ? int(value->_status) : e;
}

int CifDataBlock::InsertItemValue(CifDataBlock* dictionary, CifItemValue* value, CifString categoryName,
                                  CifString itemName, int row, int verify, int level) {
  const int c = FindCategory(categoryName);
  if (c < 0) return CifCategoryNotFound;
  const int i = _categories.Data()[c].GetIndex(itemName.Text());
  if (i < 0) return CifItemNotFound;
  return InsertItemValue(dictionary, value, c, i, row, verify, level);
}

int CifDataBlock::UpdateItemValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row,
                                  int mode) {
  if (category < 0 || unsigned(category) >= _categories.Count()) return CifCategoryNotFound;
  CifCategory& table = _categories.Data()[category];
  if (item < 0 || unsigned(item) >= table._items.Count()) return CifItemNotFound;
  if (!value) return CifRowNotFound;
  if (mode == 0) return table._items.Data()[item].UpdateItemValue(row, value, 0);
  {
    CifDataItem& column = table._items.Data()[item];
    if ((value->_status == CifValueNull || value->_status == CifValueNotApplicable) && column._defaultValue)
      value->UpdateItemValue(unsigned(value->_dataType), int(column._defaultValue->_status),
                             column._defaultValue->_text.Text());
  }
  VerifyItemValue(dictionary, value, category, item, 0);
  CifItemValue* old = nullptr;
  const int g = table._items.Data()[item].GetItemValue(row, &old);
  const int d = CheckChildrenItemValueBeforeDelete(category, item, row, mode);
  if (old && g < CifNotFoundThreshold && g != CifValueNull && g != CifValueNotApplicable) {
    const CifString oldText = old->_text;
    const bool caseSensitive = table._items.Data()[item]._case;
    const unsigned links = table._items.Data()[item]._linkChildren.Count();
    for (unsigned l = 0; l < links; ++l) {
      const CifCategoryIndex link = _categories.Data()[category]._items.Data()[item]._linkChildren.Data()[l];
      if (link._categoryIndex < 0 || unsigned(link._categoryIndex) >= _categories.Count()) continue;
      CifCategory& childTable = _categories.Data()[link._categoryIndex];
      if (link._itemIndex < 0 || unsigned(link._itemIndex) >= childTable._items.Count()) continue;
      const unsigned n = childTable._items.Data()[link._itemIndex]._itemValues.Count();
      for (unsigned i = 0; i < n; ++i) {
        CifDataItem& child = _categories.Data()[link._categoryIndex]._items.Data()[link._itemIndex];
        if (i >= child._itemValues.Count()) break;
        CifItemValue& cell = child._itemValues.Data()[i];
        if (cell._status == CifValueNull || cell._status == CifValueNotApplicable ||
            cell._status >= CifNotFoundThreshold)
          continue;
        const int c = caseSensitive ? Compare(cell._text, oldText) : CompareNoCase(cell._text, oldText);
        if (c != 0) continue;
        if (mode == 2)
          UpdateItemValue(dictionary, value, link._categoryIndex, link._itemIndex, int(i), 2);
        else
          cell._status = CifNoParentValue;
      }
    }
  }
  const int replaced = _categories.Data()[category]._items.Data()[item].UpdateItemValue(row, value, 0);
  return d != 0 ? d : replaced;
}

int CifDataBlock::UpdateItemValue(CifDataBlock* dictionary, CifItemValue* value, CifString categoryName,
                                  CifString itemName, int row, int mode) {
  const int c = FindCategory(categoryName);
  if (c < 0) return CifCategoryNotFound;
  const int i = _categories.Data()[c].GetIndex(itemName.Text());
  if (i < 0) return CifItemNotFound;
  return UpdateItemValue(dictionary, value, c, i, row, mode);
}

int CifDataBlock::DeleteItemValue(int category, int item, int row, int check) {
  if (category < 0 || unsigned(category) >= _categories.Count()) return CifCategoryNotFound;
  CifCategory& table = _categories.Data()[category];
  if (item < 0 || unsigned(item) >= table._items.Count()) return CifItemNotFound;
  const int d = check ? CheckChildrenItemValueBeforeDelete(category, item, row, check) : 0;
  const int e = _categories.Data()[category]._items.Data()[item].DeleteItemValue(row);
  return d != 0 ? d : e;
}

int CifDataBlock::DeleteItemValue(CifString categoryName, CifString itemName, int row, int check) {
  const int c = FindCategory(categoryName);
  if (c < 0) return CifCategoryNotFound;
  const int i = _categories.Data()[c].GetIndex(itemName.Text());
  if (i < 0) return CifItemNotFound;
  return DeleteItemValue(c, i, row, check);
}

int CifDataBlock::ItemValueExist(const CifItemValue* value, int category, int item) {
  if (!value || value->_status == CifValueNull || value->_status == CifValueNotApplicable) return 1;
  if (category < 0 || unsigned(category) >= _categories.Count()) return 0;
  CifDataItem& column = _categories.Data()[category]._items[unsigned(item)];
  if (value->_dataType != column._dataType || column._itemValues.Count() == 0) return 0;
  for (unsigned r = 0; r < column._itemValues.Count(); ++r) {
    const CifItemValue& cell = column._itemValues.Data()[r];
    if (cell._status == CifValueNull || cell._status == CifValueNotApplicable || cell._status >= CifNotFoundThreshold)
      continue;
    if (column._dataType == CifTypeDouble) {
      if (cell.doubleVal == value->doubleVal) return 1;
    } else if (column._dataType == CifTypeInteger) {
      if (cell.longVal == value->longVal) return 1;
    } else {
      const int c = column._case ? Compare(cell._text, value->_text) : CompareNoCase(cell._text, value->_text);
      if (c == 0) return 1;
    }
  }
  return 0;
}

int CifDataBlock::ItemValueExist(const CifItemValue* value, const char* category, const char* item) {
  if (!value || value->_status == CifValueNull || value->_status == CifValueNotApplicable) return 1;
  const int c = GetIndex(category);
  if (c < 0) return 0;
  const int i = _categories.Data()[c].GetIndex(item);
  if (i < 0) return 0;
  return ItemValueExist(value, c, i);
}

ReVarCifArray<CifItemValue>* CifDataBlock::GetColumnItemValues(int category, int item) {
  if (category < 0 || unsigned(category) >= _categories.Count()) return nullptr;
  CifCategory& table = _categories.Data()[category];
  if (item < 0 || unsigned(item) >= table._items.Count()) return nullptr;
  return &table._items.Data()[item]._itemValues;
}

ReVarCifArray<CifItemValue>* CifDataBlock::GetColumnItemValues(CifString categoryName, CifString itemName) {
  const int c = FindCategory(categoryName);
  if (c < 0) return nullptr;
  return GetColumnItemValues(c, _categories.Data()[c].GetIndex(itemName.Text()));
}

CifCategory* CifDataBlock::GetItemAttribute(const CifItemValue* value, CifString keyItem, CifString category,
                                            CifString attributeItem) {
  CifJoin join;
  join.AddSelection(category, attributeItem);
  join.AddJoinTable(category);
  join.AddJoinCondition(JoinAnd, category, keyItem, CondEqual, value);
  CifCategory* result = JoinTable(&join);
  if (result) result->JoinConditionCalculation(&join);
  return result;
}

void CifDataBlock::Merge(CifDataBlock* dictionary, CifDataBlock* other) {
  if (!other || other == this || other->_dictionaryIndex != _dictionaryIndex) return;
  for (unsigned c = 0; c < other->_categories.Count(); ++c) {
    CifCategory copy(other->_categories.Data()[c]);
    InsertRows(dictionary, &copy, 0, -1, true);
  }
  const int constructs = int(_constructs.Count());
  for (unsigned i = 0; i < other->_nameAttributes.Count(); ++i) {
    _nameAttributes.List().Append(other->_nameAttributes[i]);
    CifNameAttribute& added = _nameAttributes[_nameAttributes.Count() - 1];
    added._constructIndex += constructs;
  }
  for (unsigned i = 0; i < other->_constructs.Count(); ++i) _constructs.Append(other->_constructs.Data()[i]);
  for (unsigned i = 0; i < other->_errors.Count(); ++i) _errors.Append(other->_errors.Data()[i]);
  for (unsigned i = 0; i < other->_warnings.Count(); ++i) _warnings.Append(other->_warnings.Data()[i]);
}

void CifDataBlock::ErrorMessage(int kind, int line, const char* text) {
  CifString message;
  if (kind == 1)
    message += "ERROR: ";
  else if (kind == 2)
    message += "Warning: ";
  if (_fileName.Length()) {
    if (line == -1) {
      message += "File(";
      message += _fileName;
      message += ") ";
    } else {
      message += "File[";
      message += _fileName;
      message += "(line ";
      message += line;
      message += ")] ";
    }
  }
  message += "Datablock(";
  message += _name;
  message += ") \"";
  message += text ? text : "";
  message += "\"";
  if (kind == 1)
    _errors.Append(message);
  else if (kind == 2)
    _warnings.Append(message);
}

// Cells, dictionary records, columns and tables of the CIF library.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crystal/cif/CifDataBlock.h"
#include "crystal/cif/CifTables.h"

namespace {

// Integers are read and kept in 64 bits: the leading digits of the text, as
// strtoll reads them (0 when there are none).
// The plain forms (digits after an optional minus) are read with
// from_chars, which gives what the C library gives for them in the "C"
// locale; anything else (a sign, blanks, hexadecimal, a number too large)
// goes to the C library.
int64_t ParseInteger(const char* text) {
  if (!text) return 0;
  int64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, value, 10);
  if (r.ec == std::errc() && r.ptr != text) return value;
  return std::strtoll(text, nullptr, 10);
}
double ParseDouble(const char* text) {
  if (!text) return 0.0;
  double value = 0;
  const char* end = text + std::strlen(text);
  const auto r = std::from_chars(text, end, value);
  if (r.ec == std::errc() && r.ptr != text && *r.ptr != 'x' && *r.ptr != 'X') return value;
  return std::atof(text);
}

bool ValidType(int type) { return type >= CifTypeString && type <= CifTypeDouble; }

}  // namespace

// ---- CifItemValue ----

CifItemValue::CifItemValue()
    : case_sensitive(1), construct_ok(1), range_ok(1), spare_flag(1), _dataType(CifTypeString),
      _structureNumValue(1), _status(CifValueNull), strVal(nullptr) {}

CifItemValue::CifItemValue(int dataType, int structureNumValue, int caseSensitive) : CifItemValue() {
  _dataType = dataType;
  _structureNumValue = uint32_t(structureNumValue);
  case_sensitive = unsigned(caseSensitive) & 1u;
  _status = ValidType(dataType) ? CifValueNull : CifTypeMismatch;
  if (IsStructured()) arrayVal = new ReVarCifArray<CifItemValue>;
}

CifItemValue::CifItemValue(int value) : CifItemValue() {
  char buffer[50];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  _dataType = CifTypeInteger;
  _status = CifValuePresent;
  longVal = value;
  _text = buffer;
}

CifItemValue::CifItemValue(long value) : CifItemValue() {
  char buffer[50];
  std::snprintf(buffer, sizeof buffer, "%ld", value);
  _dataType = CifTypeInteger;
  _status = CifValuePresent;
  longVal = value;
  _text = buffer;
}

CifItemValue::CifItemValue(double value) : CifItemValue() {
  char buffer[50];
  std::snprintf(buffer, sizeof buffer, "%lf", value);
  _dataType = CifTypeDouble;
  _status = CifValuePresent;
  doubleVal = value;
  _text = buffer;
}

CifItemValue::CifItemValue(int caseSensitive, CifString text) : CifItemValue() {
  case_sensitive = unsigned(caseSensitive) & 1u;
  _text = text;
  if (text.Length() == 0) {
    _status = CifValueNull;
  } else if (text.Length() == 1 && text.Text()[0] == '.') {
    _status = CifValueNotApplicable;
  } else {
    _status = CifValuePresent;
  }
}

CifItemValue::CifItemValue(int dataType, int caseSensitive, int statusKind, const char* text) : CifItemValue() {
  case_sensitive = unsigned(caseSensitive) & 1u;
  _text = CifString(text);
  _dataType = dataType;
  if (!ValidType(dataType)) {
    _status = CifTypeMismatch;
    longVal = 0;
    return;
  }
  if (statusKind != 1 && statusKind != 2 && text) {
    _status = uint32_t(statusKind);
    if (dataType == CifTypeDouble)
      doubleVal = ParseDouble(text);
    else if (dataType == CifTypeInteger)
      longVal = ParseInteger(text);
  } else {
    _status = statusKind == 2 ? CifValueNotApplicable : CifValueNull;
    _text = CifString();
    longVal = 0;
  }
}

CifItemValue::CifItemValue(const CifItemValue& other) : CifItemValue() { Copy(other); }

CifItemValue::CifItemValue(unsigned dataType, int statusKind, const char* text, unsigned length,
                           CifStringArena* arena)
    : case_sensitive(1), construct_ok(1), range_ok(1), spare_flag(1), _dataType(int32_t(dataType)),
      _structureNumValue(1), _status(CifValueNull), longVal(0),
      _text(statusKind == 1 || statusKind == 2 || !text ? CifString()
            : arena                                     ? arena->Make(text, length)
                                                        : CifString(text, length, 1)) {
  if (statusKind == 1 || statusKind == 2 || !text) {
    _status = statusKind == 2 ? CifValueNotApplicable : CifValueNull;
    return;
  }
  // As the setter does: every type but a string takes a number, the
  // integer of its text unless it is floating point.
  if (_dataType == CifTypeDouble)
    doubleVal = ParseDouble(_text.Text());
  else if (_dataType != CifTypeString)
    longVal = ParseInteger(_text.Text());
  _status = CifValuePresent;
}

CifItemValue::~CifItemValue() { ReleaseContent(); }

void CifDestroyItemValues(CifItemValue* values, unsigned n) {
  CifStringRun run;
  // The values of the run being counted share the text of the first.
  const CifString* first = nullptr;
  int32_t count = 0;
  for (unsigned i = 0; i < n; ++i) {
    CifItemValue& v = values[i];
    if (v.IsStructured() || (v._dataType == CifTypeString && v.strVal)) {
      v.~CifItemValue();
      continue;
    }
    if (first && v._text.SharesWith(*first)) {
      ++count;
      continue;
    }
    if (first) run.Take(*first, count);
    first = &v._text;
    count = 1;
  }
  if (first) run.Take(*first, count);
}

unsigned CifItemValue::SubValueCount() const { return IsStructured() && arrayVal ? arrayVal->Count() : 0; }

void CifItemValue::ReleaseContent() {
  if (IsStructured())
    delete arrayVal;
  else if (_dataType == CifTypeString)
    delete strVal;
  longVal = 0;
}

void CifItemValue::DeleteElement() {
  ReleaseContent();
  ResetFlags();
  _dataType = CifTypeString;
  _structureNumValue = 1;
  _status = CifValueNull;
  _text = CifString();
}

CifItemValue& CifItemValue::Copy(const CifItemValue& v) {
  if (this == &v) return *this;
  DeleteElement();
  case_sensitive = v.case_sensitive;
  construct_ok = v.construct_ok;
  range_ok = v.range_ok;
  spare_flag = v.spare_flag;
  _text = v._text;
  _dataType = v._dataType;
  _status = v._status;
  _structureNumValue = v._structureNumValue;
  if (IsStructured()) {
    arrayVal = nullptr;
    if (v.arrayVal) {
      auto copy = std::make_unique<ReVarCifArray<CifItemValue>>();
      const unsigned n = v.arrayVal->Count();
      for (unsigned i = 0; i < n; ++i) copy->Append(v.arrayVal->Data()[i]);
      arrayVal = copy.release();
    }
    return *this;
  }
  if (v._status != CifValuePresent) return *this;
  if (_dataType == CifTypeInteger)
    longVal = v.longVal;
  else if (_dataType == CifTypeDouble)
    doubleVal = v.doubleVal;
  else if (_dataType == CifTypeString)
    strVal = v.strVal ? new CifString(*v.strVal) : nullptr;
  else
    _status = CifTypeMismatch;
  return *this;
}

int CifItemValue::UpdateItemValue(unsigned dataType, int statusKind, const char* text) {
  return UpdateItemValue(dataType, statusKind, text, text ? unsigned(std::strlen(text)) : 0u);
}

int CifItemValue::UpdateItemValue(unsigned dataType, int statusKind, const char* text, unsigned length,
                                  CifStringArena* arena) {
  if (IsStructured()) return CifStructureMismatch;
  if (_dataType == CifTypeString) delete strVal;
  strVal = nullptr;
  _dataType = int32_t(dataType);
  if (statusKind == 2 || statusKind == 1 || !text) {
    longVal = 0;
    _status = statusKind == 2 ? CifValueNotApplicable : CifValueNull;
    if (_text.Length() || _text.MaxLength()) _text = CifString();
    return int(_status);
  }
  // The new text is made before the old one goes: text may point into it.
  CifString made = arena ? arena->Make(text, length) : CifString(text, length, 1);
  _text.Swap(made);
  if (_dataType != CifTypeString) {
    if (_dataType == CifTypeDouble)
      doubleVal = ParseDouble(_text.Text());
    else
      longVal = ParseInteger(_text.Text());
  }
  _status = CifValuePresent;
  return CifValuePresent;
}

int CifItemValue::UpdateItemValue(long v) {
  if (IsStructured()) return CifStructureMismatch;
  if (_dataType != CifTypeInteger) return CifTypeMismatch;
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%ld", v);
  _status = CifValuePresent;
  longVal = v;
  _text.Assign(buffer, unsigned(std::strlen(buffer)));
  return CifValuePresent;
}

int CifItemValue::UpdateItemValue(double v) {
  if (IsStructured()) return CifStructureMismatch;
  if (_dataType != CifTypeDouble) return CifTypeMismatch;
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%lf", v);
  _status = CifValuePresent;
  doubleVal = v;
  _text.Assign(buffer, unsigned(std::strlen(buffer)));
  return CifValuePresent;
}

int CifItemValue::UpdateItemValue(const CifItemValue* v) {
  if (!v) return CifRowNotFound;
  if (v == this) return int(_status);
  ReleaseContent();
  construct_ok = range_ok = spare_flag = 1;
  _text = v->_text;
  if (v->_dataType == _dataType) {
    Copy(*v);
    return int(v->_status);
  }
  if (IsStructured()) arrayVal = nullptr;
  _status = CifTypeMismatch;
  return CifTypeMismatch;
}

int CifItemValue::UpdateItemValue(const CifItemValue* v, unsigned order) {
  if (!IsStructured()) return UpdateItemValue(v);
  if (!v || !arrayVal || order >= arrayVal->Count()) return 0;
  arrayVal->Data()[order].Copy(*v);
  return 1;
}

void CifItemValue::ContentFromText() {
  if (_dataType == CifTypeDouble)
    doubleVal = ParseDouble(_text.Text());
  else if (_dataType == CifTypeInteger)
    longVal = ParseInteger(_text.Text());
  else
    strVal = nullptr;
}

void CifItemValue::SetDataStatus(unsigned status) {
  if (IsStructured()) {
    for (unsigned i = 0; i < SubValueCount(); ++i) arrayVal->Data()[i].SetDataStatus(status);
    return;
  }
  ReleaseContent();
  construct_ok = range_ok = spare_flag = 1;
  _status = status;
  if (!ValidType(_dataType)) {
    _status = CifTypeMismatch;
    return;
  }
  if (status == CifValuePresent) ContentFromText();
}

void CifItemValue::SetDataType(int type) {
  const int target = type == CifTypeInteger || type == CifTypeDouble ? type : CifTypeString;
  if (target == _dataType) return;
  if (IsStructured()) {
    for (unsigned i = 0; i < SubValueCount(); ++i) arrayVal->Data()[i].SetDataType(target);
    _dataType = target;
    return;
  }
  if (_status == CifValueNull || _status == CifValueNotApplicable) {
    ReleaseContent();
    _dataType = target;
    return;
  }
  if (_dataType == CifTypeString || !ValidType(_dataType)) {
    // String to number: from the string object's text, else the value's.
    const CifString source = _dataType == CifTypeString && strVal ? *strVal : _text;
    ReleaseContent();
    if (target == CifTypeInteger)
      longVal = ParseInteger(source.Text());
    else
      doubleVal = ParseDouble(source.Text());
  } else if (target == CifTypeString) {
    char buffer[80];
    if (_dataType == CifTypeInteger)
      std::snprintf(buffer, sizeof buffer, "%ld", long(longVal));
    else
      std::snprintf(buffer, sizeof buffer, "%lf", doubleVal);
    strVal = new CifString(buffer);
  } else if (target == CifTypeInteger) {
    longVal = int64_t(doubleVal);
  } else {
    doubleVal = double(longVal);
  }
  _dataType = target;
}

int CifItemValue::GetItemValue(CifString** out, int order) {
  if (!IsStructured()) {
    *out = &_text;
    return int(_status);
  }
  *out = nullptr;
  if (order < 0 || unsigned(order) >= SubValueCount()) return CifRowNotFound;
  CifItemValue* value = &arrayVal->Data()[order];
  while (value->IsStructured()) {
    if (value->SubValueCount() == 0) return CifRowNotFound;
    value = &value->arrayVal->Data()[0];
  }
  *out = &value->_text;
  return int(value->_status);
}

int CifItemValue::GetItemValue(CifItemValue** out) {
  *out = this;
  return int(_status);
}

// ---- CifNameAttribute ----

CifNameAttribute::~CifNameAttribute() {
  delete aliasNames;
  delete _defaultValue;
}

CifNameAttribute& CifNameAttribute::CopyHeader(const CifNameAttribute& source) {
  _fileOffset = source._fileOffset;
  _name = source._name;
  _primitiveCode = source._primitiveCode;
  _dataTypeCode = source._dataTypeCode;
  _dataType = source._dataType;
  _structureNumValue = source._structureNumValue;
  _structureDimension = source._structureDimension;
  _structureIndex = source._structureIndex;
  _structureOrganization = source._structureOrganization;
  _constructIndex = source._constructIndex;
  _case = source._case;
  return *this;
}

CifNameAttribute& CifNameAttribute::Copy(const CifNameAttribute& source) {
  if (this == &source) return *this;
  CopyHeader(source);
  if (!source._defaultValue) {
    delete _defaultValue;
    _defaultValue = nullptr;
  } else {
    if (!_defaultValue) _defaultValue = new CifItemValue;
    _defaultValue->Copy(*source._defaultValue);
  }
  if (!source.aliasNames) {
    delete aliasNames;
    aliasNames = nullptr;
  } else {
    if (!aliasNames) aliasNames = new ReVarCifArray<CifAlias>;
    for (unsigned i = 0; i < source.aliasNames->Count(); ++i) aliasNames->Append(source.aliasNames->Data()[i]);
  }
  return *this;
}

void CifNameAttribute::DeleteElement() {
  _name.Clear();
  _dataTypeCode.Clear();
  _primitiveCode.Clear();
  _case = 1;
  _dataType = CifTypeString;
  _structureNumValue = 1;
  _structureDimension = 1;
  _structureIndex = 1;
  _structureOrganization = 0;
  _constructIndex = -1;
  _fileOffset = 0;
  delete _defaultValue;
  _defaultValue = nullptr;
  delete aliasNames;
  aliasNames = nullptr;
}

unsigned CifNameAttributes::GetInsertIndex(const char* name) {
  const unsigned n = _list.Count();
  if (n == 0) return 0;
  CifNameAttribute* records = _list.Data();
  unsigned lo = 0, hi = n, probed = 0;
  while (lo + 1 < hi) {
    const unsigned mid = (lo + hi + 1) / 2;
    probed = mid;
    const int c = CompareNoCase(name, records[mid]._name.Text());
    if (c == 0) return mid;
    if (c < 0)
      hi = mid;
    else
      lo = mid;
  }
  if (CompareNoCase(name, records[probed]._name.Text()) == 0) return probed;
  return CompareNoCase(name, records[lo]._name.Text()) <= 0 ? lo : hi;
}

int CifNameAttributes::GetIndex(const char* name) {
  if (!name) return -1;
  const unsigned i = GetInsertIndex(name);
  if (i < _list.Count() && CompareNoCase(name, _list.Data()[i]._name.Text()) == 0) return int(i);
  for (unsigned r = 0; r < _list.Count(); ++r) {
    const ReVarCifArray<CifAlias>* aliases = _list.Data()[r].aliasNames;
    if (!aliases) continue;
    for (unsigned a = 0; a < aliases->Count(); ++a)
      if (CompareNoCase(name, aliases->Data()[a].aliasName.Text()) == 0) return int(r);
  }
  return -1;
}

// ---- names ----

int JoinCategoryItemName(const char* category, const char* item, CifString* out) {
  if (!category || !item || !out) return 0;
  CifString joined("_");
  joined += category;
  joined += ".";
  joined += item;
  *out = joined;
  return 1;
}

int JoinCategoryItemName(CifString category, CifString item, CifString* out) {
  if (!out) return 0;
  CifString joined("_");
  joined += category;
  joined += ".";
  joined += item;
  *out = joined;
  return 1;
}

// ---- CifDataItem ----

CifDataItem::CifDataItem() = default;

CifDataItem::CifDataItem(int dataType, int constructIndex, int caseSensitive) {
  _dataType = dataType;
  _constructIndex = constructIndex;
  _case = unsigned(caseSensitive) & 1u;
}

CifDataItem::CifDataItem(const CifDataItem& other) : CifNameAttribute() { Copy(other); }

CifDataItem::~CifDataItem() { delete _alias; }

CifDataItem& CifDataItem::Copy(const CifDataItem& src) {
  if (this == &src) return *this;
  DeleteElement();
  CopyHeader(src);
  for (unsigned i = 0; i < src._itemValues.Count(); ++i) _itemValues.Append(src._itemValues.Data()[i]);
  for (unsigned i = 0; i < src._linkParents.Count(); ++i) _linkParents.Append(src._linkParents.Data()[i]);
  for (unsigned i = 0; i < src._linkChildren.Count(); ++i) _linkChildren.Append(src._linkChildren.Data()[i]);
  for (unsigned i = 0; i < src._itemDependents.Count(); ++i) _itemDependents.Append(src._itemDependents.Data()[i]);
  for (unsigned i = 0; i < src._itemRelated.Count(); ++i) _itemRelated.Append(src._itemRelated.Data()[i]);
  return *this;
}

CifDataItem& CifDataItem::CopyHeader(const CifDataItem& src) {
  if (this == &src) return *this;
  _keyword = src._keyword;
  delete _alias;
  _alias = src._alias ? new CifAlias(*src._alias) : nullptr;
  CifNameAttribute::Copy(src);
  for (unsigned i = 0; i < _itemValues.Count(); ++i) {
    _itemValues.Data()[i].SetDataType(src._dataType);
    _itemValues.Data()[i].case_sensitive = src._case;
  }
  return *this;
}

void CifDataItem::Initial() {
  CifNameAttribute::DeleteElement();
  _keyword.Clear();
  _alias = nullptr;
  _itemValues.DeleteAt(0, _itemValues.Count());
  _linkParents.DeleteAt(0, _linkParents.Count());
  _linkChildren.DeleteAt(0, _linkChildren.Count());
  _itemDependents.DeleteAt(0, _itemDependents.Count());
  _itemRelated.DeleteAt(0, _itemRelated.Count());
}

void CifDataItem::DeleteElement() {
  delete _alias;
  Initial();
}

void CifDataItem::SetAliasRecord(const char* alias) {
  const bool given = alias && *alias;
  if (_alias && given) {
    _alias->aliasName = CifString(alias);
    return;
  }
  delete _alias;
  _alias = new CifAlias;
  if (given) _alias->aliasName = CifString(alias);
}

void CifDataItem::SetKeyword(const char* category, const char* item, const char* alias) {
  if (!item) return;
  _keyword = CifString(item);
  SetAliasRecord(alias);
  JoinCategoryItemName(category ? category : "", item, &_name);
  _name.ToLower();
}

void CifDataItem::SetKeyword(const char* fullName, const char* alias) {
  if (!fullName) return;
  SetAliasRecord(alias);
  const char* point = std::strchr(fullName, '.');
  _keyword = CifString(point ? point + 1 : fullName);
  _name = CifString(fullName);
  _name.ToLower();
}

void CifDataItem::SetCaseSensitivity(unsigned s) {
  _case = s != 0;
  for (unsigned i = 0; i < _itemValues.Count(); ++i) _itemValues.Data()[i].case_sensitive = s != 0;
}

int CifDataItem::GetItemValue(int row, CifString** out, int order) {
  if (row < 0 || unsigned(row) >= _itemValues.Count()) return CifRowNotFound;
  return _itemValues.Data()[row].GetItemValue(out, order);
}

int CifDataItem::GetItemValue(int row, CifItemValue** out) {
  if (row < 0 || unsigned(row) >= _itemValues.Count()) return CifRowNotFound;
  *out = &_itemValues.Data()[row];
  return int((*out)->_status);
}

int CifDataItem::GetDataStatus(int row) {
  if (row < 0 || unsigned(row) >= _itemValues.Count()) return CifRowNotFound;
  return int(_itemValues.Data()[row]._status);
}

int CifDataItem::UpdateItemValue(int row, const CifItemValue* v, int order) {
  if (!v || row < 0 || unsigned(row) >= _itemValues.Count()) return CifRowNotFound;
  CifItemValue& cell = _itemValues.Data()[row];
  if (_structureNumValue == 1 || uint32_t(_structureNumValue) == v->_structureNumValue)
    return cell.UpdateItemValue(v);
  if (order >= 0 && cell.IsStructured() && cell.arrayVal && unsigned(order) < cell.arrayVal->Count())
    return cell.arrayVal->Data()[order].UpdateItemValue(v);
  if (order >= _structureNumValue) return CifRowNotFound;
  if (cell.IsStructured() && cell.arrayVal && unsigned(order) == cell.arrayVal->Count()) {
    cell.arrayVal->Append(*v);
    return 1;
  }
  return CifRowNotFound;
}

int CifDataItem::AppendItemValue(CifItemValue* v) {
  if (!v) return CifRowNotFound;
  _itemValues.Append(*v);
  return v->_dataType == _dataType ? 1 : CifTypeMismatch;
}

int CifDataItem::InsertItemValue(int row, CifItemValue* v) {
  if (!v || row < 0 || unsigned(row) > _itemValues.Count()) return CifRowNotFound;
  _itemValues.Insert(unsigned(row), v, 1);
  return v->_dataType == _dataType ? 1 : CifTypeMismatch;
}

int CifDataItem::DeleteItemValue(int row) {
  if (row < 0 || unsigned(row) >= _itemValues.Count()) return CifRowNotFound;
  _itemValues.DeleteAt(unsigned(row), 1);
  return 1;
}

int CifDataItem::GetItemValueOrder(int* subscripts, int count, int* order) {
  *order = 0;
  if (count != _structureIndex) return CifStructureMismatch;
  if (count == 1) {
    if (!subscripts || unsigned(subscripts[0]) > unsigned(_structureDimension)) return CifStructureMismatch;
    *order = subscripts[0] - 1;
    return 0;
  }
  return 0;
}

CifAlias* CifDataItem::GetItemAliasName(const CifString* dictionary, const CifString* version) {
  const bool noDictionary = !dictionary || dictionary->Length() == 0;
  if (noDictionary && _alias) return _alias;
  if (!aliasNames) return nullptr;
  if (noDictionary) return aliasNames->Count() ? &aliasNames->Data()[0] : nullptr;
  for (unsigned i = 0; i < aliasNames->Count(); ++i) {
    CifAlias& alias = aliasNames->Data()[i];
    if (CompareNoCase(alias.dictionary, *dictionary) != 0) continue;
    if (version && version->Length() && CompareNoCase(alias.version, *version) != 0) continue;
    return &alias;
  }
  return nullptr;
}

unsigned CifDataItem::GetInsertIndex(CifString text) {
  const unsigned n = _itemValues.Count();
  if (n == 0) return 0;
  const CifItemValue* values = _itemValues.Data();
  unsigned lo = 0, hi = n;
  while (hi - lo > 1) {
    const unsigned mid = (lo + hi + 1) / 2;
    const int c = std::strcmp(text.Text(), values[mid]._text.Text());
    if (c == 0) return mid;
    if (c < 0)
      hi = mid;
    else
      lo = mid;
  }
  return std::strcmp(text.Text(), values[lo]._text.Text()) <= 0 ? lo : hi;
}

int CifDataItem::GetIndex(CifString text) {
  const unsigned i = GetInsertIndex(text);
  if (i >= _itemValues.Count()) return -1;
  const CifString& value = _itemValues.Data()[i]._text;
  const int c = _case ? Compare(value, text) : CompareNoCase(value, text);
  return c == 0 ? int(i) : -1;
}

void CifDataItem::Swap(CifDataItem& other) {
  CifNameAttribute::Swap(other);
  _keyword.Swap(other._keyword);
  std::swap(_alias, other._alias);
  _itemValues.Swap(other._itemValues);
  _linkParents.Swap(other._linkParents);
  _linkChildren.Swap(other._linkChildren);
  _itemDependents.Swap(other._itemDependents);
  _itemRelated.Swap(other._itemRelated);
}

// ---- CifCategory ----

CifCategory::CifCategory(const CifCategory& other) { Copy(other); }

CifCategory::~CifCategory() { DeleteElement(); }

CifCategory& CifCategory::Copy(const CifCategory& src) {
  if (this == &src) return *this;
  DeleteElement();
  _order = src._order;
  _name = src._name;
  _readErrors = src._readErrors;
  _droppedRows = src._droppedRows;
  for (unsigned i = 0; i < src._items.Count(); ++i) _items.Append(src._items.Data()[i]);
  for (unsigned i = 0; i < src.keys.Count(); ++i) keys.Append(src.keys.Data()[i]);
  return *this;
}

void CifCategory::DeleteElement() {
  CifDeleteKeyIndex(_keyIndex);
  _keyIndex = nullptr;
  _items.DeleteAt(0, _items.Count());
  keys.DeleteAt(0, keys.Count());
}

void CifCategory::Swap(CifCategory& other) {
  std::swap(_order, other._order);
  std::swap(_readErrors, other._readErrors);
  std::swap(_droppedRows, other._droppedRows);
  std::swap(_keyIndex, other._keyIndex);
  _name.Swap(other._name);
  _items.Swap(other._items);
  keys.Swap(other.keys);
}

void CifCategory::SetCategoryName(const char* name) {
  if (!name) return;
  if (*name == '_') ++name;
  const char* point = std::strchr(name, '.');
  _name = CifString(name, unsigned(point ? point - name : std::strlen(name)), 1);
}

int CifCategory::CountRows() const {
  unsigned rows = 0;
  for (unsigned i = 0; i < _items.Count(); ++i)
    if (_items.Data()[i]._itemValues.Count() > rows) rows = _items.Data()[i]._itemValues.Count();
  return int(rows);
}

int CifCategory::GetIndex(const char* keyword) {
  if (!keyword) return -1;
  for (unsigned i = 0; i < _items.Count(); ++i)
    if (CompareNoCase(_items.Data()[i]._keyword.Text(), keyword) == 0) return int(i);
  const char* bracket = std::strchr(keyword, '[');
  if (!bracket) return -1;
  const unsigned base = unsigned(bracket - keyword);
  for (unsigned i = 0; i < _items.Count(); ++i) {
    const CifDataItem& item = _items.Data()[i];
    if (item._structureNumValue > 1 && item._keyword.Length() == base &&
        CompareNoCase(item._keyword.Text(), keyword, base) == 0)
      return int(i);
  }
  return -1;
}

int CifCategory::UpdateItemValue(const CifItemValue* v, CifString itemName, int row) {
  const int index = GetIndex(itemName.Text());
  if (index < 0) return CifItemNotFound;
  CifDataItem& item = _items.Data()[index];
  if (item._structureNumValue <= 1) return item.UpdateItemValue(row, v, 0);
  if (itemName.Length() == item._keyword.Length()) return item.UpdateItemValue(row, v, -1);
  int* subscripts = nullptr;
  int count = 0;
  CifString base;
  GetDataItemIndexes(itemName, &subscripts, &count, &base);
  std::unique_ptr<int[]> owned(subscripts);
  if (count == 0) return CifItemNotFound;
  int order = 0;
  if (const int result = item.GetItemValueOrder(subscripts, count, &order)) return result;
  return item.UpdateItemValue(row, v, order);
}

void CifCategory::AddFilledItem(CifDataBlock* dictionary, const char* item, const CifItemValue& fill) {
  for (unsigned i = 0; i < _items.Count(); ++i)
    if (CompareNoCase(_items.Data()[i]._keyword.Text(), item) == 0) return;
  CifDataItem column;
  column.SetKeyword(_name.Text(), item, nullptr);
  if (dictionary) dictionary->GetItemInfo(&column);
  const int n = CountRows();
  column._itemValues.ReserveTotal(unsigned(n > 0 ? n : 0));
  for (int r = 0; r < n; ++r) column._itemValues.Append(fill);
  _items.AppendDefault().Swap(column);
}

void CifCategory::AddDataItem(CifDataBlock* dictionary, const char* item, CifString value) {
  if (!item) return;
  CifItemValue fill(0, value);
  fill._dataType = CifTypeString;
  fill._status = CifValuePresent;
  AddFilledItem(dictionary, item, fill);
}

void CifCategory::AddDataItem(CifDataBlock* dictionary, const char* item, long value) {
  if (!item) return;
  const CifItemValue fill(value);
  AddFilledItem(dictionary, item, fill);
}

CifDataItem* CifCategory::AddDataItem(CifDataBlock* dictionary, CifDataBlock* target, const char* itemName) {
  if (!itemName || !dictionary || !target) return nullptr;
  CifString fullName;
  CifString alias;
  bool errorA = false;
  const int found = dictionary->_nameAttributes.GetIndex(itemName);
  const bool hasPoint = std::strchr(itemName, '.') != nullptr;
  if (found < 0 && !hasPoint) {
    JoinCategoryItemName(_name.Text(), itemName, &fullName);
    const bool implicit = (CompareNoCase(_name.Text(), "datablock") == 0 && CompareNoCase(itemName, "id") == 0) ||
                          (CompareNoCase(_name.Text(), "datablock") != 0 && CompareNoCase(itemName, "datablock_id") == 0);
    if (!implicit && dictionary->_nameAttributes.GetIndex(fullName.Text()) < 0) errorA = true;
  } else if (found < 0) {
    errorA = true;
  } else {
    fullName = dictionary->_nameAttributes[unsigned(found)]._name;
    if (!hasPoint) alias = CifString(itemName);
  }
  CifString message;
  if (errorA) {
    message += "Add new column error: Item name '";
    message += itemName;
    message += "' does not exist in dictionary '";
    message += dictionary->_name;
    message += "'";
  } else {
    for (unsigned i = 0; i < _items.Count(); ++i)
      if (CompareNoCase(_items.Data()[i]._name, fullName) == 0) {
        message += "Add new column error: Item name '";
        message += itemName;
        message += "' exists in the current category '";
        message += _name;
        message += "'";
        break;
      }
  }
  if (message.Length()) {
    target->ErrorMessage(1, -1, message.Text());
    return nullptr;
  }
  CifDataItem column;
  column.SetKeyword(fullName.Text(), alias.Length() ? alias.Text() : nullptr);
  dictionary->GetItemInfo(&column);
  const int n = CountRows();
  const CifItemValue null;
  for (int r = 0; r < n; ++r) column._itemValues.Append(null);
  CifDataItem& added = _items.AppendDefault();
  added.Swap(column);
  return &added;
}

CifString* CifCategory::GetItemDataTypeCode(int item) {
  if (item < 0 || unsigned(item) >= _items.Count()) return nullptr;
  return _items.Data()[item].GetItemDataTypeCode();
}

CifString* CifCategory::GetItemPrimitiveCode(int item) {
  if (item < 0 || unsigned(item) >= _items.Count()) return nullptr;
  return _items.Data()[item].GetItemPrimitiveCode();
}

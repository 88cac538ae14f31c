// A dictionary block condensed: its lookup tables, the record of every item
// it defines (type, case, construct, structure, default, aliases), the
// resolved constructs of its type list and the key lists of its
// categories.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "crystal/cif/CifDictionaryIndex.h"

// ---- helpers shared by the dictionary layer ----

std::string CifLowerName(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

CifCategory* CifFindCategory(CifDataBlock& block, const char* name) {
  if (!name) return nullptr;
  const unsigned i = block.GetInsertIndex(name);
  if (i < block._categories.Count() && CompareNoCase(block._categories.Data()[i]._name.Text(), name) == 0)
    return &block._categories.Data()[i];
  return nullptr;
}

CifDataItem* CifFindColumn(CifCategory* category, const char* keyword) {
  if (!category) return nullptr;
  const int i = category->GetIndex(keyword);
  return i < 0 ? nullptr : &category->_items.Data()[i];
}

CifItemValue* CifValueAt(CifDataItem* column, unsigned row) {
  if (!column || row >= column->_itemValues.Count()) return nullptr;
  return &column->_itemValues.Data()[row];
}

// ---- the lookup tables ----

namespace cifindex {

// Rows of each present name of a column.
void FillRows(CifDataBlock& block, const char* category, const char* column,
              CifDictionaryIndex::RowsByName* out) {
  CifDataItem* names = CifFindColumn(CifFindCategory(block, category), column);
  if (!names) return;
  for (unsigned r = 0; r < names->_itemValues.Count(); ++r) {
    const CifItemValue& v = names->_itemValues.Data()[r];
    if (v._status == CifValuePresent) (*out)[CifLowerName(v._text.Text())].push_back(r);
  }
}

}  // namespace cifindex

CifDictionaryIndex::CifDictionaryIndex(CifDataBlock& block) {
  using cifindex::FillRows;
  FillRows(block, "item_type", "name", &itemType);
  FillRows(block, "item_structure", "name", &itemStructure);
  FillRows(block, "item_default", "name", &itemDefault);
  FillRows(block, "item_aliases", "name", &itemAliases);
  FillRows(block, "item_enumeration", "name", &itemEnumeration);
  FillRows(block, "item_range", "name", &itemRange);
  FillRows(block, "item", "name", &item);
  FillRows(block, "item_dependent", "name", &itemDependent);
  FillRows(block, "item_related", "name", &itemRelated);
  FillRows(block, "category_key", "id", &categoryKey);
  FillRows(block, "item_type_list", "code", &typeListByCode);
  CifCategory* linked = CifFindCategory(block, "item_linked");
  CifDataItem* parents = CifFindColumn(linked, "parent_name");
  CifDataItem* children = CifFindColumn(linked, "child_name");
  if (parents && children) {
    for (unsigned r = 0;; ++r) {
      CifItemValue* p = CifValueAt(parents, r);
      CifItemValue* c = CifValueAt(children, r);
      if (!p || !c) break;
      if (p->_status == CifValueNull || p->_status == CifValueNotApplicable || c->_status == CifValueNull ||
          c->_status == CifValueNotApplicable)
        continue;
      parentsOf[CifLowerName(c->_text.Text())].push_back(p->_text);
      childrenOf[CifLowerName(p->_text.Text())].push_back(c->_text);
    }
  }
}

CifDictionaryIndex::~CifDictionaryIndex() {
  for (Compiled& c : constructs)
    if (c.state == 1) regfree(&c.regex);
}

const std::vector<unsigned>* CifDictionaryIndex::Rows(const RowsByName& table, const std::string& lowerName) {
  const auto found = table.find(lowerName);
  return found == table.end() ? nullptr : &found->second;
}

const regex_t* CifDictionaryIndex::Construct(CifDataBlock& block, unsigned r, bool* failed) {
  *failed = false;
  if (r >= block._constructs.Count()) return nullptr;
  if (constructs.size() < block._constructs.Count()) constructs.resize(block._constructs.Count());
  Compiled& c = constructs[r];
  if (c.state == 0)
    c.state = regcomp(&c.regex, block._constructs.Data()[r].Text(), REG_EXTENDED) == 0 ? 1 : -1;
  if (c.state < 0) {
    *failed = true;
    return nullptr;
  }
  return &c.regex;
}

ReVarCifArray<CifString>* CifDictionaryIndex::AncestorsOf(CifDataBlock& block, const CifString& name) {
  const std::string key = CifLowerName(name.Text());
  auto found = ancestors.find(key);
  if (found == ancestors.end())
    found = ancestors.emplace(key, std::unique_ptr<ReVarCifArray<CifString>>(block.GetParentsName(name))).first;
  return found->second.get();
}

CifDictionaryIndex* CifDataBlock::Index() {
  if (!_index) _index = new CifDictionaryIndex(*this);
  return _index;
}

void CifDataBlock::DropIndex() {
  delete _index;
  _index = nullptr;
}

// ---- the records ----

void CifDataBlock::BuildNameAttributes() {
  if (_verbose) {
    std::printf("Building item name attributes \n");
    std::fflush(stdout);
  }
  CifCategory* items = CifFindCategory(*this, "item");
  CifDataItem* names = CifFindColumn(items, "name");
  if (!names) return;
  CifDataItem* offsets = CifFindColumn(items, "file_offset");
  ReVarCifArray<CifNameAttribute>& list = _nameAttributes.List();
  list.DeleteAt(0, list.Count());
  // Records are appended and sorted by name at the end: the names are
  // unique, so the order is the one sorted insertion gives.
  std::unordered_set<std::string> recorded;
  for (unsigned r = 0; r < names->_itemValues.Count(); ++r) {
    CifItemValue& n = names->_itemValues.Data()[r];
    if (n._status != CifValuePresent) continue;
    if (!recorded.insert(CifLowerName(n._text.Text())).second) continue;
    CifNameAttribute& record = list.AppendDefault();
    record._name = n._text.Clone();
    record._name.ToLower();
    const int p = int(list.Count()) - 1;
    if (CifItemValue* offset = CifValueAt(offsets, r); CifPresent(offset))
      list.Data()[p]._fileOffset =
          offset->_dataType == CifTypeInteger ? offset->longVal : std::strtoll(offset->_text.Text(), nullptr, 10);
    const CifString name = n._text;
    std::unique_ptr<ReVarCifArray<CifString>> ancestors(GetParentsName(name));
    GetNameItemInfo(name, ancestors.get(), p);
    GetNameStructureInfo(name, ancestors.get(), p);
    GetNameItemDefaultValue(name, p);
    GetNameItemAliasName(name, p);
    std::unique_ptr<ReVarCifArray<CifString>> descendants(GetChildrenName(name));
    if (!descendants) continue;
    CifNameAttribute shared(list.Data()[p]);
    delete shared._defaultValue;
    shared._defaultValue = nullptr;
    delete shared.aliasNames;
    shared.aliasNames = nullptr;
    for (unsigned d = 0; d < descendants->Count(); ++d) {
      const CifString& child = descendants->Data()[d];
      if (!recorded.insert(CifLowerName(child.Text())).second) continue;
      CifNameAttribute& copy = list.AppendDefault();
      copy.Copy(shared);
      copy._name = child;
      const int q = int(list.Count()) - 1;
      GetNameItemAliasName(child, q);
      GetNameItemDefaultValue(child, q);
    }
  }
  std::vector<unsigned> order(list.Count());
  for (unsigned i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
    return CompareNoCase(list.Data()[a]._name, list.Data()[b]._name) < 0;
  });
  // The records move as bytes into their sorted places.
  ReVarCifArray<CifNameAttribute> sorted;
  sorted.ReserveTotal(list.Count());
  for (unsigned i : order) sorted.AppendDefault().Swap(list.Data()[i]);
  list.Swap(sorted);
}

namespace cifindex {

// The first row of the name or of one of its ancestors, or -1.
int FirstRowOf(const CifDictionaryIndex::RowsByName& table, const CifString& name,
               const ReVarCifArray<CifString>* ancestors) {
  int first = -1;
  auto consider = [&](const char* text) {
    const std::vector<unsigned>* rows = CifDictionaryIndex::Rows(table, CifLowerName(text));
    if (rows && !rows->empty() && (first < 0 || int(rows->front()) < first)) first = int(rows->front());
  };
  consider(name.Text());
  if (ancestors)
    for (unsigned i = 0; i < ancestors->Count(); ++i) consider(ancestors->Data()[i].Text());
  return first;
}

}  // namespace cifindex

void CifDataBlock::GetNameItemInfo(CifString name, ReVarCifArray<CifString>* ancestors, int p) {
  CifCategory* types = CifFindCategory(*this, "item_type");
  CifDataItem* codes = CifFindColumn(types, "code");
  if (!CifFindColumn(types, "name") || !codes || p < 0 || unsigned(p) >= _nameAttributes.Count()) return;
  const int row = cifindex::FirstRowOf(Index()->itemType, name, ancestors);
  if (row < 0) return;
  CifNameAttribute& record = _nameAttributes[unsigned(p)];
  CifItemValue* code = CifValueAt(codes, unsigned(row));
  const bool read = CifPresent(code);
  if (read) {
    record._dataTypeCode = code->_text;
    const char* c = code->_text.Text();
    if (CompareNoCase(c, "int") == 0 || CompareNoCase(c, "integer") == 0)
      record._dataType = CifTypeInteger;
    else if (CompareNoCase(c, "real") == 0 || CompareNoCase(c, "float") == 0 || CompareNoCase(c, "double") == 0)
      record._dataType = CifTypeDouble;
    else
      record._dataType = CifTypeString;
  } else {
    record._dataType = CifTypeString;
  }
  CifCategory* list = CifFindCategory(*this, "item_type_list");
  CifDataItem* listCodes = CifFindColumn(list, "code");
  CifDataItem* primitives = CifFindColumn(list, "primitive_code");
  if (!listCodes || !primitives) return;
  if (read) {
    if (const std::vector<unsigned>* rows =
            CifDictionaryIndex::Rows(Index()->typeListByCode, CifLowerName(record._dataTypeCode.Text())))
      for (unsigned r : *rows) {
        record._constructIndex = int(r);
        CifItemValue* primitive = CifValueAt(primitives, r);
        if (!CifPresent(primitive)) continue;
        record._primitiveCode = primitive->_text;
        record._case = CompareNoCase(primitive->_text.Text(), "uchar") == 0 ? 0 : 1;
        return;
      }
  }
  if (record._constructIndex == -1) {
    CifString message("Value '");
    message += code ? code->_text : CifString();
    message += "' of item_type.code for item '";
    message += name;
    message += "' is not recognized";
    ErrorMessage(1, -1, message.Text());
  }
}

void CifDataBlock::GetNameStructureInfo(CifString name, ReVarCifArray<CifString>* ancestors, int p) {
  CifCategory* structures = CifFindCategory(*this, "item_structure");
  CifDataItem* organizations = CifFindColumn(structures, "organization");
  CifDataItem* codes = CifFindColumn(structures, "code");
  if (!CifFindColumn(structures, "name") || !organizations || !codes || p < 0 ||
      unsigned(p) >= _nameAttributes.Count())
    return;
  const int row = cifindex::FirstRowOf(Index()->itemStructure, name, ancestors);
  if (row < 0) return;
  CifNameAttribute& record = _nameAttributes[unsigned(p)];
  if (CifItemValue* organization = CifValueAt(organizations, unsigned(row)); CifPresent(organization))
    record._structureOrganization = CompareNoCase(organization->_text.Text(), "columnwise") == 0 ? 1 : 0;
  CifItemValue* code = CifValueAt(codes, unsigned(row));
  if (!CifPresent(code)) return;
  CifCategory* list = CifFindCategory(*this, "item_structure_list");
  if (!list) return;
  CifDataItem* listCodes = CifFindColumn(list, "code");
  CifDataItem* dimensions = CifFindColumn(list, "dimension");
  CifDataItem* indexes = CifFindColumn(list, "index");
  if (!listCodes) return;
  for (unsigned r = 0; r < listCodes->_itemValues.Count(); ++r) {
    CifItemValue& c = listCodes->_itemValues.Data()[r];
    if (c._status != CifValuePresent || CompareNoCase(c._text, code->_text) != 0) continue;
    if (CifItemValue* d = CifValueAt(dimensions, r); CifPresent(d))
      record._structureDimension = int32_t(std::strtol(d->_text.Text(), nullptr, 10));
    if (CifItemValue* i = CifValueAt(indexes, r); CifPresent(i))
      record._structureIndex = int32_t(std::strtol(i->_text.Text(), nullptr, 10));
    int64_t count = 1;
    for (int k = 0; k < record._structureIndex && count < (int64_t(1) << 30); ++k) count *= record._structureDimension;
    record._structureNumValue = int32_t(count);
    return;
  }
}

void CifDataBlock::GetNameItemDefaultValue(CifString name, int p) {
  CifCategory* defaults = CifFindCategory(*this, "item_default");
  CifDataItem* values = CifFindColumn(defaults, "value");
  if (!CifFindColumn(defaults, "name") || !values || p < 0 || unsigned(p) >= _nameAttributes.Count()) return;
  const std::vector<unsigned>* rows = CifDictionaryIndex::Rows(Index()->itemDefault, CifLowerName(name.Text()));
  if (!rows) return;
  CifItemValue* value = CifValueAt(values, rows->front());
  if (!CifPresent(value)) return;
  CifNameAttribute& record = _nameAttributes[unsigned(p)];
  if (!record._defaultValue) record._defaultValue = new CifItemValue;
  record._defaultValue->Copy(*value);
}

void CifDataBlock::GetNameItemAliasName(CifString name, int p) {
  CifCategory* aliases = CifFindCategory(*this, "item_aliases");
  CifDataItem* aliasNames = CifFindColumn(aliases, "alias_name");
  if (!CifFindColumn(aliases, "name") || !aliasNames || p < 0 || unsigned(p) >= _nameAttributes.Count()) return;
  CifDataItem* dictionaries = CifFindColumn(aliases, "dictionary");
  CifDataItem* versions = CifFindColumn(aliases, "version");
  const std::vector<unsigned>* rows = CifDictionaryIndex::Rows(Index()->itemAliases, CifLowerName(name.Text()));
  if (!rows) return;
  CifNameAttribute& record = _nameAttributes[unsigned(p)];
  for (unsigned r : *rows) {
    CifItemValue* alias = CifValueAt(aliasNames, r);
    if (!CifPresent(alias)) continue;
    CifAlias entry;
    entry.aliasName = alias->_text.Clone();
    if (CifItemValue* d = CifValueAt(dictionaries, r); CifPresent(d)) entry.dictionary = d->_text.Clone();
    if (CifItemValue* v = CifValueAt(versions, r); CifPresent(v)) entry.version = v->_text.Clone();
    if (!record.aliasNames) record.aliasNames = new ReVarCifArray<CifAlias>;
    record.aliasNames->Append(entry);
  }
}

// ---- constructs ----

namespace cifindex {

// Resolves the escapes of a construct in place: \n, \t, and \ with octal
// digits; other pairs stay.
void ResolveEscapes(CifString* text) {
  for (unsigned j = 0; text->Length() > 0 && j < text->Length() - 1; ++j) {
    if (text->Text()[j] != '\\') continue;
    const char next = text->Text()[j + 1];
    if (next == 'n' || next == 't') {
      (*text)[j] = next == 'n' ? '\n' : '\t';
      text->DeleteAt(j + 1, 1);
    } else if (next >= '0' && next <= '9') {
      unsigned value = 0, k = j + 1;
      while (k < text->Length() && text->Text()[k] >= '0' && text->Text()[k] <= '7') value = value * 8 + unsigned(text->Text()[k++] - '0');
      unsigned end = j + 1;
      while (end < text->Length() && std::isdigit(static_cast<unsigned char>(text->Text()[end]))) ++end;
      (*text)[j] = char(value & 0xFF);
      text->DeleteAt(j + 1, end - j - 1);
    }
  }
}

}  // namespace cifindex

void CifDataBlock::BuildItemTypeListConstruct() {
  if (_verbose) {
    std::printf("Building item type list construct \n");
    std::fflush(stdout);
  }
  CifDataItem* constructs = CifFindColumn(CifFindCategory(*this, "item_type_list"), "construct");
  if (!constructs) return;
  // Entry i is row i's expression; a row without one gets an empty entry,
  // so that the row numbers stay the indexes.
  _constructs.DeleteAt(0, _constructs.Count());
  for (unsigned r = 0; r < constructs->_itemValues.Count(); ++r) {
    CifItemValue& v = constructs->_itemValues.Data()[r];
    CifString text = v._status == CifValuePresent ? v._text.Clone() : CifString();
    cifindex::ResolveEscapes(&text);
    _constructs.Append(text);
  }
}

// ---- keys ----

ReVarCifArray<CifString>* CifDataBlock::BuildCategoryKeys(CifString categoryName) {
  std::unique_ptr<ReVarCifArray<CifString>> keys;
  CifCategory* categoryKey = CifFindCategory(*this, "category_key");
  CifDataItem* names = CifFindColumn(categoryKey, "name");
  if (names && CifFindColumn(categoryKey, "id")) {
    if (const std::vector<unsigned>* rows =
            CifDictionaryIndex::Rows(Index()->categoryKey, CifLowerName(categoryName.Text())))
      for (unsigned r : *rows) {
        CifItemValue* name = CifValueAt(names, r);
        if (!CifPresent(name)) continue;
        const unsigned skip = categoryName.Length() + 2;
        if (!keys) keys = std::make_unique<ReVarCifArray<CifString>>();
        keys->Append(CifString(name->_text.Length() > skip ? name->_text.Text() + skip : ""));
      }
  }
  if (CompareNoCase(categoryName.Text(), "datablock") != 0) {
    if (!keys) keys = std::make_unique<ReVarCifArray<CifString>>();
    keys->Append(CifString("datablock_id"));
  }
  return keys.release();
}

void CifCategory::GetItemAttribute(CifString value, int match, int result, ReVarCifArray<CifString>* out) {
  if (!out) return;
  out->DeleteAt(0, out->Count());
  const int count = int(_items.Count());
  if (match < 0 || match >= count || result < 0 || result >= count) return;
  CifDataItem& m = _items.Data()[match];
  CifDataItem& res = _items.Data()[result];
  const unsigned rows = unsigned(CountRows());
  for (unsigned j = 0; j < rows; ++j) {
    CifItemValue* a = CifValueAt(&m, j);
    if (!a) continue;
    const int c = m._case ? Compare(a->_text, value) : CompareNoCase(a->_text, value);
    if (c != 0) continue;
    CifItemValue* b = CifValueAt(&res, j);
    out->Append(b ? b->_text : CifString());
  }
}

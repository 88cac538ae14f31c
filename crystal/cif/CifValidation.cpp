// Checks of values and blocks against a dictionary: constructs (POSIX
// extended regular expressions, compiled once per dictionary block),
// parents, enumerations and ranges of a value; parent-child relations,
// defaults and keys of a block; duplicate rows of a dictionary; children
// before a value goes.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "crystal/cif/CifDictionaryIndex.h"

namespace cifvalidation {

bool IsInternalKeyword(const char* keyword) {
  return CompareNoCase(keyword, "datablock_id") == 0 || CompareNoCase(keyword, "file_offset") == 0 ||
         CompareNoCase(keyword, "id") == 0;
}

// A text folded to lower case when the comparison ignores case.
std::string Folded(const CifString& text, bool caseSensitive) {
  std::string s(text.Text(), text.Length());
  if (!caseSensitive)
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A hash of a text folded as Folded folds it, continuing h; texts equal
// after folding (FoldedEqual) hash alike.
constexpr uint64_t kFoldedHashStart = 1469598103934665603ull;
uint64_t FoldedHash(const CifString& text, bool caseSensitive, uint64_t h) {
  constexpr uint64_t kPrime = 1099511628211ull;
  const unsigned n = text.Length();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.Text());
  h = (h ^ n) * kPrime;
  for (unsigned i = 0; i < n; ++i)
    h = (h ^ (caseSensitive ? p[i] : static_cast<unsigned char>(std::tolower(p[i])))) * kPrime;
  return h;
}

bool FoldedEqual(const CifString& a, const CifString& b, bool caseSensitive) {
  const unsigned n = a.Length();
  if (b.Length() != n) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a.Text());
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b.Text());
  if (caseSensitive) return std::memcmp(p, q, n) == 0;
  for (unsigned i = 0; i < n; ++i)
    if (std::tolower(p[i]) != std::tolower(q[i])) return false;
  return true;
}

// The first row of each key of a table, by the keys' hashes: open
// addressing at most half full, a slot's hash beside its row (one memory
// access per probe).
class FirstRowOfKey {
public:
  void Size(unsigned rows) {
    size_t capacity = 16;
    while (capacity < 2 * size_t(rows)) capacity *= 2;
    _slots.assign(capacity, Slot{});
  }
  // A hint that the slot of hash is wanted soon.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&_slots[size_t(hash) & (_slots.size() - 1)], 1); }
  // The first row whose key equals row's (same(row, earlier) compares
  // them), or -1 after row was added as the first of its key.
  template <class Same>
  int FindOrAdd(uint64_t hash, unsigned row, const Same& same) {
    const size_t mask = _slots.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
      Slot& slot = _slots[i];
      if (slot.row == kEmpty) {
        slot.hash = hash;
        slot.row = row;
        return -1;
      }
      if (slot.hash == hash && same(row, slot.row)) return int(slot.row);
    }
  }

private:
  static constexpr unsigned kEmpty = UINT32_MAX;
  struct Slot {
    uint64_t hash = 0;
    unsigned row = kEmpty;
  };
  std::vector<Slot> _slots;
};

// True when the name equals the column's name or one of the ancestors.
bool Applies(const CifString& rowName, const CifDataItem& column, const ReVarCifArray<CifString>* ancestors) {
  if (Compare(rowName, column._name) == 0 || CompareNoCase(rowName, column._name) == 0) return true;
  if (ancestors)
    for (unsigned i = 0; i < ancestors->Count(); ++i)
      if (CompareNoCase(rowName, ancestors->Data()[i]) == 0) return true;
  return false;
}

// The rows of a table that name the column or one of its ancestors, in row
// order.
std::vector<unsigned> RowsOf(const CifDictionaryIndex::RowsByName& table, const CifDataItem& column,
                             const ReVarCifArray<CifString>* ancestors) {
  std::vector<unsigned> rows;
  auto add = [&](const char* name) {
    if (const std::vector<unsigned>* found = CifDictionaryIndex::Rows(table, CifLowerName(name)))
      rows.insert(rows.end(), found->begin(), found->end());
  };
  add(column._name.Text());
  if (ancestors)
    for (unsigned i = 0; i < ancestors->Count(); ++i) add(ancestors->Data()[i].Text());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace cifvalidation

struct CifKeyIndex {
  std::string keys;  // the key keywords and case rules it was made for
  unsigned rows = 0;
  std::unordered_map<std::string, unsigned> first;
};

void CifDeleteKeyIndex(CifKeyIndex* index) { delete index; }

// ---- values ----

int CifDataBlock::VerifyItemValue(CifDataBlock* dictionary, CifItemValue* value, int categoryIndex, int itemIndex,
                                  int line) {
  if (!value || value->_status == CifValueNull || value->_status == CifValueNotApplicable) return 1;
  if (!dictionary) return 1;
  if (value->IsStructured()) {
    // A vector or matrix value is checked element by element and takes the
    // mark of the first element that fails.
    int result = 1;
    for (unsigned j = 0; j < value->SubValueCount(); ++j) {
      CifItemValue& element = value->arrayVal->Data()[j];
      const int r = VerifyItemValue(dictionary, &element, categoryIndex, itemIndex, line);
      if (r != 1 && result == 1) {
        result = r;
        value->_status = element._status;
      }
    }
    return result;
  }
  // A dictionary that describes itself is checked once it is whole (with
  // line -1, after reading), not against its own half-read definitions.
  if (line != -1 && dictionary == this) return 1;
  int result = 1;
  if (line == -1 || this != dictionary) {
    result = ItemValueConstructCheck(dictionary, value, categoryIndex, itemIndex, line);
    if (result == 0) {
      value->construct_ok = 0;
      value->_status = CifConstructMismatch;
      return 0;
    }
  }
  if (line == -1 && result == 1) result = ItemValueInParents(value, categoryIndex, itemIndex);
  if (result != 1) return result;
  if (categoryIndex < 0 || unsigned(categoryIndex) >= _categories.Count()) return CifCategoryNotFound;
  CifCategory& table = _categories.Data()[categoryIndex];
  if (itemIndex < 0 || unsigned(itemIndex) >= table._items.Count()) return CifItemNotFound;
  CifDataItem& column = table._items.Data()[itemIndex];
  // The ancestors of the name, from the dictionary's tables.
  ReVarCifArray<CifString>* ancestors = dictionary->Index()->AncestorsOf(*dictionary, column._name);
  if (column._dataType == CifTypeString) {
    if (ItemValueInEnumerationList(dictionary, ancestors, value, categoryIndex, itemIndex, line) == 0) {
      value->_status = CifNotInEnumeration;
      value->range_ok = 0;
      return 0;
    }
    return 1;
  }
  const double x = value->_dataType == CifTypeInteger ? double(value->longVal) : value->doubleVal;
  if (ItemValueInItemRange(dictionary, ancestors, x, categoryIndex, itemIndex, line) == 0) {
    value->_status = CifOutOfRange;
    value->range_ok = 0;
    return 0;
  }
  return 1;
}

int CifDataBlock::ItemValueConstructCheck(CifDataBlock* dictionary, CifItemValue* value, int categoryIndex,
                                          int itemIndex, int line) {
  if (categoryIndex < 0 || unsigned(categoryIndex) >= _categories.Count()) return CifCategoryNotFound;
  CifCategory& table = _categories.Data()[categoryIndex];
  if (itemIndex < 0 || unsigned(itemIndex) >= table._items.Count()) return CifItemNotFound;
  CifDataItem& column = table._items.Data()[itemIndex];
  const int r = column._constructIndex;
  if (r < 0 || unsigned(r) >= dictionary->_constructs.Count()) {
    CifString message("item_type.code  for item '");
    message += column._name;
    if (column._alias) {
      message += "' aliasname '";
      message += column._alias->aliasName;
    }
    message += "' is not recognized";
    ErrorMessage(1, line, message.Text());
    return 1;
  }
  bool failed = false;
  const regex_t* expression = dictionary->Index()->Construct(*dictionary, unsigned(r), &failed);
  if (!expression) {
    CifString message("Regular expression compilation error '");
    message += "' category item_type_list row ";
    message += r;
    dictionary->ErrorMessage(1, line, message.Text());
    return 0;
  }
  regmatch_t match[1];
  const bool found = regexec(expression, value->_text.Text(), 1, match, 0) == 0;
  if (found && unsigned(match[0].rm_eo - match[0].rm_so) == value->_text.Length()) return 1;
  CifString message("Value '");
  message += value->_text;
  message += "' of item '";
  message += column._name;
  message += "' does not match regular expression ";
  message += dictionary->_constructs.Data()[r];
  message += " ";
  // Where the leftmost match ends, and the character there; 0 and the
  // first character when nothing matched.
  const unsigned at = found ? unsigned(match[0].rm_eo - match[0].rm_so) : 0u;
  message += int(at);
  if (at < value->_text.Length()) {
    message += " '";
    const char c[2] = {value->_text.Text()[at], 0};
    message += c;
    message += "'";
  }
  ErrorMessage(1, line, message.Text());
  return 0;
}

int CifDataBlock::ItemValueInParents(const CifItemValue* value, int categoryIndex, int itemIndex) {
  if (categoryIndex < 0 || unsigned(categoryIndex) >= _categories.Count()) return CifCategoryNotFound;
  CifCategory& table = _categories.Data()[categoryIndex];
  if (itemIndex < 0 || unsigned(itemIndex) >= table._items.Count()) return CifItemNotFound;
  CifDataItem& column = table._items.Data()[itemIndex];
  bool someHas = false, someLacks = false;
  for (unsigned l = 0; l < column._linkParents.Count(); ++l) {
    const CifCategoryIndex link = column._linkParents.Data()[l];
    if (link._categoryIndex < 0 || link._itemIndex < 0) continue;
    if (unsigned(link._categoryIndex) >= _categories.Count() ||
        unsigned(link._itemIndex) >= _categories.Data()[link._categoryIndex]._items.Count())
      continue;
    if (ItemValueExist(value, link._categoryIndex, link._itemIndex)) {
      someHas = true;
      continue;
    }
    someLacks = true;
    CifString message("Missing the parent item '");
    message += _categories.Data()[link._categoryIndex]._items.Data()[link._itemIndex]._name;
    message += "' of item '";
    message += column._name;
    message += "' with value '";
    message += value->_text;
    message += "'";
    ErrorMessage(2, -1, message.Text());
  }
  if (!someHas && column._linkParents.Count() > 0) {
    CifString message("Value '");
    message += value->_text;
    message += "' of item '";
    message += column._name;
    message += "' does not exist in any parent item";
    ErrorMessage(1, -1, message.Text());
    return CifNoParentValue;
  }
  return someLacks ? CifMissingInParent : 1;
}

int CifDataBlock::ItemValueInEnumerationList(CifDataBlock* dictionary, ReVarCifArray<CifString>* ancestors,
                                             const CifItemValue* value, int categoryIndex, int itemIndex, int line) {
  if (categoryIndex < 0 || unsigned(categoryIndex) >= _categories.Count()) return 0;
  CifCategory& table = _categories.Data()[categoryIndex];
  if (itemIndex < 0 || unsigned(itemIndex) >= table._items.Count()) return 0;
  CifDataItem& column = table._items.Data()[itemIndex];
  CifCategory* enumeration = CifFindCategory(*dictionary, "item_enumeration");
  CifDataItem* names = CifFindColumn(enumeration, "name");
  CifDataItem* values = CifFindColumn(enumeration, "value");
  if (!names || !values) return 1;
  CifString s = value->_text.Clone();
  s.RemoveBlanks();
  bool applied = false;
  for (unsigned r : cifvalidation::RowsOf(dictionary->Index()->itemEnumeration, column, ancestors)) {
    CifItemValue* name = CifValueAt(names, r);
    if (!CifPresent(name) || !cifvalidation::Applies(name->_text, column, ancestors)) continue;
    applied = true;
    CifItemValue* listed = CifValueAt(values, r);
    if (!CifPresent(listed)) continue;
    if (Compare(listed->_text, s) == 0) return 1;
    if (column._case == 0 && CompareNoCase(listed->_text, s) == 0) return 1;
  }
  if (!applied) return 1;
  CifString message("Value '");
  message += value->_text;
  message += "' of item '";
  message += column._name;
  message += "' is not in enumeration list";
  ErrorMessage(1, line, message.Text());
  return 0;
}

int CifDataBlock::ItemValueInItemRange(CifDataBlock* dictionary, ReVarCifArray<CifString>* ancestors, double x,
                                       int categoryIndex, int itemIndex, int line) {
  if (categoryIndex < 0 || unsigned(categoryIndex) >= _categories.Count()) return 0;
  CifCategory& table = _categories.Data()[categoryIndex];
  if (itemIndex < 0 || unsigned(itemIndex) >= table._items.Count()) return 0;
  CifDataItem& column = table._items.Data()[itemIndex];
  CifCategory* ranges = CifFindCategory(*dictionary, "item_range");
  CifDataItem* names = CifFindColumn(ranges, "name");
  CifDataItem* maxima = CifFindColumn(ranges, "maximum");
  CifDataItem* minima = CifFindColumn(ranges, "minimum");
  if (!names || !maxima || !minima) return 1;
  bool applied = false;
  for (unsigned r : cifvalidation::RowsOf(dictionary->Index()->itemRange, column, ancestors)) {
    CifItemValue* name = CifValueAt(names, r);
    if (!CifPresent(name) || !cifvalidation::Applies(name->_text, column, ancestors)) continue;
    applied = true;
    CifItemValue* maxValue = CifValueAt(maxima, r);
    CifItemValue* minValue = CifValueAt(minima, r);
    const bool hasMax = CifPresent(maxValue), hasMin = CifPresent(minValue);
    const double maximum = hasMax ? std::atof(maxValue->_text.Text()) : 0.0;
    const double minimum = hasMin ? std::atof(minValue->_text.Text()) : 0.0;
    if (hasMax && hasMin && maximum == minimum && x == maximum) return 1;
    if (hasMax && x < maximum && (!hasMin || x > minimum)) return 1;
    if (!hasMax && hasMin && x > minimum) return 1;
  }
  if (!applied) return 1;
  CifString message("Value '");
  message += x;
  message += "' of item '";
  message += column._name;
  message += "' is out of item range";
  ErrorMessage(1, line, message.Text());
  return 0;
}

int CifDataBlock::GetMandatoryCode(CifString name, CifItemValue** code) {
  CifCategory* items = CifFindCategory(*this, "item");
  CifDataItem* codes = CifFindColumn(items, "mandatory_code");
  if (!items || !codes || !CifFindColumn(items, "name")) return CifRowNotFound;
  const std::vector<unsigned>* rows = CifDictionaryIndex::Rows(Index()->item, CifLowerName(name.Text()));
  if (!rows) return CifRowNotFound;
  for (unsigned r : *rows) {
    CifItemValue* value = CifValueAt(codes, r);
    if (!CifPresent(value)) continue;
    if (code) *code = value;
    return 0;
  }
  return CifRowNotFound;
}

// ---- blocks ----

void CifDataBlock::CheckDataBlock(CifDataBlock* dictionary, int skipKeyCheck) {
  if (!dictionary) return;
  CheckParentsChildrenRelation();
  if (_verbose) {
    std::printf("Replacing null values with default values\n");
    std::fflush(stdout);
  }
  for (unsigned c = 0; c < _categories.Count(); ++c)
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) {
      CifDataItem& column = _categories.Data()[c]._items.Data()[i];
      CifItemValue* fallback = dictionary->GetItemDefaultValue(column._name);
      if (!fallback) continue;
      for (unsigned r = 0; r < column._itemValues.Count(); ++r) {
        CifItemValue& v = column._itemValues.Data()[r];
        if (v._status == CifValueNull || v._status == CifValueNotApplicable)
          v.UpdateItemValue(unsigned(column._dataType), int(fallback->_status), fallback->_text.Text());
      }
    }
  if (CifDataItem* values = CifFindColumn(CifFindCategory(*this, "item_enumeration"), "value"))
    for (unsigned r = 0; r < values->_itemValues.Count(); ++r) {
      CifItemValue& v = values->_itemValues.Data()[r];
      v._text.RemoveBlanks();
      if (v._status == CifValuePresent && values->_dataType == CifTypeString && v.strVal) v.strVal->RemoveBlanks();
    }
  if (skipKeyCheck == 0) {
    const int merge = _describesItself || dictionary->_describesItself;
    for (unsigned c = 0; c < _categories.Count(); ++c) {
      CifCategory& category = _categories.Data()[c];
      category.CheckKeys(&category, &category.keys, this, -1, merge && dictionary != this ? 1 : 0);
    }
  }
}

void CifDataBlock::CheckParentsChildrenRelation() {
  if (_verbose) {
    std::printf("Checking parents and children relationship\n");
    std::fflush(stdout);
  }
  // The values of each parent column, made once for the whole walk.
  std::unordered_map<uint64_t, std::unordered_set<std::string>> parentValues;
  auto valuesOf = [&](int c, int i) -> const std::unordered_set<std::string>& {
    const uint64_t key = (uint64_t(uint32_t(c)) << 32) | uint32_t(i);
    auto found = parentValues.find(key);
    if (found != parentValues.end()) return found->second;
    std::unordered_set<std::string>& set = parentValues[key];
    CifDataItem& parent = _categories.Data()[c]._items.Data()[i];
    for (unsigned r = 0; r < parent._itemValues.Count(); ++r) {
      const CifItemValue& v = parent._itemValues.Data()[r];
      if (v._status == CifValueNull || v._status == CifValueNotApplicable || v._status >= CifNotFoundThreshold)
        continue;
      set.insert(cifvalidation::Folded(v._text, parent._case != 0));
    }
    return set;
  };
  for (unsigned c = 0; c < _categories.Count(); ++c)
    for (unsigned i = 0; i < _categories.Data()[c]._items.Count(); ++i) {
      if (_categories.Data()[c]._items.Data()[i]._linkParents.Count() == 0) continue;
      const unsigned rows = _categories.Data()[c]._items.Data()[i]._itemValues.Count();
      for (unsigned r = 0; r < rows; ++r) {
        CifDataItem& column = _categories.Data()[c]._items.Data()[i];
        CifItemValue& value = column._itemValues.Data()[r];
        if (value._status != CifValuePresent) continue;
        int tried = 0, held = 0;
        for (unsigned l = 0; l < column._linkParents.Count(); ++l) {
          const CifCategoryIndex& link = column._linkParents.Data()[l];
          if (link._categoryIndex < 0 || link._itemIndex < 0 || unsigned(link._categoryIndex) >= _categories.Count() ||
              unsigned(link._itemIndex) >= _categories.Data()[link._categoryIndex]._items.Count())
            continue;
          ++tried;
          CifDataItem& parent = _categories.Data()[link._categoryIndex]._items.Data()[link._itemIndex];
          if (valuesOf(link._categoryIndex, link._itemIndex).count(cifvalidation::Folded(value._text, parent._case != 0))) {
            ++held;
            continue;
          }
          CifString message("Missing the parent item '");
          message += parent._name;
          message += "' of item '";
          message += column._name;
          message += "' with value '";
          message += value._text;
          message += "'";
          ErrorMessage(2, -1, message.Text());
        }
        if (tried > 0 && held == 0) {
          CifString message("Value '");
          message += value._text;
          message += "' of item '";
          message += column._name;
          message += "' does not exist in any parent item";
          ErrorMessage(1, -1, message.Text());
          value.SetDataStatus(CifNoParentValue);
        } else if (held < tried) {
          value.SetDataStatus(CifMissingInParent);
        }
      }
    }
}

void CifCategory::CheckKeys(CifCategory* other, const ReVarCifArray<CifString>* keys, CifDataBlock* block, int line,
                            int merge) {
  if (!keys || keys->Count() == 0 || !other || _items.Count() == 0 || other->_items.Count() == 0 || !block) return;
  CifCategory* a = this;
  CifCategory* b = other;
  const unsigned nKeys = keys->Count();
  std::vector<int> keyA(nKeys), keyB(nKeys);
  for (unsigned k = 0; k < nKeys; ++k) {
    keyA[k] = a->GetIndex(keys->Data()[k].Text());
    if (keyA[k] < 0 || CompareNoCase(a->_items.Data()[keyA[k]]._keyword, keys->Data()[k]) != 0) {
      CifString message("Category key '_");
      message += a->_name;
      message += ".";
      message += keys->Data()[k];
      message += "' is missing";
      block->ErrorMessage(1, line, message.Text());
      return;
    }
  }
  for (unsigned k = 0; k < nKeys; ++k) {
    keyB[k] = b == a ? keyA[k] : b->GetIndex(keys->Data()[k].Text());
    if (keyB[k] < 0) {
      CifString message("Category key value of item '_");
      message += a->_name;
      message += ".";
      message += keys->Data()[k];
      message += "' is missing";
      block->ErrorMessage(1, line, message.Text());
      return;
    }
  }
  // Counterparts of A's columns in B, and which columns are compared.
  const unsigned nA = a->_items.Count();
  std::vector<int> counterpart(nA, -1);
  std::vector<bool> compared(nA, true);
  for (unsigned j = 0; j < nA; ++j) {
    counterpart[j] = b == a ? int(j) : b->GetIndex(a->_items.Data()[j]._keyword.Text());
    if (nKeys != b->_items.Count())
      compared[j] = !cifvalidation::IsInternalKeyword(a->_items.Data()[j]._keyword.Text());
  }
  const unsigned n = unsigned(a->CountRows());
  for (unsigned k = 0; k < nKeys; ++k) {
    CifDataItem& column = a->_items.Data()[keyA[k]];
    for (unsigned r = 0; r < n && r < column._itemValues.Count(); ++r)
      if (column._itemValues.Data()[r]._status == CifValueNull) {
        CifString message("Category key value of item '_");
        message += a->_name;
        message += ".";
        message += keys->Data()[k];
        message += "' is missing";
        block->ErrorMessage(1, line, message.Text());
      }
  }
  // A key of the block name alone tells no rows apart.
  if (nKeys == 1 && CompareNoCase(keys->Data()[0].Text(), "datablock_id") == 0) return;
  // The key of a row as one text: each key value, folded by its column's
  // case rule, behind its length.
  auto keyText = [](CifCategory* t, const std::vector<int>& columns, const std::vector<int>& caseOf, unsigned row,
                    std::string* out) {
    out->clear();
    for (size_t k = 0; k < columns.size(); ++k) {
      CifDataItem& column = t->_items.Data()[columns[k]];
      if (row >= column._itemValues.Count()) return false;
      const std::string part = cifvalidation::Folded(column._itemValues.Data()[row]._text, caseOf[k] != 0);
      *out += std::to_string(part.size());
      *out += ':';
      *out += part;
    }
    return true;
  };
  std::vector<int> caseOf(nKeys);
  for (unsigned k = 0; k < nKeys; ++k) caseOf[k] = a->_items.Data()[keyA[k]]._case;
  // Rows of the same key: through a table of the keys of B, or, for the
  // few rows a file adds to a large category, by comparing them with B's
  // rows one by one.
  auto sameKey = [&](unsigned r, unsigned s) {
    for (unsigned k = 0; k < nKeys; ++k) {
      CifItemValue* x = CifValueAt(&a->_items.Data()[keyA[k]], r);
      CifItemValue* y = CifValueAt(&b->_items.Data()[keyB[k]], s);
      if (!x || !y) return false;
      if ((caseOf[k] ? Compare(x->_text, y->_text) : CompareNoCase(x->_text, y->_text)) != 0) return false;
    }
    return true;
  };
  // B's table of keys is kept with B and brought up to its rows.
  std::unordered_map<std::string, unsigned>* table = nullptr;
  std::string text, signature;
  for (unsigned k = 0; k < nKeys; ++k)
    signature += CifLowerName(keys->Data()[k].Text()) + (caseOf[k] ? "=" : "~") + std::to_string(keyB[k]) + ";";
  auto bringUp = [&](bool fresh) {
    const unsigned bRows = unsigned(b->CountRows());
    if (fresh || !b->_keyIndex || b->_keyIndex->keys != signature || b->_keyIndex->rows > bRows) {
      CifDeleteKeyIndex(b->_keyIndex);
      b->_keyIndex = new CifKeyIndex;
      b->_keyIndex->keys = signature;
    }
    std::string keyOfRow;
    b->_keyIndex->first.reserve(bRows);
    for (unsigned s = b->_keyIndex->rows; s < bRows; ++s)
      if (keyText(b, keyB, caseOf, s, &keyOfRow)) b->_keyIndex->first.emplace(keyOfRow, s);
    b->_keyIndex->rows = bRows;
    table = &b->_keyIndex->first;
  };
  if (b != a) bringUp(false);
  // A category checked against itself: the first row of each key, found
  // through the hashes of the folded keys (rows of equal hash compared).
  cifvalidation::FirstRowOfKey own;
  auto rowHash = [&](unsigned r, uint64_t* h) {
    *h = cifvalidation::kFoldedHashStart;
    for (unsigned k = 0; k < nKeys; ++k) {
      const CifDataItem& column = a->_items.Data()[keyA[k]];
      if (r >= column._itemValues.Count()) return false;
      *h = cifvalidation::FoldedHash(column._itemValues.Data()[r]._text, caseOf[k] != 0, *h);
    }
    return true;
  };
  auto sameRows = [&](unsigned r, unsigned s) {
    for (unsigned k = 0; k < nKeys; ++k) {
      const ReVarCifArray<CifItemValue>& values = a->_items.Data()[keyA[k]]._itemValues;
      if (!cifvalidation::FoldedEqual(values.Data()[r]._text, values.Data()[s]._text, caseOf[k] != 0)) return false;
    }
    return true;
  };
  if (b == a) own.Size(unsigned(a->CountRows()));
  for (unsigned r = 0; r < unsigned(a->CountRows());) {
    int match = -1;
    uint64_t hash = 0;
    if (b == a) {
      // The slot of a row a little ahead is fetched while this one is
      // looked up (the table is far larger than the processor's caches).
      constexpr unsigned kAhead = 8;
      uint64_t ahead = 0;
      if (r + kAhead < unsigned(a->CountRows()) && rowHash(r + kAhead, &ahead)) own.Prefetch(ahead);
      if (rowHash(r, &hash)) match = own.FindOrAdd(hash, r, sameRows);
    } else if (keyText(a, keyA, caseOf, r, &text)) {
      auto found = table->find(text);
      // A row of B whose key was changed since the table was made.
      if (found != table->end() && !sameKey(r, found->second)) {
        bringUp(true);
        found = table->find(text);
      }
      if (found != table->end()) match = int(found->second);
    }
    if (match < 0) {
      ++r;
      continue;
    }
    const unsigned s = unsigned(match);
    // Complete duplicates: equal wherever both rows have values.
    bool complete = true;
    for (unsigned j = 0; j < nA && complete; ++j) {
      if (counterpart[j] < 0) continue;
      CifItemValue* x = CifValueAt(&a->_items.Data()[j], r);
      CifItemValue* y = CifValueAt(&b->_items.Data()[counterpart[j]], s);
      if (CifPresent(x) && CifPresent(y) && CompareNoCase(x->_text, y->_text) != 0) complete = false;
    }
    if (complete)
      for (unsigned k = 0; k < nKeys; ++k) {
        CifString message("Duplicate key values '");
        message += a->_items.Data()[keyA[k]]._itemValues.Data()[r]._text;
        message += "' of item '";
        message += keys->Data()[k];
        message += "' are detected";
        block->ErrorMessage(2, line, message.Text());
      }
    for (unsigned j = 0; j < nA; ++j) {
      if (counterpart[j] < 0) continue;
      CifItemValue* x = CifValueAt(&a->_items.Data()[j], r);
      CifItemValue* y = CifValueAt(&b->_items.Data()[counterpart[j]], s);
      if (!x || !y) continue;
      if (compared[j] && CifPresent(x) && CifPresent(y) && CompareNoCase(x->_text, y->_text) != 0) {
        CifString message("Duplicate key values '");
        message += x->_text;
        message += "' of item '";
        message += a->_items.Data()[j]._name;
        message += "' are detected";
        block->ErrorMessage(2, line, message.Text());
      }
      if (merge && complete && CifPresent(x) && !CifPresent(y)) y->Copy(*x);
    }
    // Only rows that agree wherever both have values are merged; rows that
    // disagree are both kept (with the warnings above), so that no value
    // of a dictionary is lost.
    if (!merge || !complete) {
      ++r;
      continue;
    }
    for (unsigned j = 0; j < nA; ++j) a->_items.Data()[j].DeleteItemValue(int(r));
  }
}

void CifDataBlock::DeleteDuplicateRows() {
  if (_verbose) {
    std::printf("Deleting duplicate rows \n");
    std::fflush(stdout);
  }
  for (unsigned c = 0; c < _categories.Count(); ++c) {
    CifCategory& category = _categories.Data()[c];
    const unsigned nKeys = category.keys.Count();
    if (nKeys == 0 || category.CountRows() < 2) continue;
    // A key of the block name alone tells no rows apart.
    if (nKeys == 1 && CompareNoCase(category.keys.Data()[0].Text(), "datablock_id") == 0) continue;
    std::vector<std::vector<unsigned>> keyColumns(nKeys);
    for (unsigned k = 0; k < nKeys; ++k)
      for (unsigned j = 0; j < category._items.Count(); ++j)
        if (std::strcmp(category._items.Data()[j]._keyword.Text(), category.keys.Data()[k].Text()) == 0)
          keyColumns[k].push_back(j);
    auto keyText = [&](unsigned row) {
      std::string out;
      for (unsigned k = 0; k < nKeys; ++k)
        for (unsigned j : keyColumns[k]) {
          CifItemValue* v = CifValueAt(&category._items.Data()[j], row);
          const std::string part = v ? cifvalidation::Folded(v->_text, false) : std::string();
          out += std::to_string(part.size()) + ':' + part;
        }
      return out;
    };
    std::unordered_map<std::string, unsigned> firstOfKey;
    for (unsigned s = 0; s < unsigned(category.CountRows());) {
      const std::string text = keyText(s);
      const auto found = firstOfKey.find(text);
      if (found == firstOfKey.end()) {
        firstOfKey.emplace(text, s);
        ++s;
        continue;
      }
      const unsigned r = found->second;
      for (unsigned j = 0; j < category._items.Count(); ++j) {
        CifDataItem& column = category._items.Data()[j];
        CifItemValue* x = CifValueAt(&column, r);
        CifItemValue* y = CifValueAt(&column, s);
        if (x && y && x->_status != CifValuePresent && y->_status == CifValuePresent) x->Copy(*y);
        column.DeleteItemValue(int(s));
      }
    }
  }
}

int CifDataBlock::CheckChildrenItemValueBeforeDelete(int categoryIndex, int itemIndex, int row, int mode) {
  if (categoryIndex < 0 || unsigned(categoryIndex) >= _categories.Count()) return 0;
  if (itemIndex < 0 || unsigned(itemIndex) >= _categories.Data()[categoryIndex]._items.Count()) return 0;
  CifItemValue* cell = CifValueAt(&_categories.Data()[categoryIndex]._items.Data()[itemIndex], unsigned(row));
  if (!cell || cell->_status == CifValueNull || cell->_status == CifValueNotApplicable ||
      cell->_status >= CifNotFoundThreshold)
    return 0;
  const CifItemValue value(*cell);
  // The gate: the value stays in the column when another row holds it.
  {
    CifDataItem& column = _categories.Data()[categoryIndex]._items.Data()[itemIndex];
    for (unsigned r = 0; r < column._itemValues.Count(); ++r) {
      if (int(r) == row) continue;
      const CifItemValue& other = column._itemValues.Data()[r];
      if (other._status != CifValuePresent) continue;
      const int c = column._case ? Compare(other._text, value._text) : CompareNoCase(other._text, value._text);
      if (c == 0) return 0;
    }
  }
  const bool caseSensitive = _categories.Data()[categoryIndex]._items.Data()[itemIndex]._case != 0;
  int result = 0;
  std::vector<CifCategoryIndex> children;
  {
    const ReVarCifArray<CifCategoryIndex>& links = _categories.Data()[categoryIndex]._items.Data()[itemIndex]._linkChildren;
    for (unsigned l = 0; l < links.Count(); ++l) children.push_back(links.Data()[l]);
  }
  for (const CifCategoryIndex& link : children) {
    if (link._categoryIndex < 0 || unsigned(link._categoryIndex) >= _categories.Count()) continue;
    if (link._itemIndex < 0 || unsigned(link._itemIndex) >= _categories.Data()[link._categoryIndex]._items.Count())
      continue;
    for (unsigned t = 0;;) {
      CifDataItem& child = _categories.Data()[link._categoryIndex]._items.Data()[link._itemIndex];
      if (t >= child._itemValues.Count()) break;
      CifItemValue& v = child._itemValues.Data()[t];
      const bool matches = v._status == CifValuePresent &&
                           (caseSensitive ? Compare(v._text, value._text) : CompareNoCase(v._text, value._text)) == 0;
      if (!matches) {
        ++t;
        continue;
      }
      result = CifNoParentValue;
      if (mode == 1) {
        v._status = CifNoParentValue;
        ++t;
      } else {
        // The value that moves into place t is examined next.
        DeleteItemValue(link._categoryIndex, link._itemIndex, int(t), mode);
      }
    }
  }
  return result;
}

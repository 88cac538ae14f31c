// Query joins: condition trees, comparisons, the product of tables, the
// filter, the n-th matching row and subscripted item names.

#include "crystal/cif/CifJoin.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "crystal/cif/CifDataBlock.h"

namespace {

CifString Lowered(const CifString& text) {
  CifString copy = text.Clone();
  copy.ToLower();
  return copy;
}

bool NoValue(const CifItemValue* v) { return v->_status == CifValueNull || v->_status == CifValueNotApplicable; }

// The column of a category that a condition's (category, item) names: an
// ordinary column of that category, or a product column "_category.item".
int FindConditionColumn(CifCategory* table, const CifString& category, const CifString& item, bool exactItem) {
  for (unsigned i = 0; i < table->_items.Count(); ++i) {
    const CifString& keyword = table->_items.Data()[i]._keyword;
    if (CompareNoCase(table->_name, category) == 0 &&
        (exactItem ? Compare(keyword, item) == 0 : CompareNoCase(keyword, item) == 0))
      return int(i);
    const char* text = keyword.Text();
    const char* point = std::strchr(text, '.');
    if (!point || keyword.Length() < 2 || text[0] != '_') continue;
    const CifString part(text + 1, unsigned(point - text - 1), 1);
    const CifString rest(point + 1);
    if (exactItem ? (Compare(part, category) == 0 && Compare(rest, item) == 0)
                  : (CompareNoCase(part, category) == 0 && CompareNoCase(rest, item) == 0))
      return int(i);
  }
  return -1;
}

bool InTables(const ReVarCifArray<CifString>* tables, const CifString& name) {
  if (!tables) return false;
  for (unsigned i = 0; i < tables->Count(); ++i)
    if (Compare(tables->Data()[i], name) == 0) return true;
  return false;
}

// The value at row of a column; a row beyond the column goes to the hook.
CifItemValue* ValueAt(CifDataItem& item, int row) {
  return &item._itemValues[unsigned(row)];
}

}  // namespace

// ---- conditions ----

CifJoinCondition& CifJoinCondition::Copy(const CifJoinCondition& other) {
  if (this == &other) return *this;
  DeleteElement();
  _joinOperator = other._joinOperator;
  _category = other._category.Clone();
  _item = other._item.Clone();
  _operator = other._operator;
  if (other._otherCategory) _otherCategory = new CifString(other._otherCategory->Clone());
  if (other._otherItem) _otherItem = new CifString(other._otherItem->Clone());
  if (other._value) _value = new CifItemValue(*other._value);
  return *this;
}

void CifJoinCondition::DeleteElement() {
  _joinOperator = JoinAnd;
  _category.Clear();
  _item.Clear();
  _operator = 0;
  delete _otherCategory;
  delete _otherItem;
  delete _value;
  _otherCategory = nullptr;
  _otherItem = nullptr;
  _value = nullptr;
}

int CifJoinCondition::CondCompare(CifItemValue* left, CifItemValue* right, int caseFlag) {
  if (!left) return 0;
  const unsigned status = left->_status;
  switch (_operator) {
    case CondIsNull: return status == CifValueNull;
    case CondIsNotNull: return status != CifValueNull;
    case CondIsAppropriate: return status != CifValueNotApplicable;
    case CondIsNotAppropriate: return status == CifValueNotApplicable;
    case CondIsValid: return status < 3;
    case CondIsNotValid: return status >= 3;
    default: break;
  }
  if (_operator > CondIsNotValid) return 1;
  if (_operator < CondEqual) return 0;
  if (!right || left->_dataType != right->_dataType) return 0;
  if (NoValue(left) || NoValue(right)) {
    if (_operator == CondEqual) return left->_status == right->_status;
    if (_operator == CondNotEqual) return left->_status != right->_status;
    return 0;
  }
  if (_operator == CondLike || _operator == CondNotLike) {
    if (left->_dataType != CifTypeString) return 0;
    const int matched = Match(left->_text, right->_text, '%');
    return _operator == CondLike ? matched : !matched;
  }
  const int c = caseFlag ? Compare(left->_text, right->_text) : CompareNoCase(left->_text, right->_text);
  switch (_operator) {
    case CondEqual: return c == 0;
    case CondLessEqual: return c <= 0;
    case CondGreaterEqual: return c >= 0;
    case CondLess: return c < 0;
    case CondGreater: return c > 0;
    case CondNotEqual: return c != 0;
    default: return 0;
  }
}

// ---- the query ----

void CifJoin::AddSelection(CifString category, CifString item) {
  _selectionCategories.Append(Lowered(category));
  _selectionItems.Append(Lowered(item));
}

void CifJoin::AddJoinTable(CifString category) { _joinTables.Append(Lowered(category)); }

void CifJoin::AddJoinCondition(int joinOperator, CifString category, CifString item, int op,
                               const CifItemValue* value) {
  CifJoinCondition& condition = _conditions.AppendDefault();
  condition._joinOperator = joinOperator;
  condition._category = Lowered(category);
  condition._item = Lowered(item);
  condition._operator = op;
  if (value) condition._value = new CifItemValue(*value);
}

void CifJoin::AddJoinCondition(int joinOperator, CifString category, CifString item, int op,
                               CifString otherCategory, CifString otherItem) {
  CifJoinCondition& condition = _conditions.AppendDefault();
  condition._joinOperator = joinOperator;
  condition._category = Lowered(category);
  condition._item = Lowered(item);
  condition._operator = op;
  condition._otherCategory = new CifString(Lowered(otherCategory));
  condition._otherItem = new CifString(Lowered(otherItem));
}

int CifJoin::DeleteJoinCondition(int index) {
  if (index < 0 || unsigned(index) >= _conditions.Count()) return CifConditionOutOfRange;
  _conditions.DeleteAt(unsigned(index), 1);
  return 1;
}

CifTree* CifJoin::BuildConditionTree(int* position) const {
  const int n = int(_conditions.Count());
  int p = *position;
  if (p < 0 || p >= n) return nullptr;
  auto tree = std::make_unique<CifTree>();
  tree->_code = p;
  int last = p;
  for (int i = p + 1; i < n; ++i) {
    auto node = std::make_unique<CifTree>();
    node->_code = _conditions.Data()[i]._joinOperator;
    node->_leftTree = tree.release();
    last = i;
    if (node->_code == JoinAnd || i == n - 1) {
      auto leaf = std::make_unique<CifTree>();
      leaf->_code = i;
      node->_rightTree = leaf.release();
      tree = std::move(node);
      continue;
    }
    int from = i;
    node->_rightTree = BuildConditionTree(&from);
    last = from;
    tree = std::move(node);
    break;
  }
  *position = last;
  return tree.release();
}

CifJoin& CifJoin::Copy(const CifJoin& other) {
  if (this == &other) return *this;
  DeleteElement();
  for (unsigned i = 0; i < other._selectionCategories.Count(); ++i)
    _selectionCategories.Append(other._selectionCategories.Data()[i].Clone());
  for (unsigned i = 0; i < other._selectionItems.Count(); ++i)
    _selectionItems.Append(other._selectionItems.Data()[i].Clone());
  for (unsigned i = 0; i < other._joinTables.Count(); ++i) _joinTables.Append(other._joinTables.Data()[i].Clone());
  for (unsigned i = 0; i < other._conditions.Count(); ++i) _conditions.Append(other._conditions.Data()[i]);
  return *this;
}

void CifJoin::DeleteElement() {
  _selectionCategories.DeleteAt(0, _selectionCategories.Count());
  _selectionItems.DeleteAt(0, _selectionItems.Count());
  _joinTables.DeleteAt(0, _joinTables.Count());
  _conditions.DeleteAt(0, _conditions.Count());
}

// ---- evaluation ----

int CifTree::ConditionTravserval(CifCategory* category, int row, CifJoin* join) {
  if (_leftTree && _rightTree) {
    const int left = _leftTree->ConditionTravserval(category, row, join);
    const int right = _rightTree->ConditionTravserval(category, row, join);
    return _code == JoinAnd ? (left && right) : (left || right);
  }
  if (_code < 0 || unsigned(_code) >= join->_conditions.Count()) return 0;
  return category->JoinComparsion(row, &join->_joinTables, &join->_conditions.Data()[_code]);
}

int CifCategory::JoinComparsion(int row, ReVarCifArray<CifString>* tables, CifJoinCondition* condition) {
  if (!tables || tables->Count() == 0 || !InTables(tables, condition->_category)) return 0;
  const int left = FindConditionColumn(this, condition->_category, condition->_item, false);
  if (left < 0) return 0;
  CifDataItem& leftItem = _items.Data()[left];
  const int caseFlag = leftItem._case;
  if (condition->_operator > CondNotLike || condition->_value)
    return condition->CondCompare(ValueAt(leftItem, row), condition->_value, caseFlag);
  if (!condition->_otherCategory || !condition->_otherItem) return 0;
  if (!InTables(tables, *condition->_otherCategory)) return 0;
  const int right = FindConditionColumn(this, *condition->_otherCategory, *condition->_otherItem, true);
  if (right < 0) return 0;
  CifItemValue* leftValue = ValueAt(_items.Data()[left], row);
  CifItemValue* rightValue = ValueAt(_items.Data()[right], row);
  return condition->CondCompare(leftValue, rightValue, caseFlag);
}

CifCategory* CifDataBlock::JoinTable(CifJoin* join) {
  if (!join || join->_joinTables.Count() == 0) return nullptr;
  std::unique_ptr<CifCategory> result;
  // The source column of each product column.
  std::vector<std::pair<int, int>> sources;
  for (unsigned t = 0; t < join->_joinTables.Count(); ++t) {
    const CifString& tableName = join->_joinTables.Data()[t];
    const int c = GetIndex(tableName.Text());
    if (c < 0) return nullptr;
    if (!result) {
      result = std::make_unique<CifCategory>();
      CifString name;
      for (unsigned k = 0; k < join->_joinTables.Count(); ++k) {
        if (k) name += ".";
        name += join->_joinTables.Data()[k];
      }
      result->_name = name;
    }
    CifCategory& table = _categories.Data()[c];
    const unsigned oldColumns = result->_items.Count();
    const int r0 = oldColumns > 0 ? result->CountRows() : 1;
    for (unsigned i = 0; i < table._items.Count(); ++i) {
      const CifDataItem& source = table._items.Data()[i];
      bool wanted = join->_selectionCategories.Count() == 0;
      for (unsigned s = 0; s < join->_selectionCategories.Count() && !wanted; ++s)
        wanted = CompareNoCase(join->_selectionCategories.Data()[s], table._name) == 0 &&
                 CompareNoCase(join->_selectionItems.Data()[s], source._keyword) == 0;
      for (unsigned k = 0; k < join->_conditions.Count() && !wanted; ++k) {
        const CifJoinCondition& condition = join->_conditions.Data()[k];
        wanted = (CompareNoCase(condition._category, table._name) == 0 &&
                  CompareNoCase(condition._item, source._keyword) == 0) ||
                 (condition._otherCategory && condition._otherItem &&
                  CompareNoCase(*condition._otherCategory, table._name) == 0 &&
                  CompareNoCase(*condition._otherItem, source._keyword) == 0);
      }
      if (!wanted) continue;
      CifDataItem& column = result->_items.AppendDefault();
      column._dataType = source._dataType;
      column.SetCaseSensitivity(source._case);
      JoinCategoryItemName(table._name, source._keyword, &column._keyword);
      sources.emplace_back(c, int(i));
    }
    const int rt = table.CountRows();
    if (rt < 1) continue;
    for (unsigned k = 0; k < result->_items.Count(); ++k) {
      CifDataItem& column = result->_items.Data()[k];
      if (k >= oldColumns) {
        CifDataItem& source = _categories.Data()[sources[k].first]._items.Data()[sources[k].second];
        for (int s = 0; s < rt; ++s)
          for (int j = 0; j < r0; ++j) column._itemValues.Append(source._itemValues[unsigned(s)]);
      } else {
        for (int s = 1; s < rt; ++s)
          for (int j = 0; j < r0; ++j) {
            const CifItemValue copy(column._itemValues[unsigned(j)]);
            column._itemValues.Append(copy);
          }
      }
    }
  }
  return result.release();
}

CifCategory* CifDataBlock::Join(CifJoin* join) {
  CifCategory* result = JoinTable(join);
  if (result) result->JoinConditionCalculation(join);
  return result;
}

int CifCategory::JoinConditionCalculation(CifJoin* join) {
  int position = 0;
  std::unique_ptr<CifTree> tree(join ? join->BuildConditionTree(&position) : nullptr);
  // Without conditions every row stays.
  if (!tree) return 0;
  for (int r = 0; r < CountRows();) {
    if (tree->ConditionTravserval(this, r, join)) {
      ++r;
      continue;
    }
    for (unsigned i = 0; i < _items.Count(); ++i) _items.Data()[i].DeleteItemValue(r);
  }
  return 0;
}

int CifCategory::GetItemValue(CifItemValue** value, CifString name, CifJoin* join, int n, int* row) {
  int position = 0;
  std::unique_ptr<CifTree> tree(join ? join->BuildConditionTree(&position) : nullptr);
  *row = -1;
  const int index = GetIndex(name.Text());
  if (index < 0 || !tree || _items.Count() == 0 || n < 1) return CifRowNotFound;
  int seen = 0;
  for (int r = CountRows() - 1; r >= 0; --r) {
    if (!tree->ConditionTravserval(this, r, join)) continue;
    if (++seen < n) continue;
    *row = r;
    CifItemValue* cell = &_items.Data()[index]._itemValues[unsigned(r)];
    *value = cell;
    return int(cell->_status);
  }
  return CifRowNotFound;
}

int CifCategory::GetItemValue(CifString** text, CifString name, CifJoin* join, int n, int* row) {
  CifItemValue* value = nullptr;
  const int result = GetItemValue(&value, name, join, n, row);
  if (!value) return result;
  return value->GetItemValue(text, 0);
}

int CifCategory::GetItemValue(CifString** text, CifString name, int row) {
  const int index = GetIndex(name.Text());
  if (index < 0) return CifItemNotFound;
  CifDataItem& item = _items.Data()[index];
  if (item._structureNumValue <= 1) return item.GetItemValue(row, text, 0);
  int* subscripts = nullptr;
  int count = 0;
  CifString base;
  GetDataItemIndexes(name, &subscripts, &count, &base);
  std::unique_ptr<int[]> owned(subscripts);
  if (count == 0) return CifItemNotFound;
  int order = 0;
  if (const int answer = item.GetItemValueOrder(subscripts, count, &order)) {
    item.GetItemValue(row, text, 0);
    return answer;
  }
  return item.GetItemValue(row, text, order);
}

void GetDataItemIndexes(CifString name, int** indexes, int* count, CifString* base) {
  *indexes = nullptr;
  *count = 0;
  const char* text = name.Text();
  const unsigned length = name.Length();
  std::vector<int> found;
  unsigned firstBracket = length;
  for (unsigned i = 1; i < length; ++i) {
    if (text[i] != '[') continue;
    if (firstBracket == length) firstBracket = i;
    found.push_back(std::atoi(CifString(text + i + 1, length - i - 1, 1).Text()));
  }
  if (text[0] == '[' && firstBracket == length) firstBracket = length;
  if (base) *base = CifString(text, firstBracket < length ? firstBracket : length, 1);
  if (found.empty()) return;
  *indexes = new int[found.size()];
  for (size_t i = 0; i < found.size(); ++i) (*indexes)[i] = found[i];
  *count = int(found.size());
}

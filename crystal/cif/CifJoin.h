#pragma once
// Query joins over the categories of one data block: a CifJoin names the
// selected columns, the tables to combine and conditions joined by AND
// (binding tighter) and OR; evaluating it builds a new category holding the
// product of the tables and removes the rows the conditions reject.

#include <cstdint>

#include "crystal/cif/CifTables.h"

enum CifJoinOperator : int { JoinAnd = 1, JoinOr = 2 };

enum CondOperator : int {
  CondEqual = 1,
  CondLessEqual = 2,
  CondGreaterEqual = 3,
  CondLess = 4,
  CondGreater = 5,
  CondNotEqual = 6,
  CondLike = 7,
  CondNotLike = 8,
  CondIsNull = 9,
  CondIsNotNull = 10,
  CondIsAppropriate = 11,
  CondIsNotAppropriate = 12,
  CondIsValid = 13,
  CondIsNotValid = 14,
};

class CifJoinCondition {
public:
  CifJoinCondition() = default;
  CifJoinCondition(const CifJoinCondition& other) { Copy(other); }
  CifJoinCondition& operator=(const CifJoinCondition& other) { return Copy(other); }
  ~CifJoinCondition() { DeleteElement(); }

  CifJoinCondition& Copy(const CifJoinCondition& other);
  void DeleteElement();
  int CondCompare(CifItemValue* left, CifItemValue* right, int caseFlag);
  // One line: the joining word, the item, the comparison and its operand.
  void Print();

  int32_t _joinOperator = JoinAnd;
  CifString _category;
  CifString _item;
  int32_t _operator = 0;
  CifString* _otherCategory = nullptr;
  CifString* _otherItem = nullptr;
  CifItemValue* _value = nullptr;
};

class CifJoin;

class CifTree {
public:
  CifTree() = default;
  CifTree(const CifTree&) = delete;
  CifTree& operator=(const CifTree&) = delete;
  ~CifTree() {
    delete _leftTree;
    delete _rightTree;
  }
  int ConditionTravserval(CifCategory* category, int row, CifJoin* join);
  // The tree in one line: the conditions' indexes joined by "and" and "or".
  void Print();

  int32_t _code = 0;
  CifTree* _leftTree = nullptr;
  CifTree* _rightTree = nullptr;
};

class CifJoin {
public:
  CifJoin() = default;
  CifJoin(const CifJoin& other) { Copy(other); }
  CifJoin& operator=(const CifJoin& other) { return Copy(other); }

  void AddSelection(CifString category, CifString item);
  void AddJoinTable(CifString category);
  void AddJoinCondition(int joinOperator, CifString category, CifString item, int op, const CifItemValue* value);
  void AddJoinCondition(int joinOperator, CifString category, CifString item, int op, CifString otherCategory,
                        CifString otherItem);
  int DeleteJoinCondition(int index);
  CifTree* BuildConditionTree(int* position) const;
  CifJoin& Copy(const CifJoin& other);
  void DeleteElement();
  // The query as "Select", "From" and "Where" lines.
  void Print();

  ReVarCifArray<CifString> _selectionCategories;
  ReVarCifArray<CifString> _selectionItems;
  ReVarCifArray<CifString> _joinTables;
  ReVarCifArray<CifJoinCondition> _conditions;
};

// Diagnostic printing of the library's tables on the standard output
// stream, at three depths: Print (an overview), PrintDetails (every member)
// and PrintTable (values as rows).

#include <cstdio>
#include <cstring>

#include "crystal/cif/CifFile.h"
#include "crystal/cif/CifJoin.h"

namespace {

void PrintOut(const char* text) { std::fputs(text ? text : "", stdout); }
void PrintOut(const CifString& text) { std::fwrite(text.Text(), 1, text.Length(), stdout); }
void PrintEnd() {
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A heading line with the count, then each message numbered; nothing for
// an empty list.
void PrintNumberedMessages(const char* title, ReVarCifArray<CifString>& messages) {
  if (!messages.Count()) return;
  char heading[32];
  std::snprintf(heading, sizeof heading, "%s %u", title, messages.Count());
  PrintLine(heading);
  for (unsigned i = 0; i < messages.Count(); ++i) {
    std::printf("%u ", i);
    PrintOut(messages[i]);
    PrintOut(" ");
    PrintEnd();
  }
}

void PrintAliasLine(const CifAlias& a) {
  PrintOut(a.aliasName);
  PrintOut(" ");
  PrintOut(a.dictionary);
  PrintOut(" ");
  PrintOut(a.version);
  PrintEnd();
}

void PrintIndexLine(const CifCategoryIndex& c) {
  std::printf("%d %d ", c._categoryIndex, c._itemIndex);
  PrintOut(c._name);
  PrintEnd();
}

void PrintRelatedLine(const CifRelatedItem& r) {
  std::printf("%d %d ", r._categoryIndex, r._itemIndex);
  PrintOut(r._name);
  PrintOut(" ");
  PrintOut(r._functionCode);
  PrintEnd();
}

// A value's own text: its string when it has one apart from its text.
const CifString& PrintedText(const CifItemValue& v) {
  return v._dataType == CifTypeString && !v.IsStructured() && v.strVal ? *v.strVal : v._text;
}

// The part of Print after the structure: the value and a blank.
void PrintValueBody(const CifItemValue& v) {
  switch (v._status) {
    case CifValuePresent:
      if (v._dataType == CifTypeDouble)
        std::printf("%g ", v.doubleVal);
      else if (v._dataType == CifTypeInteger)
        std::printf("%lld ", (long long)v.longVal);
      else {
        PrintOut("\"");
        PrintOut(PrintedText(v));
        PrintOut("\" ");
      }
      break;
    case CifValueNull: PrintOut("null "); break;
    case CifValueNotApplicable: PrintOut("not appropriate "); break;
    default:
      PrintOut("\"");
      PrintOut(v._text);
      PrintOut("\" ");
  }
}

void PrintLinkList(const char* label, const ReVarCifArray<CifCategoryIndex>& links) {
  std::printf("%s%u", label, links.Count());
  PrintEnd();
  for (unsigned i = 0; i < links.Count(); ++i) {
    std::printf("\t\t%u ", i);
    PrintIndexLine(links[i]);
  }
}

void PrintDetailLinks(const char* label, const ReVarCifArray<CifCategoryIndex>& links) {
  std::printf("%s%u", label, links.Count());
  PrintEnd();
  for (unsigned i = 0; i < links.Count(); ++i) {
    std::printf("\t\t%u: ", i);
    PrintIndexLine(links[i]);
  }
  PrintEnd();
}

}  // namespace

void PrintLine(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  int n = (80 - int(length)) / 2;
  if (n < 1) n = 1;
  PrintEnd();
  if (length > 78) {
    std::printf(" %s ", text);
  } else {
    for (int i = 0; i < n; ++i) std::fputc('-', stdout);
    if (length) std::printf(" %s ", text);
    for (int i = 0; i < n; ++i) std::fputc('-', stdout);
  }
  PrintEnd();
  PrintEnd();
}

void CifItemValue::Print() {
  if (_structureNumValue > 1) {
    std::printf("arrayVal.Length() = %u", SubValueCount());
    PrintEnd();
    PrintOut("\t\t");
    for (unsigned i = 0; i < SubValueCount(); ++i) {
      std::printf("%u: ", i);
      (*arrayVal)[i].Print();
    }
    return;
  }
  PrintValueBody(*this);
  PrintEnd();
}

void CifItemValue::PrintDetails() {
  std::printf("_status = %u _structureNumValue = %u case_sensitive = %u _dataType = %d: ", _status,
              _structureNumValue, unsigned(case_sensitive), _dataType);
  if (_structureNumValue > 1) {
    std::printf("arrayVal.Length() = %u", SubValueCount());
    PrintEnd();
    PrintOut("\t\t");
    for (unsigned i = 0; i < SubValueCount(); ++i) {
      std::printf("%u: ", i);
      (*arrayVal)[i].Print();
    }
  } else {
    PrintValueBody(*this);
  }
  PrintEnd();
}

void CifItemValue::PrintTable() {
  PrintOut("\t");
  if (_status == CifValueNull)
    PrintOut("\"null\"");
  else if (_status == CifValueNotApplicable)
    PrintOut("\"not_appropriate\"");
  else {
    PrintOut("\"");
    PrintOut(_text);
    PrintOut("\"");
  }
}

void CifNameAttribute::Print() {
  std::printf("\t");
  PrintOut(_name);
  std::printf("\t%d\t%d\t%u\t%d\t%d\t%d\t%d\t", _dataType, _constructIndex, unsigned(_case), _structureNumValue,
              _structureOrganization, _structureDimension, _structureIndex);
  PrintOut(_primitiveCode);
  PrintOut("\t");
  PrintOut(_dataTypeCode);
  if (_defaultValue)
    _defaultValue->PrintTable();
  else
    PrintOut("\t00");
  PrintEnd();
  if (aliasNames && aliasNames->Count()) {
    for (unsigned i = 0; i < aliasNames->Count(); ++i) PrintAliasLine((*aliasNames)[i]);
    PrintEnd();
  } else {
    PrintOut("\t000");
    PrintEnd();
  }
}

void CifNameAttributes::Print() {
  std::printf("NAME_ATTRIBUTES: %u", Count());
  PrintEnd();
  PrintOut("name\t_dataType\t_constructIndex\t_case\t_structureNumValue\t_structureOrganization\t"
           "_structureDimension\t_structureIndex\t_defaultValue\talias_name");
  PrintEnd();
  for (unsigned i = 0; i < Count(); ++i) (*this)[i].Print();
  PrintEnd();
}

void CifDataItem::Print() {
  PrintOut(_keyword);
  if (_alias) {
    PrintOut("(");
    PrintAliasLine(*_alias);
    PrintOut(")");
  }
  PrintOut(":");
  PrintEnd();
  PrintLinkList("\tParents: ", _linkParents);
  PrintLinkList("\tChildren: ", _linkChildren);
  PrintLinkList("\tItem Dependents: ", _itemDependents);
  std::printf("\tRelated Item: %u", _itemRelated.Count());
  PrintEnd();
  for (unsigned i = 0; i < _itemRelated.Count(); ++i) {
    std::printf("\t\t%u ", i);
    PrintRelatedLine(_itemRelated[i]);
  }
  std::printf("\tItem Values: %u", _itemValues.Count());
  PrintEnd();
  for (unsigned i = 0; i < _itemValues.Count(); ++i) {
    std::printf("\t\t%u: ", i);
    _itemValues[i].Print();
  }
}

void CifDataItem::PrintDetails() {
  PrintOut(_keyword);
  PrintOut("; ");
  PrintOut(_name);
  PrintOut(" ");
  if (_alias) PrintAliasLine(*_alias);
  std::printf("\t\t   data_type = %d", _dataType);
  PrintEnd();
  std::printf("\t\t   _case = %u", unsigned(_case));
  PrintEnd();
  std::printf("\t\t   construct_index = %d", _constructIndex);
  PrintEnd();
  std::printf("\t\t   structure_dimension =%d", _structureDimension);
  PrintEnd();
  std::printf("\t\t   structure_organization =%d", _structureOrganization);
  PrintEnd();
  std::printf("\t\t   structure_nvalues =%d", _structureNumValue);
  PrintEnd();
  std::printf("\t\t   structure_index =%d :", _structureIndex);
  PrintEnd();
  PrintOut("\t\t   defaultValue =");
  if (_defaultValue) {
    _defaultValue->Print();
    PrintEnd();
  } else {
    PrintOut("00");
  }
  PrintOut("\t\t   aliasNames =");
  if (aliasNames && aliasNames->Count()) {
    for (unsigned i = 0; i < aliasNames->Count(); ++i) PrintAliasLine((*aliasNames)[i]);
    PrintEnd();
  } else {
    PrintOut("000");
  }
  std::printf("\t\t _itemValues: %u", _itemValues.Count());
  PrintEnd();
  for (unsigned i = 0; i < _itemValues.Count(); ++i) {
    std::printf("\t\t%u: ", i);
    _itemValues[i].PrintDetails();
    if (i % 10 == 9) PrintEnd();
  }
  if (_itemValues.Count()) PrintEnd();
  PrintDetailLinks("\t\t Link Parents: ", _linkParents);
  PrintDetailLinks("\t\t Link Children: ", _linkChildren);
  PrintDetailLinks("\t\t Item Depentents: ", _itemDependents);
  std::printf("\t\t Item Related: %u", _itemRelated.Count());
  PrintEnd();
  for (unsigned i = 0; i < _itemRelated.Count(); ++i) {
    std::printf("\t\t%u: ", i);
    PrintRelatedLine(_itemRelated[i]);
  }
  PrintEnd();
}

void CifDataItem::PrintTable() {
  PrintOut("\t");
  PrintOut(_keyword);
  PrintOut(" ");
  if (_alias) PrintAliasLine(*_alias);
}

void CifCategory::Print() {
  PrintOut("\t\t\tCategory: ");
  PrintOut(_name);
  PrintEnd();
  PrintOut("\t\t\tCategory keys: ");
  for (unsigned i = 0; i < keys.Count(); ++i) {
    PrintOut(keys[i]);
    PrintOut(" ");
  }
  PrintEnd();
  std::printf("\t\t\tNumber of Items: %u", _items.Count());
  PrintEnd();
  for (unsigned i = 0; i < _items.Count(); ++i) {
    char heading[32];
    std::snprintf(heading, sizeof heading, "Item %u", i);
    PrintLine(heading);
    _items[i].Print();
  }
}

void CifCategory::PrintDetails() {
  PrintOut("\t_items: ");
  PrintOut(_name);
  std::printf(" %u", _items.Count());
  PrintEnd();
  std::printf("\tkeys: %u", keys.Count());
  for (unsigned i = 0; i < keys.Count(); ++i) {
    PrintOut(keys[i]);
    PrintOut(" ");
  }
  PrintEnd();
  for (unsigned i = 0; i < _items.Count(); ++i) {
    std::printf("\t%u: ", i);
    _items[i].PrintDetails();
  }
}

void CifCategory::PrintTable() {
  unsigned rows = 0;
  for (unsigned i = 0; i < _items.Count(); ++i)
    if (_items[i]._itemValues.Count() > rows) rows = _items[i]._itemValues.Count();
  PrintOut("\t_items: ");
  PrintOut(_name);
  std::printf(" %u %u", _items.Count(), rows);
  PrintEnd();
  std::printf("\tkeys: %u", keys.Count());
  for (unsigned i = 0; i < keys.Count(); ++i) {
    PrintOut(keys[i]);
    PrintOut(" ");
  }
  PrintEnd();
  for (unsigned i = 0; i < _items.Count(); ++i) _items[i].PrintTable();
  PrintEnd();
  for (int i = 0; i < 93; ++i) std::fputc('-', stdout);
  PrintEnd();
  for (unsigned r = 0; r < rows; ++r) {
    std::printf("%u", r);
    for (unsigned i = 0; i < _items.Count(); ++i) {
      // A cell the column lacks shows as null.
      if (r < _items[i]._itemValues.Count())
        _items[i]._itemValues[r].PrintTable();
      else
        PrintOut("\t\"null\"");
    }
    PrintEnd();
  }
}

void CifDataBlock::Print() {
  PrintLine("Data Block");
  PrintOut("\t\t\tDatablock : ");
  PrintOut(_name);
  PrintEnd();
  PrintOut("\t\t\tFile Name : ");
  PrintOut(_fileName);
  PrintEnd();
  PrintOut("\t\t\tDictionary: ");
  PrintOut(_dictionaryTitle);
  PrintOut("(version: ");
  PrintOut(_dictionaryVersion);
  std::printf(" index: %d)", _dictionaryIndex);
  PrintEnd();
  std::printf("\t\t\tNumber of categories: %u", _categories.Count());
  for (unsigned i = 0; i < _categories.Count(); ++i) {
    char heading[32];
    std::snprintf(heading, sizeof heading, "Category %u", i);
    PrintLine(heading);
    _categories[i].Print();
  }
  PrintNumberedMessages("_Errors", _errors);
  PrintNumberedMessages("Warnings", _warnings);
  PrintEnd();
}

namespace {

void PrintBlockHeader(CifDataBlock& b, const char* constructsLabel) {
  PrintOut(b._name);
  PrintOut(", ");
  PrintOut(b._dictionaryTitle);
  PrintOut("(");
  PrintOut(b._dictionaryVersion);
  PrintOut("), ");
  PrintOut(b._fileName);
  std::printf(", %d, %lld", b._dictionaryIndex, (long long)b._fileOffset);
  PrintEnd();
  std::printf("%s%u", constructsLabel, b._constructs.Count());
  PrintEnd();
  for (unsigned i = 0; i < b._constructs.Count(); ++i) {
    std::printf("%u ", i);
    PrintOut(b._constructs[i]);
    PrintOut(" ");
    PrintEnd();
  }
}

void PrintBlockMessages(CifDataBlock& b) {
  for (unsigned i = 0; i < b._errors.Count(); ++i) {
    std::printf("    Errors: %u", i);
    PrintEnd();
    PrintOut(b._errors[i]);
    PrintOut(" ");
    PrintEnd();
  }
  for (unsigned i = 0; i < b._warnings.Count(); ++i) {
    std::printf("    Warnings: %u", i);
    PrintEnd();
    PrintOut(b._warnings[i]);
    PrintOut(" ");
    PrintEnd();
  }
}

}  // namespace

void CifDataBlock::PrintDetails() {
  PrintBlockHeader(*this, "_Constructs:  ");
  PrintEnd();
  _nameAttributes.Print();
  for (unsigned i = 0; i < _categories.Count(); ++i) {
    std::printf("    categories: %u", i);
    PrintEnd();
    _categories[i].PrintDetails();
    PrintEnd();
  }
  PrintBlockMessages(*this);
  PrintEnd();
}

void CifDataBlock::PrintTable() {
  PrintBlockHeader(*this, "Constructs:  ");
  PrintBlockMessages(*this);
  PrintEnd();
  _nameAttributes.Print();
  PrintEnd();
  for (unsigned i = 0; i < _categories.Count(); ++i) {
    std::printf("    categories: %u", i);
    PrintEnd();
    _categories[i].PrintTable();
    PrintEnd();
  }
  PrintEnd();
}

void CifFile::Print() {
  PrintLine("File");
  for (unsigned i = 0; i < _datablocks.Count(); ++i) _datablocks[i].Print();
}

void CifFile::PrintDetails() {
  PrintOut("GLOBALS: ");
  PrintEnd();
  _globals.Print();
  for (unsigned i = 0; i < _datablocks.Count(); ++i) {
    std::printf("datablocks: %u ", i);
    _datablocks[i].PrintDetails();
  }
  PrintLine(nullptr);
}

void CifFile::PrintTable() {
  PrintOut("GLOBALS: ");
  PrintEnd();
  _globals.Print();
  for (unsigned i = 0; i < _datablocks.Count(); ++i) {
    std::printf("datablocks: %u ", i);
    _datablocks[i].PrintTable();
  }
}

void CifJoin::Print() {
  PrintOut("Select ");
  for (unsigned i = 0; i < _selectionItems.Count() && i < _selectionCategories.Count(); ++i) {
    if (i) PrintOut(", ");
    PrintOut("_");
    PrintOut(_selectionCategories[i]);
    PrintOut(".");
    PrintOut(_selectionItems[i]);
  }
  PrintEnd();
  PrintOut("From ");
  for (unsigned i = 0; i < _joinTables.Count(); ++i) {
    if (i) PrintOut(", ");
    PrintOut(_joinTables[i]);
  }
  PrintEnd();
  std::printf("%u Where ", _conditions.Count());
  for (unsigned i = 0; i < _conditions.Count(); ++i) _conditions[i].Print();
}

void CifJoinCondition::Print() {
  PrintOut(_joinOperator == JoinAnd ? "AND " : _joinOperator == JoinOr ? "OR " : "NO JOIN_OPERAOTR ");
  PrintOut("_");
  PrintOut(_category);
  PrintOut(".");
  PrintOut(_item);
  static const char* const comparisons[] = {" = ",  " <= ",     " >= ",         " < ",
                                            " > ",  " != ",     " like ",       " not like ",
                                            " is null", " is not null", " is appropriate", " is not appropriate",
                                            " is valid", " is not valid"};
  if (_operator > CondIsNotValid) return;
  if (_operator >= CondEqual) PrintOut(comparisons[_operator - 1]);
  if (_operator >= CondIsNull) {
    PrintEnd();
    return;
  }
  if (_otherCategory) {
    PrintOut("_");
    PrintOut(*_otherCategory);
    if (_otherItem) {
      PrintOut(".");
      PrintOut(*_otherItem);
    }
  } else if (_value) {
    _value->PrintTable();
  } else {
    PrintOut("OPERAND MISSING");
  }
  PrintEnd();
}

void CifTree::Print() {
  if (_leftTree) _leftTree->Print();
  if (_leftTree)
    PrintOut(_code == JoinAnd ? " and " : _code == JoinOr ? " or " : "something is wrong");
  else
    std::printf(" %d ", _code);
  if (_rightTree) _rightTree->Print();
}

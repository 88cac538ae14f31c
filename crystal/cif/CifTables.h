#pragma once
// The tables of a CIF file in memory below the data block: a cell
// (CifItemValue), the dictionary record of an item (CifNameAttribute, and
// the sorted list CifNameAttributes of a dictionary block), a column
// (CifDataItem, which carries its item's record) and a table (CifCategory).
// Rows are not stored: row r of a category is value r of each column.
//
// Status and result codes, one number space for the whole library.

#include <cstdint>
#include <string>
#include <utility>

#include "crystal/cif/CifArray.h"
#include "crystal/cif/CifString.h"

class CifDataBlock;
class CifJoin;
struct CifKeyIndex;
// Frees a category's table of keys (CifValidation.cpp).
void CifDeleteKeyIndex(CifKeyIndex* index);
class CifJoinCondition;

// Statuses of a value and results of operations.
enum CifCode : int {
  CifValuePresent = 0,
  CifValueNull = 1,           // "?"
  CifValueNotApplicable = 2,  // "."
  CifMissingInParent = 1001,
  CifFileBadMode = 10001,
  CifFileNoPermission = 10002,
  CifFileMissing = 10003,
  CifTypeMismatch = 10004,
  CifNotInEnumeration = 10005,
  CifOutOfRange = 10006,
  CifNoParentValue = 10007,
  CifConstructMismatch = 10020,
  CifNotFoundThreshold = 10050,
  CifRowNotFound = 10051,
  CifItemNotFound = 10052,
  CifCategoryNotFound = 10053,
  CifBlockNotFound = 10054,
  CifAliasNotFound = 10055,
  CifConditionOutOfRange = 10056,
  CifStructureMismatch = 10057,
};

// Data type codes of records, columns and values.
enum CifDataTypeCode : int { CifTypeString = 1, CifTypeInteger = 2, CifTypeDouble = 3 };

// One cell: its data type, status, text as read and typed content.
class CifItemValue {
public:
  CifItemValue();
  CifItemValue(int dataType, int structureNumValue, int caseSensitive);
  explicit CifItemValue(int value);
  explicit CifItemValue(long value);
  explicit CifItemValue(double value);
  CifItemValue(int caseSensitive, CifString text);
  CifItemValue(int dataType, int caseSensitive, int statusKind, const char* text);
  CifItemValue(const CifItemValue& other);
  // A value as the reader makes it: the general setter's result on a
  // default value, built in place (the text in the arena when one is
  // given).
  CifItemValue(unsigned dataType, int statusKind, const char* text, unsigned length, CifStringArena* arena);
  ~CifItemValue();

  CifItemValue& Copy(const CifItemValue& v);
  CifItemValue& operator=(const CifItemValue& v) { return Copy(v); }
  void DeleteElement();

  // The general setter: the reader stores every value through it.
  int UpdateItemValue(unsigned dataType, int statusKind, const char* text);
  // The same with the text's length given (it may hold zero bytes); with an
  // arena, the text is kept in the arena's shared blocks.
  int UpdateItemValue(unsigned dataType, int statusKind, const char* text, unsigned length,
                      CifStringArena* arena = nullptr);
  int UpdateItemValue(long v);
  int UpdateItemValue(double v);
  int UpdateItemValue(const CifItemValue* v);
  int UpdateItemValue(const CifItemValue* v, unsigned order);
  void SetDataStatus(unsigned status);
  void SetDataType(int type);
  int GetItemValue(CifString** out, int order);
  int GetItemValue(CifItemValue** out);

  bool IsStructured() const { return _structureNumValue >= 2; }
  unsigned SubValueCount() const;
  // Diagnostic printing on the standard output stream (CifPrinting.cpp).
  void Print();
  void PrintDetails();
  void PrintTable();

  unsigned case_sensitive : 1;
  unsigned construct_ok : 1;
  unsigned range_ok : 1;
  unsigned spare_flag : 1;
  int32_t _dataType;
  uint32_t _structureNumValue;
  uint32_t _status;
  // strVal: the string of a value whose text is not its string (a number
  // turned into a string); null when the string is _text itself, as for
  // every value read.
  union {
    CifString* strVal;
    int64_t longVal;
    double doubleVal;
    ReVarCifArray<CifItemValue>* arrayVal;
  };
  CifString _text;

private:
  void ReleaseContent();
  void ResetFlags() { case_sensitive = construct_ok = range_ok = spare_flag = 1; }
  void ContentFromText();
};

// Destroys n values as their destructors would, a column at a time: a
// value of plain content (a number, or a string that is its text) holds
// nothing but its text, and the texts of consecutive values that share an
// arena's block are let go of together (CifStringRun); the others end by
// their destructors.
void CifDestroyItemValues(CifItemValue* values, unsigned n);

template <>
struct CifElementsEnd<CifItemValue> {
  static void Destroy(CifItemValue* values, unsigned n) { CifDestroyItemValues(values, n); }
};

// The dictionary record of one item.
class CifNameAttribute {
public:
  CifNameAttribute() = default;
  CifNameAttribute(const CifNameAttribute& other) { Copy(other); }
  CifNameAttribute& operator=(const CifNameAttribute& other) { return Copy(other); }
  ~CifNameAttribute();

  CifNameAttribute& Copy(const CifNameAttribute& source);
  CifNameAttribute& CopyHeader(const CifNameAttribute& source);
  void DeleteElement();
  void Print();
  // Exchanges two records (their owned default and aliases included).
  void Swap(CifNameAttribute& other) {
    _name.Swap(other._name);
    _dataTypeCode.Swap(other._dataTypeCode);
    _primitiveCode.Swap(other._primitiveCode);
    const unsigned caseRule = _case;
    _case = other._case;
    other._case = caseRule;
    std::swap(_dataType, other._dataType);
    std::swap(_structureNumValue, other._structureNumValue);
    std::swap(_structureDimension, other._structureDimension);
    std::swap(_structureIndex, other._structureIndex);
    std::swap(_structureOrganization, other._structureOrganization);
    std::swap(_constructIndex, other._constructIndex);
    std::swap(_fileOffset, other._fileOffset);
    std::swap(aliasNames, other.aliasNames);
    std::swap(_defaultValue, other._defaultValue);
  }

  CifString _name;
  CifString _dataTypeCode;
  CifString _primitiveCode;
  unsigned _case : 1 = 1;
  int32_t _dataType = CifTypeString;
  int32_t _structureNumValue = 1;
  int32_t _structureDimension = 1;
  int32_t _structureIndex = 1;
  int32_t _structureOrganization = 0;
  int32_t _constructIndex = -1;
  int64_t _fileOffset = 0;
  ReVarCifArray<CifAlias>* aliasNames = nullptr;
  CifItemValue* _defaultValue = nullptr;
};

// A dictionary block's records, sorted by name ignoring case.
class CifNameAttributes {
public:
  unsigned GetInsertIndex(const char* name);
  int GetIndex(const char* name);
  ReVarCifArray<CifNameAttribute>& List() { return _list; }
  unsigned Count() const { return _list.Count(); }
  CifNameAttribute& operator[](unsigned i) { return _list[i]; }
  void Print();

private:
  ReVarCifArray<CifNameAttribute> _list;
};

// "_" + category + "." + item; 0 when an argument is null.
int JoinCategoryItemName(const char* category, const char* item, CifString* out);
int JoinCategoryItemName(CifString category, CifString item, CifString* out);

// One column: the item's record, its keyword, the alias it was given under,
// its values and its relation lists.
class CifDataItem : public CifNameAttribute {
public:
  CifDataItem();
  CifDataItem(int dataType, int constructIndex, int caseSensitive);
  CifDataItem(const CifDataItem& other);
  CifDataItem& operator=(const CifDataItem& other) { return Copy(other); }
  ~CifDataItem();

  CifDataItem& Copy(const CifDataItem& src);
  CifDataItem& CopyHeader(const CifDataItem& src);
  void Initial();
  void DeleteElement();
  void SetKeyword(const char* category, const char* item, const char* alias);
  void SetKeyword(const char* fullName, const char* alias);
  void SetCaseSensitivity(unsigned s);
  CifString* GetItemDataTypeCode() { return &_dataTypeCode; }
  CifString* GetItemPrimitiveCode() { return &_primitiveCode; }
  int GetItemValue(int row, CifString** out, int order);
  int GetItemValue(int row, CifItemValue** out);
  int GetDataStatus(int row);
  int UpdateItemValue(int row, const CifItemValue* v, int order);
  int AppendItemValue(CifItemValue* v);
  int InsertItemValue(int row, CifItemValue* v);
  int DeleteItemValue(int row);
  int GetItemValueOrder(int* subscripts, int count, int* order);
  CifAlias* GetItemAliasName(const CifString* dictionary, const CifString* version);
  unsigned GetInsertIndex(CifString text);
  int GetIndex(CifString text);
  // Moves the content of other into this item, leaving other empty.
  void Swap(CifDataItem& other);
  void Print();
  void PrintDetails();
  void PrintTable();

  CifString _keyword;
  CifAlias* _alias = nullptr;
  ReVarCifArray<CifItemValue> _itemValues;
  ReVarCifArray<CifCategoryIndex> _linkParents;
  ReVarCifArray<CifCategoryIndex> _linkChildren;
  ReVarCifArray<CifCategoryIndex> _itemDependents;
  ReVarCifArray<CifRelatedItem> _itemRelated;

private:
  void SetAliasRecord(const char* alias);
};

// One table.
class CifCategory {
public:
  CifCategory() = default;
  CifCategory(const CifCategory& other);
  CifCategory& operator=(const CifCategory& other) { return Copy(other); }
  ~CifCategory();

  CifCategory& Copy(const CifCategory& src);
  void DeleteElement();
  void SetCategoryName(const char* name);
  int CountRows() const;
  int GetIndex(const char* keyword);
  int UpdateItemValue(const CifItemValue* v, CifString itemName, int row);
  void AddDataItem(CifDataBlock* dictionary, const char* item, CifString value);
  void AddDataItem(CifDataBlock* dictionary, const char* item, long value);
  CifDataItem* AddDataItem(CifDataBlock* dictionary, CifDataBlock* target, const char* itemName);
  CifString* GetItemDataTypeCode(int item);
  CifString* GetItemPrimitiveCode(int item);

  // Query joins (CifJoin.cpp).
  int JoinConditionCalculation(CifJoin* join);
  int JoinComparsion(int row, ReVarCifArray<CifString>* tables, CifJoinCondition* condition);
  int GetItemValue(CifItemValue** value, CifString name, CifJoin* join, int n, int* row);
  int GetItemValue(CifString** text, CifString name, CifJoin* join, int n, int* row);
  int GetItemValue(CifString** text, CifString name, int row);

  // Dictionary checks and implicit items (the dictionary layer). CheckKeys
  // merges rows of a repeated key into the first only with merge set (a
  // dictionary read against the DDL2 core); otherwise it warns and keeps
  // them. A key list of "datablock_id" alone never merges.
  void CheckKeys(CifCategory* other, const ReVarCifArray<CifString>* keys, CifDataBlock* block, int line,
                 int merge = 0);
  void AddImplicitItem(CifDataBlock* dictionary, CifDataBlock* block, const char* tempKeyword, CifString value,
                       int line);
  void AddEsdDataItem(CifDataBlock* dictionary, CifDataBlock* block, const CifString* esdName, int itemIndex);
  int CheckDictionaryVersion(CifDataItem* item, CifDataBlock* block, const CifString* dictionaryName, int line);
  void GetItemAttribute(CifString value, int match, int result, ReVarCifArray<CifString>* out);

  // Moves the content of other into this category, leaving other empty.
  void Swap(CifCategory& other);
  void Print();
  void PrintDetails();
  // The values as rows; a cell a column lacks shows as null.
  void PrintTable();

  // Appends the category's CIF text (CifWriter.cpp); 0 when a value has no
  // CIF form (the error names the item and row in block).
  int WriteCategory(std::string* out, CifDataBlock* dictionary, CifDataBlock* block, int withComments,
                    int separateEsd, const CifString* aliasDictionary, const CifString* aliasVersion);
  // Appends the comment lines quoting the dictionary's descriptions and
  // examples of the category and of each item written; 0 without one.
  int WriteComment(std::string* out, CifDataBlock* dictionary, const CifString* aliasDictionary,
                   const CifString* aliasVersion, int separateEsd);

  int32_t _order = 0;
  CifString _name;
  ReVarCifArray<CifDataItem> _items;
  ReVarCifArray<CifString> keys;
  // What reading the category's text met: the syntax errors found while its
  // names and values were read, and the rows left out because they held no
  // value ("?" and "." only).
  int32_t _readErrors = 0;
  int32_t _droppedRows = 0;
  // The first row of each key, kept while rows are only added (the key
  // checks of rows merged into the category); made again when it no longer
  // fits. Not copied.
  CifKeyIndex* _keyIndex = nullptr;

private:
  void AddFilledItem(CifDataBlock* dictionary, const char* item, const CifItemValue& fill);
};

// Splits "_name[1][2]" into its base and subscripts (a new array the caller
// frees with delete[]).
void GetDataItemIndexes(CifString name, int** indexes, int* count, CifString* base);

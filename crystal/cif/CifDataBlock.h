#pragma once
// CifDataBlock: one "data_" section in memory (a dictionary is read into
// blocks too): its categories sorted by name, the name attributes and
// constructs a dictionary block builds, and its error and warning messages,
// composed by ErrorMessage with the file, line and block.

#include <cstdint>

#include "crystal/cif/CifTables.h"

class CifFileIo;
struct CifDictionaryIndex;

class CifDataBlock {
public:
  CifDataBlock() = default;
  CifDataBlock(const CifDataBlock& other) { CopyMembers(other); }
  CifDataBlock& operator=(const CifDataBlock& other) { return Copy(other); }
  ~CifDataBlock();

  CifDataBlock& Copy(const CifDataBlock& src);
  // Exchanges the content of two blocks (moving a finished block).
  void Swap(CifDataBlock& other);
  void DeleteElement();
  void FreeExtra();
  void SetDatablockName(const char* name);
  unsigned GetInsertIndex(const char* name);
  int GetIndex(const char* name);
  CifCategoryIndex* GetTableIndex(const char* name);
  CifCategoryIndex* GetTableIndex(const char* category, const char* item);
  CifCategory* AddCategory(CifDataBlock* dictionary, const char* name);
  CifDataItem* AddDataItem(CifDataBlock* dictionary, int category, const char* itemName);
  int AddRow(int category);
  void InsertRows(CifDataBlock* dictionary, CifCategory* category, int verify, int level);
  int InsertItemValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row, int verify,
                      int level);
  int InsertItemValue(CifDataBlock* dictionary, CifItemValue* value, CifString categoryName, CifString itemName,
                      int row, int verify, int level);
  int UpdateItemValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row, int mode);
  int UpdateItemValue(CifDataBlock* dictionary, CifItemValue* value, CifString categoryName, CifString itemName,
                      int row, int mode);
  int DeleteItemValue(int category, int item, int row, int check);
  int DeleteItemValue(CifString categoryName, CifString itemName, int row, int check);
  int ItemValueExist(const CifItemValue* value, int category, int item);
  int ItemValueExist(const CifItemValue* value, const char* category, const char* item);
  ReVarCifArray<CifItemValue>* GetColumnItemValues(int category, int item);
  ReVarCifArray<CifItemValue>* GetColumnItemValues(CifString categoryName, CifString itemName);
  CifCategory* GetItemAttribute(const CifItemValue* value, CifString keyItem, CifString category,
                                CifString attributeItem);
  void Merge(CifDataBlock* dictionary, CifDataBlock* other);
  void ErrorMessage(int kind, int line, const char* text);
  void Print();
  void PrintDetails();
  void PrintTable();
  // Appends the block's CIF text (CifWriter.cpp); 0 when a value has no CIF
  // form.
  int WriteDataBlock(std::string* out, int withComments, int separateEsd, const CifString* aliasDictionary,
                     const CifString* aliasVersion, CifDataBlock* dictionary);

  // Reading (CifReader.cpp).
  void ReadDatablock(CifFileIo* io, CifDataBlock* globals, CifDataBlock* dictionary, int validate);
  void InsertRowsFromFile(CifDataBlock* dictionary, int validate, int line, long fileOffset, CifCategory* category,
                          const CifString* blockName, const CifString* categoryFrameName,
                          const CifString* itemFrameName);
  long GetItemFileOffset(const char* name);

  // Query joins (CifJoin.cpp).
  CifCategory* JoinTable(CifJoin* join);
  CifCategory* Join(CifJoin* join);

  // The dictionary layer: refinement, item records, keys, relations and
  // checks. A dictionary block keeps lookup tables of its definitions
  // (made when first needed, dropped when the block is refined again).
  void RefineDataBlock(CifDataBlock* dictionary, int validate);
  void GetDDLItemInfo(CifDataBlock* dictionary, int validate);
  void GetItemInfo(CifDataItem* item);
  void GetItemNameFromAlias(CifString* name, CifString** out);
  void GetItemStructureInfo(CifDataItem* item, CifString category);
  int GetIdOrItemKeyword(CifString category, const char* placeholder, CifString* out);
  CifItemValue* GetItemDefaultValue(CifString name);
  CifAlias* GetItemAliasName(int category, int item, const CifString* dictionary, const CifString* version);
  CifString* GetDictionaryTitle();
  CifString* GetDictionaryVersion();
  // Name attributes and constructs (CifNameAttributesBuild.cpp).
  void BuildNameAttributes();
  void GetNameItemInfo(CifString name, ReVarCifArray<CifString>* ancestors, int record);
  void GetNameStructureInfo(CifString name, ReVarCifArray<CifString>* ancestors, int record);
  void GetNameItemDefaultValue(CifString name, int record);
  void GetNameItemAliasName(CifString name, int record);
  void BuildItemTypeListConstruct();
  ReVarCifArray<CifString>* BuildCategoryKeys(CifString categoryName);
  // Relations (CifRelations.cpp).
  void BuildParentsChildrenLinkList(CifDataBlock* dictionary);
  int AddLinkParentsAndChildren(CifDataBlock* dictionary, int category, int item);
  void BuildDependentItems(CifDataBlock* dictionary);
  void BuildRelatedItems(CifDataBlock* dictionary);
  ReVarCifArray<CifString>* GetParentsName(CifString name);
  ReVarCifArray<CifString>* GetChildrenName(CifString name);
  // Value and block validation (CifValidation.cpp).
  int VerifyItemValue(CifDataBlock* dictionary, CifItemValue* value, int categoryIndex, int itemIndex, int line);
  int ItemValueConstructCheck(CifDataBlock* dictionary, CifItemValue* value, int categoryIndex, int itemIndex,
                              int line);
  int ItemValueInParents(const CifItemValue* value, int categoryIndex, int itemIndex);
  int ItemValueInEnumerationList(CifDataBlock* dictionary, ReVarCifArray<CifString>* ancestorNames,
                                 const CifItemValue* value, int categoryIndex, int itemIndex, int line);
  int ItemValueInItemRange(CifDataBlock* dictionary, ReVarCifArray<CifString>* ancestorNames, double x,
                           int categoryIndex, int itemIndex, int line);
  int GetMandatoryCode(CifString name, CifItemValue** code);
  void CheckDataBlock(CifDataBlock* dictionary, int skipKeyCheck);
  void CheckParentsChildrenRelation();
  void DeleteDuplicateRows();
  int CheckChildrenItemValueBeforeDelete(int categoryIndex, int itemIndex, int row, int mode);
  // Implicit and mandatory items (CifImplicitItems.cpp).
  void CheckIdAndItemColumns(CifDataBlock* dictionary);

  int32_t _verbose = 0;
  int32_t _dictionaryIndex = -1;
  int64_t _fileOffset = 0;
  CifString _name;
  CifString _dictionaryTitle;
  CifString _dictionaryVersion;
  CifString _fileName;
  CifNameAttributes _nameAttributes;
  ReVarCifArray<CifString> _constructs;
  ReVarCifArray<CifString> _errors;
  ReVarCifArray<CifString> _warnings;
  ReVarCifArray<CifCategory> _categories;
  // Set when the block was refined against itself (the DDL2 core): blocks
  // read against it are dictionaries, whose repeated keys are merged.
  int32_t _describesItself = 0;

private:
  friend struct CifDictionaryIndex;
  // The lookup tables of a dictionary block (CifDictionaryIndex.h), made
  // when first asked for.
  CifDictionaryIndex* Index();
  void DropIndex();
  CifDictionaryIndex* _index = nullptr;
  // InsertRows; with take, a new category's content is moved in and the
  // incoming category is left empty.
  void InsertRows(CifDataBlock* dictionary, CifCategory* category, int verify, int level, bool take);
  void CopyMembers(const CifDataBlock& src);
  // The index of the category of that name ignoring case, or -1.
  int FindCategory(const CifString& name);
};

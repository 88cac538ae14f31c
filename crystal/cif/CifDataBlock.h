#pragma once
// CifDataBlock: one "data_" section in memory (a dictionary is read into
// blocks too): its categories sorted by name, the name attributes and
// constructs a dictionary block builds, and its error and warning messages,
// composed by ErrorMessage with the file, line and block.

#include <cstdint>

#include "crystal/cif/CifTables.h"

class CifFileIo;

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
  // checks.
  void RefineDataBlock(CifDataBlock* dictionary, int validate);
  void GetItemInfo(CifDataItem* item);
  void GetItemNameFromAlias(CifString* name, CifString** out);
  ReVarCifArray<CifString>* BuildCategoryKeys(CifString categoryName);
  int VerifyItemValue(CifDataBlock* dictionary, CifItemValue* value, int categoryIndex, int itemIndex, int line);
  int CheckChildrenItemValueBeforeDelete(int categoryIndex, int itemIndex, int row, int mode);
  void BuildParentsChildrenLinkList();
  void BuildDependentItems();
  void BuildRelatedItems();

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

private:
  // InsertRows; with take, a new category's content is moved in and the
  // incoming category is left empty.
  void InsertRows(CifDataBlock* dictionary, CifCategory* category, int verify, int level, bool take);
  void CopyMembers(const CifDataBlock& src);
  // The index of the category of that name ignoring case, or -1.
  int FindCategory(const CifString& name);
};

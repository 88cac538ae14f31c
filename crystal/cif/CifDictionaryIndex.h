#pragma once
// The lookup tables of a dictionary block: for each definition category the
// rows of each item name (lower case, in row order), the parent-child links
// of "item_linked" both ways, and the compiled regular expressions of the
// constructs. They give the answers of the row-by-row scans of the
// dictionary's categories without scanning: the first row of a name is the
// first of its list.
//
// Made by CifDataBlock::Index() when first asked for; the block drops them
// when it is refined again or changed as a whole.

#include <regex.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "crystal/cif/CifDataBlock.h"

struct CifDictionaryIndex {
  using RowsByName = std::unordered_map<std::string, std::vector<unsigned>>;

  explicit CifDictionaryIndex(CifDataBlock& block);
  ~CifDictionaryIndex();
  CifDictionaryIndex(const CifDictionaryIndex&) = delete;
  CifDictionaryIndex& operator=(const CifDictionaryIndex&) = delete;

  // Rows of a name in a table (null when none).
  static const std::vector<unsigned>* Rows(const RowsByName& table, const std::string& lowerName);
  // The compiled construct r, or null when it does not compile (compiled on
  // the first call).
  const regex_t* Construct(CifDataBlock& block, unsigned r, bool* failed);

  RowsByName itemType, itemStructure, itemDefault, itemAliases, itemEnumeration, itemRange, item, itemDependent,
      itemRelated, categoryKey;
  // item_linked: the names as written, in row order.
  std::unordered_map<std::string, std::vector<CifString>> parentsOf, childrenOf;
  // item_type_list rows by code, and the first row whose code is present.
  RowsByName typeListByCode;

  // The ancestors of a name (GetParentsName), kept once asked for; null
  // when it has none. Owned by the tables.
  ReVarCifArray<CifString>* AncestorsOf(CifDataBlock& block, const CifString& name);
  std::unordered_map<std::string, std::unique_ptr<ReVarCifArray<CifString>>> ancestors;

  struct Compiled {
    int state = 0;  // 0 not tried, 1 compiled, -1 failed
    regex_t regex;
  };
  std::vector<Compiled> constructs;
};

// The lower-case text of a name.
std::string CifLowerName(const char* text);
// The category of that name in a block ignoring case, or null.
CifCategory* CifFindCategory(CifDataBlock& block, const char* name);
// The column of that keyword in a category, or null (also for a null
// category).
CifDataItem* CifFindColumn(CifCategory* category, const char* keyword);
// The value at a row of a column, or null beyond its values.
CifItemValue* CifValueAt(CifDataItem* column, unsigned row);
// True for a value with status 0.
inline bool CifPresent(const CifItemValue* value) { return value && value->_status == CifValuePresent; }

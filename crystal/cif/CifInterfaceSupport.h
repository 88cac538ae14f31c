#pragma once
// What the flat function interface's sources share: the one file object it
// works on, lookups that answer null or -1 instead of going out of range,
// copies of texts into caller-owned memory, and the guard that keeps
// anything thrown inside the library from leaving an interface function.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "crystal/cif/CifFile.h"
#include "crystal/cif/CifInterface.h"

// The file object of the interface (null before cifInit and after cifFree)
// and the validation switch cifInit was given, which every read passes on.
extern CifFile* theCifFiles;
extern int theValidateFlag;

namespace cifinterface {

inline CifDataBlock* Block(int block) {
  if (!theCifFiles || block < 0 || unsigned(block) >= theCifFiles->_datablocks.Count()) return nullptr;
  return &theCifFiles->_datablocks.Data()[block];
}

inline int BlockIndex(const char* name) { return theCifFiles ? theCifFiles->GetIndex(name) : -1; }

inline CifCategory* Category(int block, int category) {
  CifDataBlock* b = Block(block);
  if (!b || category < 0 || unsigned(category) >= b->_categories.Count()) return nullptr;
  return &b->_categories.Data()[category];
}

inline CifDataItem* Item(int block, int category, int item) {
  CifCategory* c = Category(block, category);
  if (!c || item < 0 || unsigned(item) >= c->_items.Count()) return nullptr;
  return &c->_items.Data()[item];
}

// 10054, 10053 or 10052 for the first index that is bad, else 0.
inline int ItemLookupCode(int block, int category, int item) {
  if (!Block(block)) return CifBlockNotFound;
  if (!Category(block, category)) return CifCategoryNotFound;
  if (!Item(block, category, item)) return CifItemNotFound;
  return 0;
}

// The item of (block, category name, keyword), found ignoring case and
// without storing a message: 0 and the item, or 10054, 10053 or 10052 for
// the first part that is missing.
inline int ItemByNames(int block, const char* category, const char* keyword, CifDataItem** item) {
  *item = nullptr;
  CifDataBlock* b = Block(block);
  if (!b) return CifBlockNotFound;
  const int c = b->GetIndex(category);
  if (c < 0) return CifCategoryNotFound;
  const int i = b->_categories.Data()[c].GetIndex(keyword);
  if (i < 0) return CifItemNotFound;
  *item = &b->_categories.Data()[c]._items.Data()[i];
  return 0;
}

// The dictionary block a block was read against (null when it has none).
inline CifDataBlock* DictionaryOf(int block) {
  CifDataBlock* b = Block(block);
  return b ? Block(b->_dictionaryIndex) : nullptr;
}

// The category and item indices GetTableIndex finds, its record released;
// false when it finds none.
inline bool TableIndex(CifCategoryIndex* found, int* category, int* item) {
  if (!found) return false;
  *category = found->_categoryIndex;
  *item = found->_itemIndex;
  delete found;
  return true;
}

// A caller-owned copy of n bytes (calloc), NUL-terminated.
inline char* CopyText(const char* text, unsigned n) {
  char* copy = static_cast<char*>(std::calloc(size_t(n) + 1, 1));
  if (!copy) throw std::bad_alloc();
  if (n) std::memcpy(copy, text, n);
  return copy;
}
inline char* CopyText(const CifString& text) { return CopyText(text.Text(), text.Length()); }
inline char* CopyText(const char* text) { return CopyText(text ? text : "", text ? unsigned(std::strlen(text)) : 0); }

// Releases a caller-owned text list of n texts.
inline void FreeTexts(char** texts, int n) {
  if (!texts) return;
  for (int i = 0; i < n; ++i) std::free(texts[i]);
  std::free(texts);
}

// Caller-owned texts gathered one by one; freed unless handed over.
class TextList {
public:
  TextList() = default;
  TextList(const TextList&) = delete;
  TextList& operator=(const TextList&) = delete;
  ~TextList() {
    for (char* text : _texts) std::free(text);
  }
  // Takes over a text made by CopyText.
  void Add(char* text) {
    try {
      _texts.push_back(text);
    } catch (...) {
      std::free(text);
      throw;
    }
  }
  void Add(const CifString& text) { Add(CopyText(text)); }
  unsigned Size() const { return unsigned(_texts.size()); }
  const char* operator[](unsigned i) const { return _texts[i]; }
  // The texts as a calloc'ed array (with a null after the last when
  // terminated), the count set; the list is then empty.
  char** Release(int* count, bool terminated) {
    const size_t n = _texts.size();
    char** array = static_cast<char**>(std::calloc(n + (terminated ? 1 : 0) + (n == 0 ? 1 : 0), sizeof(char*)));
    if (!array) throw std::bad_alloc();
    for (size_t i = 0; i < n; ++i) array[i] = _texts[i];
    _texts.clear();
    if (count) *count = int(n);
    return array;
  }
  // The texts to a caller's out-parameters (released when values is null).
  void HandOver(char*** values, int* count, bool terminated) {
    int made = 0;
    char** array = Release(&made, terminated);
    if (values)
      *values = array;
    else
      FreeTexts(array, made);
    if (count) *count = made;
  }

private:
  std::vector<char*> _texts;
};

// A new value of an item's data type from a caller's text: null for a null
// or empty text and for "?", not applicable for ".", else the text read in
// that type. Null when the type is none of string, integer and double and
// the text holds a value.
inline CifItemValue* NewValueFromText(int type, int caseFlag, const char* text) {
  if (!text || !*text || std::strcmp(text, "?") == 0) return new CifItemValue(type, caseFlag, CifValueNull, nullptr);
  if (std::strcmp(text, ".") == 0) return new CifItemValue(type, caseFlag, CifValueNotApplicable, nullptr);
  if (type != CifTypeString && type != CifTypeInteger && type != CifTypeDouble) return nullptr;
  return new CifItemValue(type, caseFlag, CifValuePresent, text);
}

// A caller-owned array of n integers, zero-filled.
inline int* NewIntegers(size_t n) {
  int* array = static_cast<int*>(std::calloc(n ? n : 1, sizeof(int)));
  if (!array) throw std::bad_alloc();
  return array;
}

// Stores what was thrown as an error of the block addressed, when it exists.
void StoreThrown(int block, const char* text);

// Runs body when there is a file object and gives its result; gives failure
// when there is none or when body throws (the text stored in the block).
template <class Result, class Body>
Result Guarded(int block, Result failure, Body body) {
  if (!theCifFiles) return failure;
  try {
    return body();
  } catch (const char* text) {
    StoreThrown(block, text);
  } catch (const std::exception& e) {
    StoreThrown(block, e.what());
  } catch (...) {
    StoreThrown(block, "Unexpected failure in the CIF library");
  }
  return failure;
}

// The same for functions without a result.
template <class Body>
void GuardedCall(int block, Body body) {
  Guarded(block, 0, [&] {
    body();
    return 0;
  });
}

// Category and item that CifDataBlock::GetTableIndex finds in a block for
// (category name, keyword), or for a full or alias name; false when it
// finds none or there is no such block.
inline bool TableItem(int block, const char* category, const char* keyword, int* c, int* i) {
  return Guarded(block, false,
                 [&] { return Block(block) && TableIndex(Block(block)->GetTableIndex(category, keyword), c, i); });
}
inline bool TableItem(int block, const char* name, int* c, int* i) {
  return Guarded(block, false, [&] { return Block(block) && TableIndex(Block(block)->GetTableIndex(name), c, i); });
}

}  // namespace cifinterface

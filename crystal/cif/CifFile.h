#pragma once
// CifFile: the data blocks of the files read, and the reader that cuts CIF
// text into tokens (CifFileIo) and turns them into blocks, categories,
// columns and values.
//
// The reader follows CIF 1.1 where it meets the text: a quote closes its
// value when whitespace or the end of input follows; ";" opens a text field
// only at the start of a line; bytes are unsigned, and a NUL byte reads as a
// blank after a syntax error. Errors never stop reading: they are stored in
// the block being read, naming the file and line. A token that cannot go on
// a block ends reading with an error naming it; ReadFile then returns 0 and
// keeps the blocks read. "include_" reads a file of the including file's
// folder, at most 8 levels deep and never one already being read.

#include <QString>

#include <cstdint>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "crystal/cif/CifDataBlock.h"
#include "crystal/cif/FileIo.h"

#if defined(__SSE2__)
// The blanks (space, tab, newline, carriage return) among 16 bytes, one bit
// per byte from the lowest.
inline unsigned CifBlankMask16(const unsigned char* bytes) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\t'))),
                                     _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(b, _mm_set1_epi8('\r'))));
  return unsigned(_mm_movemask_epi8(blank));
}
#endif

enum CifTokenCode : int {
  TokenEnd = -1,
  TokenValue = 1,
  TokenItemName = 101,
  TokenGlobal = 102,
  TokenDataBlock = 103,
  TokenSaveEnd = 105,
  TokenSaveCategory = 106,
  TokenSaveItem = 107,
  TokenInclude = 108,
  TokenLoop = 110,
};

class CifFileIo : public FileIo {
public:
  CifFileIo() = default;
  CifFileIo(const char* path, char mode);
  CifFileIo(const CifString& path, char mode);
  ~CifFileIo() override = default;

  // Reads the next token: its code, and its text in _token. The common
  // token, a value of at most 15 bytes after a space, is read here without
  // a call; every other by ReadToken.
  int GetNextCifToken(CifDataBlock* block, CifDataBlock* dictionary) {
    return ReadShortValue() ? TokenValue : ReadToken(block, dictionary);
  }
  void GetCifNonLoopedValue(CifDataBlock* dictionary, CifDataBlock* block, CifCategory* category);
  void GetCifLoopedValue(CifDataBlock* dictionary, CifDataBlock* block, CifCategory* category);
  int CheckRepeatedCategoryInFile(CifString itemName, CifDataBlock* block);
  void SetSyntaxError(CifDataBlock* block, CifString message);
  void SetSyntaxError(CifDataBlock* block, const char* message);
  // An error at a given line (the line where a token or a text field began).
  void SetSyntaxErrorAt(CifDataBlock* block, const char* message, int line);
  int CompareToken(const char* word);
  // Stores "Unexpected value 'x'" (or the token's kind) for the current
  // token, which ends reading.
  void ReportUnexpectedToken(CifDataBlock* block);

  char _inSaveFrame = 0;
  int64_t _saveFrameOffset = 0;
  int32_t _tokenCode = TokenEnd;
  int32_t _valueKind = 0;
  int32_t _syntaxErrorSeen = 0;
  int32_t _firstSyntaxErrorLine = -1;
  CifString _token;
  CifString _tokenAsWritten;
  // The texts of the values read, in shared blocks.
  CifStringArena _valueTexts;
  ReVarCifArray<CifString> _categoriesInFrame;

  // The line where the current token began, and where it began in the text.
  int32_t _tokenLine = 1;
  int64_t _tokenStart = 0;
  // The chain of files being read through "include_" (this file's
  // includer, null for the file ReadFile opened) and its depth.
  const CifFileIo* _includedFrom = nullptr;
  int _includeDepth = 0;

private:
  // The common token: true when one space and a value of at most 15 bytes
  // follow, with 16 bytes more to read, and no NUL byte is due to be
  // reported; the value is then the token.
  bool ReadShortValue() {
#if defined(__SSE2__)
    const unsigned char* text = Bytes();
    const int64_t p = _inMemoryOffset;
    if (p + 17 > int64_t(TextLength()) || text[p] != ' ' || _nextNul < _nulBytes.size()) return false;
    const unsigned char first = text[p + 1];
    if (first <= ' ' || first == '#' || first == '\'' || first == '"' || first == '_') return false;
    const unsigned blanks = CifBlankMask16(text + p + 1);
    if (!blanks) return false;
    const unsigned length = unsigned(__builtin_ctz(blanks));
    // Every reserved word is at least five bytes long and begins with one
    // of these letters.
    const unsigned char lower = first | 0x20;
    if (length >= 5 && (lower == 'g' || lower == 'd' || lower == 's' || lower == 'i' || lower == 'l')) return false;
    _token.AssignWord(reinterpret_cast<const char*>(text + p + 1), length);
    _valueKind = length == 1 && first == '?' ? 1 : length == 1 && first == '.' ? 2 : 0;
    _tokenStart = p + 1;
    _tokenLine = int32_t(_currLineNo);
    _inMemoryOffset = p + 1 + length;
    _tokenCode = TokenValue;
    return true;
#else
    return false;
#endif
  }
  int ReadToken(CifDataBlock* block, CifDataBlock* dictionary);
  // The tokenizer's rarer roads, from the token's first byte: a quoted
  // string, a text field, and a word that may be reserved (already the
  // token).
  [[gnu::noinline]] int ReadQuotedToken(CifDataBlock* block);
  [[gnu::noinline]] int ReadTextField(CifDataBlock* block);
  [[gnu::noinline]] int ClassifyWord(CifDataBlock* block);
  // Ends a quoted value or a text field read up to p, at the line given.
  int EndValueAt(CifDataBlock* block, int64_t p, uint32_t line);
  // Reports the NUL bytes passed since the last call.
  void ReportNulBytes(CifDataBlock* block);
  size_t _nextNul = 0;
};

// A heading line between two empty lines: the text between runs of dashes
// (80 dashes for none; a text of 79 characters or more between blanks).
void PrintLine(const char* text);

// The cache of a file read against a dictionary file (or none): the
// "ciflib" folder of the user's cache location, and a name of both base
// names and a hash of both absolute paths. Nothing when an output is null.
void GetPermanentFileName(CifString file, CifString dictionaryFile, CifString* cacheFile, CifString* cacheFolder);
// The bounds of the cache folder: after each cache written, the newest
// caches are kept while there are at most kCifCacheKeep of them and they take
// at most kCifCacheBytes together; the others are removed.
inline constexpr int kCifCacheKeep = 100;
inline constexpr long long kCifCacheBytes = 256LL * 1024 * 1024;
// Removes from folder the "*.cifsav" files past those bounds, newest kept.
void TrimCifCacheFolder(const QString& folder, int keep, long long bytes);
// The checksum of a cache's body (every byte after its first line) as the
// first line ends with it: 16 hexadecimal digits.
std::string CifCacheBodySum(const char* body, size_t size);

// Comment lines of the writer: the text cut into lines of at most 80
// characters (at a blank or tab where one is near, inside a word
// otherwise), each "#", tabs tab characters and the line; 0 for a null
// text. The section line is "#" and 75 dashes.
int CifPrintComment(std::string* out, const char* text, int tabs);
void CifPrintSectionLine(std::string* out);

class CifFile {
public:
  CifFile() = default;
  CifFile(const CifFile&) = delete;
  CifFile& operator=(const CifFile&) = delete;
  ~CifFile() = default;

  int ReadFile(const char* path, const char* dictionaryName, int validate);
  int GetIndex(const char* name);
  int GetItemDataType(int block, int category, int item);
  // The typed value of one row of the item given by block, category and
  // item index: 10054, 10053 or 10052 for a bad index, checked in that order
  // as GetItemDataType does; otherwise what CifDataItem::GetItemValue gives
  // (the row's status with value set, or 10051 with value untouched when the
  // row does not exist).
  int GetItemValue(CifItemValue** value, int block, int category, int item, int row);
  int GetItemDataType(int block, CifString category, CifString item);
  CifString* GetItemDataTypeCode(int block, int category, int item);
  CifString* GetItemDataTypeCode(int block, CifString category, CifString item);
  CifString* GetItemPrimitiveCode(int block, int category, int item);
  CifString* GetItemPrimitiveCode(int block, CifString category, CifString item);
  void PrintDiagnostics();
  void Print();
  void PrintDetails();
  void PrintTable();
  // Editing the list of blocks (CifFileEditing.cpp). A block's dictionary is
  // the block at its _dictionaryIndex when that block's name is its
  // dictionary title; AddCategory and AddDataItem on a block without one
  // give null and store "Dictionary does not exist".
  CifFile& Copy(const CifFile& other);
  int MergeDataBlock(const char* name, int first, int second);
  void DeleteDataBlock(int index);
  int CheckDataBlock(int index);
  CifDataBlock* GetDictionaryDataBlock(int index);
  CifDataBlock* AddDatablock(int dictionaryIndex, const char* name);
  CifCategory* AddCategory(int block, const char* name);
  CifDataItem* AddDataItem(int block, int category, const char* name);
  int AddRow(int block, int category);
  // The permanent cache of parsed files (CifCache.cpp), for files read
  // unvalidated; ReadFile uses ReadCache and WriteCache with its own
  // dictionary block and validate flag. ReadCache gives 1 when the blocks
  // of path were appended from a current cache.
  int PermanentRead(const char* path, const char* dictionaryFile, const char* dictionaryName);
  void PermanentWrite(const char* path);
  int ReadCache(const char* path, int dictionary, int validate);
  void WriteCache(const char* path, int dictionary, int validate);
  // A read's cache made ready to be written later: its stamp and names are
  // taken when the file is read, its bytes from the blocks when written.
  struct PreparedCache {
    bool ready = false;
    std::string path, stamp, cacheFile, cacheFolder;
  };
  // ReadFile leaving the cache it would write in *cache (not ready when the
  // read writes none, or read the cache), for WritePreparedCache to write
  // once the caller is done with the blocks: on another thread, say, when
  // nothing else uses this object any more.
  int ReadFileLeavingCache(const char* path, const char* dictionaryName, int validate, PreparedCache* cache);
  // With lettingValuesGo, each column's values are freed once written (for
  // an object deleted next: its memory comes back while the rest is
  // written); the blocks' values are then gone.
  void WritePreparedCache(const PreparedCache& cache, bool lettingValuesGo = false);
  // The writer (CifWriter.cpp): every block read from sourceFileName, or
  // one block by name. 1 when written; 10001 a mode other than w, W, a, A;
  // 10003 no output name; 10054 nothing to write (the file is left alone);
  // 10002 the file could not be written or a value has no CIF form (the
  // old file is then untouched with mode w).
  int WriteFile(const char* sourceFileName, const char* fileName, char mode, int withComments, int separateEsd,
                const char* aliasDictionary, const char* aliasVersion);
  int WriteDataBlock(const char* fileName, char mode, const char* blockName, int withComments, int separateEsd,
                     const char* aliasDictionary, const char* aliasVersion);

  CifDataBlock _globals;
  ReVarCifArray<CifDataBlock> _datablocks;

private:
  // The checks and names of WriteCache; false when no cache is written.
  bool PrepareCache(const char* path, int dictionary, int validate, PreparedCache* cache);
  // Set while ReadFileLeavingCache reads.
  PreparedCache* _cacheLeftTo = nullptr;
  CifDataItem* FindItem(int block, int category, int item, int* result);
  CifDataItem* FindItem(int block, const CifString& category, const CifString& item, int* result);
};

// The CIF reader: tokens, data blocks, save frames, loops, includes and the
// file object that owns the blocks read.

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "crystal/cif/CifFile.h"

namespace {

constexpr int kMaxIncludeDepth = 8;

// Space, tab, newline and carriage return, as bits of their codes.
constexpr uint64_t kBlankBits = (uint64_t(1) << ' ') | (1u << '\t') | (1u << '\n') | (1u << '\r');
bool IsBlankByte(unsigned char c) { return c <= ' ' && ((kBlankBits >> c) & 1u); }

// The offset of the first blank at or after p (end when there is none).
// Sixteen bytes are tested at a time while sixteen are left.
int64_t EndOfWord(const unsigned char* text, int64_t p, int64_t end) {
#if defined(__SSE2__)
  while (p + 16 <= end) {
    const unsigned mask = CifBlankMask16(text + p);
    if (mask) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && !IsBlankByte(text[p])) ++p;
  return p;
}

// The byte in lower case (ASCII letters only: the reserved words are).
unsigned char LowerAscii(unsigned char c) { return unsigned(c - 'A') < 26u ? c + ('a' - 'A') : c; }

// True when the bytes begin with the reserved word of n bytes (lower case),
// ignoring case.
bool StartsWithWord(const unsigned char* bytes, size_t length, const char* word, size_t n) {
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerAscii(bytes[i]) != (unsigned char)word[i]) return false;
  return true;
}
template <size_t N>
bool StartsWithWord(const unsigned char* bytes, size_t length, const char (&word)[N]) {
  return StartsWithWord(bytes, length, word, N - 1);
}

// A name's length after "_" and before its first point; its full length
// without the "_" when it has no point.
bool HasPointPart(const CifString& name) { return std::strchr(name.Text(), '.') != nullptr; }

// The name belongs to the category: without its "_" it begins with the
// category's name and is exactly that long or goes on with a point.
bool BelongsTo(const CifString& name, const CifString& category) {
  const char* text = name.Text();
  unsigned length = name.Length();
  if (length && text[0] == '_') {
    ++text;
    --length;
  }
  const unsigned n = category.Length();
  if (length < n || CompareNoCase(text, category.Text(), n) != 0) return false;
  // CompareNoCase over n bytes runs through the terminator of a shorter
  // text, so equal means the first n bytes match.
  return length == n || text[n] == '.';
}

}  // namespace

// ---- the tokenizer ----

CifFileIo::CifFileIo(const char* path, char mode) { OpenFile(path, mode); }

CifFileIo::CifFileIo(const CifString& path, char mode) { OpenFile(path.Text(), mode); }

void CifFileIo::SetSyntaxErrorAt(CifDataBlock* block, const char* message, int line) {
  if (!_syntaxErrorSeen) {
    _syntaxErrorSeen = 1;
    _firstSyntaxErrorLine = line;
  }
  if (!block) return;
  // The message names the file being read, which for an included file is
  // not the block's own.
  const bool otherFile = Compare(block->_fileName, *_fileName) != 0;
  CifString blockFile = block->_fileName;
  if (otherFile) block->_fileName = *_fileName;
  block->ErrorMessage(1, line, message);
  if (otherFile) block->_fileName = blockFile;
}

void CifFileIo::SetSyntaxError(CifDataBlock* block, const char* message) {
  SetSyntaxErrorAt(block, message, int(_currLineNo));
}

void CifFileIo::SetSyntaxError(CifDataBlock* block, CifString message) {
  SetSyntaxErrorAt(block, message.Text(), int(_currLineNo));
}

int CifFileIo::CompareToken(const char* word) {
  if (!word || !*word) return 0;
  return StartsWithWord(reinterpret_cast<const unsigned char*>(_token.Text()), _token.Length(), word,
                        std::strlen(word))
             ? 0
             : 1;
}

void CifFileIo::ReportNulBytes(CifDataBlock* block) {
  while (_nextNul < _nulBytes.size() && _nulBytes[_nextNul].first < _inMemoryOffset) {
    SetSyntaxErrorAt(block, "NUL byte in the text", int(_nulBytes[_nextNul].second));
    ++_nextNul;
    if (_nextNul == _nulBytes.size() && _nulByteCount > _nulBytes.size()) {
      CifString more("More NUL bytes follow: ");
      more += long(_nulByteCount);
      more += " in all";
      SetSyntaxErrorAt(block, more.Text(), int(_nulBytes.back().second));
    }
  }
}

void CifFileIo::ReportUnexpectedToken(CifDataBlock* block) {
  CifString message;
  switch (_tokenCode) {
    case TokenValue: message += "Unexpected value '"; break;
    case TokenSaveEnd:
    case TokenSaveCategory:
    case TokenSaveItem: message += "Unexpected save frame '"; break;
    default: message += "Unexpected token '"; break;
  }
  message += _token;
  message += "'";
  SetSyntaxErrorAt(block, message.Text(), _tokenLine);
}

int CifFileIo::ReadToken(CifDataBlock* block, CifDataBlock* dictionary) {
  _valueKind = 0;
  const unsigned char* text = Bytes();
  const int64_t end = TextLength();
  int64_t p = _inMemoryOffset;
  uint32_t line = _currLineNo;
  // Blanks and comments.
  for (;;) {
    while (p < end && IsBlankByte(text[p])) {
      if (text[p] == '\n') ++line;
      ++p;
    }
    if (p < end && text[p] == '#') {
      while (p < end && text[p] != '\n') ++p;
      continue;
    }
    break;
  }
  _inMemoryOffset = p;
  _currLineNo = line;
  _tokenStart = p;
  _tokenLine = int32_t(line);
  if (_nextNul < _nulBytes.size()) ReportNulBytes(block);
  if (p >= end) {
    _token.Clear();
    _tokenCode = TokenEnd;
    return _tokenCode;
  }
  // Every road gives the token its text. Quoted strings, text fields and
  // reserved words are rare beside bare values and names, and are read
  // apart so that the common road stays short.
  const unsigned char first = text[p];
  if (first == '\'' || first == '"') return ReadQuotedToken(block);
  if (first == ';' && (p == 0 || text[p - 1] == '\n')) return ReadTextField(block);
  // A name or a bare word: up to the next blank.
  const int64_t q = EndOfWord(text, p, end);
  const unsigned char* word = text + p;
  const size_t length = size_t(q - p);
  _inMemoryOffset = q;
  if (p + int64_t(CifString::kWordPiece) <= end)
    _token.AssignWord(reinterpret_cast<const char*>(word), unsigned(length));
  else
    _token.Assign(reinterpret_cast<const char*>(word), unsigned(length));
  if (first == '_') {
    _tokenCode = TokenItemName;
    _tokenAsWritten = _token;
    if (dictionary) {
      CifString* known = &_token;
      dictionary->GetItemNameFromAlias(&_tokenAsWritten, &known);
    }
    return _tokenCode;
  }
  // Every reserved word is at least five bytes long and begins with one of
  // these letters.
  const unsigned char lower = first | 0x20;
  if (length >= 5 && (lower == 'g' || lower == 'd' || lower == 's' || lower == 'i' || lower == 'l'))
    return ClassifyWord(block);
  _tokenCode = TokenValue;
  if (length == 1 && (first == '?' || first == '.')) _valueKind = first == '?' ? 1 : 2;
  return _tokenCode;
}

int CifFileIo::EndValueAt(CifDataBlock* block, int64_t p, uint32_t line) {
  _inMemoryOffset = p;
  _currLineNo = line;
  _tokenCode = TokenValue;
  if (_nextNul < _nulBytes.size()) ReportNulBytes(block);
  return _tokenCode;
}

int CifFileIo::ReadQuotedToken(CifDataBlock* block) {
  const unsigned char* text = Bytes();
  const int64_t end = TextLength();
  int64_t p = _inMemoryOffset;
  uint32_t line = _currLineNo;
  const unsigned char first = text[p];
  const int64_t start = p + 1;
  int64_t q = start;
  bool closed = false;
  while (q < end) {
    const unsigned char c = text[q];
    if (c == '\n') break;
    if (c == first && (q + 1 >= end || IsBlankByte(text[q + 1]))) {
      closed = true;
      break;
    }
    ++q;
  }
  _token.Assign(reinterpret_cast<const char*>(text + start), unsigned(q - start));
  if (closed) {
    p = q + 1;
    // The blank after the closing quote goes with it.
    if (p < end) {
      if (text[p] == '\n') ++line;
      ++p;
    }
  } else {
    SetSyntaxErrorAt(block, first == '\'' ? "Unmatched '" : "Unmatched \"", int(line));
    p = q;
    if (p < end) {  // the newline
      ++line;
      ++p;
    }
  }
  return EndValueAt(block, p, line);
}

int CifFileIo::ReadTextField(CifDataBlock* block) {
  // Up to a ";" at the start of a line.
  const unsigned char* text = Bytes();
  const int64_t end = TextLength();
  int64_t p = _inMemoryOffset;
  uint32_t line = _currLineNo;
  const uint32_t openLine = line;
  int64_t start = p + 1;
  int64_t q = start;
  bool closed = false;
  while (q < end) {
    const void* found = std::memchr(text + q, '\n', size_t(end - q));
    if (!found) {
      q = end;
      break;
    }
    q = static_cast<const unsigned char*>(found) - text;
    ++line;
    if (q + 1 < end && text[q + 1] == ';') {
      closed = true;
      break;
    }
    ++q;
  }
  if (start < end && text[start] == '\n') {
    ++start;
  }
  if (closed) {
    _token.Assign(reinterpret_cast<const char*>(text + start), unsigned(q > start ? q - start : 0));
    p = q + 2;
    // The blank after the closing ";" goes with it.
    if (p < end && IsBlankByte(text[p])) {
      if (text[p] == '\n') ++line;
      ++p;
    }
  } else {
    _token.Assign(reinterpret_cast<const char*>(text + start), unsigned(end > start ? end - start : 0));
    p = end;
    SetSyntaxErrorAt(block, "Text field not closed at the end of input", int(openLine));
  }
  return EndValueAt(block, p, line);
}

int CifFileIo::ClassifyWord(CifDataBlock* block) {
  const unsigned char* word = reinterpret_cast<const unsigned char*>(_token.Text());
  const size_t length = _token.Length();
  const int64_t q = _inMemoryOffset;
  if (StartsWithWord(word, length, "global_")) {
    _tokenCode = TokenGlobal;
  } else if (StartsWithWord(word, length, "data_")) {
    _tokenCode = TokenDataBlock;
    _categoriesInFrame.DeleteAt(0, _categoriesInFrame.Count());
  } else if (StartsWithWord(word, length, "save_")) {
    _categoriesInFrame.DeleteAt(0, _categoriesInFrame.Count());
    const bool hasPoint = std::memchr(word, '.', length) != nullptr;
    if (_inSaveFrame) {
      if (length == 5) {
        _tokenCode = TokenSaveEnd;
        _inSaveFrame = 0;
      } else {
        SetSyntaxErrorAt(block, "Reserved word 'save_' missing", _tokenLine);
        _tokenCode = hasPoint ? TokenSaveItem : TokenSaveCategory;
      }
    } else if (length == 5) {
      _tokenCode = TokenSaveEnd;
      SetSyntaxErrorAt(block, "Reserved word 'save' redundent", _tokenLine);
    } else {
      _inSaveFrame = 1;
      _saveFrameOffset = q - int64_t(length) + 1;
      _tokenCode = hasPoint ? TokenSaveItem : TokenSaveCategory;
    }
  } else if (StartsWithWord(word, length, "include_")) {
    _tokenCode = TokenInclude;
  } else if (StartsWithWord(word, length, "loop_")) {
    _tokenCode = TokenLoop;
  } else {
    _tokenCode = TokenValue;
  }
  return _tokenCode;
}

int CifFileIo::CheckRepeatedCategoryInFile(CifString itemName, CifDataBlock* block) {
  const char* text = itemName.Text();
  if (*text == '_') ++text;
  const char* point = std::strchr(text, '.');
  const CifString category(text, unsigned(point ? point - text : std::strlen(text)), 1);
  for (unsigned i = 0; i < _categoriesInFrame.Count(); ++i)
    if (CompareNoCase(_categoriesInFrame.Data()[i], category) == 0) {
      CifString message("Repeated category '");
      message += category;
      message += "' at item name '";
      message += itemName;
      message += "'";
      SetSyntaxErrorAt(block, message.Text(), _tokenLine);
      return 0;
    }
  _categoriesInFrame.Append(category);
  return 1;
}

void CifFileIo::GetCifNonLoopedValue(CifDataBlock* dictionary, CifDataBlock* block, CifCategory* category) {
  category->SetCategoryName(_token.Text());
  bool established = false;
  while (_tokenCode == TokenItemName) {
    if (!BelongsTo(_token, category->_name)) break;
    const CifString name = _token;
    if (!established) {
      category->SetCategoryName(name.Text());
      // A name without a point part is a category of its own.
      if (name.Length() > category->_name.Length() + 2 || !HasPointPart(name))
        CheckRepeatedCategoryInFile(name, block);
      established = name.Length() > category->_name.Length() + 2;
    }
    bool duplicate = false;
    for (unsigned i = 0; i < category->_items.Count() && !duplicate; ++i)
      duplicate = CompareNoCase(category->_items.Data()[i]._name, name) == 0;
    if (!duplicate && !HasPointPart(name))
      for (unsigned i = 0; i < category->_items.Count() && !duplicate; ++i)
        duplicate = CompareNoCase(category->_items.Data()[i]._keyword, name) == 0;
    if (duplicate) {
      SetSyntaxErrorAt(block, "Duplicate item names", _tokenLine);
      GetNextCifToken(block, dictionary);
      // Its value goes with it.
      if (_tokenCode == TokenValue) GetNextCifToken(block, dictionary);
      continue;
    }
    CifDataItem& item = category->_items.AppendDefault();
    const bool pointPart = name.Length() > category->_name.Length() + 2;
    const char* keyword = pointPart ? name.Text() + 1 + category->_name.Length() + 1 : name.Text();
    const bool aliasGiven = !pointPart || CompareNoCase(_tokenAsWritten, name) != 0;
    item.SetKeyword(category->_name.Text(), keyword, aliasGiven ? _tokenAsWritten.Text() : nullptr);
    if (dictionary && dictionary != block) dictionary->GetItemInfo(&item);
    const int64_t back = _inMemoryOffset;
    const uint32_t backLine = _currLineNo;
    GetNextCifToken(block, dictionary);
    if (_tokenCode == TokenValue) {
      CifItemValue& value = item._itemValues.AppendDefault();
      value.UpdateItemValue(unsigned(item._dataType), _valueKind, _token.Text(), _token.Length(), &_valueTexts);
    } else {
      CifItemValue& value = item._itemValues.AppendDefault();
      value._dataType = item._dataType;
      SetSyntaxErrorAt(block, "Item value expected", _tokenLine);
      _inMemoryOffset = back;
      _currLineNo = backLine;
    }
    GetNextCifToken(block, dictionary);
  }
}

void CifFileIo::GetCifLoopedValue(CifDataBlock* dictionary, CifDataBlock* block, CifCategory* category) {
  GetNextCifToken(block, dictionary);
  if (_tokenCode != TokenItemName) {
    SetSyntaxErrorAt(block, "Item name expected", _tokenLine);
    return;
  }
  // The column of each name: an item of the category, or -1 for a name
  // whose values are read and dropped.
  std::vector<int> columns;
  bool established = false;
  bool pointLess = false;
  while (_tokenCode == TokenItemName) {
    const CifString name = _token;
    if (!established) {
      category->SetCategoryName(name.Text());
      if (name.Length() > category->_name.Length() + 2) {
        CheckRepeatedCategoryInFile(name, block);
        established = true;
      } else if (columns.empty() && !HasPointPart(name)) {
        // A table of names without point parts (the core CIF spelling)
        // is one category, named after its first name.
        CheckRepeatedCategoryInFile(name, block);
        established = true;
        pointLess = true;
      }
    }
    bool duplicate = false;
    for (unsigned i = 0; i < category->_items.Count() && !duplicate; ++i)
      duplicate = CompareNoCase(category->_items.Data()[i]._name, name) == 0 ||
                  (pointLess && CompareNoCase(category->_items.Data()[i]._keyword, name) == 0);
    if (duplicate) {
      SetSyntaxErrorAt(block, "Duplicate item names", _tokenLine);
      columns.push_back(-1);
      GetNextCifToken(block, dictionary);
      continue;
    }
    const unsigned n = category->_name.Length();
    const bool inGroup = pointLess ? !HasPointPart(name)
                                   : name.Length() > n + 2 && CompareNoCase(name.Text() + 1, category->_name.Text(), n) == 0 &&
                                         name.Text()[n + 1] == '.';
    if (!inGroup) {
      CifString message("Item name '");
      message += name;
      message += "' is not in the same category group '";
      message += category->_name;
      message += "'";
      SetSyntaxErrorAt(block, message.Text(), _tokenLine);
      columns.push_back(-1);
      GetNextCifToken(block, dictionary);
      continue;
    }
    CifDataItem& item = category->_items.AppendDefault();
    const char* keyword = pointLess ? name.Text() : name.Text() + n + 2;
    const bool aliasGiven = pointLess || CompareNoCase(_tokenAsWritten, name) != 0;
    item.SetKeyword(category->_name.Text(), keyword, aliasGiven ? _tokenAsWritten.Text() : nullptr);
    if (dictionary && dictionary != block) dictionary->GetItemInfo(&item);
    columns.push_back(int(category->_items.Count()) - 1);
    GetNextCifToken(block, dictionary);
  }
  if (_tokenCode == TokenEnd) SetSyntaxErrorAt(block, "Item value expected", _tokenLine);
  const size_t count = columns.size();
  std::vector<CifDataItem*> items(count, nullptr);
  std::vector<unsigned> widths(count, 1);
  for (size_t c = 0; c < count; ++c)
    if (columns[c] >= 0) {
      items[c] = &category->_items.Data()[columns[c]];
      widths[c] = items[c]->_structureNumValue > 1 ? unsigned(items[c]->_structureNumValue) : 1u;
    }
  size_t column = 0;
  // After the first rows the columns get room for as many rows as the rest
  // of the text holds at their length, so that a large table is not copied
  // again and again as its columns grow; the spare room goes at the end.
  constexpr unsigned kRowsBeforeEstimate = 64;
  const int64_t valuesStart = _tokenStart;
  unsigned rowsRead = 0;
  // The line of the last value read: a row that comes short is named there.
  int lastValueLine = _tokenLine;
  while (_tokenCode != TokenEnd) {
    CifDataItem* item = items[column];
    const unsigned width = widths[column];
    if (_tokenCode == TokenValue) lastValueLine = _tokenLine;
    if (width == 1) {
      if (_tokenCode != TokenValue) break;
      if (item)
        item->_itemValues.AppendNew(unsigned(item->_dataType), _valueKind, _token.Text(), _token.Length(),
                                    &_valueTexts);
      GetNextCifToken(block, dictionary);
      column = column + 1 == count ? 0 : column + 1;
      if (column == 0 && ++rowsRead == kRowsBeforeEstimate && _tokenStart > valuesStart) {
        const double bytesPerRow = double(_tokenStart - valuesStart) / rowsRead;
        const double rest = double(TextLength()) - double(_tokenStart);
        const double estimate = rowsRead + (rest > 0 ? rest / bytesPerRow : 0.0) + 1;
        if (estimate < double(UINT32_MAX / 4))
          for (CifDataItem* it : items)
            if (it) it->_itemValues.ReserveTotal(unsigned(estimate));
      }
      continue;
    }
    // A vector or matrix item takes its values of one row as one value.
    if (_tokenCode != TokenValue) break;
    CifItemValue structured(item->_dataType, int(width), item->_case);
    unsigned taken = 0;
    while (taken < width && _tokenCode == TokenValue) {
      lastValueLine = _tokenLine;
      CifItemValue& sub = structured.arrayVal->AppendDefault();
      sub.UpdateItemValue(unsigned(item->_dataType), _valueKind, _token.Text(), _token.Length(), &_valueTexts);
      ++taken;
      GetNextCifToken(block, dictionary);
    }
    // The value is present when one of its elements is.
    for (unsigned j = 0; j < structured.SubValueCount(); ++j)
      if (structured.arrayVal->Data()[j]._status == CifValuePresent) structured._status = CifValuePresent;
    item->_itemValues.Append(structured);
    if (taken < width) {
      column = column + 1 == count ? 0 : column + 1;
      break;
    }
    column = column + 1 == count ? 0 : column + 1;
  }
  if (column != 0) {
    SetSyntaxErrorAt(block, "Number of item values does not match number of item names", lastValueLine);
    for (size_t c = column; c < count; ++c) {
      if (!items[c]) continue;
      CifItemValue& value = items[c]->_itemValues.AppendDefault();
      value._dataType = items[c]->_dataType;
    }
  }
  if (rowsRead >= kRowsBeforeEstimate)
    for (CifDataItem* item : items)
      if (item) item->_itemValues.ShrinkToFit();
}

// ---- reading blocks ----

void CifDataBlock::ReadDatablock(CifFileIo* io, CifDataBlock* globals, CifDataBlock* dictionary, int validate) {
  if (io->_tokenCode == TokenDataBlock && _name.Length() == 0) {
    SetDatablockName(io->_token.Text() + 5);
    io->GetNextCifToken(this, dictionary);
  }
  if (_verbose) {
    std::printf("Be patient, processing file '%s' datablock '%s'\n", _fileName.Text(), _name.Text());
    std::fflush(stdout);
  }
  if (globals && globals != this)
    for (unsigned i = 0; i < globals->_categories.Count(); ++i) {
      CifCategory copy(globals->_categories.Data()[i]);
      InsertRows(dictionary, &copy, validate, int(io->GetCurrLineNo()), true);
    }
  if (io->_tokenCode != TokenEnd) {
    int section = io->_tokenCode;
    unsigned threshold = 5000;
    CifString categoryFrame, itemFrame;
    CifCategory scratch;
    for (;;) {
      if (section < TokenItemName || section > TokenLoop) break;
      if (section == TokenItemName || section == TokenSaveCategory || section == TokenSaveItem ||
          section == TokenLoop) {
        if (section == TokenSaveCategory || section == TokenSaveItem) {
          const char* frame = std::strchr(io->_token.Text(), '_');
          const CifString frameName(frame ? frame + 1 : "");
          if (section == TokenSaveCategory)
            categoryFrame = frameName;
          else
            itemFrame = frameName;
          io->GetNextCifToken(this, dictionary);
        }
        bool first = true;
        for (;;) {
          const unsigned errorsBefore = _errors.Count();
          if (io->_tokenCode == TokenItemName)
            io->GetCifNonLoopedValue(dictionary, this, &scratch);
          else if (io->_tokenCode == TokenLoop)
            io->GetCifLoopedValue(dictionary, this, &scratch);
          else {
            if (first) io->SetSyntaxErrorAt(this, "Item name or reserved word 'loop_' is expected", io->_tokenLine);
            break;
          }
          first = false;
          scratch._readErrors = int32_t(_errors.Count() - errorsBefore);
          if (scratch._items.Count()) {
            const CifString* x = nullptr;
            const CifString* y = nullptr;
            if (section == TokenSaveCategory) x = &categoryFrame;
            if (section == TokenSaveItem) {
              x = &categoryFrame;
              y = &itemFrame;
            }
            InsertRowsFromFile(dictionary, validate, int(io->GetCurrLineNo()), long(io->_saveFrameOffset), &scratch,
                               &_name, x, y);
          }
          scratch.DeleteElement();
          scratch._name.Clear();
          scratch._readErrors = scratch._droppedRows = 0;
          if (_verbose && io->GetCurrLineNo() > threshold) {
            std::printf("%u lines are processed!\n", io->GetCurrLineNo());
            std::fflush(stdout);
            threshold += 5000;
          }
        }
      } else if (section == TokenInclude) {
        const int includeLine = io->_tokenLine;
        io->GetNextCifToken(this, dictionary);
        const CifString target = io->_token;
        // The included file: a file of the including file's folder, at most
        // kMaxIncludeDepth deep, never one being read.
        const QFileInfo including(QString::fromLocal8Bit(io->GetFileName()->Text()));
        const QString folder = including.absoluteDir().canonicalPath();
        const QString wanted = QDir(folder).filePath(QString::fromLocal8Bit(target.Text()));
        const QFileInfo info(wanted);
        const QString canonical = info.canonicalFilePath();
        CifString problem;
        if (io->_tokenCode != TokenValue || target.Length() == 0) {
          problem += "Include without a file name";
        } else if (canonical.isEmpty()) {
          problem += "Included file '";
          problem += target;
          problem += "' can not be opened";
        } else if (!canonical.startsWith(folder + '/')) {
          problem += "Included file '";
          problem += target;
          problem += "' lies outside the folder of the including file";
        } else if (io->_includeDepth >= kMaxIncludeDepth) {
          problem += "Included file '";
          problem += target;
          problem += "' is nested deeper than 8 levels";
        } else {
          for (const CifFileIo* open = io; open; open = open->_includedFrom)
            if (QFileInfo(QString::fromLocal8Bit(open->GetFileName()->Text())).canonicalFilePath() == canonical) {
              problem += "Included file '";
              problem += target;
              problem += "' is already being read";
              break;
            }
        }
        if (!problem.Length()) {
          auto included = std::make_unique<CifFileIo>();
          included->_includedFrom = io;
          included->_includeDepth = io->_includeDepth + 1;
          if (included->OpenFile(canonical.toLocal8Bit().constData(), 'r') != 1) {
            problem += "Included file '";
            problem += target;
            problem += "' can not be opened";
          } else {
            included->GetNextCifToken(this, dictionary);
            ReadDatablock(included.get(), globals, dictionary, validate);
            if (included->_tokenCode != TokenEnd) included->ReportUnexpectedToken(this);
          }
        }
        if (problem.Length()) io->SetSyntaxErrorAt(this, problem.Text(), includeLine);
        if (io->_tokenCode == TokenValue) io->GetNextCifToken(this, dictionary);
      } else {
        break;
      }
      section = io->_tokenCode;
      if (section == TokenSaveEnd) {
        io->GetNextCifToken(this, dictionary);
        section = io->_tokenCode;
      }
    }
  }
  RefineDataBlock(dictionary, validate);
  FreeExtra();
}

void CifDataBlock::InsertRowsFromFile(CifDataBlock* dictionary, int validate, int line, long fileOffset,
                                      CifCategory* category, const CifString* blockName,
                                      const CifString* categoryFrameName, const CifString* itemFrameName) {
  // Rows without a value anywhere are dropped.
  const int rows = category->CountRows();
  if (rows > 0) {
    std::unique_ptr<bool[]> keep(new bool[size_t(rows)]());
    bool dropAny = false;
    for (int r = 0; r < rows; ++r) {
      for (unsigned i = 0; i < category->_items.Count() && !keep[r]; ++i) {
        const ReVarCifArray<CifItemValue>& values = category->_items.Data()[i]._itemValues;
        if (unsigned(r) < values.Count()) {
          const unsigned status = values.Data()[r]._status;
          keep[r] = status != CifValueNull && status != CifValueNotApplicable;
        }
      }
      dropAny = dropAny || !keep[r];
      if (!keep[r]) ++category->_droppedRows;
    }
    if (dropAny) {
      CifString message("Rows of category '");
      message += category->_name;
      message += "' holding no value are left out: ";
      message += category->_droppedRows;
      ErrorMessage(2, line, message.Text());
    }
    if (dropAny)
      for (unsigned i = 0; i < category->_items.Count(); ++i) {
        ReVarCifArray<CifItemValue>& values = category->_items.Data()[i]._itemValues;
        // A shorter column keeps its own rows' flags.
        values.Compact(keep.get());
      }
  }
  if (category->_items.Count() == 0 || category->CountRows() == 0) return;
  const bool ownDictionary = !dictionary || dictionary == this;
  auto hasKeyword = [&](const char* keyword) { return category->GetIndex(keyword) >= 0; };
  if (itemFrameName && !hasKeyword("temp.name")) {
    if (ownDictionary)
      category->AddDataItem(dictionary, "temp.name", *itemFrameName);
    else
      category->AddImplicitItem(dictionary, this, "temp.name", *itemFrameName, line);
  }
  if (categoryFrameName && !hasKeyword("temp.category_id")) {
    if (ownDictionary)
      category->AddDataItem(dictionary, "temp.category_id", *categoryFrameName);
    else
      category->AddImplicitItem(dictionary, this, "temp.category_id", *categoryFrameName, line);
  }
  if (blockName && !hasKeyword("datablock_id") &&
      !(CompareNoCase(category->_name.Text(), "datablock") == 0 && hasKeyword("id")))
    category->AddDataItem(dictionary, "datablock_id", *blockName);
  if ((CompareNoCase(category->_name.Text(), "category") == 0 || CompareNoCase(category->_name.Text(), "item") == 0) &&
      !hasKeyword("file_offset"))
    category->AddDataItem(dictionary, "file_offset", fileOffset);
  InsertRows(dictionary, category, validate, line, true);
}

long CifDataBlock::GetItemFileOffset(const char* name) {
  if (!name) return -1;
  const bool isItem = std::strchr(name, '.') != nullptr;
  const char* table = isItem ? "item" : "category";
  const char* key = isItem ? "name" : "id";
  const CifString search(isItem ? name : (*name == '_' ? name + 1 : name));
  const int c = GetIndex(table);
  if (c < 0) return -1;
  CifCategory& category = _categories.Data()[c];
  const int k = category.GetIndex(key), o = category.GetIndex("file_offset");
  if (k < 0 || o < 0 || category.CountRows() == 0) return -1;
  CifDataItem& keys = category._items.Data()[k];
  CifDataItem& offsets = category._items.Data()[o];
  for (unsigned r = 0; r < keys._itemValues.Count(); ++r) {
    if (Compare(keys._itemValues.Data()[r]._text, search) != 0) continue;
    CifItemValue* value = nullptr;
    if (offsets.GetItemValue(int(r), &value) != CifValuePresent) continue;
    if (value->_dataType == CifTypeInteger) return long(value->longVal);
    return std::strtol(value->_text.Text(), nullptr, 10);
  }
  return -1;
}

// ---- the file object ----

int CifFile::GetIndex(const char* name) {
  if (!name) return -1;
  for (unsigned i = 0; i < _datablocks.Count(); ++i)
    if (CompareNoCase(_datablocks.Data()[i]._name.Text(), name) == 0) return int(i);
  return -1;
}

int CifFile::ReadFile(const char* path, const char* dictionaryName, int validate) {
  const int d = dictionaryName ? GetIndex(dictionaryName) : -1;
  if (ReadCache(path, d, validate)) return 1;
  auto io = std::make_unique<CifFileIo>();
  const int status = path ? io->OpenFile(path, 'r') : 10003;
  if (status != 1) {
    std::printf("%s can not be opened\n", path ? path : "");
    std::fflush(stdout);
    return status;
  }
  // The dictionary block is looked up again after every append: appending
  // moves the blocks.
  auto dictionaryBlock = [&](CifDataBlock* self) { return d >= 0 ? &_datablocks.Data()[d] : self; };
  auto block = std::make_unique<CifDataBlock>();
  block->_fileName = *io->GetFileName();
  block->_fileOffset = io->GetInMemoryOffset();
  io->GetNextCifToken(block.get(), d >= 0 ? dictionaryBlock(nullptr) : nullptr);
  if (io->_tokenCode == TokenDataBlock) {
    const char* name = io->_token.Text() + 5;
    const int k = GetIndex(name);
    if (k >= 0) {
      CifString message("Repeated datablock name at index ");
      message += k;
      message += " in file '";
      message += _datablocks.Data()[k]._fileName;
      message += "'";
      block->ErrorMessage(1, int(io->GetCurrLineNo()), message.Text());
    }
    block->SetDatablockName(name);
    io->GetNextCifToken(block.get(), d >= 0 ? dictionaryBlock(nullptr) : nullptr);
  }
  for (;;) {
    const int code = io->_tokenCode;
    if (code == TokenItemName || code == TokenDataBlock || code == TokenSaveCategory || code == TokenSaveItem ||
        code == TokenInclude || code == 109 || code == TokenLoop) {
      block->ReadDatablock(io.get(), &_globals, dictionaryBlock(block.get()), validate);
      block->_dictionaryIndex = d >= 0 ? d : int(_datablocks.Count());
      _datablocks.AppendDefault().Swap(*block);
      block->DeleteElement();
      block->_fileName = *io->GetFileName();
      block->_fileOffset = io->GetInMemoryOffset() - io->_token.Length();
      continue;
    }
    if (code == TokenGlobal) {
      CifDataBlock* dictionary = d >= 0 ? dictionaryBlock(nullptr) : &_globals;
      io->GetNextCifToken(&_globals, dictionary);
      CifCategory scratch;
      while (io->_tokenCode == TokenItemName || io->_tokenCode == TokenLoop) {
        if (io->_tokenCode == TokenItemName)
          io->GetCifNonLoopedValue(dictionary, &_globals, &scratch);
        else
          io->GetCifLoopedValue(dictionary, &_globals, &scratch);
        if (scratch._items.Count()) {
          _globals.InsertRowsFromFile(dictionary, validate, int(io->GetCurrLineNo()), long(io->_saveFrameOffset),
                                      &scratch, nullptr, nullptr, nullptr);
          scratch.DeleteElement();
          scratch._name.Clear();
        }
      }
      continue;
    }
    break;
  }
  if (io->_tokenCode != TokenEnd)
    io->ReportUnexpectedToken(_datablocks.Count() ? &_datablocks.Data()[_datablocks.Count() - 1] : &_globals);
  // A read that stopped early leaves no cache: the next read must fail too.
  if (io->_tokenCode != TokenEnd) return 0;
  if (_cacheLeftTo)
    PrepareCache(io->GetFileName()->Text(), d, validate, _cacheLeftTo);
  else
    WriteCache(io->GetFileName()->Text(), d, validate);
  return 1;
}

CifDataItem* CifFile::FindItem(int block, int category, int item, int* result) {
  if (block < 0 || unsigned(block) >= _datablocks.Count()) {
    *result = CifBlockNotFound;
    return nullptr;
  }
  CifDataBlock& b = _datablocks.Data()[block];
  if (category < 0 || unsigned(category) >= b._categories.Count()) {
    *result = CifCategoryNotFound;
    return nullptr;
  }
  CifCategory& c = b._categories.Data()[category];
  if (item < 0 || unsigned(item) >= c._items.Count()) {
    *result = CifItemNotFound;
    return nullptr;
  }
  *result = 0;
  return &c._items.Data()[item];
}

CifDataItem* CifFile::FindItem(int block, const CifString& category, const CifString& item, int* result) {
  if (block < 0 || unsigned(block) >= _datablocks.Count()) {
    *result = CifBlockNotFound;
    return nullptr;
  }
  CifDataBlock& b = _datablocks.Data()[block];
  const int c = b.GetIndex(category.Text());
  if (c < 0) {
    *result = CifCategoryNotFound;
    return nullptr;
  }
  return FindItem(block, c, b._categories.Data()[c].GetIndex(item.Text()), result);
}

int CifFile::GetItemDataType(int block, int category, int item) {
  int result = 0;
  CifDataItem* found = FindItem(block, category, item, &result);
  return found ? found->_dataType : result;
}

int CifFile::GetItemDataType(int block, CifString category, CifString item) {
  int result = 0;
  CifDataItem* found = FindItem(block, category, item, &result);
  return found ? found->_dataType : result;
}

int CifFile::GetItemValue(CifItemValue** value, int block, int category, int item, int row) {
  int result = 0;
  CifDataItem* found = FindItem(block, category, item, &result);
  return found ? found->GetItemValue(row, value) : result;
}

CifString* CifFile::GetItemDataTypeCode(int block, int category, int item) {
  int result = 0;
  CifDataItem* found = FindItem(block, category, item, &result);
  return found ? found->GetItemDataTypeCode() : nullptr;
}

CifString* CifFile::GetItemDataTypeCode(int block, CifString category, CifString item) {
  int result = 0;
  CifDataItem* found = FindItem(block, category, item, &result);
  return found ? found->GetItemDataTypeCode() : nullptr;
}

CifString* CifFile::GetItemPrimitiveCode(int block, int category, int item) {
  int result = 0;
  CifDataItem* found = FindItem(block, category, item, &result);
  return found ? found->GetItemPrimitiveCode() : nullptr;
}

CifString* CifFile::GetItemPrimitiveCode(int block, CifString category, CifString item) {
  int result = 0;
  CifDataItem* found = FindItem(block, category, item, &result);
  return found ? found->GetItemPrimitiveCode() : nullptr;
}

void CifFile::PrintDiagnostics() {
  for (unsigned i = 0; i < _datablocks.Count(); ++i) {
    CifDataBlock& block = _datablocks.Data()[i];
    std::printf("\nThere are %u errors in block %s [%u]\n\n", block._errors.Count(), block._name.Text(), i);
    for (unsigned e = 0; e < block._errors.Count(); ++e) std::printf("%s\n", block._errors.Data()[e].Text());
    std::printf("\nThere are %u warnings in block %s [%u]\n\n", block._warnings.Count(), block._name.Text(), i);
    for (unsigned w = 0; w < block._warnings.Count(); ++w) std::printf("%s\n", block._warnings.Data()[w].Text());
  }
  std::fflush(stdout);
}

// The CIF writer: data blocks in memory back to CIF text.
//
// Values are written by their own data type: integers in 64 bits, floating
// values in the shortest form that reads back to the same double (".0"
// after whole numbers), strings between apostrophes, else double quotes,
// else as a text field (";" on a line of its own), and as a text field from
// 79 bytes on. No value is folded. An esd item's value is attached in the
// standard form, 5.43(2). The text is built in memory; mode "w" writes it
// to a temporary file that replaces the old one only when all went well.

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "crystal/cif/CifFile.h"
#include "crystal/cif/CifValueForm.h"

namespace {

struct CifWriteNaming {
  int separateEsd = 0;
  const CifString* aliasDictionary = nullptr;
  const CifString* aliasVersion = nullptr;
  bool AliasMode() const { return aliasDictionary != nullptr; }
};

bool IsSkippedKeyword(const CifDataItem& item) {
  return CompareNoCase(item._keyword.Text(), "datablock_id") == 0 ||
         CompareNoCase(item._keyword.Text(), "file_offset") == 0;
}

// The item index of the first relation of that function within the category.
int RelatedIndexOf(CifDataItem& item, const char* function, int itemCount) {
  for (unsigned i = 0; i < item._itemRelated.Count(); ++i) {
    CifRelatedItem& related = item._itemRelated.Data()[i];
    if (related._itemIndex < 0 || related._itemIndex >= itemCount) continue;
    if (CompareNoCase(related._functionCode.Text(), function) == 0) return related._itemIndex;
  }
  return -1;
}

bool HasAssociatedValue(CifDataItem& item, int itemCount) {
  return RelatedIndexOf(item, "associated_value", itemCount) >= 0;
}

// One written column: the item, its name and its attached esd item.
struct CifWrittenColumn {
  CifDataItem* item;
  const CifString* name;
  CifDataItem* esd;
};

void AppendShortestDouble(std::string* out, double x) {
  if (!std::isfinite(x)) {
    *out += '?';
    return;
  }
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, x);
  std::string_view written(text, size_t(result.ptr - text));
  *out += written;
  if (written.find_first_of(".eE") == std::string_view::npos) *out += ".0";
}

// The value given to the esd's decimals and the esd in units of the last
// digit: 5.43 and 0.02 give 5.43(2).
void AppendWithEsd(std::string* out, double value, double esd) {
  esd = std::fabs(esd);
  if (!std::isfinite(value) || !std::isfinite(esd) || esd == 0.0) {
    AppendShortestDouble(out, value);
    return;
  }
  int decimals = -1;
  double units = 0.0;
  for (int d = 0; d <= 15; ++d) {
    const double u = esd * std::pow(10.0, d);
    if (u >= 0.5 && std::fabs(u - std::round(u)) <= 1e-9 * std::max(1.0, u)) {
      decimals = d;
      units = std::round(u);
      break;
    }
  }
  if (decimals < 0) {
    // Two significant digits of an esd with more.
    decimals = std::max(0, int(std::ceil(-std::log10(esd))) + 1);
    units = std::round(esd * std::pow(10.0, decimals));
  }
  char text[128];
  std::snprintf(text, sizeof text, "%.*f(%.0f)", decimals, value, units);
  *out += text;
}

void AppendIntegerValue(std::string* out, int64_t v) { *out += std::to_string(v); }

bool AtLineStart(const std::string& out) { return out.empty() || out.back() == '\n'; }

// Writes a string value; false when no CIF form holds it.
bool AppendStringValue(std::string* out, const CifString& text) {
  const std::string_view view(text.Text() ? text.Text() : "", text.Length());
  switch (ChooseCifValueForm(view, false, 79)) {
    case CifValueForm::SingleQuoted:
      *out += '\'';
      *out += view;
      *out += "'  ";
      return true;
    case CifValueForm::DoubleQuoted:
      *out += '"';
      *out += view;
      *out += "\"  ";
      return true;
    case CifValueForm::TextField:
      if (!AtLineStart(*out)) *out += '\n';
      *out += ";\n";
      *out += view;
      *out += "\n;\n";
      return true;
    case CifValueForm::Bare:
    case CifValueForm::None: break;
  }
  return false;
}

// The error of a value that no CIF form can hold.
void ReportUnwritableValue(const CifWrittenColumn& column, int row, CifDataBlock* block) {
  CifString message("The value of '");
  message += *column.name;
  message += "' in row ";
  message += row + 1;
  message += " holds a line that begins with \";\" and cannot be written as CIF";
  block->ErrorMessage(1, -1, message.Text());
}

// A vector or matrix value: its elements one after another, each a token,
// as the reader takes them.
bool AppendStructuredValue(std::string* out, const CifItemValue& value, const CifWrittenColumn& column, int row,
                           bool looped, CifDataBlock* block) {
  for (unsigned j = 0; j < value.SubValueCount(); ++j) {
    const CifItemValue& element = value.arrayVal->Data()[j];
    *out += ' ';
    if (element._status == CifValueNull || element._status == CifValueNotApplicable || element.IsStructured()) {
      *out += element._status == CifValueNotApplicable ? '.' : '?';
    } else if (element._dataType == CifTypeInteger) {
      AppendIntegerValue(out, element.longVal);
    } else if (element._dataType == CifTypeDouble) {
      AppendShortestDouble(out, element.doubleVal);
    } else if (!AppendStringValue(out, element.strVal ? *element.strVal : element._text)) {
      ReportUnwritableValue(column, row, block);
      return false;
    }
  }
  if (looped) *out += "  ";
  return true;
}

// Writes the value of one column in a row (with a blank before numbers and
// marks when leading); false, with an error on the block, when the value
// has no CIF form.
bool AppendColumnValue(std::string* out, const CifWrittenColumn& column, int row, bool looped, CifDataBlock* block) {
  CifItemValue* value = nullptr;
  const int status = column.item->GetItemValue(row, &value);
  if (status != CifValuePresent || !value) {
    // A vector or matrix item has a mark for each element, which the
    // reader takes as one value.
    const int32_t marks = column.item->_structureNumValue > 1 ? column.item->_structureNumValue : 1;
    *out += looped ? "  " : " ";
    for (int32_t k = 0; k < marks; ++k) {
      if (k) *out += ' ';
      *out += status == CifValueNotApplicable ? '.' : '?';
    }
    if (looped) *out += "  ";
    return true;
  }
  if (value->IsStructured()) return AppendStructuredValue(out, *value, column, row, looped, block);
  CifItemValue* esd = nullptr;
  if (column.esd && (value->_dataType == CifTypeInteger || value->_dataType == CifTypeDouble)) {
    CifItemValue* e = nullptr;
    if (column.esd->GetItemValue(row, &e) == CifValuePresent && e &&
        (e->_dataType == CifTypeInteger || e->_dataType == CifTypeDouble))
      esd = e;
  }
  if (value->_dataType == CifTypeInteger || value->_dataType == CifTypeDouble) {
    if (!looped) *out += ' ';
    if (esd && value->_dataType == CifTypeInteger && esd->_dataType == CifTypeInteger) {
      AppendIntegerValue(out, value->longVal);
      *out += '(' + std::to_string(esd->longVal) + ')';
    } else if (esd) {
      const double v = value->_dataType == CifTypeInteger ? double(value->longVal) : value->doubleVal;
      const double e = esd->_dataType == CifTypeInteger ? double(esd->longVal) : esd->doubleVal;
      AppendWithEsd(out, v, e);
    } else if (value->_dataType == CifTypeInteger) {
      AppendIntegerValue(out, value->longVal);
    } else {
      AppendShortestDouble(out, value->doubleVal);
    }
    if (looped) *out += "  ";
    return true;
  }
  const CifString& text = value->strVal ? *value->strVal : value->_text;
  if (AppendStringValue(out, text)) return true;
  ReportUnwritableValue(column, row, block);
  return false;
}

int CifWriteText(const char* fileName, char mode, const std::string& text) {
  const QString path = QFile::decodeName(fileName);
  if (mode == 'a' || mode == 'A') {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return CifFileNoPermission;
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) return CifFileNoPermission;
    return file.flush() ? 1 : CifFileNoPermission;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return CifFileNoPermission;
  if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
    file.cancelWriting();
    return CifFileNoPermission;
  }
  return file.commit() ? 1 : CifFileNoPermission;
}

// The name as the dictionary's item category spells it.
const CifString* DictionarySpelling(CifDataBlock* dictionary, const CifString& name) {
  const int c = dictionary->GetIndex("item");
  if (c < 0) return nullptr;
  CifCategory& items = dictionary->_categories.Data()[c];
  const int column = items.GetIndex("name");
  if (column < 0) return nullptr;
  ReVarCifArray<CifItemValue>& names = items._items.Data()[column]._itemValues;
  for (unsigned r = 0; r < names.Count(); ++r)
    if (names.Data()[r]._text.Length() == name.Length() && CompareNoCase(names.Data()[r]._text, name) == 0)
      return &names.Data()[r]._text;
  return nullptr;
}

bool CifWriteModeOk(char mode) { return mode == 'w' || mode == 'W' || mode == 'a' || mode == 'A'; }

CifString* CifOptionString(const char* text) { return text && *text ? new CifString(text) : nullptr; }

bool IsCommentBreak(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A heading with one tab, then each text with no tab when it begins with a
// blank or tab and with two otherwise; nothing for no texts.
void CifPrintCommentList(std::string* out, const char* heading, ReVarCifArray<CifString>& lines) {
  if (!lines.Count()) return;
  CifPrintComment(out, heading, 1);
  for (unsigned i = 0; i < lines.Count(); ++i) {
    const CifString& line = lines.Data()[i];
    const std::string text(line.Text() ? line.Text() : "", line.Length());
    CifPrintComment(out, text.c_str(), !text.empty() && (text[0] == ' ' || text[0] == '\t') ? 0 : 2);
  }
}

}  // namespace

int CifPrintComment(std::string* out, const char* text, int tabs) {
  if (!text) return 0;
  const std::string_view all(text);
  const size_t n = all.size();
  size_t p = 0;
  while (p < n) {
    size_t end = p;
    bool cutInWord = false;
    if (all[p] != '\n') {
      end = std::min({n, p + 80, all.find('\n', p + 1) == std::string_view::npos ? n : all.find('\n', p + 1)});
      if (end - p == 80 && end < n && !IsCommentBreak(all[end])) {
        size_t back = end - 1;
        while (back > p && !IsCommentBreak(all[back])) --back;
        if (back > p)
          end = back;
        else
          cutInWord = true;
      }
    }
    *out += '#';
    out->append(size_t(std::max(tabs, 0)), '\t');
    size_t from = p;
    if (from < end && all[from] == ' ') ++from;
    out->append(all.substr(from, end - from));
    *out += '\n';
    p = cutInWord || end - p == 1 ? end : end + 1;
  }
  return 1;
}

void CifPrintSectionLine(std::string* out) {
  *out += '#';
  out->append(75, '-');
  *out += '\n';
}

int CifCategory::WriteComment(std::string* out, CifDataBlock* dictionary, const CifString* aliasDictionary,
                              const CifString* aliasVersion, int separateEsd) {
  if (!dictionary) return 0;
  auto columnsOf = [dictionary](const char* name, const char* first, const char* second, int* a, int* b) {
    const int c = dictionary->GetIndex(name);
    if (c < 0) return (CifCategory*)nullptr;
    CifCategory* category = &dictionary->_categories.Data()[c];
    *a = category->GetIndex(first);
    *b = category->GetIndex(second);
    return category;
  };
  int categoryId = -1, categoryText = -1, itemName = -1, itemText = -1, exampleName = -1, exampleCase = -1;
  CifCategory* categories = columnsOf("category", "id", "description", &categoryId, &categoryText);
  CifCategory* descriptions = columnsOf("item_description", "name", "description", &itemName, &itemText);
  CifCategory* examples = columnsOf("item_examples", "name", "case", &exampleName, &exampleCase);
  CifPrintSectionLine(out);
  const std::string title = "Category: " + std::string(_name.Text() ? _name.Text() : "", _name.Length());
  CifPrintComment(out, title.c_str(), 1);
  ReVarCifArray<CifString> lines;
  if (categories) {
    categories->GetItemAttribute(_name, categoryId, categoryText, &lines);
    CifPrintCommentList(out, "Category description: ", lines);
  }
  const int itemCount = int(_items.Count());
  for (int i = 0; i < itemCount; ++i) {
    CifDataItem& item = _items.Data()[i];
    if (IsSkippedKeyword(item)) continue;
    const CifString* name = &item._keyword;
    if (aliasDictionary) {
      CifAlias* alias = item.GetItemAliasName(aliasDictionary, aliasVersion);
      if (HasAssociatedValue(item, itemCount) || !alias) continue;
      name = &alias->aliasName;
    } else if (!separateEsd && HasAssociatedValue(item, itemCount)) {
      continue;
    }
    CifPrintComment(out, "\n", 0);
    const std::string shown(name->Text() ? name->Text() : "", name->Length());
    CifPrintComment(out, shown.c_str(), 1);
    if (descriptions) {
      descriptions->GetItemAttribute(item._name, itemName, itemText, &lines);
      CifPrintCommentList(out, "Item description: ", lines);
    }
    if (examples) {
      examples->GetItemAttribute(item._name, exampleName, exampleCase, &lines);
      CifPrintCommentList(out, "Item examples: ", lines);
    }
  }
  CifPrintComment(out, "\n", 0);
  return 1;
}

int CifCategory::WriteCategory(std::string* out, CifDataBlock* dictionary, CifDataBlock* block, int withComments,
                               int separateEsd, const CifString* aliasDictionary, const CifString* aliasVersion) {
  const int itemCount = int(_items.Count());
  CifWriteNaming naming{separateEsd, aliasDictionary, aliasVersion};
  std::vector<CifWrittenColumn> columns;
  std::vector<CifString> itemWarnings;
  bool anyOther = false;
  bool anyAlias = false;
  for (int i = 0; i < itemCount; ++i) {
    CifDataItem& item = _items.Data()[i];
    if (IsSkippedKeyword(item)) continue;
    anyOther = true;
    const bool isEsdOfAnother = HasAssociatedValue(item, itemCount);
    // A name without a point part is kept whole as the keyword of a
    // category of its own.
    const CifString* name = item._keyword.Length() && item._keyword.Text()[0] == '_' ? &item._keyword : &item._name;
    // Under the dictionary's spelling (names are kept in lower case).
    if (dictionary && dictionary != block)
      if (const CifString* spelled = DictionarySpelling(dictionary, item._name)) name = spelled;
    if (naming.AliasMode()) {
      CifAlias* alias = item.GetItemAliasName(aliasDictionary, aliasVersion);
      if (!alias) {
        if (!isEsdOfAnother) {
          CifString warning("No alias name found for item '");
          warning += item._name;
          warning += "'";
          itemWarnings.push_back(warning);
        }
        continue;
      }
      anyAlias = true;
      name = &alias->aliasName;
    } else if (!separateEsd && isEsdOfAnother) {
      continue;
    }
    CifDataItem* esd = nullptr;
    if (naming.AliasMode() || !separateEsd) {
      const int e = RelatedIndexOf(item, "associated_esd", itemCount);
      if (e >= 0) esd = &_items.Data()[e];
    }
    columns.push_back({&item, name, esd});
  }
  if (!anyOther || (naming.AliasMode() && !anyAlias)) {
    CifString warning("No alias name found in category '");
    warning += _name;
    warning += "' for items";
    for (int i = 0; i < itemCount; ++i) {
      warning += " '";
      warning += _items.Data()[i]._name;
      warning += i + 1 < itemCount ? "', " : "'";
    }
    block->ErrorMessage(2, -1, warning.Text());
    return 1;
  }
  for (const CifString& warning : itemWarnings) block->ErrorMessage(2, -1, warning.Text());
  if (withComments && dictionary) WriteComment(out, dictionary, aliasDictionary, aliasVersion, separateEsd);
  int rows = 0;
  for (int i = 0; i < itemCount; ++i) rows = std::max(rows, int(_items.Data()[i]._itemValues.Count()));
  // Names without a point part (core CIF names) say nothing of their
  // category: outside a loop each would read back as a category of its own,
  // so such a category of several columns stays a loop even for one row
  // (alias names are left in the usual layout).
  bool pointless = !naming.AliasMode() && columns.size() > 1;
  for (const CifWrittenColumn& column : columns)
    if (std::memchr(column.name->Text(), '.', column.name->Length())) pointless = false;
  if (rows == 0 || (rows == 1 && !pointless)) {
    for (const CifWrittenColumn& column : columns) {
      *out += column.name->Text();
      *out += "\t  ";
      if (!AppendColumnValue(out, column, 0, false, block)) return 0;
      if (!AtLineStart(*out)) *out += '\n';
    }
  } else {
    *out += "loop_\n";
    int loopRows = 0;
    for (const CifWrittenColumn& column : columns) {
      *out += column.name->Text();
      *out += '\n';
      loopRows = std::max(loopRows, int(column.item->_itemValues.Count()));
    }
    for (int r = 0; r < loopRows; ++r) {
      for (const CifWrittenColumn& column : columns)
        if (!AppendColumnValue(out, column, r, true, block)) return 0;
      if (!AtLineStart(*out)) *out += '\n';
    }
  }
  *out += "#\n";
  return 1;
}

int CifDataBlock::WriteDataBlock(std::string* out, int withComments, int separateEsd,
                                 const CifString* aliasDictionary, const CifString* aliasVersion,
                                 CifDataBlock* dictionary) {
  if (_verbose) {
    std::printf("Please be patient, writing datablock %s\n", _name.Text() ? _name.Text() : "");
    std::fflush(stdout);
  }
  *out += "data_";
  *out += _name.Text() ? _name.Text() : "";
  *out += '\n';
  // A block that already carries the alias dictionary's names is written
  // under them.
  if (aliasDictionary && CompareNoCase(*aliasDictionary, _dictionaryTitle) == 0 &&
      ((aliasVersion && CompareNoCase(*aliasVersion, _dictionaryVersion) == 0) ||
       (!aliasVersion && _dictionaryVersion.Length() == 0))) {
    aliasDictionary = nullptr;
    aliasVersion = nullptr;
  }
  std::vector<unsigned> order(_categories.Count());
  for (unsigned i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](unsigned a, unsigned b) {
    return _categories.Data()[a]._order < _categories.Data()[b]._order;
  });
  for (unsigned i : order)
    if (!_categories.Data()[i].WriteCategory(out, dictionary, this, withComments, separateEsd, aliasDictionary,
                                             aliasVersion))
      return 0;
  return 1;
}

int CifFile::WriteFile(const char* sourceFileName, const char* fileName, char mode, int withComments,
                       int separateEsd, const char* aliasDictionary, const char* aliasVersion) {
  if (!CifWriteModeOk(mode)) return CifFileBadMode;
  if (!fileName || !*fileName) return CifFileMissing;
  const CifString source(sourceFileName ? sourceFileName : "");
  bool anyBlock = _globals._categories.Count() > 0;
  for (unsigned b = 0; b < _datablocks.Count() && !anyBlock; ++b)
    anyBlock = Compare(_datablocks.Data()[b]._fileName, source) == 0;
  if (!anyBlock) return CifBlockNotFound;
  CifString* dictionaryOption = CifOptionString(aliasDictionary);
  CifString* versionOption = CifOptionString(aliasVersion);
  if (!dictionaryOption && versionOption) {
    delete versionOption;
    versionOption = nullptr;
  }
  std::string text;
  bool ok = true;
  if (_globals._categories.Count() > 0) {
    text += "global_";
    text += _globals._name.Text() ? _globals._name.Text() : "";
    text += '\n';
    ok = _globals.WriteDataBlock(&text, withComments, separateEsd, dictionaryOption, versionOption, nullptr);
  }
  for (unsigned b = 0; ok && b < _datablocks.Count(); ++b) {
    CifDataBlock& block = _datablocks.Data()[b];
    if (Compare(block._fileName, source) != 0) continue;
    const int d = block._dictionaryIndex;
    CifDataBlock* dictionary = d >= 0 && unsigned(d) < _datablocks.Count() ? &_datablocks.Data()[d] : nullptr;
    ok = block.WriteDataBlock(&text, withComments, separateEsd, dictionaryOption, versionOption, dictionary);
  }
  delete dictionaryOption;
  delete versionOption;
  if (!ok) return CifFileNoPermission;
  return CifWriteText(fileName, mode, text);
}

int CifFile::WriteDataBlock(const char* fileName, char mode, const char* blockName, int withComments,
                            int separateEsd, const char* aliasDictionary, const char* aliasVersion) {
  if (!CifWriteModeOk(mode)) return CifFileBadMode;
  if (!fileName || !*fileName) return CifFileMissing;
  const int index = blockName ? GetIndex(blockName) : -1;
  if (index < 0) return CifBlockNotFound;
  CifDataBlock& block = _datablocks.Data()[index];
  const int d = block._dictionaryIndex;
  CifDataBlock* dictionary = d >= 0 && unsigned(d) < _datablocks.Count() ? &_datablocks.Data()[d] : nullptr;
  CifString* dictionaryOption = CifOptionString(aliasDictionary);
  CifString* versionOption = CifOptionString(aliasVersion);
  if (!dictionaryOption && versionOption) {
    delete versionOption;
    versionOption = nullptr;
  }
  std::string text;
  const bool ok = block.WriteDataBlock(&text, withComments, separateEsd, dictionaryOption, versionOption, dictionary);
  delete dictionaryOption;
  delete versionOption;
  if (!ok) return CifFileNoPermission;
  return CifWriteText(fileName, mode, text);
}

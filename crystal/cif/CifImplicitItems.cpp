// Columns completed from the dictionary: the implicit items of save frames
// (an item frame's item name, a category frame's id), the checks of
// mandatory items, the esd columns of values written with an uncertainty in
// parentheses, and the agreement of a category's aliases.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "crystal/cif/CifDictionaryIndex.h"

namespace cifimplicit {

// The full name of the item a placeholder stands for.
CifString FullName(const CifString& category, const CifString& keyword) {
  CifString name;
  JoinCategoryItemName(category, keyword, &name);
  name.ToLower();
  return name;
}

void Report(CifDataBlock* block, int kind, int line, const char* a, const CifString& name, const char* b) {
  CifString message(a);
  message += name;
  message += b;
  block->ErrorMessage(kind, line, message.Text());
}

// The esd of a value written as 1.52(4): in the units of the last digit
// before the parenthesis (0.04); a parenthesised number with a point is
// taken as it stands. Empty when there is none.
CifString EsdText(const CifString& text) {
  const char* s = text.Text();
  const char* open = std::strchr(s, '(');
  if (!open || !std::isdigit(static_cast<unsigned char>(open[1]))) return CifString();
  const char* close = std::strchr(open, ')');
  std::string digits(open + 1, close ? size_t(close - open - 1) : std::strlen(open + 1));
  std::string compact;
  for (char c : digits)
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  if (compact.find('.') != std::string::npos) return CifString(compact.c_str());
  for (char c : compact)
    if (!std::isdigit(static_cast<unsigned char>(c))) return CifString(compact.c_str());
  // Decimals and exponent of the number before the parenthesis.
  const std::string number(s, size_t(open - s));
  size_t decimals = 0;
  const size_t point = number.find('.');
  size_t exponentAt = number.find_first_of("eE");
  // A point after the exponent: no number, so no esd of it.
  if (point != std::string::npos && exponentAt != std::string::npos && point > exponentAt) return CifString();
  if (point != std::string::npos)
    decimals = (exponentAt == std::string::npos ? number.size() : exponentAt) - point - 1;
  std::string esd = compact;
  if (decimals > 0) {
    if (esd.size() <= decimals) esd.insert(0, decimals - esd.size() + 1, '0');
    esd.insert(esd.size() - decimals, ".");
  }
  if (exponentAt != std::string::npos) esd += number.substr(exponentAt);
  return CifString(esd.c_str());
}

}  // namespace cifimplicit

void CifDataBlock::CheckIdAndItemColumns(CifDataBlock* dictionary) {
  if (!dictionary) return;
  if (_verbose) {
    std::printf("Item name, Id, block_id is being checked \n");
    std::fflush(stdout);
  }
  if (CifCategory* blocks = CifFindCategory(*this, "datablock")) {
    const int i = blocks->GetIndex("datablock_id");
    if (i >= 0) blocks->_items.DeleteAt(unsigned(i), 1);
  }
  for (unsigned c = 0; c < _categories.Count(); ++c) {
    CifCategory& category = _categories.Data()[c];
    for (unsigned t = 0; t < category._items.Count();) {
      const char* keyword = category._items.Data()[t]._keyword.Text();
      if (std::strcmp(keyword, "temp.category_id") != 0 && std::strcmp(keyword, "temp.name") != 0) {
        ++t;
        continue;
      }
      CifString real;
      if (dictionary->GetIdOrItemKeyword(category._name, keyword, &real) >= CifNotFoundThreshold) {
        category._items.DeleteAt(t, 1);
        continue;
      }
      const CifString fullName = cifimplicit::FullName(category._name, real);
      CifItemValue* code = nullptr;
      if (dictionary->GetMandatoryCode(fullName, &code) != 0 || !code) {
        ++t;
        continue;
      }
      const int r = category.GetIndex(real.Text());
      const char* text = code->_text.Text();
      if (CompareNoCase(text, "no") == 0) {
        category._items.DeleteAt(t, 1);
      } else if (CompareNoCase(text, "implicit") == 0 && r < 0) {
        CifDataItem& column = category._items.Data()[t];
        column.SetKeyword(category._name.Text(), real.Text(), "");
        dictionary->GetItemInfo(&column);
        ++t;
      } else if (CompareNoCase(text, "implicit") == 0) {
        CifDataItem& temp = category._items.Data()[t];
        CifDataItem& column = category._items.Data()[r];
        for (unsigned row = 0; row < temp._itemValues.Count() && row < column._itemValues.Count(); ++row) {
          const unsigned status = column._itemValues.Data()[row]._status;
          if (status == CifValueNotApplicable)
            cifimplicit::Report(this, 1, -1, "Value for implicit mandatory item '", fullName, "' specified as n.a.");
          else if (status == CifValueNull)
            column.UpdateItemValue(int(row), &temp._itemValues.Data()[row], 0);
        }
        category._items.DeleteAt(t, 1);
      } else if (CompareNoCase(text, "yes") == 0) {
        category._items.DeleteAt(t, 1);
        const int real2 = category.GetIndex(real.Text());
        if (real2 < 0) {
          cifimplicit::Report(this, 1, -1, "Value for mandatory item '", fullName, "' is missing");
          continue;
        }
        CifDataItem& column = category._items.Data()[real2];
        for (unsigned row = 0; row < column._itemValues.Count(); ++row) {
          const unsigned status = column._itemValues.Data()[row]._status;
          if (status == CifValuePresent) continue;
          CifString message("Value for mandatory item '");
          message += fullName;
          message += status == CifValueNotApplicable ? "' specified as an n.a. at row" : "' is missing at row";
          message += int(row);
          ErrorMessage(1, -1, message.Text());
        }
      } else {
        CifString message("Mandatory code '");
        message += code->_text;
        message += "' for item '";
        message += fullName;
        message += "' is not recognized";
        ErrorMessage(1, -1, message.Text());
        break;
      }
    }
  }
}

void CifCategory::AddImplicitItem(CifDataBlock* dictionary, CifDataBlock* block, const char* tempKeyword,
                                  CifString value, int line) {
  if (!dictionary || !block || !tempKeyword) return;
  CifString real;
  if (dictionary->GetIdOrItemKeyword(_name, tempKeyword, &real) >= CifNotFoundThreshold) return;
  const CifString fullName = cifimplicit::FullName(_name, real);
  CifItemValue* code = nullptr;
  if (dictionary->GetMandatoryCode(fullName, &code) != 0 || !code) return;
  const char* text = code->_text.Text();
  if (CompareNoCase(text, "no") == 0) return;
  const int r = GetIndex(real.Text());
  if (CompareNoCase(text, "implicit") == 0) {
    if (r < 0) {
      CifDataItem column;
      column.SetKeyword(_name.Text(), real.Text(), "");
      const int rows = CountRows();
      for (int i = 0; i < rows; ++i) column._itemValues.Append(CifItemValue(CifTypeString, 0, 0, value.Text()));
      dictionary->GetItemInfo(&column);
      _items.AppendDefault().Swap(column);
      return;
    }
    CifDataItem& column = _items.Data()[r];
    for (unsigned row = 0; row < column._itemValues.Count(); ++row) {
      const int status = column.GetDataStatus(int(row));
      if (status == CifValueNull)
        column._itemValues.Data()[row].UpdateItemValue(unsigned(CifTypeString), 0, value.Text());
      else if (status == CifValueNotApplicable)
        cifimplicit::Report(block, 2, line, "Value for implicit mandatory item '", fullName, "' specified as n.a.");
    }
    return;
  }
  if (CompareNoCase(text, "yes") == 0) {
    if (r < 0) {
      cifimplicit::Report(block, 1, line, "Value for mandatory item '", fullName, "' is missing");
      return;
    }
    CifDataItem& column = _items.Data()[r];
    for (unsigned row = 0; row < column._itemValues.Count(); ++row) {
      const int status = column.GetDataStatus(int(row));
      if (status == CifValueNotApplicable)
        cifimplicit::Report(block, 2, line, "Value for mandatory item '", fullName, "' specified as n.a.");
      else if (status != CifValuePresent)
        cifimplicit::Report(block, 1, line, "Value for mandatory item '", fullName, "' is missing");
    }
    return;
  }
  CifString message("Mandatory value '");
  message += code->_text;
  message += "' of data item '";
  message += fullName;
  message += "' is not recognized";
  block->ErrorMessage(2, line, message.Text());
}

void CifCategory::AddEsdDataItem(CifDataBlock* dictionary, CifDataBlock* block, const CifString* esdName,
                                 int itemIndex) {
  if (!esdName || !block || itemIndex < 0 || unsigned(itemIndex) >= _items.Count()) return;
  if (_items.Data()[itemIndex]._dataType != CifTypeInteger && _items.Data()[itemIndex]._dataType != CifTypeDouble)
    return;
  const unsigned n = unsigned(CountRows());
  int target = -1;
  for (unsigned j = 0; j < _items.Count() && target < 0; ++j)
    if (CompareNoCase(_items.Data()[j]._name, *esdName) == 0) target = int(j);
  CifDataItem made;
  const bool isNew = target < 0;
  if (isNew) {
    if (n == 0) return;
    // A new column is made only when some value carries an uncertainty
    // (a parenthesis opening a digit, where EsdText finds one).
    bool carried = false;
    for (unsigned r = 0; r < n && !carried; ++r) {
      const CifItemValue* m = CifValueAt(&_items.Data()[itemIndex], r);
      const char* open = m ? std::strchr(m->_text.Text(), '(') : nullptr;
      carried = open && std::isdigit(static_cast<unsigned char>(open[1]));
    }
    if (!carried) return;
    made.SetKeyword(esdName->Text(), "");
    if (dictionary) dictionary->GetItemInfo(&made);
    for (unsigned r = 0; r < n; ++r) made._itemValues.Append(CifItemValue(made._dataType, 1, made._case));
  }
  CifDataItem& measured = _items.Data()[itemIndex];
  CifDataItem& esd = isNew ? made : _items.Data()[target];
  bool any = false;
  for (unsigned r = 0; r < n; ++r) {
    CifItemValue* m = CifValueAt(&measured, r);
    CifItemValue* e = CifValueAt(&esd, r);
    if (!m || !e) continue;
    const CifString text = cifimplicit::EsdText(m->_text);
    if (e->_status == CifValuePresent) {
      any = true;
      if (text.Length()) {
        CifString message("Duplicate Values '");
        message += e->_text;
        message += "' and '";
        message += text;
        message += "' of item '";
        message += esd._name;
        message += "'";
        block->ErrorMessage(2, -1, message.Text());
      }
    } else if (text.Length()) {
      e->UpdateItemValue(unsigned(esd._dataType), 0, text.Text());
      any = true;
    }
  }
  if (isNew && any) _items.InsertDefault(unsigned(itemIndex) + 1).Swap(made);
}

int CifCategory::CheckDictionaryVersion(CifDataItem* item, CifDataBlock* block, const CifString* dictionaryName,
                                        int line) {
  if (!item || !block) return 1;
  int mismatch = -1;
  if (!item->_alias) {
    for (unsigned j = 0; j < _items.Count() && mismatch < 0; ++j)
      if (_items.Data()[j]._alias) mismatch = int(j);
  } else {
    const CifAlias& mine = *item->_alias;
    for (unsigned j = 0; j < _items.Count() && mismatch < 0; ++j) {
      const CifDataItem& k = _items.Data()[j];
      if (std::strcmp(k._keyword.Text(), "datablock_id") == 0 || std::strcmp(k._keyword.Text(), "file_offset") == 0)
        continue;
      if (!k._alias || mine.dictionary.Length() == 0 || mine.version.Length() == 0 ||
          CompareNoCase(k._alias->dictionary, mine.dictionary) != 0 || CompareNoCase(k._alias->version, mine.version) != 0)
        mismatch = int(j);
    }
  }
  if (mismatch < 0) return 1;
  const CifDataItem& k = _items.Data()[mismatch];
  const CifString none = dictionaryName ? *dictionaryName : CifString();
  CifString message("Item name '");
  message += item->_alias ? item->_alias->aliasName : item->_name;
  message += "' exists in different dictionary '";
  if (item->_alias) {
    message += item->_alias->dictionary;
    message += "'(";
    message += item->_alias->version;
    message += ") ";
  } else {
    message += none;
    message += "'";
  }
  message += " from item '";
  message += k._alias ? k._alias->aliasName : k._name;
  message += "' dictionary '";
  if (k._alias) {
    message += k._alias->dictionary;
    message += "'(";
    message += k._alias->version;
    message += ")";
  } else {
    message += none;
    message += "'";
  }
  block->ErrorMessage(2, line, message.Text());
  return 0;
}

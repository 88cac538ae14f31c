#include "crystal/cif/CifValueForm.h"

#include <cstring>

namespace {

bool IsLineBreakByte(char ch) { return ch == '\n' || ch == '\r'; }

bool StartsWithNoCase(std::string_view text, const char* word) {
  const size_t n = std::strlen(word);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char ch = text[i];
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    if (ch != word[i]) return false;
  }
  return true;
}

}  // namespace

bool CifCanBeBare(std::string_view text) {
  if (text.empty()) return false;
  if (std::strchr("_#$'\"[];", text[0])) return false;
  if (text == "?" || text == ".") return false;
  for (char ch : text)
    if (ch == ' ' || ch == '\t' || IsLineBreakByte(ch)) return false;
  for (const char* reserved : {"data_", "loop_", "save_", "global_", "stop_"})
    if (StartsWithNoCase(text, reserved)) return false;
  return true;
}

bool CifCanBeQuoted(std::string_view text, char quote) {
  for (char ch : text)
    if (ch == quote || IsLineBreakByte(ch)) return false;
  return true;
}

bool CifCanBeTextField(std::string_view text) {
  if (!text.empty() && text[0] == ';') return false;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (IsLineBreakByte(text[i]) && text[i + 1] == ';') return false;
  return true;
}

CifValueForm ChooseCifValueForm(std::string_view text, bool allowBare, size_t textFieldFromLength) {
  if (textFieldFromLength > 0 && text.size() >= textFieldFromLength && CifCanBeTextField(text))
    return CifValueForm::TextField;
  if (allowBare && CifCanBeBare(text)) return CifValueForm::Bare;
  if (CifCanBeQuoted(text, '\'')) return CifValueForm::SingleQuoted;
  if (CifCanBeQuoted(text, '"')) return CifValueForm::DoubleQuoted;
  if (CifCanBeTextField(text)) return CifValueForm::TextField;
  return CifValueForm::None;
}

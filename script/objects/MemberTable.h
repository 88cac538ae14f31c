#pragma once
// The member table of a script object class: rows {name, four-character
// code, help} ending with a row whose name is null, the name map built from
// them (the first row of a repeated name wins) and the listing the help
// prints.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/numeric/Messages.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptMemberTable {

constexpr uint32_t Code(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint32_t(uint8_t(c[3]));
}

struct TMemberRow {
  const char* name;
  uint32_t code;
  const char* help;
};

inline std::string LowerCased(const char* member) {
  std::string name;
  for (const char* p = member; *p; ++p) name += char(std::tolower(static_cast<unsigned char>(*p)));
  return name;
}

// Keys are lower-cased, so a row written with capitals ("ThresholdFilter")
// is found whatever the case typed.
inline std::unordered_map<std::string, int> NameMap(const TMemberRow* rows) {
  std::unordered_map<std::string, int> map;
  for (int i = 0; rows[i].name; ++i) map.emplace(LowerCased(rows[i].name), i);
  return map;
}

// The header, then one line per row: "\t%s\t\t%s\n" with name and help.
inline void ReportMemberRows(const char* header, const TMemberRow* rows) {
  Report(header);
  for (const TMemberRow* row = rows; row->name; ++row) {
    char line[512];
    std::snprintf(line, sizeof line, "\t%s\t\t%s\n", row->name, row->help);
    Report(line);
  }
}

// The row of the member (any case), found through the table's name map; a
// name the table lacks ends the run with "%s is not a member function of
// class <className>".
inline const TMemberRow& FindMemberRow(const TMemberRow* rows, const std::unordered_map<std::string, int>& map,
                                       const char* member, const char* className) {
  const std::string name = LowerCased(member);
  const auto it = map.find(name);
  if (it == map.end()) {
    const std::string text = name + " is not a member function of class " + className;
    ScriptExecutionError(text.c_str());
  }
  return rows[it->second];
}

}  // namespace scriptMemberTable

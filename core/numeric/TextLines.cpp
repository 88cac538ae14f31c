#include "core/numeric/TextLines.h"

#include <cctype>
#include <cstring>

bool ReadLine(char* line, int size, char** cursor) {
  if (size > 0) line[0] = '\0';
  if (!cursor || !*cursor) return false;
  char* p = *cursor;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (*p == '\0') {
    *cursor = p;
    return false;
  }
  int n = 0;
  while (*p != '\0' && *p != '\r' && *p != '\n') {
    if (n < size - 1) line[n++] = *p;
    ++p;
  }
  if (size > 0) line[n] = '\0';
  *cursor = p;
  return true;
}

int STRCMP(const char* a, const char* b) {
  char ua[256];
  char ub[256];
  auto upper = [](const char* in, char* out) {
    int i = 0;
    for (; in && in[i] != '\0' && i < 255; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(in[i])));
    out[i] = '\0';
  };
  upper(a, ua);
  upper(b, ub);
  return std::strcmp(ua, ub);
}

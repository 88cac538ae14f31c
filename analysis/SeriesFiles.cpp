#include "analysis/SeriesFiles.h"

#include <QIODevice>

char* ReadLine(char* buffer, int size, QIODevice& file) {
  if (buffer == nullptr || size <= 0) return nullptr;
  buffer[0] = '\0';
  char c = 0;
  // Skip line ends and leading blanks until the first character of a line.
  bool found = false;
  while (file.getChar(&c)) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    found = true;
    break;
  }
  if (!found) return nullptr;
  int n = 0;
  while (true) {
    if (c == '\r' || c == '\n') break;
    if (n < size - 1) buffer[n++] = c;
    if (!file.getChar(&c)) break;
  }
  buffer[n] = '\0';
  return buffer;
}

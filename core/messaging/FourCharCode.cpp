#include "core/messaging/FourCharCode.h"

QString FourCharCodeToString(unsigned long long code) {
  QString text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char c = static_cast<unsigned char>((code >> shift) & 0xFF);
    text += (c >= 32 && c < 127) ? QChar(c) : QChar('?');
  }
  return text;
}

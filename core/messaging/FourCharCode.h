#pragma once
// Four-character codes: command codes, message codes, object type tags and
// annotation kinds are 32-bit values holding four ASCII characters, the first
// in the most significant byte ("chIM" is 0x6368494D). As 64-bit message ids
// they sit in the low 32 bits. Three-letter codes end in a blank ("fft ").

#include <QString>


// The code of four characters held in a plain string (menu and command
// tables); `code` must have at least four characters.
constexpr unsigned int FourCharCodeOf(const char* code) {
  return (static_cast<unsigned int>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<unsigned int>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<unsigned int>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<unsigned int>(static_cast<unsigned char>(code[3]));
}

constexpr unsigned int FourCharCode(const char (&code)[5]) { return FourCharCodeOf(code); }

// The 64-bit message id of a four-character code (zero-extended).
constexpr unsigned long long MessageId(const char (&code)[5]) { return FourCharCode(code); }

// The four characters of the low 32 bits of a code, for logs and messages.
// Bytes that are not printable ASCII are shown as '?'.
QString FourCharCodeToString(unsigned long long code);

#include "core/drawing/TString.h"

#include <cstdio>
#include <cstring>

#include "core/messaging/FourCharCode.h"
#include "core/drawing/LineFeeds.h"

TString::TString(const char* text) {
  mType = FourCharCode("text");
  if (text) Store(text, int(std::strlen(text)));
}

TString::TString(const TString& other) : TObject() {
  mType = FourCharCode("text");
  if (other.mString) Store(other.mString, other.mLength);
}

TString::TString(const TString* other) {
  mType = FourCharCode("text");
  if (other && other->mString) Store(other->mString, other->mLength);
}

TString::TString(const QString& text) {
  mType = FourCharCode("text");
  if (text.isEmpty()) return;
  // One byte per 16-bit unit: the Latin-1 conversion has exactly that many.
  const QByteArray latin1 = text.toLatin1();
  Store(latin1.constData(), int(latin1.size()));
}

TString::~TString() { Release(); }

TString& TString::operator=(const TString& other) {
  if (this == &other) return *this;
  Release();
  if (other.mLength > 0 && other.mString) Store(other.mString, other.mLength);
  return *this;
}

TString& TString::operator+=(const TString& other) {
  Append(other.mString, other.mString ? other.mLength : 0);
  return *this;
}

TString& TString::operator+=(const char* text) {
  Append(text, text ? int(std::strlen(text)) : 0);
  return *this;
}

TString& TString::operator+=(float x) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%f", double(x));
  // Values too large for the buffer are cut; snprintf reports the full size.
  Append(buffer, n < int(sizeof buffer) ? n : int(sizeof buffer) - 1);
  return *this;
}

TString& TString::operator+=(long n) {
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, "%ld", n);
  Append(buffer, length);
  return *this;
}

void TString::SetString(const char* text) {
  Release();
  if (text) Store(text, int(std::strlen(text)));
}

char* TString::GetString(char* out) const {
  if (mLength == 0 || !mString || !out) return nullptr;
  std::memcpy(out, mString, size_t(mLength) + 1);
  return out;
}

void TString::FixLineFeeds() { ApplyLineFeedRule(mString); }

void TString::Store(const char* text, int length) {
  mString = new char[size_t(length) + 1];
  std::memcpy(mString, text, size_t(length));
  mString[length] = 0;
  mLength = length;
  FixLineFeeds();
}

void TString::Append(const char* text, int length) {
  if (length <= 0 || !text) return;
  char* joined = new char[size_t(mLength) + size_t(length) + 1];
  if (mString) std::memcpy(joined, mString, size_t(mLength));
  std::memcpy(joined + mLength, text, size_t(length));
  joined[mLength + length] = 0;
  delete[] mString;
  mString = joined;
  mLength += length;
  FixLineFeeds();
}

void TString::Release() {
  delete[] mString;
  mString = nullptr;
  mLength = 0;
}

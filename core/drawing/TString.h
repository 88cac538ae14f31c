#pragma once
// The script's string object: a drawable object that carries a piece of
// 8-bit text. Scripts use it for their string values and for texts handed to
// other objects; the application clipboard holds text from the system
// clipboard in one. Whenever a text is stored, each leading backslash-n
// escape becomes a blank and a line feed (see core/drawing/LineFeeds.h).

#include <QString>

#include "core/drawing/TObject.h"

class TString : public TObject {
public:
  // A null text gives an empty object (length 0, no text).
  explicit TString(const char* text = nullptr);
  TString(const TString& other);
  explicit TString(const TString* other);
  // Length is the number of 16-bit units of the string, the text its Latin-1
  // conversion.
  explicit TString(const QString& text);
  ~TString() override;

  TString& operator=(const TString& other);
  TString& operator+=(const TString& other);
  TString& operator+=(const char* text);
  // Appends x in fixed notation with six decimals ("%f").
  TString& operator+=(float x);
  // Appends n as a decimal integer ("%ld").
  TString& operator+=(long n);

  // Replaces the text by a copy of text; null leaves the object empty.
  void SetString(const char* text);
  // Copies the text and its terminating zero into out (at least length + 1
  // bytes) and returns out; an empty object leaves out alone and returns null.
  char* GetString(char* out) const;
  // Applies the line-feed rule to the stored text.
  void FixLineFeeds();

  int Length() const { return mLength; }
  // The stored text, or null for an empty object.
  const char* Text() const { return mString; }

  int mLength = 0;
  char* mString = nullptr;

private:
  void Store(const char* text, int length);
  void Append(const char* text, int length);
  void Release();
};

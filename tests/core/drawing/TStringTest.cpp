#include <gtest/gtest.h>

#include <QString>

#include <cstring>

#include "core/drawing/TString.h"
#include "core/messaging/FourCharCode.h"

namespace {

std::string Stored(const TString& s) { return s.Text() ? std::string(s.Text(), size_t(s.Length())) : std::string("<null>"); }

} // namespace

TEST(TString, EscapeTable) {
  struct Case {
    const char* text;
    const char* stored;
  };
  const Case cases[] = {
      {"a\\nb", "a \nb"},                // backslash-n: a blank and a line feed, same length
      {"a\\tb\\nc", "a\\tb\\nc"},        // the first backslash is not followed by n: unchanged
      {"\\n\\n", " \n \n"},              // every leading escape
      {"x\\ny\\tz\\nw", "x \ny\\tz\\nw"}, // stops at the first other backslash
      {"no escapes", "no escapes"},
      {"ends in \\", "ends in \\"},
      {"\\", "\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TString fromText(c.text);
    EXPECT_EQ(Stored(fromText), c.stored) << c.text;
    EXPECT_EQ(fromText.Length(), int(std::strlen(c.text))) << c.text;
    // Every way of storing a text applies the same rule.
    TString set;
    set.SetString(c.text);
    EXPECT_EQ(Stored(set), c.stored) << c.text;
    TString appended("");
    appended += c.text;
    EXPECT_EQ(appended.Length() ? Stored(appended) : std::string(""), c.stored) << c.text;
    TString fromQString{QString::fromLatin1(c.text)};
    EXPECT_EQ(fromQString.Length() ? Stored(fromQString) : std::string(""), c.stored) << c.text;
  }
}

TEST(TString, EmptyObjectsAndCopies) {
  TString empty(static_cast<const char*>(nullptr));
  EXPECT_EQ(empty.Length(), 0);
  EXPECT_EQ(empty.Text(), nullptr);
  EXPECT_EQ(empty.GetType(), FourCharCode("text"));

  char buffer[8] = "keep";
  EXPECT_EQ(empty.GetString(buffer), nullptr);
  EXPECT_STREQ(buffer, "keep"); // left untouched

  TString filled("abc");
  filled = empty; // assigning an empty object empties
  EXPECT_EQ(filled.Length(), 0);
  EXPECT_EQ(filled.Text(), nullptr);

  TString other("xy");
  other += empty; // appending nothing changes nothing
  EXPECT_EQ(Stored(other), "xy");

  TString copy(other);
  TString copyFromPointer(&other);
  other.SetString("changed");
  EXPECT_EQ(Stored(copy), "xy"); // copies own their text
  EXPECT_EQ(Stored(copyFromPointer), "xy");
  EXPECT_STREQ(copy.GetString(buffer), "xy");

  TString nullSet("x");
  nullSet.SetString(nullptr);
  EXPECT_EQ(nullSet.Text(), nullptr);
  EXPECT_EQ(TString(QString()).Text(), nullptr);
}

TEST(TString, AppendsNumbers) {
  TString s("v=");
  s += 2.5f;
  EXPECT_EQ(Stored(s), "v=2.500000");
  s += " n=";
  s += -7L;
  EXPECT_EQ(Stored(s), "v=2.500000 n=-7");
  EXPECT_EQ(s.Length(), 15);

  TString big;
  big += 3.0e38f; // the whole fixed-notation number, not a cut one
  EXPECT_EQ(std::string(big.Text()).substr(0, 4), "3000");
  EXPECT_EQ(std::string(big.Text()).substr(big.Length() - 7), ".000000");

  // An escape completed by appending is converted.
  TString joined("line\\");
  joined += "nnext";
  EXPECT_EQ(Stored(joined), "line \nnext");
}

// The strict reading of dialog number fields, the refusal that names a
// field, the range a refusal states, and the tell of typed texts.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QtTest/QTest>

#include <limits>
#include <map>

#include "gui/DialogFieldText.h"
#include "tests/image/ui/dialogs/DialogTestApplication.h"

namespace {

TEST(DialogFieldText, AFieldHoldsANumberOnlyWhenItsWholeTextIsOne) {
  struct Case {
    const char* text;
    bool number, whole;
    double value;
  } cases[] = {
      {"12", true, true, 12},        {" -0.5 ", true, false, -0.5}, {"1e3", true, false, 1000},
      {"+7", true, true, 7},         {"2OO", false, false, 0},      {"abc", false, false, 0},
      {"1.5x", false, false, 0},     {"", false, false, 0},         {"   ", false, false, 0},
      {"1,5", false, false, 0},      {"inf", false, false, 0},      {"nan", false, false, 0},
      {"12.5", true, false, 12.5},   {"0x10", false, false, 0},     {"3000000000", true, false, 3e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> number = NumberOfText(c.text);
    ASSERT_EQ(number.has_value(), c.number);
    if (number) {
      EXPECT_EQ(*number, c.value);
    }
    EXPECT_EQ(IsNumberText(c.text), c.number);
    EXPECT_EQ(WholeNumberOfText(c.text).has_value(), c.whole);
  }
}

TEST(DialogFieldText, TheRefusalNamesTheFieldAndWhatItHolds) {
  const NumberFieldName single{1, "Voltage [kV]"};
  const NumberFieldName part{2, "Thickness (beg,inc,end)", "inc"};
  const NumberFieldName whole{3, "Num. slices per cell", nullptr, true};
  EXPECT_EQ(NotANumberMessage(single, "2OO").toStdString(), "Voltage [kV] needs a number: \"2OO\" is not one.");
  EXPECT_EQ(NotANumberMessage(part, " abc ").toStdString(),
            "Thickness (beg,inc,end), inc needs a number: \"abc\" is not one.");
  EXPECT_EQ(NotANumberMessage(whole, "  ").toStdString(),
            "Num. slices per cell needs a whole number: the field is empty.");

  // The first field that holds no number, in the order of the table; a
  // field without a typed text is not looked at.
  const NumberFieldName fields[] = {single, part, whole};
  const auto refusal = [&fields](std::map<int, QString> typed) {
    return FirstNotANumber(fields, [&typed](int item) -> std::optional<QString> {
             const auto found = typed.find(item);
             if (found == typed.end()) return std::nullopt;
             return found->second;
           })
        .toStdString();
  };
  EXPECT_EQ(refusal({}), "");
  EXPECT_EQ(refusal({{1, "300"}, {2, "10"}, {3, "4"}}), "");
  EXPECT_EQ(refusal({{2, "x"}, {3, "2.5"}}), "Thickness (beg,inc,end), inc needs a number: \"x\" is not one.");
  EXPECT_EQ(refusal({{1, "300"}, {3, "2.5"}}), "Num. slices per cell needs a whole number: \"2.5\" is not one.");
}

// A number written too large for what the field stores is a number out of
// range, with the range the field can hold; text that is no number stays
// "no number".
TEST(DialogFieldText, NumbersTooLargeForTheFieldAreOutOfRange) {
  struct Case {
    const char* text;
    FieldRange range;
    bool whole;
    const char* refusal;
  } cases[] = {
      {"1e400", {}, false, "Threshold is out of range: \"1e400\" (allowed: -3.40282e+38 to 3.40282e+38)"},
      {"-1e400", {}, false, "Threshold is out of range: \"-1e400\" (allowed: -3.40282e+38 to 3.40282e+38)"},
      {"1e39", {}, false, "Threshold is out of range: \"1e39\" (allowed: -3.40282e+38 to 3.40282e+38)"},
      {"1e39", Above(0), false, "Threshold is out of range: \"1e39\" (allowed: above 0 to 3.40282e+38)"},
      {"3e38", {}, false, ""},
      {"99999999999", {}, true, "Threshold is out of range: \"99999999999\" (allowed: -2147483648 to 2147483647)"},
      {"2147483648", AtLeast(1), true, "Threshold is out of range: \"2147483648\" (allowed: 1 to 2147483647)"},
      {"2147483647", AtLeast(1), true, ""},
      {"1e400", AtLeast(1), true, "Threshold is out of range: \"1e400\" (allowed: 1 to 2147483647)"},
      {"0", AtLeast(1), true, "Threshold is out of range: \"0\" (allowed: 1 or more)"},
      {"2.5", AtLeast(1), true, "Threshold needs a whole number: \"2.5\" is not one."},
      {"inf", {}, false, "Threshold needs a number: \"inf\" is not one."},
      {"1e4OO", {}, false, "Threshold needs a number: \"1e4OO\" is not one."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FieldTextRefusal("Threshold", QString::fromLatin1(c.text), c.range, c.whole).toStdString(), c.refusal)
        << c.text;
  EXPECT_TRUE(IsWrittenNumber(" 1e400 "));
  EXPECT_FALSE(IsWrittenNumber("abc"));
  // FirstNotANumber leaves a number written too large for a float to the
  // dialog's own check of a field without a range of its own, which reads
  // it as the largest float of its sign and refuses it as it refuses any
  // number beyond the field's range, in its own words; a field with a
  // range of its own (a tilt) it refuses by that range; a whole number
  // beyond the 32-bit range it refuses with the field's range.
  const NumberFieldName open{1, "Voltage [kV]", nullptr};
  const NumberFieldName ranged{1, "Eq. Tilt [mrad]", "tilt", false, FieldRange{-1570.8, 1570.8}};
  const NumberFieldName slices{2, "Num. slices per cell", nullptr, true, FieldRange{1, 5000}};
  const auto first = [](const NumberFieldName& field, const char* text) {
    return FirstNotANumber({&field, 1}, [text](int) { return std::optional<QString>(text); }).toStdString();
  };
  EXPECT_EQ(first(open, "1e400"), "");
  EXPECT_EQ(first(open, "-1e39"), "");
  EXPECT_EQ(first(open, "abc"), "Voltage [kV] needs a number: \"abc\" is not one.");
  EXPECT_EQ(first(ranged, "1e400"), "Eq. Tilt [mrad], tilt is out of range: \"1e400\" (allowed: -1570.8 to 1570.8)");
  EXPECT_EQ(first(ranged, "-99999999999"),
            "Eq. Tilt [mrad], tilt is out of range: \"-99999999999\" (allowed: -1570.8 to 1570.8)");
  EXPECT_EQ(first(ranged, "1570.8"), "");
  EXPECT_EQ(first(slices, "99999999999"),
            "Num. slices per cell is out of range: \"99999999999\" (allowed: 1 to 5000)");
  EXPECT_EQ(first(slices, "6000"), "");
  EXPECT_EQ(FieldNumber("1e400"), std::numeric_limits<float>::max());
  EXPECT_EQ(FieldNumber(" -1e39"), -std::numeric_limits<float>::max());
  EXPECT_EQ(FieldNumber("99999999999"), 99999999999.0f);
  EXPECT_EQ(FieldNumber("abc"), 0.0f);
}

TEST(DialogFieldText, TheAllowedRangeShowsWholeNumbersWithoutDecimals) {
  EXPECT_EQ(AllowedRange(0, 20).toStdString(), " (allowed: 0 to 20)");
  EXPECT_EQ(AllowedRange(-100000, 1e9).toStdString(), " (allowed: -100000 to 1000000000)");
  EXPECT_EQ(AllowedRange(double(0.1f), 16).toStdString(), " (allowed: 0.1 to 16)");
  EXPECT_EQ(AllowedRange(0.9 * 2.715, 1e7).toStdString(), " (allowed: 2.4435 to 10000000)");
}

TEST(DialogFieldText, OnlyTextTheUserTypedCountsAsTyped) {
  DialogTestApplication();
  QDialog dialog;
  auto* field = new QLineEdit(QStringLiteral("300"), &dialog);
  FollowTyping(&dialog);
  EXPECT_FALSE(TypedText(field).has_value());  // as the dialog wrote it

  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("2OO"));
  ASSERT_TRUE(TypedText(field).has_value());
  EXPECT_EQ(TypedText(field)->toStdString(), "2OO");

  // What the dialog writes over a typed text is its own again.
  field->setText(QStringLiteral("nan"));
  EXPECT_FALSE(TypedText(field).has_value());

  // A field emptied by the user holds an empty typed text.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  ASSERT_TRUE(TypedText(field).has_value());
  EXPECT_TRUE(TypedText(field)->isEmpty());
  EXPECT_FALSE(TypedText(nullptr).has_value());
}

}  // namespace

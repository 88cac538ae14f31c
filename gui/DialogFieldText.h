#pragma once
// The texts of dialog number fields: printf-formatted values, the number a
// field's text reads as, the strict reading OK applies with its refusal,
// the allowed range a refusal states, and the rule that tells a field the
// user edited from one left alone.
//
// A field counts as edited when the number of its text differs from the
// number of the text the dialog wrote into it. A field left alone therefore
// keeps the unrounded value behind the rounded text it shows, and a typed
// value that differs only slightly from the stored one is still taken.

#include <QString>

#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>

class QLabel;
class QLineEdit;
class QWidget;

// The value in a printf format of one double ("%.4f", "%.2f").
QString FormatValue(const char* format, double value);
// The text as a single-precision number, the way the C library reads a
// number at the start of a text; a text that does not start with a number
// reads as 0, a number beyond the single-precision range ("1e400") as the
// largest value of its sign.
float FieldNumber(const QString& text);
// Whether the text reads as a number at all (NumberOfText).
bool IsNumberText(const QString& text);
// Whether the text is a number written in the C notation, also one too
// large for a double ("1e400"); "abc", "1.5x", "inf" are not.
bool IsWrittenNumber(const QString& text);


// The number a field holds: the whole text, blanks around it allowed, must
// be one finite number in the C notation ("12", "-0.5", "1e3"); "2OO",
// "abc", "1.5x", "1,5", "inf" and an empty text hold none. This is what OK
// reads, where FieldNumber above serves the live reactions to typing.
std::optional<double> NumberOfText(const QString& text);
// The same for a whole number of the 32-bit range ("12", not "12.5").
std::optional<int> WholeNumberOfText(const QString& text);

// The values a number field's quantity can take: from low to high, both
// included, or above low when low itself is no such value (a size, a
// percentage). Open at either end by default.
struct FieldRange {
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  bool aboveLow = false;

  bool contains(double value) const;
  // What a refusal says is allowed: " (allowed: 0 to 20)", " (allowed: 1 or
  // more)", " (allowed: above 0)", " (allowed: above 0 to 100)".
  QString allowed() const;
};
// A number field of a dialog as its refusal names it: the text of its label
// and, in a row of several fields under one label, which of them ("inc").
struct NumberFieldName {
  int item;
  const char* label;
  const char* part = nullptr;
  bool whole = false;  // takes a whole number only
  // A whole-number field's own range, which a number beyond the 32-bit
  // range ("99999999999") is refused with; the dialog's own checks refuse
  // the numbers the field stores beyond it. For any other field the values
  // its quantity can take at all (a tilt up to 90 degrees), refused here.
  FieldRange range = {};
};
// The refusal of a field whose text holds no number, naming the field.
QString NotANumberMessage(const NumberFieldName& field, const QString& text);
// The refusal for the first of the fields that holds no number, or a
// whole number beyond the 32-bit range (with the field's own range), empty
// when each holds one; *refusedItem, when given, receives that field's
// item. A number written too large for a single-precision value ("1e400")
// counts as a number: the dialog reads it with FieldNumber, as the largest
// value of its sign, and its own check refuses it in the words and with
// the range it refuses any other value beyond the field's range, or takes
// it as it takes 99999999999; a number outside a range the field gives
// itself is refused here, as out of range. typedText gives the text the user typed into
// a field, nothing for a field that shows what the dialog wrote
// (TypedText).
QString FirstNotANumber(std::span<const NumberFieldName> fields,
                        const std::function<std::optional<QString>(int)>& typedText, int* refusedItem = nullptr);
// For a dialog that addresses its fields by item number: true when
// FirstNotANumber finds no refusal; else the refusal goes to the user with
// the keyboard in the refused field (RefuseField on fieldOf of its item)
// and false keeps the dialog open.
bool FieldsHoldNumbers(std::span<const NumberFieldName> fields,
                       const std::function<std::optional<QString>(int)>& typedText,
                       const std::function<QWidget*(int)>& fieldOf);

// The values at least low, or above low.
inline FieldRange AtLeast(double low) { return FieldRange{low}; }
inline FieldRange Above(double low) { return FieldRange{low, std::numeric_limits<double>::infinity(), true}; }

// The indices a dialog takes for a zone axis, a surface normal or a
// direction in the crystal: the specimen's cell is built along the zone, so
// a larger index gives a cell no run can hold.
inline FieldRange ZoneIndexRange() { return FieldRange{-100.0, 100.0}; }
// The angles a dialog takes for a beam tilt off the zone (degrees) and for
// its azimuth: a tilt beyond 90 degrees turns the beam away from the zone.
inline FieldRange TiltAngleRange() { return FieldRange{-90.0, 90.0}; }
inline FieldRange AzimuthRange() { return FieldRange{-360.0, 360.0}; }
// The centre of a specimen's Laue circle (h, k), and the tilt off the zone
// it stands for (mrad, up to 90 degrees either way).
inline FieldRange LaueCentreRange() { return FieldRange{-1000.0, 1000.0}; }
inline FieldRange EquivalentTiltRange() { return FieldRange{-1570.8, 1570.8}; }

// The refusal of a number its field's quantity cannot take, naming the
// field and quoting the text as typed.
QString OutOfRangeMessage(const QString& label, const QString& text, const FieldRange& range);
// The refusal of a field's text on OK, empty when it holds a number (a
// whole number where asked) within the range. A number written too large
// for what the field stores ("1e400"; beyond the single-precision range,
// or beyond the 32-bit range for a whole number) is refused as out of
// range, with the range the field can hold.

QString FieldTextRefusal(const QString& label, const QString& text, const FieldRange& range, bool whole = false);

// Shows the refusal of a field and gives the field the keyboard with its
// text selected, so that the user types the value again where it was
// refused. A field that has
// the keyboard gives it up while the message is shown: a spin box leaving
// it afterwards would put its value back over the refused text. Answers
// false, as the check that refuses does. A null field: the message alone.
bool RefuseField(QWidget* field, const QString& refusal);

// For a dialog that reads every field on OK and finds it by object name:
// true when each field holds a number (a whole number where asked) that its
// range allows; else the refusal naming the first that does not goes to the
// user (RefuseField) and false keeps the dialog open with the texts as they
// are. In a dialog that follows typing (FollowTyping) the fields the user
// typed into are tried first. A field missing, hidden or disabled is passed over.
struct FieldByName {
  const char* objectName;
  const char* label;
  bool whole = false;
  FieldRange range = {};
};
bool FieldsHoldNumbers(const QWidget* dialog, std::initializer_list<FieldByName> fields);

// A label's text as a refusal names its field: without "&", blanks and a
// closing ":".
QString FieldNameOfLabel(const QLabel* label);

// The text of the label that names a field, for refusals: the label whose
// buddy it is, else the nearest label before it in its row of the layout,
// else its object name; without "&", blanks and a closing ":".
QString FieldLabel(const QLineEdit* field);

// Makes every line edit of the dialog remember the text the user types
// into it, so that OK tells it from a text the dialog wrote itself (a tilt
// derived from a typed centre, a snapped thickness).
void FollowTyping(QWidget* dialog);
// The text of the field when the user typed it and nothing wrote over it
// since; nothing otherwise.
std::optional<QString> TypedText(const QLineEdit* field);

// Fields that show values derived from others (a tilt vector from its
// angles, a Laue-circle centre from its tilt): `follow` writes the linked
// fields, and the dialog's values behind them, from the sources' texts. It
// runs on an edit of a source only once every source holds a number its
// range takes, so that the prefixes of a number being typed ("1e40" of
// "1e400", "99999" of "99999999999") are not spread into the others; while
// a source holds a text its range refuses, or `follow` finds no finite
// linked values for it (a centre no tilt reaches), the linked fields show
// again the texts they had when the typing began, so that none shows "nan". `keep`, when given, is asked
// when the typing begins for what puts back the dialog's own values beside
// the fields (a preview), which then runs with the texts. The typing begins
// with the first edit after the dialog wrote into the source or the user
// left it.
struct LinkSource {
  QLineEdit* field;
  FieldRange range = {};
  bool whole = false;
};
void LinkFields(std::initializer_list<LinkSource> sources, std::initializer_list<QLineEdit*> linked,
                std::function<void()> follow, std::function<std::function<void()>()> keep = {});

// The allowed range a refusal states after its own words: " (allowed: low
// to high)", whole numbers without decimals.
QString AllowedRange(double low, double high);

// True when the number of now differs from the number of written.
bool FieldEdited(const QString& written, const QString& now);

#include "gui/DialogFieldText.h"

#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>
#include <cmath>

#include <cstdio>
#include <cstdlib>

#include "core/numeric/Messages.h"

namespace {

constexpr char kTypedProperty[] = "quorinTypedText";

// The label before the widget in its row of the layout (or of a layout
// within it); null when there is none.
const QLabel* LabelBefore(const QLayout* layout, const QWidget* widget) {
  if (!layout) return nullptr;
  const int index = layout->indexOf(const_cast<QWidget*>(widget));
  if (index >= 0) {
    if (const auto* grid = qobject_cast<const QGridLayout*>(layout)) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(index, &row, &column, &rows, &columns);
      for (int c = column - 1; c >= 0; --c)
        if (const QLayoutItem* item = grid->itemAtPosition(row, c))
          if (const auto* label = qobject_cast<const QLabel*>(item->widget()); label && !label->text().isEmpty())
            return label;
      return nullptr;
    }
    for (int i = index - 1; i >= 0; --i)
      if (const auto* label = qobject_cast<const QLabel*>(layout->itemAt(i)->widget());
          label && !label->text().isEmpty())
        return label;
    return nullptr;
  }
  for (int i = 0; i < layout->count(); ++i)
    if (const QLabel* label = LabelBefore(layout->itemAt(i)->layout(), widget)) return label;
  return nullptr;
}

// The number a text written in the C notation stands for, also when it is
// too large for a double ("1e400" gives inf); nothing for a text that is no
// such number ("abc", "1.5x", "inf", "nan", "0x10").
std::optional<double> WrittenNumber(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
  const QString trimmed = text.trimmed();
  if (!shape.match(trimmed).hasMatch()) return std::nullopt;
  const QByteArray bytes = trimmed.toLatin1();
  return std::strtod(bytes.constData(), nullptr);
}

// The range a field's quantity can take within what the field stores: a
// number field keeps a single-precision value, a whole-number field a
// 32-bit one.
FieldRange StoredRange(const FieldRange& range, bool whole) {
  const double most = whole ? 2147483647.0 : double(std::numeric_limits<float>::max());
  const double least = whole ? -2147483648.0 : -most;
  FieldRange stored = range;
  if (stored.low < least) stored = FieldRange{least, stored.high, false};
  if (stored.high > most) stored.high = most;
  return stored;
}

QString StorageRefusal(const QString& label, const QString& text, const FieldRange& range, bool whole);

// A limit of an allowed range: whole numbers without decimals.

QString RangeEnd(double value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e15) return QString::asprintf("%.0f", value);
  return QString::number(value, 'g', 6);
}

}  // namespace

QString FormatValue(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

float FieldNumber(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const double most = double(std::numeric_limits<float>::max());
  const double value = std::atof(bytes.constData());
  return std::isnan(value) ? float(value) : float(std::clamp(value, -most, most));
}

bool IsNumberText(const QString& text) { return NumberOfText(text).has_value(); }

bool IsWrittenNumber(const QString& text) { return WrittenNumber(text).has_value(); }


std::optional<double> NumberOfText(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> WholeNumberOfText(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

QString NotANumberMessage(const NumberFieldName& field, const QString& text) {
  QString name = QString::fromUtf8(field.label);
  if (field.part) name += QStringLiteral(", ") + QString::fromUtf8(field.part);
  const QString kind = field.whole ? QStringLiteral("a whole number") : QStringLiteral("a number");
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return QStringLiteral("%1 needs %2: the field is empty.").arg(name, kind);
  return QStringLiteral("%1 needs %2: \"%3\" is not one.").arg(name, kind, typed);
}

QString FirstNotANumber(std::span<const NumberFieldName> fields,
                        const std::function<std::optional<QString>(int)>& typedText, int* refusedItem) {
  for (const NumberFieldName& field : fields) {
    const std::optional<QString> text = typedText(field.item);
    if (!text) continue;
    QString name = QString::fromUtf8(field.label);
    if (field.part) name += QStringLiteral(", ") + QString::fromUtf8(field.part);
    // A written number, also one beyond the single-precision range, is
    // left to the dialog's own check of the field, which reads it with
    // FieldNumber and refuses it in its own words, or takes it as its
    // rules take any number; unless it lies outside the field's own range.
    if (!field.whole && IsWrittenNumber(*text)) {
      if (field.range.contains(NumberOfText(*text).value_or(double(FieldNumber(*text))))) continue;
      if (refusedItem) *refusedItem = field.item;
      return OutOfRangeMessage(name, *text, field.range);
    }
    const QString refusal = StorageRefusal(name, *text, field.range, field.whole);
    if (refusal.isEmpty()) continue;
    if (refusedItem) *refusedItem = field.item;
    return refusal;
  }
  return QString();
}

bool FieldsHoldNumbers(std::span<const NumberFieldName> fields,
                       const std::function<std::optional<QString>(int)>& typedText,
                       const std::function<QWidget*(int)>& fieldOf) {
  int item = 0;
  const QString refusal = FirstNotANumber(fields, typedText, &item);
  return refusal.isEmpty() || RefuseField(fieldOf(item), refusal);
}

bool FieldRange::contains(double value) const {
  const bool aboveBottom = aboveLow ? value > low : value >= low;
  return aboveBottom && value <= high;
}

QString FieldRange::allowed() const {
  const bool openTop = std::isinf(high);
  if (aboveLow) {
    if (openTop) return QStringLiteral(" (allowed: above %1)").arg(RangeEnd(low));
    return QStringLiteral(" (allowed: above %1 to %2)").arg(RangeEnd(low), RangeEnd(high));
  }
  if (openTop) return QStringLiteral(" (allowed: %1 or more)").arg(RangeEnd(low));
  if (std::isinf(low)) return QStringLiteral(" (allowed: %1 or less)").arg(RangeEnd(high));
  return AllowedRange(low, high);
}

QString OutOfRangeMessage(const QString& label, const QString& text, const FieldRange& range) {
  return QStringLiteral("%1 is out of range: \"%2\"%3").arg(label, text.trimmed(), range.allowed());
}

namespace {

// The refusal of a text the field cannot store: no number, or one too large
// for what the field keeps ("1e400", or 99999999999 for a whole number),
// which is a number out of range with the field's range, not "no number".
// Empty for a number the field stores, in the range or not.
QString StorageRefusal(const QString& label, const QString& text, const FieldRange& range, bool whole) {
  if (const std::optional<double> written = WrittenNumber(text)) {
    const bool beyondStorage = whole ? !(*written >= -2147483648.0 && *written <= 2147483647.0)
                                     : !(std::fabs(*written) <= double(std::numeric_limits<float>::max()));
    if (beyondStorage) return OutOfRangeMessage(label, text, StoredRange(range, whole));
  }
  const bool number = whole ? WholeNumberOfText(text).has_value() : NumberOfText(text).has_value();
  if (number) return QString();
  const QByteArray name = label.toUtf8();
  return NotANumberMessage({0, name.constData(), nullptr, whole}, text);
}

}  // namespace

QString FieldTextRefusal(const QString& label, const QString& text, const FieldRange& range, bool whole) {
  if (const QString refusal = StorageRefusal(label, text, range, whole); !refusal.isEmpty()) return refusal;
  const double value = whole ? double(*WholeNumberOfText(text)) : *NumberOfText(text);
  if (!range.contains(value)) return OutOfRangeMessage(label, text, range);
  return QString();
}


bool FieldsHoldNumbers(const QWidget* dialog, std::initializer_list<FieldByName> fields) {
  // The fields the user typed into come first: a field the dialog derived
  // from one of them (pixels from a percentage) is refused only when the
  // typed ones pass.
  for (const bool typedPass : {true, false}) {
    for (const FieldByName& f : fields) {
      auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(f.objectName));
      if (!field || !field->isVisibleTo(dialog) || !field->isEnabled()) continue;
      if (typedPass && !TypedText(field)) continue;
      const QString refusal = FieldTextRefusal(QString::fromUtf8(f.label), field->text(), f.range, f.whole);
      if (refusal.isEmpty()) continue;
      return RefuseField(field, refusal);
    }
  }
  return true;
}

void LinkFields(std::initializer_list<LinkSource> sources, std::initializer_list<QLineEdit*> linked,
                std::function<void()> follow, std::function<std::function<void()>()> keep) {
  struct Link {
    std::vector<LinkSource> sources;
    std::vector<QLineEdit*> linked;
    std::function<void()> follow;
    std::function<std::function<void()>()> keep;
    // The linked fields' texts when the typing began, and what puts back
    // the dialog's own values of then.
    std::optional<QStringList> before;
    std::function<void()> putBack;
  };
  auto link = std::make_shared<Link>(Link{sources, linked, std::move(follow), std::move(keep), std::nullopt, {}});
  const auto taken = [link] {
    return std::all_of(link->sources.begin(), link->sources.end(), [](const LinkSource& s) {
      return FieldTextRefusal(QString(), s.field->text(), s.range, s.whole).isEmpty();
    });
  };
  for (const LinkSource& source : sources) {
    QLineEdit* field = source.field;
    QObject::connect(field, &QLineEdit::textEdited, field, [link, taken](const QString&) {
      if (!link->before) {
        link->before.emplace();
        for (const QLineEdit* f : link->linked) link->before->append(f->text());
        link->putBack = link->keep ? link->keep() : std::function<void()>();
      }
      if (taken()) {
        link->follow();
        // Sources with no linked values (a centre beyond the Ewald sphere's
        // reach has no tilt) leave the linked fields as the others do.
        if (std::all_of(link->linked.begin(), link->linked.end(),
                        [](const QLineEdit* f) { return NumberOfText(f->text()).has_value(); }))
          return;
      }
      for (size_t i = 0; i < link->linked.size(); ++i)
        if (link->linked[i]->text() != (*link->before)[qsizetype(i)]) link->linked[i]->setText((*link->before)[qsizetype(i)]);
      if (link->putBack) link->putBack();
    });
    // setText clears the modified flag: a text the dialog wrote ends the
    // typing, as leaving the field does.
    QObject::connect(field, &QLineEdit::textChanged, field, [link, field](const QString&) {
      if (!field->isModified()) link->before.reset();
    });
    QObject::connect(field, &QLineEdit::editingFinished, field, [link] { link->before.reset(); });
  }
}

bool RefuseField(QWidget* field, const QString& refusal) {
  if (field && field->hasFocus()) field->clearFocus();
  PutMessage(refusal);
  if (!field) return false;
  field->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
  if (auto* box = qobject_cast<QAbstractSpinBox*>(field)) box->selectAll();
  return false;
}

QString FieldNameOfLabel(const QLabel* label) {
  QString text = label->text();
  text.remove(QLatin1Char('&'));
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text.trimmed();
}

QString FieldLabel(const QLineEdit* field) {
  for (const QLabel* label : field->window()->findChildren<QLabel*>())
    if (label->buddy() == field) return FieldNameOfLabel(label);
  if (const QWidget* parent = field->parentWidget())
    if (const QLabel* label = LabelBefore(parent->layout(), field)) return FieldNameOfLabel(label);
  return field->objectName();
}

void FollowTyping(QWidget* dialog) {
  for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [field](const QString& text) { field->setProperty(kTypedProperty, text); });
}

std::optional<QString> TypedText(const QLineEdit* field) {
  if (!field) return std::nullopt;
  const QVariant typed = field->property(kTypedProperty);
  if (!typed.isValid() || typed.toString() != field->text()) return std::nullopt;
  return field->text();
}

QString AllowedRange(double low, double high) {
  return QStringLiteral(" (allowed: %1 to %2)").arg(RangeEnd(low), RangeEnd(high));
}

bool FieldEdited(const QString& written, const QString& now) { return FieldNumber(written) != FieldNumber(now); }

#include "gui/SpinBoxRefusals.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QValidator>
#include <QVariant>

#include "gui/DialogFieldText.h"

namespace {

constexpr const char* kRefusedText = "quorinRefusedSpinBoxText";
// The box's value when the refused text was typed: a value other than it
// comes from stepping or a text the box took, and forgets the text.
constexpr const char* kRefusedValue = "quorinRefusedSpinBoxValue";

// The box's own rule for what is a value, except that a text it cannot
// take is still let in: the keystroke stays in sight instead of being
// dropped, and OK refuses the text by the field check.
class TypedTextValidator final : public QValidator {
public:
  TypedTextValidator(QAbstractSpinBox* box, QObject* parent) : QValidator(parent), box(box) {}
  State validate(QString& text, int& position) const override {
    const State state = box->validate(text, position);
    return state == Invalid ? Intermediate : state;
  }
  void fixup(QString& text) const override { box->fixup(text); }

private:
  QAbstractSpinBox* box;
};

// The label nearest to the box on the side given: left of it on its row, or
// above it in its column; null when there is none.
enum class Side { Left, Above };
const QLabel* NearestLabel(const QAbstractSpinBox* box, Side side) {
  const QLabel* nearest = nullptr;
  int gap = 0;
  const QRect b = box->geometry();
  for (const QLabel* label : box->window()->findChildren<QLabel*>()) {
    if (label->parentWidget() != box->parentWidget() || label->text().trimmed().isEmpty()) continue;
    const QRect l = label->geometry();
    const bool placed = side == Side::Left
                            ? l.right() <= b.left() && l.bottom() >= b.top() && l.top() <= b.bottom()
                            : l.bottom() <= b.top() && l.right() >= b.left() && l.left() <= b.right();
    if (!placed) continue;
    const int distance = side == Side::Left ? b.left() - l.right() : b.top() - l.bottom();
    if (!nearest || distance < gap) nearest = label, gap = distance;
  }
  return nearest;
}

// Whether the row label stands before other spin boxes of its row too.
bool RowHoldsOthers(const QAbstractSpinBox* box, const QLabel* rowLabel) {
  for (const QAbstractSpinBox* other : box->parentWidget()->findChildren<QAbstractSpinBox*>(Qt::FindDirectChildrenOnly))
    if (other != box && NearestLabel(other, Side::Left) == rowLabel) return true;
  return false;
}

// The label naming a spin box: the one whose buddy it is, else the label
// just left of it on its row, else its object name. A row label that stands
// before several boxes is followed by the head of the box's column, its
// first line: "Coma Angle [°]", "Coma Magnitude".
QString SpinBoxLabel(const QAbstractSpinBox* box) {
  for (const QLabel* label : box->window()->findChildren<QLabel*>())
    if (label->buddy() == box) return FieldNameOfLabel(label);
  const QLabel* row = NearestLabel(box, Side::Left);
  if (!row) return box->objectName();
  QString name = FieldNameOfLabel(row);
  if (RowHoldsOthers(box, row))
    if (const QLabel* column = NearestLabel(box, Side::Above))
      name += QLatin1Char(' ') + FieldNameOfLabel(column).section(QLatin1Char('\n'), 0, 0).trimmed();
  return name;
}

FieldRange RangeOf(const QAbstractSpinBox* box) {
  if (const auto* d = qobject_cast<const QDoubleSpinBox*>(box)) return FieldRange{d->minimum(), d->maximum()};
  if (const auto* i = qobject_cast<const QSpinBox*>(box)) return FieldRange{double(i->minimum()), double(i->maximum())};
  return FieldRange{};
}

double ValueOf(const QAbstractSpinBox* box) {
  if (const auto* d = qobject_cast<const QDoubleSpinBox*>(box)) return d->value();
  if (const auto* i = qobject_cast<const QSpinBox*>(box)) return double(i->value());
  return 0.0;
}

void Forget(QAbstractSpinBox* box) {
  box->setProperty(kRefusedText, QVariant());
  box->setProperty(kRefusedValue, QVariant());
}

bool KeepsItsOwnTyping(const QAbstractSpinBox* box) {
  if (!box->specialValueText().isEmpty()) return true;
  if (const auto* d = qobject_cast<const QDoubleSpinBox*>(box)) return !d->prefix().isEmpty() || !d->suffix().isEmpty();
  if (const auto* i = qobject_cast<const QSpinBox*>(box)) return !i->prefix().isEmpty() || !i->suffix().isEmpty();
  return true;
}

}  // namespace

void FollowSpinBoxTyping(QWidget* dialog) {
  for (QAbstractSpinBox* box : dialog->findChildren<QAbstractSpinBox*>()) {
    QLineEdit* edit = box->findChild<QLineEdit*>();
    if (!edit || KeepsItsOwnTyping(box)) continue;
    edit->setValidator(new TypedTextValidator(box, edit));
    // The value before a text it cannot take, so that the text stays
    // refused when the editing ends.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    QObject::connect(edit, &QLineEdit::textEdited, box, [box](const QString& text) {
      QString copy = text;
      int position = 0;
      if (box->validate(copy, position) == QValidator::Acceptable) {
        Forget(box);
        return;
      }
      box->setProperty(kRefusedText, text);
      box->setProperty(kRefusedValue, ValueOf(box));
    });
    const auto taken = [box] {
      const QVariant kept = box->property(kRefusedValue);
      if (kept.isValid() && kept.toDouble() != ValueOf(box)) Forget(box);
    };
    if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) QObject::connect(d, &QDoubleSpinBox::valueChanged, box, taken);
    if (auto* i = qobject_cast<QSpinBox*>(box)) QObject::connect(i, &QSpinBox::valueChanged, box, taken);
    // The editing ending on a text the box could not take (the keyboard
    // going elsewhere, after a refusal too) shows the value before it; the
    // text OK refuses stays in sight instead.
    QObject::connect(box, &QAbstractSpinBox::editingFinished, edit, [box, edit] {
      const QVariant typed = box->property(kRefusedText);
      if (typed.isValid() && edit->text() != typed.toString()) edit->setText(typed.toString());
    });
  }
}

QString SpinBoxRefusal(QWidget* dialog, QAbstractSpinBox** refusedBox) {
  for (QAbstractSpinBox* box : dialog->findChildren<QAbstractSpinBox*>()) {
    const QVariant typed = box->property(kRefusedText);
    if (!typed.isValid() || !box->isEnabled()) continue;
    const QString text = typed.toString();
    const bool whole = qobject_cast<QSpinBox*>(box) != nullptr;
    const QString refusal = FieldTextRefusal(SpinBoxLabel(box), text, RangeOf(box), whole);
    if (refusal.isEmpty()) {
      // A value of the range the box could not show as typed.
      const double value = NumberOfText(text).value_or(ValueOf(box));
      Forget(box);
      if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) d->setValue(value);
      if (auto* i = qobject_cast<QSpinBox*>(box)) i->setValue(int(value));
      continue;
    }
    // The dialog keeps what was typed, still refused. The box gives up the
    // focus first: leaving it later (for the message) would put its value
    // back over the text.
    if (box->hasFocus()) box->clearFocus();
    if (QLineEdit* edit = box->findChild<QLineEdit*>()) edit->setText(text);
    if (refusedBox) *refusedBox = box;
    return refusal;
  }
  return QString();
}

bool HoldsRefusedText(const QAbstractSpinBox* box) { return box && box->property(kRefusedText).isValid(); }

#include "gui/SpinBoxRefusals.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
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

// The label naming a spin box: the one whose buddy it is, else the label
// placed just left of it on the same row, else its object name.
QString SpinBoxLabel(const QAbstractSpinBox* box) {
  const QWidget* window = box->window();
  const QList<QLabel*> labels = window->findChildren<QLabel*>();
  for (const QLabel* label : labels)
    if (label->buddy() == box) return label->text().remove('&').trimmed().remove(QRegularExpression(":$"));
  const QLabel* nearest = nullptr;
  int gap = 0;
  for (const QLabel* label : labels) {
    if (label->parentWidget() != box->parentWidget() || label->text().trimmed().isEmpty()) continue;
    const QRect l = label->geometry(), b = box->geometry();
    if (l.right() > b.left() || l.bottom() < b.top() || l.top() > b.bottom()) continue;
    if (!nearest || b.left() - l.right() < gap) nearest = label, gap = b.left() - l.right();
  }
  if (nearest) return nearest->text().remove('&').trimmed();
  return box->objectName();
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
  }
}

QString SpinBoxRefusal(QWidget* dialog) {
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
    return refusal;
  }
  return QString();
}

bool HoldsRefusedText(const QAbstractSpinBox* box) { return box && box->property(kRefusedText).isValid(); }

#include "gui/SpinBoxRefusals.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVariant>

#include "gui/DialogFieldText.h"

namespace {

constexpr const char* kRefusedText = "quorinRefusedSpinBoxText";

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

}  // namespace

void FollowSpinBoxTyping(QWidget* dialog) {
  for (QAbstractSpinBox* box : dialog->findChildren<QAbstractSpinBox*>()) {
    QLineEdit* edit = box->findChild<QLineEdit*>();
    if (!edit) continue;
    QObject::connect(edit, &QLineEdit::textEdited, box, [box](const QString& text) {
      QString copy = text;
      int position = 0;
      const bool takes = box->validate(copy, position) == QValidator::Acceptable;
      box->setProperty(kRefusedText, takes ? QVariant() : QVariant(text));
    });
    const auto forget = [box] { box->setProperty(kRefusedText, QVariant()); };
    if (auto* d = qobject_cast<QDoubleSpinBox*>(box)) QObject::connect(d, &QDoubleSpinBox::valueChanged, box, forget);
    if (auto* i = qobject_cast<QSpinBox*>(box)) QObject::connect(i, &QSpinBox::valueChanged, box, forget);
  }
}

QString SpinBoxRefusal(QWidget* dialog) {
  QString refusal;
  for (QAbstractSpinBox* box : dialog->findChildren<QAbstractSpinBox*>()) {
    const QVariant typed = box->property(kRefusedText);
    if (!typed.isValid()) continue;
    box->setProperty(kRefusedText, QVariant());
    if (!refusal.isEmpty() || !box->isEnabled()) continue;
    const QString text = typed.toString();
    const QString label = SpinBoxLabel(box);
    const QString cleaned = text.trimmed().remove(box->property("suffix").toString());
    refusal = NumberOfText(cleaned) ? OutOfRangeMessage(label, text, RangeOf(box))
                                    : NotANumberMessage({0, label.toUtf8().constData()}, text);
  }
  return refusal;
}

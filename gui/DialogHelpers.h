#pragma once
// Small pieces shared by the application's dialogs and panels that build
// their forms in code. For source files only.

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QToolButton>

#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "gui/DialogFieldText.h"

// A label at a fixed place, 20 pixels high unless asked otherwise.
inline QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h = 20) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(x, y, w, h);
  return label;
}

// A checkable 30 x 30 palette tool button, exclusive among its siblings and
// taking the focus by click only, whose picture shows its state.
inline QToolButton* PaletteToolButton(QWidget* parent, const char* name, const char* off, const char* on) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(30, 30);
  button->setCheckable(true);
  button->setAutoExclusive(true);
  button->setFocusPolicy(Qt::ClickFocus);
  QIcon icon;
  icon.addFile(QString::fromLatin1(off), QSize(), QIcon::Normal, QIcon::Off);
  icon.addFile(QString::fromLatin1(on), QSize(), QIcon::Normal, QIcon::On);
  button->setIcon(icon);
  button->setIconSize(QSize(24, 24));
  return button;
}

// An empty text field at a fixed place, 22 pixels high.
inline QLineEdit* AddField(QWidget* parent, const char* name, int x, int y, int w) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(name);
  field->setGeometry(x, y, w, 22);
  return field;
}

// A number in the shorter of fixed and exponent form with the given
// significant digits.
inline QString General(double v, int digits = 6) { return QString::number(v, 'g', digits); }

// A number above 0 typed into a field (read as NumberOfText reads it); false
// for 0, a negative number, or text that is no number.
inline bool ReadPositiveNumber(const QString& text, double& value) {
  const std::optional<double> number = NumberOfText(text);
  value = number.value_or(0.0);
  return number && *number > 0.0;
}

// The check of a field that takes a number above 0 when its dialog is
// accepted: true when it holds one and the value can be used (usable, for a
// value that depends on more than the field); otherwise the refusal goes to
// the user and false keeps the dialog open.
inline bool PositiveFieldAccepted(const QLineEdit* field, const QString& refusal, bool usable = true) {
  double value = 0.0;
  if (ReadPositiveNumber(field->text(), value) && usable) return true;
  PutMessage(refusal);
  return false;
}

// The nearest integer, halves away from zero: slider positions and pixels.
inline int Nearest(double v) { return int(std::lround(v)); }

// An image of type 'stkI' that belongs to an image stack.
inline bool IsStackImage(TImage* image) {
  return image->GetType() == FourCharCode("stkI") && image->mImageStack != nullptr;
}

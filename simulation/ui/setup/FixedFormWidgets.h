#pragma once
// Widgets of the option dialogs laid out at fixed places, as their forms
// give them: made with their text (or empty), named for the tests and the
// dialog responder, and placed on the parent; the OK/Cancel box likewise.
// Also what several of those dialogs share beyond building: a line edit
// found by name and a font at a point size.

#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QWidget>

namespace fixed_form {

template <class W>
W* Make(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* w = new W(text, parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

// A W made without text, named and placed likewise.
template <class W>
W* Placed(QWidget* parent, const char* name, const QRect& where) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(where);
  return widget;
}

// OK and Cancel at the form's place, accepting and rejecting the dialog.
inline QDialogButtonBox* OkCancel(QDialog* dialog, QRect geometry) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(geometry);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The dialog's line edit named name; null when the form has none.
inline QLineEdit* FieldNamed(const QDialog* dialog, const char* name) {
  return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// The widget's font at the given point size.
inline QFont PointFont(const QWidget* widget, int points) {
  QFont font = widget->font();
  font.setPointSize(points);
  return font;
}

}  // namespace fixed_form

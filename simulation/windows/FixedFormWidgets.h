#pragma once
// Widgets of the option dialogs laid out at fixed places, as their forms
// give them: made with their text, named for the tests and the dialog
// responder, and placed on the parent; the OK/Cancel box likewise.

#include <QDialog>
#include <QDialogButtonBox>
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

// OK and Cancel at the form's place, accepting and rejecting the dialog.
inline QDialogButtonBox* OkCancel(QDialog* dialog, QRect geometry) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(geometry);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace fixed_form

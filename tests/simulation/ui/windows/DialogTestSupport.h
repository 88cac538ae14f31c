#pragma once
// Finding a dialog's widgets by object name and acting on them, shared by
// the dialog tests. A widget that is looked up and missing is a test
// failure.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>

namespace dialog_test {

// The child widget of that type and object name.
template <typename W>
W* Child(QWidget& parent, const char* name) {
  W* widget = parent.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

template <typename W>
W* Child(QWidget* parent, const char* name) {
  return Child<W>(*parent, name);
}

// The line edit of that object name.
inline QLineEdit* Field(QWidget& dialog, const char* name) { return Child<QLineEdit>(dialog, name); }
inline QLineEdit* Field(QWidget* dialog, const char* name) { return Child<QLineEdit>(*dialog, name); }

// The text of the line edit of that object name.
inline QString FieldText(QWidget& parent, const char* name) { return Child<QLineEdit>(parent, name)->text(); }
inline QString FieldText(QWidget* parent, const char* name) { return Child<QLineEdit>(*parent, name)->text(); }

// The text of the line edit of that object name, else of the label of that
// name; "<none>" when there is neither.
inline QString ShownText(QWidget& dialog, const char* name) {
  if (auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(name))) return field->text();
  auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QString("<none>");
}

// Selects the text of the line edit of that object name and types over it
// key by key.
inline void TypeInto(QWidget& dialog, const char* name, const QString& text) {
  auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(field, nullptr) << name;
  field->selectAll();
  QTest::keyClicks(field, text);
}

// Clicks OK in the dialog's "buttonBox".
inline void PressOk(QWidget& dialog) {
  Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

}  // namespace dialog_test

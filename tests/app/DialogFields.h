#pragma once
// The line edits of a dialog, found by object name, for the dialog tests.

#include <QDialog>
#include <QLineEdit>
#include <QString>

inline QLineEdit* Field(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(name); }
inline QString Text(QDialog& d, const char* name) { return Field(d, name)->text(); }

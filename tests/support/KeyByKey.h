#pragma once
// Typing into a line edit as a user does: the field's whole text selected
// and the new one typed over it key by key, each key one edit that the
// field's textEdited reports (a test that sets the whole text at once
// never shows what the prefixes of a number do).

#include <QLineEdit>
#include <QString>
#include <QTest>

inline void TypeKeyByKey(QLineEdit* field, const QString& text) {
  field->selectAll();
  QTest::keyClicks(field, text);
}

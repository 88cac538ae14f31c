#pragma once
// Writing the text of a result table: the bytes as they are (LF line ends,
// labels already in Latin-1), through a temporary file, so that a failed
// write leaves an older file untouched. False when the file could not be
// written.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

inline bool WriteTableText(const QString& path, const QByteArray& bytes) {
  if (path.isEmpty()) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

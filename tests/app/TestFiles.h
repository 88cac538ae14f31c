#pragma once
// Writing the files a test reads back.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes the bytes as the whole file (a failure when it cannot be opened).
inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

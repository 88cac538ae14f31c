#pragma once
// This process's memory as the system counts it, for tests of how much a
// step keeps resident.

#include <QByteArray>
#include <QFile>

#include <cstring>

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or -1.
inline long StatusKilobytes(const char* key) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
  return -1;
}

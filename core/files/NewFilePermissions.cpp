#include "core/files/NewFilePermissions.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include "core/Platform.h"

namespace {

// Reading the mask through umask(2) sets it for a moment: done once, at
// the first call, and only where the kernel does not report it.
int creationMask() {
  static const int mask = [] {
    const int reported = ReportedCreationMask();
    if (reported >= 0) return reported;
    const mode_t previous = ::umask(022);
    ::umask(previous);
    return int(previous);
  }();
  return mask;
}

} // namespace

QFileDevice::Permissions NewFilePermissions() {
  const int mode = 0666 & ~creationMask();
  QFileDevice::Permissions p;
  if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
  if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
  if (mode & 0040) p |= QFileDevice::ReadGroup;
  if (mode & 0020) p |= QFileDevice::WriteGroup;
  if (mode & 0004) p |= QFileDevice::ReadOther;
  if (mode & 0002) p |= QFileDevice::WriteOther;
  return p;
}

QFileDevice::Permissions ReplacementFilePermissions(const QString& path) {
  if (const QFileDevice::Permissions earlier = QFile::permissions(path)) return earlier;
  return NewFilePermissions();
}

#pragma once
// A folder whose disk is full while fill() is in force, for the tests of
// writes that must report failure. The disk is a 1 MiB tmpfs mounted over a
// temporary folder where the system allows it (root with mount rights);
// elsewhere a file-size limit of 256 bytes (RLIMIT_FSIZE, with SIGXFSZ
// ignored) stands for it, so a test writes more than that.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

class FullDisk {
public:
  FullDisk() {
    mPath = mDir.filePath(QStringLiteral("disk"));
    QDir().mkpath(mPath);
    mMounted = ::mount("tmpfs", QFile::encodeName(mPath).constData(), "tmpfs", 0, "size=1m") == 0;
  }
  ~FullDisk() {
    if (mMounted) ::umount2(QFile::encodeName(mPath).constData(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  QString path() const { return mPath; }
  bool mounted() const { return mMounted; }
  // Leaves no free byte (tmpfs) or lowers the file-size limit to 256 bytes.
  void fill() {
    if (mMounted) {
      QFile filler(mPath + QStringLiteral("/filler"));
      filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size()) {
      }
      while (filler.write(block.constData(), 1) == 1) {
      }
      return;
    }
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &mSaved);
    rlimit r = mSaved;
    r.rlim_cur = 256;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  void release() {
    if (mMounted)
      QFile::remove(mPath + QStringLiteral("/filler"));
    else
      setrlimit(RLIMIT_FSIZE, &mSaved);
  }

private:
  QTemporaryDir mDir;
  QString mPath;
  bool mMounted = false;
  rlimit mSaved{};
};

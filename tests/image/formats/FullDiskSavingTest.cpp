// Every writer, onto a full disk and into read-only places: the save reports
// failure, the file that was there stays byte for byte, no temporary file is
// left, and an image keeps its path and its modified flag.
//
// The full disk is the fixture of tests/support/FullDisk.h.
// Read-only folders and files are tried as an unprivileged user: the test
// switches its effective user to nobody when it runs as root (root may
// write anything), and skips with a message when it cannot.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <hdf5.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageWriters.h"
#include "image/hdf5/HDFImageWriters.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/FullDisk.h"

namespace {

// A small image (well under Qt's 16 KiB write buffer, so that only the final
// flush meets the full disk), modified and recorded as read from path.
std::unique_ptr<TImage> ModifiedImage(const QString& path) {
  auto image = std::make_unique<TImage>(24, 20, FloatData, nullptr, 90.0f);
  for (int i = 0; i < 24 * 20; ++i) image->GetArray()->data[i] = float(i % 37) * 0.5f;
  image->SetFilePath(path);
  image->SetName(QStringLiteral("saved"));
  image->mModified = true;
  return image;
}

// One writer: the file name it writes and the save, true when it reported success.
struct Writer {
  const char* name;
  const char* file;
  std::function<bool(const QString& path)> save;
};

// The image saves check the image's record after a failure too.
bool SaveImage(const QString& path, ImageFileType kind) {
  auto image = ModifiedImage(path);
  QString target = path;
  const bool ok = image->DoSaveAs(target, kind, false);
  EXPECT_TRUE(ok || (image->mModified && image->mFilePath == path)) << "the image lost its record";
  return ok;
}

std::vector<Writer> Writers() {
  std::vector<Writer> w;
  const std::pair<const char*, ImageFileType> kinds[] = {
      {"a8.tif", kGray8TiffFile}, {"a16.tif", kGray16TiffFile}, {"af.tif", kFloatTiffFile}, {"a.mrc", kMRCFile},
      {"a.ebn", kEBNFile},        {"a.raw", kBinaryFloatFile},  {"a.dat", kMALFile},      {"a.hdf", kHDFFile},
      {"a.mat", kMATLABFile}};
  for (const auto& [file, kind] : kinds)
    w.push_back({file, file, [kind = kind](const QString& p) { return SaveImage(p, kind); }});
  w.push_back({"stack", "stack.mrc", [](const QString& p) {
                 TImageStack stack;
                 for (int k = 0; k < 3; ++k) stack.AddImage(ModifiedImage(QString()).release());
                 return stack.Save(p);
               }});
  w.push_back({"volume", "volume.mrc", [](const QString& p) {
                 TImage3D volume(16, 16, 8, RealArraySpace, 90.0f);
                 for (int64_t i = 0; i < volume.array->FloatCount(); ++i) volume.array->data[i] = float(i % 11);
                 return volume.Save(p);
               }});
  w.push_back({"MAT append", "append.mat", [](const QString& p) {
                 auto image = ModifiedImage(p);
                 image->SetName(QStringLiteral("added"));
                 return appendToMATLABfile(image.get(), p);
               }});
  return w;
}

// The file that stands at the target before the save: for the MAT-file
// append a real MAT-file, else bytes no writer makes.
QByteArray PlaceOldFile(const Writer& w, const QString& path) {
  if (QLatin1String(w.name) == QLatin1String("MAT append")) {
    auto image = ModifiedImage(path);
    image->SetName(QStringLiteral("first"));
    EXPECT_TRUE(SaveAsMATLABfile(image.get(), path));
  } else {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'o') + QByteArray(w.name));
  }
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

QByteArray Contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(FullDiskSaving, EveryWriterFailsAndKeepsTheOldFile) {
  FullDisk disk;
  if (!disk.mounted()) std::printf("No tmpfs could be mounted: a file-size limit stands for the full disk\n");
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const QString path = disk.path() + QLatin1Char('/') + QLatin1String(w.file);
    const QByteArray old = PlaceOldFile(w, path);
    CapturingMessageSink sink;
    disk.fill();
    const bool saved = w.save(path);
    disk.release();
    EXPECT_FALSE(saved);
    EXPECT_EQ(Contents(path), old);
    QStringList left = QDir(disk.path()).entryList(QDir::Files);
    left.removeAll(QStringLiteral("filler"));
    EXPECT_EQ(left, QStringList{QLatin1String(w.file)}) << "a temporary file was left";
    QFile::remove(path);
  }
  // With room on the disk the same saves succeed.
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    const QString path = disk.path() + QLatin1Char('/') + QLatin1String(w.file);
    PlaceOldFile(w, path);
    EXPECT_TRUE(w.save(path));
    QFile::remove(path);
  }
}

// Runs body with the effective user nobody (as root) or as this user;
// false when root cannot become nobody.
bool AsUnprivilegedUser(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return true;
  }
  if (setegid(65534) != 0) return false;
  if (seteuid(65534) != 0) {
    setegid(0);
    return false;
  }
  body();
  seteuid(0);
  setegid(0);
  return true;
}

TEST(FullDiskSaving, ReadOnlyFoldersAndFilesAreRefusedAndKeepTheOldFile) {
  QTemporaryDir dir;
  QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
  const QString folder = dir.filePath(QStringLiteral("read-only"));
  const QString open = dir.filePath(QStringLiteral("open"));
  QDir().mkpath(folder);
  QDir().mkpath(open);
  struct Target {
    QString path;
    QByteArray old;
    const Writer* writer;
  };
  const std::vector<Writer> writers = Writers();
  std::vector<Target> targets;
  for (const Writer& w : writers) {
    // A file in a read-only folder, and a read-only file in a writable one.
    for (const QString& place : {folder, open}) {
      const QString path = place + QLatin1Char('/') + QLatin1String(w.file);
      targets.push_back({path, PlaceOldFile(w, path), &w});
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
  }
  QFile::setPermissions(folder, QFileDevice::Permissions(0x5555));
  QFile::setPermissions(open, QFileDevice::Permissions(0x7777));
  CapturingMessageSink sink;
  const bool ran = AsUnprivilegedUser([&] {
    for (const Target& t : targets) {
      SCOPED_TRACE(t.path.toStdString());
      EXPECT_FALSE(t.writer->save(t.path));
      EXPECT_EQ(Contents(t.path), t.old);
      EXPECT_FALSE(QFile::exists(t.path + QStringLiteral(".writing")));
    }
    // A new file in the read-only folder is refused as well.
    EXPECT_FALSE(SaveImage(folder + QStringLiteral("/new.tif"), kFloatTiffFile));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/new.tif")));
  });
  QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
  if (!ran) GTEST_SKIP() << "running as root without the right to switch to the user nobody";
}

// A write that fails midway through an HDF5 or MAT-file (the file-size
// limit lets the first KiB through, the image needs 16 KiB) must leave the
// HDF5 library with nothing open: a later save and read go on as usual, and
// the library's clean-up when the program quits (exit, not _exit) finds
// nothing to trouble it. Each kind runs in a child of its own, which must end
// with exit code 0; a crash at exit fails it. Meant to run under
// AddressSanitizer as well.
TEST(FullDiskSaving, AFailedHDF5SaveLeavesTheLibrarySafeToUseAndToQuit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<const char*, std::function<bool(TImage*, const QString&)>> kinds[] = {
      {"a.hdf", [](TImage* im, const QString& p) { return SaveAsHDFfile(im, p); }},
      {"a.mat", [](TImage* im, const QString& p) { return SaveAsMATLABfile(im, p); }},
      {"append.mat", [](TImage* im, const QString& p) { return appendToMATLABfile(im, p); }}};
  for (const auto& [file, save] : kinds) {
    SCOPED_TRACE(file);
    EXPECT_EXIT(
        {
          QTemporaryDir dir;
          const QString path = dir.filePath(QLatin1String(file));
          TImage first(8, 8, FloatData, nullptr, 90.0f);
          first.SetName(QStringLiteral("first"));
          if (!SaveAsMATLABfile(&first, path)) std::_Exit(2);
          const QByteArray old = Contents(path);
          TImage image(64, 64, FloatData, nullptr, 90.0f);
          for (int i = 0; i < 64 * 64; ++i) image.GetArray()->data[i] = float(i % 101);
          image.SetName(QStringLiteral("added"));
          std::signal(SIGXFSZ, SIG_IGN);
          rlimit saved{};
          getrlimit(RLIMIT_FSIZE, &saved);
          rlimit low = saved;
          low.rlim_cur = 1024 + old.size();
          setrlimit(RLIMIT_FSIZE, &low);
          const bool failedSave = save(&image, path);
          setrlimit(RLIMIT_FSIZE, &saved);
          if (failedSave || Contents(path) != old) std::_Exit(3);
          // The library is still usable: nothing of the failed write is open
          // and the same save now succeeds and reads back.
          const unsigned kinds = H5F_OBJ_FILE | H5F_OBJ_DATASET | H5F_OBJ_GROUP | H5F_OBJ_ATTR;
          if (const ssize_t open = H5Fget_obj_count(H5F_OBJ_ALL, kinds); open != 0) {
            std::fprintf(stderr, "%zd HDF5 objects open after the failed save\n", open);
            std::_Exit(4);
          }
          if (!save(&image, path)) std::_Exit(5);
          const hid_t f = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT);
          if (f < 0 || H5Fclose(f) < 0) std::_Exit(6);
          std::exit(0);  // through the library's clean-up at exit
        },
        ::testing::ExitedWithCode(0), "");
  }
}

} // namespace

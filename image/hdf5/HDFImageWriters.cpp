#include "image/hdf5/HDFImageWriters.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <H5Cpp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/formats/ImageWriters.h"
#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFProbe.h"

namespace {

constexpr hsize_t kMATUserBlock = 512;

// The identifiers a write opens, closed in the reverse order of opening
// (attributes, datasets and dataspaces before their group, everything before
// the file) with every close checked. The file is opened with the strong
// close degree, so closing it closes anything left over.
//
// The library builds the file in memory (the core driver without a backing
// store) and this program writes the finished bytes itself: a file the
// library cannot close (its last flush failing on a full disk) stays open
// inside it and crashes its clean-up at exit, so the library never meets the
// disk's failures. Every failure path closes every identifier.
class HDFWriteHandles {
public:
  HDFWriteHandles() = default;
  HDFWriteHandles(const HDFWriteHandles&) = delete;
  HDFWriteHandles& operator=(const HDFWriteHandles&) = delete;
  ~HDFWriteHandles() { closeAll(); }
  // Keeps an identifier with its close function; a negative one marks failure.
  hid_t keep(hid_t id, herr_t (*close)(hid_t)) {
    if (id < 0)
      mOk = false;
    else
      mIds.push_back({id, close});
    return id;
  }
  void check(herr_t status) {
    if (status < 0) mOk = false;
  }
  bool ok() const { return mOk; }
  // Closes what was kept after id (not id itself).
  void closeAfter(hid_t id) {
    while (!mIds.empty() && mIds.back().first != id) {
      const auto [last, close] = mIds.back();
      mIds.pop_back();
      if (close(last) < 0) mOk = false;
    }
  }
  // Closes everything; false when anything failed, the closes included.
  bool closeAll() {
    while (!mIds.empty()) {
      const auto [id, close] = mIds.back();
      mIds.pop_back();
      if (close(id) < 0) mOk = false;
    }
    return mOk;
  }

private:
  std::vector<std::pair<hid_t, herr_t (*)(hid_t)>> mIds;
  bool mOk = true;
};

// A file access list for a file held in memory, closed with the strong degree.
hid_t memoryFileAccess(HDFWriteHandles& h) {
  const hid_t access = h.keep(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
  if (access < 0) return -1;
  h.check(H5Pset_fapl_core(access, 1 << 20, false));
  h.check(H5Pset_fclose_degree(access, H5F_CLOSE_STRONG));
  return h.ok() ? access : -1;
}

// Creates the file (with a user block of userBlock bytes) in memory; the name
// only names it.
hid_t createFile(HDFWriteHandles& h, const QString& path, hsize_t userBlock) {
  const hid_t create = h.keep(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
  const hid_t access = memoryFileAccess(h);
  if (!h.ok()) return -1;
  if (userBlock > 0) h.check(H5Pset_userblock(create, userBlock));
  if (!h.ok()) return -1;
  return h.keep(H5Fcreate(HDFFileNameBytes(path).constData(), H5F_ACC_TRUNC, create, access), H5Fclose);
}

// Opens the file at path into memory for adding to it; the file on the disk
// is not changed.
hid_t openFileInMemory(HDFWriteHandles& h, const QString& path) {
  const hid_t access = memoryFileAccess(h);
  if (access < 0) return -1;
  return h.keep(H5Fopen(HDFFileNameBytes(path).constData(), H5F_ACC_RDWR, access), H5Fclose);
}

// The signature that starts the HDF5 superblock.
const QByteArray& hdf5Signature() {
  static const QByteArray signature("\x89HDF\r\n\x1a\n", 8);
  return signature;
}

// Closes everything the write opened and gives the bytes of the finished
// file; false (everything closed all the same) when anything failed. A file
// with a user block gets userBlock there (cut or padded with zeros to the
// block's size): the library's image of a file may leave its user block out.
bool finishFile(HDFWriteHandles& h, hid_t file, QByteArray* bytes, const QByteArray& userBlock = {}) {
  if (file >= 0 && h.ok()) {
    h.closeAfter(file);
    hsize_t blockSize = 0;
    if (h.ok()) {
      const hid_t create = h.keep(H5Fget_create_plist(file), H5Pclose);
      if (create >= 0) h.check(H5Pget_userblock(create, &blockSize));
      h.closeAfter(file);
    }
    if (h.ok()) h.check(H5Fflush(file, H5F_SCOPE_LOCAL));
    const ssize_t size = h.ok() ? H5Fget_file_image(file, nullptr, 0) : -1;
    if (size > 0 && size <= ssize_t(INT32_MAX) - ssize_t(blockSize) && blockSize <= (1u << 20)) {
      bytes->resize(qsizetype(size));
      h.check(H5Fget_file_image(file, bytes->data(), size_t(size)) == size ? 0 : -1);
      if (h.ok() && blockSize > 0) {
        QByteArray block = userBlock.left(qsizetype(blockSize));
        block.append(QByteArray(qsizetype(blockSize) - block.size(), '\0'));
        if (bytes->startsWith(hdf5Signature()))
          bytes->prepend(block);
        else if (bytes->mid(qsizetype(blockSize), 8) == hdf5Signature())
          bytes->replace(0, block.size(), block);
        else
          h.check(-1);
      }
    } else {
      h.check(-1);
    }
  }
  const bool ok = h.closeAll() && file >= 0;
  if (!ok) bytes->clear();
  return ok;
}

void writeStringAttribute(HDFWriteHandles& h, hid_t owner, const char* name, const QString& value) {
  if (!h.ok()) return;
  const hid_t type = h.keep(H5Tcopy(H5T_C_S1), H5Tclose);
  if (type < 0) return;
  h.check(H5Tset_size(type, H5T_VARIABLE));
  const hid_t space = h.keep(H5Screate(H5S_SCALAR), H5Sclose);
  if (!h.ok()) return;
  const hid_t attribute = h.keep(H5Acreate2(owner, name, type, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if (attribute < 0) return;
  const QByteArray text = value.toUtf8();
  const char* p = text.constData();
  h.check(H5Awrite(attribute, type, &p));
}

// A dataset of the given type and dimensions holding values.
hid_t writeDataset(HDFWriteHandles& h, hid_t owner, const char* name, hid_t type, int rank, const hsize_t* dims,
                   const void* values) {
  if (!h.ok()) return -1;
  const hid_t space = h.keep(H5Screate_simple(rank, dims, nullptr), H5Sclose);
  if (space < 0) return -1;
  const hid_t data = h.keep(H5Dcreate2(owner, name, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
  if (data < 0) return -1;
  h.check(H5Dwrite(data, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values));
  return data;
}

// Sends what is written to the disk; false when the system reports a
// failure (a full disk, a lost file server).
bool flushAndSync(QFile& f) {
  if (!f.flush() || f.error() != QFileDevice::NoError) return false;
  return ::fsync(f.handle()) == 0 || errno == EINVAL || errno == EROFS;
}

// The file is written beside the target and renamed over it at the end, so a
// failure never leaves a damaged file where a good one was. build makes the
// file's bytes (in memory) from the temporary path it is given and returns
// false on failure (every identifier closed); with startFromTarget the target
// is first copied there (to add to it). The bytes are then written over the
// temporary file by this program. A read-only target is refused. The message
// names the kind of file.
bool writeThroughTemporary(const QString& path, const char* kind,
                           const std::function<bool(const QString&, QByteArray*)>& build, bool startFromTarget = false) {
  H5::Exception::dontPrint();
  const QString temporary = path + QStringLiteral(".writing");
  bool ok = ImageFileTargetIsWritable(path);
  if (ok) {
    QFile::remove(temporary);
    if (startFromTarget) ok = QFile::copy(path, temporary);
  }
  QByteArray bytes;
  try {
    if (ok) ok = build(temporary, &bytes);
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    ok = false;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok) {
    // The complete file reaches the disk before it replaces the old one.
    QFile written(temporary);
    ok = written.open(QIODevice::WriteOnly | QIODevice::Truncate) && written.write(bytes) == bytes.size() &&
         flushAndSync(written);
  }
  // rename replaces the target in one step: no moment without a file.
  if (ok) ok = std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
  if (!ok) {
    QFile::remove(temporary);
    PutMessage(QStringLiteral("Error writing the %1 file %2").arg(QLatin1String(kind), path));
  }
  return ok;
}

// The pixels in column order, element (x, y) at x * height + y; pairs for
// complex images.
std::vector<float> columnOrder(const float* pixels, int width, int height, bool complex) {
  const int n = complex ? 2 : 1;
  std::vector<float> v(size_t(width) * size_t(height) * size_t(n));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < n; ++c)
        v[(size_t(x) * size_t(height) + size_t(y)) * size_t(n) + size_t(c)] =
            pixels[(size_t(y) * size_t(width) + size_t(x)) * size_t(n) + size_t(c)];
  return v;
}

const float* pixelsOf(const TImage* image) {
  const TArray* a = image ? image->GetArray() : nullptr;
  return a ? a->data : nullptr;
}

// One MAT variable: the dataset and its "MATLAB_class" attribute.
void WriteMATLABVariable(HDFWriteHandles& h, hid_t file, const QString& name, const float* pixels, int width,
                         int height, bool complex) {
  const hsize_t dims[2] = {hsize_t(width), hsize_t(height)};
  const std::vector<float> values = columnOrder(pixels, width, height, complex);
  const QByteArray n = name.toUtf8();
  hid_t type = H5T_NATIVE_FLOAT;
  if (complex) {
    type = h.keep(H5Tcreate(H5T_COMPOUND, 2 * sizeof(float)), H5Tclose);
    if (type < 0) return;
    h.check(H5Tinsert(type, "real", 0, H5T_NATIVE_FLOAT));
    h.check(H5Tinsert(type, "imag", sizeof(float), H5T_NATIVE_FLOAT));
  }
  const hid_t data = writeDataset(h, file, n.constData(), type, 2, dims, values.data());
  if (data < 0 || !h.ok()) return;
  // MATLAB stores its class name as a fixed-length text.
  const hid_t classType = h.keep(H5Tcopy(H5T_C_S1), H5Tclose);
  if (classType < 0) return;
  h.check(H5Tset_size(classType, 6));
  const hid_t scalar = h.keep(H5Screate(H5S_SCALAR), H5Sclose);
  if (!h.ok()) return;
  const hid_t attribute = h.keep(H5Acreate2(data, "MATLAB_class", classType, scalar, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  if (attribute >= 0) h.check(H5Awrite(attribute, classType, "single"));
}

bool checkImage(const TImage* image) {
  if (!image || !pixelsOf(image) || image->Width() < 1 || image->Height() < 1) {
    PutMessage("There is no image data to write.");
    return false;
  }
  return true;
}

QString variableNameFor(const TImage* image) {
  const QString name = MATLABVariableName(image->GetName());
  if (name != image->GetName())
    Report(QStringLiteral("The image \"%1\" is written as the MATLAB variable %2\n").arg(image->GetName(), name));
  return name;
}

} // namespace

void HDFCalibrationOf(int32_t unit, float calibrationX, float calibrationY, QString* unitString, double calibration[2]) {
  switch (unit) {
  case kPixels:
    *unitString = QStringLiteral("px");
    calibration[0] = calibration[1] = 1.0;
    break;
  case kAngstrom:
    *unitString = QStringLiteral("nm");
    calibration[0] = double(calibrationX) * 0.1;
    calibration[1] = double(calibrationY) * 0.1;
    break;
  case kNanometer:
    *unitString = QStringLiteral("nm");
    calibration[0] = calibrationX;
    calibration[1] = calibrationY;
    break;
  default:
    *unitString = QStringLiteral("px");
    calibration[0] = calibration[1] = 0.0;
    break;
  }
}

QString MATLABVariableName(const QString& name) {
  QString out;
  for (QChar c : name) {
    const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    out += ok ? c : QLatin1Char('_');
  }
  if (out.isEmpty() || !out.at(0).isLetter()) out.prepend(QLatin1String("x"));
  return out.left(63);
}

QByteArray MATLABFileHeader() {
  const QString when = QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd MMM dd HH:mm:ss yyyy"));
  QByteArray text = QStringLiteral("MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: %1 HDF5 schema 1.00 .")
                        .arg(when)
                        .toLatin1()
                        .left(116);
  text += QByteArray(116 - text.size(), ' ');
  text += QByteArray(8, '\0');
  const uint16_t version = 0x0200;
  text += QByteArray(reinterpret_cast<const char*>(&version), 2);
  // The indicator reads "IM" when written on a little-endian host.
  const uint16_t endian = uint16_t('M') << 8 | uint16_t('I');
  text += QByteArray(reinterpret_cast<const char*>(&endian), 2);
  return text;
}

bool SaveHDFImageFile(const QString& path, const QString& groupName, const float* pixels, int width, int height,
                      bool complex, const QString& unitString, const double calibration[2]) {
  return writeThroughTemporary(path, "HDF5", [&](const QString& temporary, QByteArray* bytes) {
    HDFWriteHandles h;
    const hid_t file = createFile(h, temporary, 0);
    const hid_t group =
        file < 0 ? -1 : h.keep(H5Gcreate2(file, groupName.toUtf8().constData(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
    if (group >= 0) {
      const hsize_t dims[3] = {hsize_t(height), hsize_t(width), 2};
      writeDataset(h, group, "data", H5T_NATIVE_FLOAT, complex ? 3 : 2, dims, pixels);
      writeStringAttribute(h, group, "data_order", QStringLiteral("row-major"));
      writeStringAttribute(h, group, "unit", QStringLiteral("intensity"));
      writeStringAttribute(h, group, "calibration_unit", unitString.isEmpty() ? QStringLiteral("px") : unitString);
      const hsize_t two = 2;
      writeDataset(h, group, "calibration", H5T_NATIVE_DOUBLE, 1, &two, calibration);
    }
    return finishFile(h, file, bytes);
  });
}

bool SaveAsHDFfile(TImage* image, const QString& path) {
  if (!checkImage(image)) return false;
  QString unit;
  double calibration[2];
  HDFCalibrationOf(image->mCalibrationUnit, image->mCalibrationX, image->mCalibrationY, &unit, calibration);
  if (image->mCalibrationUnit != kPixels && calibration[0] == 0.0)
    Report(QStringLiteral("%1 keeps no calibration of the image: an HDF5 image file holds lengths in nm, and its "
                          "calibration in %2 is written as 0, 0 px\n")
               .arg(QFileInfo(path).fileName(), QLatin1String(image->mUnitStringX)));
  QString base = QFileInfo(path).completeBaseName();
  if (base.isEmpty()) base = QStringLiteral("image");
  return SaveHDFImageFile(path, QLatin1Char('/') + base, pixelsOf(image), image->Width(), image->Height(),
                          image->IsComplex(), unit, calibration);
}

bool SaveAsMATLABfile(TImage* image, const QString& path) {
  if (!checkImage(image)) return false;
  return writeThroughTemporary(path, "MATLAB", [&](const QString& temporary, QByteArray* bytes) {
    HDFWriteHandles h;
    const hid_t file = createFile(h, temporary, kMATUserBlock);
    if (file >= 0)
      WriteMATLABVariable(h, file, variableNameFor(image), pixelsOf(image), image->Width(), image->Height(),
                          image->IsComplex());
    // The MAT-file header fills the start of the user block.
    return finishFile(h, file, bytes, MATLABFileHeader());
  });
}

bool appendToMATLABfile(TImage* image, const QString& path) {
  if (!checkImage(image)) return false;
  H5::Exception::dontPrint();
  const QString name = variableNameFor(image);
  // The file is opened here only after the probe child has examined it.
  if (QString error; !ProbeHDFFile(path, &error)) {
    PutMessage(error);
    return false;
  }
  // Whether the variable exists is asked of the file as it stands.
  bool exists = false;
  {
    HDFWriteHandles h;
    const hid_t access = h.keep(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    if (access >= 0) h.check(H5Pset_fclose_degree(access, H5F_CLOSE_STRONG));
    const hid_t file = h.ok() ? h.keep(H5Fopen(HDFFileNameBytes(path).constData(), H5F_ACC_RDONLY, access), H5Fclose) : -1;
    if (file < 0) {
      h.closeAll();
      PutMessage(QStringLiteral("Error adding the image to the MATLAB file %1").arg(path));
      return false;
    }
    exists = H5Lexists(file, name.toUtf8().constData(), H5P_DEFAULT) > 0;
  }
  if (exists) {
    PutMessage(QStringLiteral("The MATLAB file %1 already holds a variable named %2; the image was not added.")
                   .arg(path, name));
    return false;
  }
  // The variable is added to a copy, which replaces the file when complete.
  return writeThroughTemporary(
      path, "MATLAB",
      [&](const QString& temporary, QByteArray* bytes) {
        // The user block (the MAT-file header) is kept as it is.
        QFile copy(temporary);
        const QByteArray start = copy.open(QIODevice::ReadOnly) ? copy.read(1 << 20) : QByteArray();
        HDFWriteHandles h;
        const hid_t file = openFileInMemory(h, temporary);
        if (file >= 0)
          WriteMATLABVariable(h, file, name, pixelsOf(image), image->Width(), image->Height(), image->IsComplex());
        return finishFile(h, file, bytes, start);
      },
      true);
}

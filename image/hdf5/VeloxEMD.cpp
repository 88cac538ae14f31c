#include "image/hdf5/VeloxEMD.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <hdf5.h>

#include <algorithm>
#include <cmath>

#include "image/TImage.h"
#include "image/formats/CalibrationUnits.h"
#include "image/hdf5/HDFInspectorData.h"

namespace {

// The metadata of one frame are small; anything larger is not metadata.
constexpr hsize_t kMaxMetadataBytes = 16u << 20;

// Closes an HDF5 identifier when it goes out of scope.
class VeloxHandle {
public:
  VeloxHandle(hid_t id, herr_t (*close)(hid_t)) : mId(id), mClose(close) {}
  ~VeloxHandle() {
    if (mId >= 0) mClose(mId);
  }
  VeloxHandle(const VeloxHandle&) = delete;
  VeloxHandle& operator=(const VeloxHandle&) = delete;
  hid_t get() const { return mId; }
  bool ok() const { return mId >= 0; }

private:
  hid_t mId;
  herr_t (*mClose)(hid_t);
};

// Opens the file read-only with the library's error printing off.
hid_t openFile(const QString& path) {
  hid_t file = -1;
  H5E_BEGIN_TRY { file = H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY, H5P_DEFAULT); }
  H5E_END_TRY;
  return file;
}

bool isGroup(hid_t location, const char* path) {
  htri_t exists = 0;
  H5E_BEGIN_TRY { exists = H5Lexists(location, path, H5P_DEFAULT); }
  H5E_END_TRY;
  if (exists <= 0) return false;
  H5O_info_t info;
  herr_t status = -1;
  H5E_BEGIN_TRY { status = H5Oget_info_by_name(location, path, &info, H5P_DEFAULT); }
  H5E_END_TRY;
  return status >= 0 && info.type == H5O_TYPE_GROUP;
}

// The names of the members of a group, in the order of their names.
QStringList memberNames(hid_t location, const char* path) {
  QStringList names;
  hid_t g = -1;
  H5E_BEGIN_TRY { g = H5Gopen2(location, path, H5P_DEFAULT); }
  H5E_END_TRY;
  if (g < 0) return names;
  VeloxHandle owned(g, H5Gclose);
  H5G_info_t info;
  if (H5Gget_info(g, &info) < 0) return names;
  for (hsize_t i = 0; i < info.nlinks && i < 100000; ++i) {
    char name[1024] = {0};
    ssize_t n = -1;
    H5E_BEGIN_TRY { n = H5Lget_name_by_idx(g, ".", H5_INDEX_NAME, H5_ITER_INC, i, name, sizeof(name), H5P_DEFAULT); }
    H5E_END_TRY;
    if (n > 0 && n < ssize_t(sizeof(name))) names << QString::fromUtf8(name, int(n));
  }
  return names;
}

// A number given as a JSON number or as text.
double jsonNumber(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = v.toString().toDouble(&ok);
  return ok ? d : 0.0;
}

// The JSON text of frame 0 in a "Metadata" dataset: a uint8 array of (bytes,
// frames) or of (bytes), or a string; empty when there is none.
QByteArray metadataText(hid_t setGroup) {
  hid_t d = -1;
  H5E_BEGIN_TRY { d = H5Dopen2(setGroup, "Metadata", H5P_DEFAULT); }
  H5E_END_TRY;
  if (d < 0) return {};
  VeloxHandle dataset(d, H5Dclose);
  VeloxHandle space(H5Dget_space(d), H5Sclose);
  VeloxHandle type(H5Dget_type(d), H5Tclose);
  if (!space.ok() || !type.ok()) return {};
  const int rank = H5Sget_simple_extent_ndims(space.get());
  if (rank < 1 || rank > 2 || H5Tget_class(type.get()) != H5T_INTEGER || H5Tget_size(type.get()) != 1) return {};
  hsize_t dims[2] = {0, 1};
  H5Sget_simple_extent_dims(space.get(), dims, nullptr);
  if (dims[0] == 0 || dims[1] == 0 || dims[0] > kMaxMetadataBytes || dims[1] > kMaxMetadataBytes / dims[0]) return {};
  std::vector<uint8_t> bytes(size_t(dims[0] * dims[1]));
  herr_t status = -1;
  H5E_BEGIN_TRY { status = H5Dread(d, H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()); }
  H5E_END_TRY;
  if (status < 0) return {};
  // Column 0 (frame 0): every dims[1]-th byte, up to the first zero.
  QByteArray text;
  for (hsize_t i = 0; i < dims[0]; ++i) {
    const uint8_t c = bytes[size_t(i * dims[1])];
    if (c == 0) break;
    text += char(c);
  }
  return text;
}

// Sets the calibration of an image from the set's JSON metadata, when they
// give a pixel size in a unit this program knows, and its title: the
// detector that recorded it ("HAADF", "DF4").
void calibrateFromMetadata(const QByteArray& json, DecodedImage& im) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) return;
  const QJsonObject result = doc.object().value(QLatin1String("BinaryResult")).toObject();
  im.title = result.value(QLatin1String("Detector")).toString().trimmed();
  const QJsonObject size = result.value(QLatin1String("PixelSize")).toObject();
  const double width = jsonNumber(size.value(QLatin1String("width")));
  const double height = jsonNumber(size.value(QLatin1String("height")));
  CalibrationUnitConversion x, y;
  if (!(width > 0) || !std::isfinite(width) || !ConvertCalibrationUnit(result.value(QLatin1String("PixelUnitX")).toString(), x))
    return;
  im.calibrated = true;
  im.unitCode = x.unitCode;
  im.samplingX = float(width * x.factor);
  const bool sameY = height > 0 && std::isfinite(height) &&
                     ConvertCalibrationUnit(result.value(QLatin1String("PixelUnitY")).toString(), y) && y.unitCode == x.unitCode;
  im.samplingY = sameY ? float(height * y.factor) : im.samplingX;
}

// A complex number as HDF5 writers store it: a compound of two numbers of one
// class, the real and the imaginary part.
bool isComplexType(hid_t type) {
  if (H5Tget_class(type) != H5T_COMPOUND || H5Tget_nmembers(type) != 2) return false;
  const H5T_class_t first = H5Tget_member_class(type, 0), second = H5Tget_member_class(type, 1);
  return first == second && (first == H5T_FLOAT || first == H5T_INTEGER);
}

// The text of a dataset holding one string (variable or fixed length), as
// the acquisition program keeps its JSON records; empty for anything else.
QByteArray stringDataset(hid_t location, const QByteArray& path) {
  hid_t d = -1;
  H5E_BEGIN_TRY { d = H5Dopen2(location, path.constData(), H5P_DEFAULT); }
  H5E_END_TRY;
  if (d < 0) return {};
  VeloxHandle dataset(d, H5Dclose);
  VeloxHandle space(H5Dget_space(d), H5Sclose);
  VeloxHandle type(H5Dget_type(d), H5Tclose);
  if (!space.ok() || !type.ok() || H5Tget_class(type.get()) != H5T_STRING ||
      H5Sget_simple_extent_npoints(space.get()) != 1)
    return {};
  QByteArray text;
  herr_t status = -1;
  if (H5Tis_variable_str(type.get()) > 0) {
    VeloxHandle memory(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(memory.get(), H5T_VARIABLE);
    char* value = nullptr;
    H5E_BEGIN_TRY { status = H5Dread(d, memory.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &value); }
    H5E_END_TRY;
    if (status >= 0 && value) text = QByteArray(value, int(qstrnlen(value, kMaxMetadataBytes)));
    if (status >= 0) H5Dvlen_reclaim(memory.get(), space.get(), H5P_DEFAULT, &value);
  } else {
    const size_t size = H5Tget_size(type.get());
    if (size == 0 || size > kMaxMetadataBytes) return {};
    QByteArray bytes(int(size), '\0');
    H5E_BEGIN_TRY { status = H5Dread(d, type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()); }
    H5E_END_TRY;
    if (status >= 0) text = bytes.left(int(qstrnlen(bytes.constData(), size)));
  }
  return text;
}

// The JSON records of a group of the acquisition program's records
// ("/Operations/MathematicsOperation", ...), by their paths.
QHash<QString, QJsonObject> jsonRecords(hid_t file, const QByteArray& group) {
  QHash<QString, QJsonObject> records;
  for (const QString& id : memberNames(file, group.constData())) {
    const QByteArray path = group + '/' + id.toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(stringDataset(file, path));
    if (doc.isObject()) records.insert(QString::fromUtf8(path), doc.object());
  }
  return records;
}

// The titles the acquisition program shows its image sets under, by the
// sets' paths. A set an operation made is named after the operation: a
// detector's signal after the detector ("DF4-A"), the difference of two
// segments after their letters ("B-D"), the integrated DPC image "iDPC"
// (its filtered version "Filtered iDPC") and the DPC vector image "DPC".
// Another set shown in a display takes the display's label. The detector
// in a set's own metadata names only the detector as a whole ("DF4").
QHash<QString, QString> resultTitles(hid_t file) {
  QHash<QString, QString> titles;
  const auto text = [](const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); };
  const auto displays = jsonRecords(file, "/Presentation/Displays/ImageDisplay");
  for (const QJsonObject& d : displays) {
    const QJsonObject display = d.value(QLatin1String("display")).toObject();
    const QString label = QUrl::fromPercentEncoding(text(display, "label").toUtf8());
    if (!label.trimmed().isEmpty()) titles.insert(text(d, "dataPath"), label.trimmed());
  }
  const auto inputs = jsonRecords(file, "/Operations/StemInputOperation");
  for (const QJsonObject& o : inputs)
    if (!text(o, "detector").trimmed().isEmpty()) titles.insert(text(o, "dataPath"), text(o, "detector").trimmed());
  for (const QJsonObject& o : jsonRecords(file, "/Operations/DpcOperation"))
    titles.insert(text(o, "dataPath"), QStringLiteral("DPC"));
  for (const QJsonObject& o : jsonRecords(file, "/Operations/SurfaceReconstructionOperation")) {
    const bool filtered = text(o, "enableFilter") == QLatin1String("true");
    titles.insert(text(o, "dataPath"), filtered ? QStringLiteral("Filtered iDPC") : QStringLiteral("iDPC"));
    if (o.contains(QLatin1String("unfilteredDataPath")))
      titles.insert(text(o, "unfilteredDataPath"), QStringLiteral("iDPC"));
  }
  // A difference of two detector segments: the segments' letters, the
  // first input's first.
  const auto operations = jsonRecords(file, "/Operations/MathematicsOperation");
  for (auto op = operations.cbegin(); op != operations.cend(); ++op) {
    if (text(*op, "mathematicsMode") != QLatin1String("Subtraction")) continue;
    QString segment[2];
    for (const QJsonObject& in : inputs)
      for (const QJsonValue& out : in.value(QLatin1String("outputs")).toArray()) {
        const QJsonObject link = out.toObject();
        const int index = text(link, "inputIndex").toInt();
        if (text(link, "operation") == op.key() && (index == 0 || index == 1))
          segment[index] = text(in, "detector").section(QLatin1Char('-'), -1).trimmed();
      }
    if (!segment[0].isEmpty() && !segment[1].isEmpty())
      titles.insert(text(*op, "dataPath"), segment[0] + QLatin1Char('-') + segment[1]);
  }
  titles.remove(QString());
  return titles;
}

class VeloxReader {
public:
  VeloxReader(hid_t file, const QString& name, VeloxDecodedFile& out) : mFile(file), mName(name), mOut(out) {}

  void Run() {
    mOut.sourceFormat = HDFSourceFormat;
    mTitles = resultTitles(mFile);
    for (const QString& kind : memberNames(mFile, "/Data")) {
      const QByteArray kindPath = QByteArrayLiteral("/Data/") + kind.toUtf8();
      if (!isGroup(mFile, kindPath.constData())) continue;
      // Texts the acquisition program keeps beside the data (notes, reports)
      // are no data: they are passed over without a word.
      if (kind == QLatin1String("Text")) continue;
      for (const QString& id : memberNames(mFile, kindPath.constData())) {
        const QByteArray setPath = kindPath + '/' + id.toUtf8();
        if (kind == QLatin1String("Image")) {
          // A set that cannot be read is refused alone; the others are kept.
          const QString refusal = readImageSet(setPath);
          if (!refusal.isEmpty()) mOut.refused << refusal;
        } else {
          mOut.refused << refusalName(kind, QString::fromUtf8(setPath)) + QStringLiteral(" is not read");
        }
      }
    }
    if (mOut.images.empty()) {
      mOut.Fail(mOut.refused.isEmpty() ? QStringLiteral("Error reading EMD file %1: it holds no image").arg(mName)
                                       : VeloxRefusalMessage(mName, mOut.refused));
      return;
    }
    mOut.stack = true; // the frames of a set form its stack
    mOut.ok = true;
  }

  // What a result that is not read is, by its kind.
  static QString refusalName(const QString& kind, const QString& path) {
    if (kind == QLatin1String("SpectrumStream")) return QStringLiteral("the spectrum stream %1").arg(path);
    return QStringLiteral("the %1 result %2").arg(kind, path);
  }

private:
  // One image set: its frames as images of one record. Returns why the set
  // is not read (a clause naming it), or an empty text when it was read.
  QString readImageSet(const QByteArray& setPath) {
    const QString where = QString::fromUtf8(setPath);
    hid_t g = -1;
    H5E_BEGIN_TRY { g = H5Gopen2(mFile, setPath.constData(), H5P_DEFAULT); }
    H5E_END_TRY;
    if (g < 0) return QStringLiteral("the image set %1 cannot be opened").arg(where);
    VeloxHandle group(g, H5Gclose);
    hid_t d = -1;
    H5E_BEGIN_TRY { d = H5Dopen2(g, "Data", H5P_DEFAULT); }
    H5E_END_TRY;
    if (d < 0) return QStringLiteral("the image set %1 has no dataset Data").arg(where);
    VeloxHandle dataset(d, H5Dclose);
    VeloxHandle space(H5Dget_space(d), H5Sclose);
    VeloxHandle type(H5Dget_type(d), H5Tclose);
    if (!space.ok() || !type.ok()) return QStringLiteral("the data of %1 cannot be read").arg(where);
    const H5T_class_t typeClass = H5Tget_class(type.get());
    if (isComplexType(type.get()))
      return QStringLiteral("the image set %1 is not read: its values are complex (a Fourier transform or a "
                            "phase image), and complex image sets are not read")
          .arg(where);
    if (typeClass != H5T_INTEGER && typeClass != H5T_FLOAT)
      return QStringLiteral("the data of %1 are not numbers").arg(where);
    // Only the number types the inspector shows.
    if (QString why; !HDFReadableNumbers(type.get(), nullptr, nullptr, &why))
      return QStringLiteral("the image set %1 is not read: %2").arg(where, why);
    const int rank = H5Sget_simple_extent_ndims(space.get());
    if (rank < 2 || rank > 3) return QStringLiteral("the data of %1 have %2 dimensions").arg(where).arg(rank);
    hsize_t dims[3] = {0, 0, 1};
    H5Sget_simple_extent_dims(space.get(), dims, nullptr);
    const int64_t rows = int64_t(dims[0]), columns = int64_t(dims[1]), frames = int64_t(dims[2]);
    if (frames < 1 || !PixelCountFits(columns, rows) || dims[0] > uint64_t(INT32_MAX) || dims[1] > uint64_t(INT32_MAX) ||
        dims[2] > 32767)
      return QStringLiteral("the data of %1 have the invalid size %2 x %3 x %4").arg(where).arg(rows).arg(columns).arg(frames);
    if (!DecodedPagesFit(columns, rows, frames, false))
      return QStringLiteral("the image set %1 is too large for the memory of this computer").arg(where);
    // The whole set at once, converted to float by the library; then frame
    // by frame (frames vary fastest in the file).
    const size_t pixels = size_t(rows * columns);
    std::vector<float> all(pixels * size_t(frames));
    herr_t status = -1;
    H5E_BEGIN_TRY { status = H5Dread(d, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, all.data()); }
    H5E_END_TRY;
    if (status < 0) return QStringLiteral("the data of %1 cannot be read").arg(where);

    DecodedImage calibration;
    calibrateFromMetadata(metadataText(g), calibration);
    calibration.title = mTitles.value(where, calibration.title);
    const int32_t record = mRecord++;
    for (int64_t k = 0; k < frames; ++k) {
      DecodedImage im;
      im.Allocate(int32_t(columns), int32_t(rows), false);
      for (size_t p = 0; p < pixels; ++p) im.pixels[p] = all[p * size_t(frames) + size_t(k)];
      im.fileType = FloatData;
      im.calibrated = calibration.calibrated;
      im.unitCode = calibration.unitCode;
      im.samplingX = calibration.samplingX;
      im.samplingY = calibration.samplingY;
      im.title = calibration.title;
      im.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(mName).arg(columns).arg(rows);
      im.record = record;
      mOut.images.push_back(std::move(im));
    }
    return {};
  }

  hid_t mFile;
  QString mName;
  VeloxDecodedFile& mOut;
  int32_t mRecord = 0;
  QHash<QString, QString> mTitles;
};

} // namespace

QString VeloxRefusalMessage(const QString& fileName, const QStringList& refused) {
  return QStringLiteral("Error reading EMD file %1: %2").arg(fileName, refused.join(QStringLiteral("; ")));
}

bool IsVeloxEMDFile(const QString& path) {
  const hid_t f = openFile(path);
  if (f < 0) return false;
  VeloxHandle file(f, H5Fclose);
  return isGroup(f, "/Data") && (isGroup(f, "/Data/Image") || isGroup(f, "/Data/SpectrumStream"));
}

VeloxDecodedFile DecodeVeloxEMDFile(const QString& path) {
  VeloxDecodedFile out;
  const QString name = QFileInfo(path).fileName();
  const hid_t f = openFile(path);
  if (f < 0) {
    out.Fail(QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?").arg(path));
    return out;
  }
  VeloxHandle file(f, H5Fclose);
  try {
    VeloxReader(f, name, out).Run();
  } catch (const std::bad_alloc&) {
    out.Fail(OutOfMemoryMessage(name));
  }
  return out;
}

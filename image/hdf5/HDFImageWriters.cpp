#include "image/hdf5/HDFImageWriters.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <H5Cpp.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/hdf5/HDFFileContent.h"

namespace {

constexpr hsize_t kMATUserBlock = 512;

void writeStringAttribute(H5::H5Object& owner, const char* name, const QString& value) {
  const H5::StrType type(H5::PredType::C_S1, H5T_VARIABLE);
  H5::Attribute a = owner.createAttribute(name, type, H5::DataSpace(H5S_SCALAR));
  a.write(type, H5std_string(value.toUtf8().constData()));
}

// The file is written beside the target and renamed over it at the end, so a
// failure never leaves a damaged file where a good one was. write makes the
// file at the temporary path it is given and returns false or throws on
// failure; the message names the kind of file.
bool writeThroughTemporary(const QString& path, const char* kind, const std::function<bool(const QString&)>& write) {
  H5::Exception::dontPrint();
  const QString temporary = path + QStringLiteral(".writing");
  bool ok = false;
  try {
    ok = write(temporary);
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
  }
  if (ok) ok = (!QFile::exists(path) || QFile::remove(path)) && QFile::rename(temporary, path);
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
void WriteMATLABVariable(H5::H5File& file, const QString& name, const float* pixels, int width, int height,
                         bool complex) {
  const hsize_t dims[2] = {hsize_t(width), hsize_t(height)};
  H5::DataSpace space(2, dims);
  const std::vector<float> values = columnOrder(pixels, width, height, complex);
  const QByteArray n = name.toUtf8();
  H5::DataSet ds;
  if (complex) {
    H5::CompType type(2 * sizeof(float));
    type.insertMember("real", 0, H5::PredType::NATIVE_FLOAT);
    type.insertMember("imag", sizeof(float), H5::PredType::NATIVE_FLOAT);
    ds = file.createDataSet(n.constData(), type, space);
    ds.write(values.data(), type);
  } else {
    ds = file.createDataSet(n.constData(), H5::PredType::NATIVE_FLOAT, space);
    ds.write(values.data(), H5::PredType::NATIVE_FLOAT);
  }
  // MATLAB stores its class name as a fixed-length text.
  const H5::StrType classType(H5::PredType::C_S1, 6);
  H5::Attribute a = ds.createAttribute("MATLAB_class", classType, H5::DataSpace(H5S_SCALAR));
  a.write(classType, "single");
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
  return writeThroughTemporary(path, "HDF5", [&](const QString& temporary) {
    H5::H5File file(HDFFileNameBytes(temporary).constData(), H5F_ACC_TRUNC);
    H5::Group group = file.createGroup(groupName.toUtf8().constData());
    const hsize_t dims[3] = {hsize_t(height), hsize_t(width), 2};
    H5::DataSpace space(complex ? 3 : 2, dims);
    H5::DataSet data = group.createDataSet("data", H5::PredType::NATIVE_FLOAT, space);
    data.write(pixels, H5::PredType::NATIVE_FLOAT);
    writeStringAttribute(group, "data_order", QStringLiteral("row-major"));
    writeStringAttribute(group, "unit", QStringLiteral("intensity"));
    writeStringAttribute(group, "calibration_unit", unitString.isEmpty() ? QStringLiteral("px") : unitString);
    const hsize_t two = 2;
    H5::DataSet cal = group.createDataSet("calibration", H5::PredType::NATIVE_DOUBLE, H5::DataSpace(1, &two));
    cal.write(calibration, H5::PredType::NATIVE_DOUBLE);
    file.close();
    return true;
  });
}

bool SaveAsHDFfile(TImage* image, const QString& path) {
  if (!checkImage(image)) return false;
  QString unit;
  double calibration[2];
  HDFCalibrationOf(image->mCalibrationUnit, image->mCalibrationX, image->mCalibrationY, &unit, calibration);
  QString base = QFileInfo(path).completeBaseName();
  if (base.isEmpty()) base = QStringLiteral("image");
  return SaveHDFImageFile(path, QLatin1Char('/') + base, pixelsOf(image), image->Width(), image->Height(),
                          image->IsComplex(), unit, calibration);
}

bool SaveAsMATLABfile(TImage* image, const QString& path) {
  if (!checkImage(image)) return false;
  return writeThroughTemporary(path, "MATLAB", [&](const QString& temporary) {
    {
      H5::FileCreatPropList create;
      create.setUserblock(kMATUserBlock);
      H5::H5File file(HDFFileNameBytes(temporary).constData(), H5F_ACC_TRUNC, create);
      WriteMATLABVariable(file, variableNameFor(image), pixelsOf(image), image->Width(), image->Height(),
                          image->IsComplex());
      file.close();
    }
    // The MAT-file header fills the start of the user block.
    QFile f(temporary);
    const QByteArray header = MATLABFileHeader();
    return f.open(QIODevice::ReadWrite) && f.write(header) == header.size();
  });
}

bool appendToMATLABfile(TImage* image, const QString& path) {
  if (!checkImage(image)) return false;
  H5::Exception::dontPrint();
  const QByteArray fileName = HDFFileNameBytes(path);
  try {
    H5::H5File file(fileName.constData(), H5F_ACC_RDWR);
    const QString name = variableNameFor(image);
    if (H5Lexists(file.getId(), name.toUtf8().constData(), H5P_DEFAULT) > 0) {
      PutMessage(QStringLiteral("The MATLAB file %1 already holds a variable named %2; the image was not added.")
                     .arg(path, name));
      return false;
    }
    WriteMATLABVariable(file, name, pixelsOf(image), image->Width(), image->Height(), image->IsComplex());
    file.close();
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    PutMessage(QStringLiteral("Error adding the image to the MATLAB file %1").arg(path));
    return false;
  }
  return true;
}

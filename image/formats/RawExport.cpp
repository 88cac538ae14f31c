#include "image/formats/RawExport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/formats/ReadFailureMessages.h"

namespace {

struct RawExportRow {
  unsigned int code;
  ImageDataType type;
};
constexpr RawExportRow kRawExportRows[] = {
    {FourCharCode("1Bsn"), Int8Data},   {FourCharCode("1BUs"), UInt8Data}, {FourCharCode("2Bsn"), Int16Data},
    {FourCharCode("2BUs"), UInt16Data}, {FourCharCode("4Bsn"), Int32Data}, {FourCharCode("4BUs"), UInt32Data},
    {FourCharCode("4BFl"), FloatData},  {FourCharCode("8BCm"), ComplexFloatData}};

} // namespace

bool RawExportTypeOfCode(unsigned int code, ImageDataType& type) {
  for (const RawExportRow& row : kRawExportRows)
    if (row.code == code) {
      type = row.type;
      return true;
    }
  return false;
}

QString ProposedRawExportPath(const TImage& image) {
  QString folder = QSettings().value("images/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString name = image.GetName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  QString base = dot >= 0 ? name.left(dot) : name;
  if (base.isEmpty()) base = QStringLiteral("untitled");
  return folder + QLatin1Char('/') + base + QStringLiteral("%1x%2.raw").arg(image.mWidth).arg(image.mHeight);
}

bool WriteRawExport(TImage& image, QString path, ImageDataType type) {
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".raw");
  if (image.Export(path, type, false)) return true;
  ReportFileFailure(QStringLiteral("Error writing %1: the raw data could not be written").arg(path));
  return false;
}

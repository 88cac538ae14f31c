// Export Raw Data As: the window's whole image written without header in a
// chosen number type (TImage::Export scales integer types that the values
// would not fill or would overflow, and clamps what still falls outside).

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/formats/ReadFailureMessages.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

struct RawExportRow {
  unsigned int code;
  ImageDataType type;
};
constexpr RawExportRow kRawExportRows[] = {
    {FourCharCode("1Bsn"), Int8Data},   {FourCharCode("1BUs"), UInt8Data}, {FourCharCode("2Bsn"), Int16Data},
    {FourCharCode("2BUs"), UInt16Data}, {FourCharCode("4Bsn"), Int32Data}, {FourCharCode("4BUs"), UInt32Data},
    {FourCharCode("4BFl"), FloatData},  {FourCharCode("8BCm"), ComplexFloatData}};

const RawExportRow* RowOf(unsigned int code) {
  for (const RawExportRow& row : kRawExportRows)
    if (row.code == code) return &row;
  return nullptr;
}

// The proposed file: the last image folder, the image's name up to its last
// dot (or "untitled") and its size, as in scan512x256.raw.
QString ProposedExportPath(const TImage& image) {
  QString folder = QSettings().value("images/opendirectory").toString();
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString name = image.GetName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  QString base = dot >= 0 ? name.left(dot) : name;
  if (base.isEmpty()) base = QStringLiteral("untitled");
  return folder + QLatin1Char('/') + base + QStringLiteral("%1x%2.raw").arg(image.mWidth).arg(image.mHeight);
}

} // namespace

bool RawExportTypeOfCode(unsigned int code, ImageDataType& type) {
  const RawExportRow* row = RowOf(code);
  if (row) type = row->type;
  return row != nullptr;
}

void ExportRawDataOf(QWidget* parent, TImage& image, ImageDataType type) {
  QString path = ChooseRawExportFile(parent, ProposedExportPath(image));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".raw");
  if (!image.Export(path, type, false))
    ReportFileFailure(QStringLiteral("Error writing %1: the raw data could not be written").arg(path));
}

bool TImageWindow::handleRawExportCommand(unsigned int code) {
  const RawExportRow* row = RowOf(code);
  if (!row) return false;
  exportRawData(row->type);
  return true;
}

bool TImageWindow::rawExportCommandStatus(unsigned int code, bool& enabled) {
  const RawExportRow* row = RowOf(code);
  if (!row) return false;
  // Plain and simulated images and the shown image of a stack; the complex
  // type for complex images only.
  const ImageWindowState s = StateOf(*this);
  enabled = (s.plain || s.stack) && (s.complex == (row->type == ComplexFloatData));
  return true;
}

void TImageWindow::exportRawData(ImageDataType type) {
  if (mImage) ExportRawDataOf(this, *mImage, type);
}

void TImageWindow::doExportAs1ByteSigned() { exportRawData(Int8Data); }
void TImageWindow::doExportAs1ByteUnsigned() { exportRawData(UInt8Data); }
void TImageWindow::doExportAs2ByteSigned() { exportRawData(Int16Data); }
void TImageWindow::doExportAs2ByteUnsigned() { exportRawData(UInt16Data); }
void TImageWindow::doExportAs4ByteSigned() { exportRawData(Int32Data); }
void TImageWindow::doExportAs4ByteUnsigned() { exportRawData(UInt32Data); }
void TImageWindow::doExportAs4ByteReal() { exportRawData(FloatData); }
void TImageWindow::doExportAs8ByteComplex() { exportRawData(ComplexFloatData); }

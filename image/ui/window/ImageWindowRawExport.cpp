// Export Raw Data As of the image window: the window's whole image through
// the export every window that shows an image uses (gui/RawExportDialog.h).

#include "gui/RawExportDialog.h"
#include "image/TImage.h"
#include "image/formats/RawExport.h"
#include "image/ui/window/ImageWindowStates.h"
#include "image/ui/window/TImageWindow.h"

bool TImageWindow::handleRawExportCommand(unsigned int code) {
  ImageDataType type;
  if (!RawExportTypeOfCode(code, type)) return false;
  exportRawData(type);
  return true;
}

bool TImageWindow::rawExportCommandStatus(unsigned int code, bool& enabled) {
  ImageDataType type;
  if (!RawExportTypeOfCode(code, type)) return false;
  // Plain and simulated images and the shown image of a stack; the complex
  // type for complex images only.
  const ImageWindowState s = StateOf(*this);
  enabled = (s.plain || s.stack) && (s.complex == (type == ComplexFloatData));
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

#pragma once
// File > Export Raw Data As for any window that shows an image (image and
// graph windows): the file dialog, and the export that asks it and writes
// the image (image/formats/RawExport.h).

#include <QString>

#include <cstdint>
#include <functional>

enum ImageDataType : int32_t;
class QWidget;
class TImage;

// The Export Raw Data dialog, starting at the proposed path: the chosen
// file, empty when cancelled. An installed chooser answers in its place
// (tests); an empty one puts the dialog back.
QString ChooseRawExportFile(QWidget* parent, const QString& proposed);
using RawExportFileChooser = std::function<QString(QWidget* parent, const QString& proposed)>;
void SetRawExportFileChooser(RawExportFileChooser chooser);

// Asks for the file (proposing the last image folder, the image's name and
// its size) and writes the whole image there without header in the type.
void ExportRawDataOf(QWidget* parent, TImage& image, ImageDataType type);

#pragma once
// Save Window and Print of the 3-D windows: the current frame written as a PNG, TIFF
// or JPEG file. The suggested name is the window title after its first ':'
// in the folder of "images/opendirectory" (only read); a suffix the user
// types (.png, .tif, .tiff, .jpg, .jpeg) decides the format, else the chosen
// filter does and its extension is added. The file is written through a
// temporary file beside it that replaces it only when the whole image is
// written; a failure says "Error writing" with the file's name.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The path the file dialog starts with.
QString SuggestedScreenPath(const QString& title);

struct ScreenFile {
  QString path;
  QByteArray format;  // "PNG", "TIFF" or "JPG"
};
// The file and format of a chosen name; none when neither its suffix nor
// the filter names a format.
std::optional<ScreenFile> ScreenFileFor(const QString& chosen, const QString& selectedFilter);

// Writes the frame; false, after the message, when the file could not be
// written (an existing file then stays as it was).
bool WriteScreenFile(const QImage& frame, const ScreenFile& file);

// Asks for the file ("Save Screen As"); empty when cancelled. Tests replace it.
using SaveScreenQuestion = QString (*)(QWidget* parent, const QString& suggested, QString* selectedFilter);
extern SaveScreenQuestion gSaveScreenQuestion;

// The whole command: asks, then grabs the frame and writes it. False when
// cancelled or not written.
bool SaveScreen(QWidget* window, const QString& title, const std::function<QImage()>& grab);

// ---- printing ----
class QPrinter;
// Lets the user set up the printer ("Print Document"); false when cancelled.
// Tests replace it.
using PrintQuestion = bool (*)(QPrinter& printer, QWidget* parent);
extern PrintQuestion gPrintQuestion;

// Prints the frame on one page, centred and scaled by the page against the
// reference size, into the target rectangle. False when cancelled.
bool PrintFrame(QWidget* parent, const std::function<QImage()>& grab, const std::function<QSize(const QImage&)>& reference,
                const std::function<QRect(const QImage&, QSize)>& target);

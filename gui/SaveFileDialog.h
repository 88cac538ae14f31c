#pragma once
// The program's save-file dialogs.

#include <QString>

class QPixmap;
class QWidget;

// Installs the program's save-file dialog as the chooser of ChooseSaveFile
// (core/numeric/SaveFileChooser.h): a modal file dialog in the current
// folder of scripts and dialogs, text files filtered for the kind 'TEXT';
// gShowingOpenFileDialog is set while it shows.
void InstallSaveFileDialog();

// The picture formats of "Save Window...".
inline constexpr const char* kSaveScreenFilters = "TIFF Image (*.tif);;PNG Image (*.png);;JPEG Image (*.jpg)";

// The "Save Window..." dialog of the windows: "Save Screen As" with the
// picture formats, starting at `start` (a folder, "/" and a proposed name),
// placed clear of the floating panels. Returns the chosen path, empty when
// the user cancelled, and the chosen format's filter in `filter`.
QString ChooseSaveScreenPath(QWidget* parent, const QString& start, QString* filter);
// The picture format ("PNG", "TIFF", "JPG") of one of those filters and its
// file suffix (".png", ".tif", ".jpg"); false for another text.
bool ScreenPictureFormat(const QString& filter, const char** format, const char** suffix);
// Writes a window's picture to path in the format; a failure is said in a
// message naming the file and the reason, and false returned.
bool WriteScreenPicture(const QPixmap& picture, const QString& path, const char* format);

// Places a top-level dialog that is not shown yet over its parent window,
// as the toolkit would, but right of the floating panels (tool palette,
// control window, info and image-control panels), below the menu bar strip
// and inside the screen, narrowing it when the room left is smaller: the
// panels stay on top and would hide its left part.
void PlaceClearOfFloatingPanels(QWidget* dialog);

#pragma once
// The open-file questions of the program: ChooseOpenFile for an image file
// and ChooseOpenTextFile for any file, each a modal dialog with a caption,
// a start folder and a filter. The application installs the dialog at
// start-up; tests install a chooser that answers at once. Without one every
// question is a cancel. Neither writes the folder chosen back to the
// settings. Interface thread only.

#include <QString>

#include <functional>

// Answers the chosen path, or an empty string for a cancel.
using OpenFileChooser = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;
// Installs the chooser and returns the one it replaces.
OpenFileChooser SetOpenFileChooser(OpenFileChooser chooser);

// "Open Image File", starting in the setting "images/opendirectory" (empty
// when absent). True with path set to the file chosen; a cancel leaves path.
bool ChooseOpenFile(QString& path);
// "Open File" for any file, starting in the folder of path when path is not
// empty, else in "images/opendirectory".
bool ChooseOpenTextFile(QString& path);
// The question with a caption, start folder and filter of the caller's own.
bool ChooseOpenFileIn(const QString& caption, const QString& folder, const QString& filter, QString& path);

#pragma once
// The save-file question of the program: a modal dialog with a prompt and a
// proposed file name, whose four-character kind chooses the filter and
// extension ('TEXT' for text files). The application installs the dialog at
// start-up; tests install a chooser that answers at once. Without one every
// question is a cancel.

#include <QString>

#include <functional>

// Answers the chosen path, or an empty string for a cancel.
using SaveFileChooser = std::function<QString(const QString& prompt, const QString& proposedName, unsigned kind)>;
// Installs the chooser and returns the one it replaces.
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser);

// True with the chosen path when the user confirms, false on a cancel. The
// last argument (a creator code) is not used.
bool ChooseSaveFile(const char* prompt, const char* defaultName, QString& path, unsigned kind, unsigned creator = 0);

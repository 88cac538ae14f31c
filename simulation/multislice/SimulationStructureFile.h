#pragma once
// The question the simulation asks when it must write its structure file and
// has no path: the application installs a save dialog; without one (headless)
// nothing is written.

#include <QString>

#include <functional>

// Returns the chosen path, or an empty text when the user cancels.
using StructureFileChooser = std::function<QString(const QString& prompt, const QString& proposedPath)>;
// Installs the chooser; returns the previous one.
StructureFileChooser SetSaveStructureFileChooser(StructureFileChooser chooser);

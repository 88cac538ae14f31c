#pragma once
// Export As of the structure display window, as plain functions.

#include <QString>

class TCrystal;

// The file an export with the name filter writes: the chosen name when its
// suffix already contains the kind's ("cif", "xyz", "pdb"; letter case
// ignored), else the chosen base name in the chosen folder with the kind's
// suffix. Empty for a filter that names no kind. kind receives the kind.
QString ExportFilePath(const QString& chosen, const QString& filter, QString* kind);
// Writes the crystal as the kind; false (after the writer's message) when
// the file was not written.
bool ExportCrystal(TCrystal& crystal, QString path, const QString& kind);

#pragma once
// Opening a structure file into a new crystal: structure text (".at", also
// any suffix containing "at", such as ".dat"), XYZ, CIF and EMS files, the
// kind chosen by the first of "at", "xyz", "cif", "ems" that the suffix
// contains (letter case ignored). The folder of the file is remembered in
// the setting "simulation/opendirectory".

#include <QString>

class TCrystal;
class TCrystalObject;

// Asks for the file (through the installed CrystalUiFactory) and reads it;
// null when the user cancels or the file gives no crystal.
TCrystalObject* FromDocumentWithDialog();
// Reads the file; null, after telling the user why, when it gives no
// crystal. The crystal's name is the file name without folder and suffix.
TCrystalObject* CrystalFromStructureFile(const QString& path);
// The crystal of the first block with atom sites of a CIF file, read as
// CrystalFromStructureFile reads it and named after the block; null, with
// "file: reason" in the log, when the file gives none. The caller shows its
// own message and owns the crystal.
TCrystal* fromCIFfile(const QString& path);

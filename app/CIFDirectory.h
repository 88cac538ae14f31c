#pragma once
// The folder of CIF dictionaries in the user's application-data location,
// where the CIF readers and validators look for them: "ddl_core" (the DDL2
// dictionary) and "cif_mm.dic" (the PDBx/mmCIF dictionary), copied from the
// program's resource folder on disk (getResourcesPath).

#include <QString>

// The application-data location followed by "/cif" (no trailing slash).
QString cifDirectoryPath();

// Makes the folder when it is missing and copies every dictionary that it
// lacks from the resource folder (a dictionary deleted since is copied
// again), and every one older than the shipped file (a dictionary the
// package updated); an equal or newer copy is kept. A copy carries the
// shipped file's time. A failed copy is named in the log and leaves the old
// copy; start-up goes on.
void InitializeCIFDirectory();
// The same with the dictionaries taken from the given folder.
void InitializeCIFDirectory(const QString& resourceFolder);

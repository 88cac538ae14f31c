#pragma once
// Descriptions of CIF and PDB files in the log, read through the system's
// own readers (TCrystalStructureData with its crystal, PDBStructure). They
// stand in for opening such files in a structure document: the log window's
// loader calls them. Each writes its lines through Report and returns false,
// with the reason in failure, when the file is refused; the readers' own
// diagnostics are in the log before it.

#include <QString>

bool DescribeCifFile(const QString& path, QString* failure);
bool DescribePdbFile(const QString& path, QString* failure);

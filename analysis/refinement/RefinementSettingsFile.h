#pragma once
// The refinement settings file: the settings of gStructureRefinement as text
// lines of a key and a value, so that a later refinement of the same
// structure starts from the same atoms, constraints and comparison settings.

#include <QString>

// Writes gStructureRefinement to the path (through a temporary file, so a
// failed write keeps the old file). False without a global record (no file)
// or, after a message, when the file cannot be written.
bool saveRefinementParameters(const QString& path);

// Reads the file into a new record that replaces gStructureRefinement once
// the whole file has been read. A missing file, a bad count or token or an
// early end gives "Error reading ..." naming the item and false; the global
// is then kept as it was.
bool loadRefinementParameters(const QString& path);

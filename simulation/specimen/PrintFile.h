#pragma once
// The text report of the running calculation (".p_prnt" for potentials,
// ".m_prnt" for multislice runs, beside the structure file). One is open at
// a time, for the whole program; the simulation opens and closes it, and the
// potential driver, the multislice runs and the specimen write sections into
// it while it is open. Used on the interface thread only.

#include <QString>

class QFile;

// The open print file, or null.
extern QFile* gPrintFile;

// Writes the text (UTF-8) to the print file and the same text to the log;
// nothing at all when no print file is open.
void WritePrintText(const QString& text);

// Writes the text (UTF-8) to the print file only: detail that does not go to
// the log. Nothing when no print file is open.
void WritePrintFileOnly(const QString& text);

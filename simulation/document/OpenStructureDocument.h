#pragma once
// Opening a structure file as a document, for File > Open Structure File,
// the recent-file menu, the command line and files dropped on the program.
// The document goes to the display hook, which the structure display window
// installs; until one is installed the document is described in the log and
// released.

#include <QString>

class TQuorixDataObject;

// Takes the document (it owns it from then on).
using StructureDocumentDisplay = void (*)(TQuorixDataObject* document);
StructureDocumentDisplay SetStructureDocumentDisplay(StructureDocumentDisplay display);

// Opens the file; false after a message when it gave no document. XYZ and
// layered files are refused with a message until their readers exist.
bool OpenStructureDocument(const QString& path);

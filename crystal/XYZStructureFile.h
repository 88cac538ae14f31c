#pragma once
// XYZ files: a count line, a comment line (which may be missing), then one
// line per atom with a label (element symbol and an optional tag, Fe or O2)
// and x, y, z in Å. Read into a structure record in space group P 1 whose
// orthogonal cell is the box around the atoms with 2 Å on every side.
//
// Two readers: the record reader (TQuorixDataRec::InitializeFromXYZFile,
// labels of at most 7 characters, empty lines skipped) and the document
// reader below (labels up to 255 characters, lines starting with "#"
// skipped anywhere, an optional colour as red, green, blue fractions after
// the coordinates). Both refuse a count they cannot use and an element they
// do not know (D and T are hydrogen), and read a short file as far as it
// goes ("Found only 3 of 5 atoms"). Each failure shows one message.
//
// Interface thread only.

#include <QByteArray>

struct TQuorixDataRec;

// The document reader on the file's bytes; the record is re-initialised.
// False after a message.
bool ReadXYZDocumentText(const QByteArray& text, TQuorixDataRec& record);

// Atomic number of an element symbol of an XYZ or structure file (1..92;
// D and T are hydrogen), or -1.
int XYZElementNumber(const char* symbol);

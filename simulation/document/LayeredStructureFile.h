#pragma once
// The layered structure file (".lay", first line "Quorin Layered Structure
// File"): the common cell and g-max of a layered simulation, its layers
// (thickness, quoted path of the potential file, colour as red, green, blue
// fractions), the stacking sequence (30 numbers a line) and the microscope
// and calculation lines of the structure text file. An older layout, told
// apart by "Quorix" in the first line, names each layer's potential file
// without quotes, relative to the layered file's folder, and has no colours.
//
// The reader never trusts the text: counts are checked against the lines
// that follow, every sequence entry must name a defined layer, and a failure
// shows one message naming the item. Interface thread only.

#include <QByteArray>
#include <QString>

class TStackingInfo;
struct TQuorixDataRec;

// The bytes of a layered file. From the record: the cell (a, b, c and
// gamma; alpha and beta are written as 90), g-max, the microscope and
// calculation values. A null stacking writes no layers and no sequence.
QByteArray FormatLayeredStructureText(const TQuorixDataRec& values, const TStackingInfo* stacking,
                                      bool hasPhasePlate);

// Reads the NUL-terminated text of the file at filePath (whose folder
// resolves the old layout's layer names) into the record, which the caller
// has initialised, and the layers and sequence into stacking (emptied
// first). Marks the record layered, sets its mono-layer flag to 0. False
// after one message; the record then keeps what was read.
bool ReadLayeredStructureText(const char* text, const QString& filePath, TQuorixDataRec& record,
                              TStackingInfo& stacking);

// The path a layered file is written to: a suffix other than "lay" (letter
// case ignored) is replaced in the file name only.
QString LayeredStructureFilePath(const QString& path);

#pragma once
// The structure text file (".at", first line "Quorin Structure File"): one
// structure with the parameters of its multislice simulation, one record per
// line, written with printf-style formats and read back with scanf-style
// ones. Line groups in order: title; space group with "-h"/"-2"; cell;
// g-max and reciprocal-zone flag; zone axis; operator count and slicing;
// atom and type counts; one line per atom; the microscope; voltage; Laue
// circle centre; thickness; Pendellösung option and reflections; defocus;
// aperture; aperture and optic-axis centres; operator texts; then optional
// lines for the calculation state, vibration, absorption, mono-layer and
// minimum lens intensity.
//
// The reader never trusts the text: every count is checked against the
// lines that follow before anything is allocated, no text is copied past
// its field, and a failure shows one message naming the item ("Error
// reading the zone axis") and leaves the record invalid.
//
// Interface thread only (messages go through PutMessage).

#include <QByteArray>
#include <QString>

#include <cstdint>

class TCrystal;
struct TAtom;
struct TQuorixDataRec;

// The record reader (structure record) and the document reader (structure
// document) differ in a few details: the record reader removes atoms that
// repeat one at the same x, y on z = 0 and atoms without occupancy, and
// says "The file does not contain enough data" when the text ends before the
// voltage or the Laue-circle line; the document reader keeps every atom read.
enum class StructureTextReader { Record, Document };

// Reads the NUL-terminated text into the record, which the caller has set
// to its defaults. Returns record.valid.
bool ReadStructureText(const char* text, TQuorixDataRec& record, StructureTextReader reader);

// What the writer takes besides the record: the crystal that gives cell,
// space group, operators and atoms (null: the record's own), and whether the
// microscope has a phase plate (the long form of the microscope line).
struct StructureTextSource {
  const TQuorixDataRec* values = nullptr;
  const TCrystal* crystal = nullptr;
  bool hasPhasePlate = false;
  // False: the lines of the atoms are left out (their count stays).
  bool atomLines = true;
};

// The bytes of a structure text file. expanded: space group 1 with every
// atom of the unit cell (needs a crystal; the record's atoms otherwise).
QByteArray FormatStructureText(const StructureTextSource& source, bool expanded);

// A fingerprint of the fields of the atoms that the file's atom lines hold
// (type, element and tag, position, B, occupancy, colour, radius, and the
// order they are written in), whatever order the array holds them in: two
// arrays that give the same fingerprint give the same atom lines, unless by
// a chance of about 2^-64. Large arrays are looked through in parts.
uint64_t AtomLinesFingerprint(const TAtom* atoms, int n);

// Whether a record describes a phase plate: an inner radius not 0 and either
// a phase shift or two different radii.
bool RecordHasPhasePlate(const TQuorixDataRec& record);

// The path a structure text file is written to: a path whose suffix is not
// "at" (letter case ignored) becomes folder/base name.at.
QString StructureTextFilePath(const QString& path);

// Writes the bytes through a temporary file beside the target, which is
// replaced only when everything was written. A read-only existing file gives
// "You do not have the permission to modify existing file <path>", a file
// that cannot be opened "Error opening the file <name>", a failed write
// "Error writing the file <name>"; each is shown and false returned, with
// the old file left as it was.
// openFailure is the text before the file name when it cannot be opened.
bool WriteStructureBytes(const QString& path, const QByteArray& bytes,
                         const char* openFailure = "Error opening the file");

// The line groups that the layered structure file shares with this one:
// the microscope line (its name in double quotes), voltage, Laue-circle
// centre, thickness, Pendellösung option and reflections, defocus, aperture
// and the aperture and optic-axis centres. The reader takes them from
// *cursor on (empty lines skipped) and leaves *cursor after them; a failure
// shows its message and clears record.valid.
QByteArray FormatStructureTextOptics(const TQuorixDataRec& record, bool hasPhasePlate);
bool ReadStructureTextOptics(char** cursor, TQuorixDataRec& record);

#pragma once
// The files a crystal writes of itself (CrystalFiles.cpp: structure text,
// short CIF and mmCIF-style CIF; CrystalExchange.cpp: XYZ and PDB) and what
// they share: the suffix fix-up, which changes only the file name, and the
// file chooser the application installs for the writers that ask for a
// name. Every writer goes through a temporary file beside the target, so a
// failed save leaves an existing file as it was, and tells the user why.

#include <QByteArray>
#include <QString>
#include <functional>

class TCrystal;
class TMicroscope;
struct TQuorixDataRec;

// The path with the file name's suffix made `suffix` (letter case ignored
// when comparing): appended when the name has none, else the name's own
// suffix replaced. Folders named like files stay as they are.
QString WithFileSuffix(const QString& path, const QString& suffix);

// Asks for the name of a file to save (title, proposed path); an empty text
// means cancelled. Without a chooser installed nothing is asked and the
// writers that need a name report themselves cancelled.
using CrystalSaveFileChooser = std::function<QString(const QString& title, const QString& proposed)>;
void SetCrystalSaveFileChooser(CrystalSaveFileChooser chooser);

// The bytes of the two CIF files.
QByteArray FormatShortCIF(const TCrystal& crystal);
QByteArray FormatMmCIF(const TCrystal& crystal);
// A CIF data-block name for any crystal name: blanks and characters CIF
// does not allow become "_"; an empty name gives "crystal".
QByteArray CifBlockName(const char* name);
// A CIF value: bare when it can be, else quoted (or a text field).
QByteArray CifValue(const QByteArray& text);

// The microscope values of a structure file from a microscope (name cut to
// the record's field, Cs in mm, convergence in mrad, phase plate).
void SetRecordMicroscope(TQuorixDataRec& record, const TMicroscope& microscope);

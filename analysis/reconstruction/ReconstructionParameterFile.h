#pragma once
// The parameter text of a finished reconstruction: one line per setting,
// a label, a colon and the values, that describes the reconstruction whole
// (input files and their layout, alignment, the focus values and shifts of
// every image, microscope, pre- and post-processing, areas). The log window
// shows it and saves it; the set-up dialogs read it back to repeat the
// reconstruction. The text is UTF-8; the reader finds each value after the
// first ":" of its line and goes by the order of the lines, not the labels.

#include <QString>

#include <span>

struct TIERecord;
struct TIEImageShift;

// The parameter text of the record. The shift of image i is shifts[i], 0
// where shifts has no entry (the shifts a reconstruction found, not the
// record's own).
QString ReconstructionParameterText(const TIERecord& record, std::span<const TIEImageShift> shifts);

// Writes the text whole through a temporary file; false after "Error
// writing ..." when it cannot (any earlier file is then kept).
bool WriteReconstructionParameterFile(const QString& path, const TIERecord& record,
                                      std::span<const TIEImageShift> shifts);

// Fills *record from a parameter file and gives it the image shifts of the
// file. False when the file cannot be opened ("Unable to open file ..."), when
// a required line is missing, or after a message: "Missing : at the end of
// descriptive text" for a line without its colon, "Error reading ..." for
// counts or increments below 1, more images to use than the file holds, or
// an image name that holds a folder. Names are taken between their quotes.
// A numbered series takes its base name, number format, suffix, first
// number and increment from the names of its first two images.
bool ReadReconstructionParameterFile(const QString& path, TIERecord** record);

#pragma once
// The lines of a MAL focal-series file as its readers take them: 29 lines
// counted as ReadLine returns them (empty lines and leading blanks never
// count), each a value column of 12 characters, a description of 40, a type
// of 9 and the line number, separated by "|". The values are in the file's
// own units (nm, keV, mm, mrad, 1/nm); the readers convert them.
//
// Everything a reader takes from lines 4 to 19 must read as a number, and
// line 19 must be there: a damaged file is refused as a whole, so no record
// is ever filled from half of one.

#include <QString>

class QIODevice;

// Å per nm, the MAL file's length unit.
inline constexpr float kMALAngstromPerNm = 10.0f;

struct MALSeriesLines {
  QString seriesName;    // line 1: the image file names begin with it
  QString suffixWord;    // line 2: between the series name and the number
  int headerLength = 0;  // line 4: bytes before the pixels
  int imageSize = 0;     // line 4: edge of the square images, pixels
  int swapFlag = 1;      // line 4: 0 means the bytes must be swapped
  float nmPerPixel = 0.0f;
  float vibrationNm = 0.0f;   // line 8
  float voltage = 0.0f;       // kV
  float cs = 0.0f;            // mm
  float convergence = 0.0f;   // semi-angle, mrad
  float deltaNm = 0.0f;       // focus spread
  float apertureInvNm = 0.0f; // objective aperture radius
  int numImages = 0;
  float focusStartNm = 0.0f;  // focus of image file 1
  float focusStepNm = 0.0f;   // under-focus negative
  int firstNumber = 1;        // line 19: number of the first image used
  QString zeroBeamWord;       // line 25 ("STRONG", "WEAK"); empty when absent
  QString alignmentWord;      // line 26 ("ON", "OFF"); empty when absent

  // The focus of the first image used, Å: the focus of image file 1 moved
  // by (F − 1) steps.
  float firstFocusAngstrom() const;
  // The name of the series' first image file: series name, "_", suffix,
  // the number F and ".dat".
  QString firstImageName() const;
};

// What a reader takes beyond the microscope of lines 5 to 19: the layout
// of the image files (line 4, with the names checked as plain file names)
// and the vibration and aperture of lines 8 and 14.
struct MALLinesUse {
  bool layout = false;
  bool vibrationAndAperture = false;
};

// Reads the lines of an open MAL file. False with the reason ("line 13
// does not hold a number") when the file ends before line 19, a value the
// use takes does not read as a number, the image layout cannot be used, or
// a series name or suffix is not a plain file name; out is left as it was.
bool ReadMALLines(QIODevice& file, MALLinesUse use, MALSeriesLines& out, QString* problem);

// Opens and reads the MAL file at the path: false silently when it cannot
// be opened, false after "Error reading the MAL file <name>: <reason>" when
// ReadMALLines refuses it.
bool ReadMALFile(const QString& path, MALLinesUse use, MALSeriesLines& out);

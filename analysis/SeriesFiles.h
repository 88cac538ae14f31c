#pragma once
// Text lines of the reconstruction's series and parameter files (the MAL
// focal-series file among them): lines are counted as ReadLine returns
// them, so empty lines and leading blanks never shift a line number.

class QIODevice;

// The next non-empty line of the file: empty lines and leading blanks and
// tabs are skipped, the line ends at CR or LF, and at most size - 1
// characters are stored (Latin-1, NUL-terminated; the rest of a longer line
// is dropped). Null at the end of the file when nothing was read.
char* ReadLine(char* buffer, int size, QIODevice& file);

// The permanent cache of parsed files: not kept yet, so every read parses
// its file.

#include "crystal/cif/CifFile.h"

int CifFile::PermanentRead(const char*, const char*, const char*) { return 0; }

void CifFile::PermanentWrite(const char*) {}

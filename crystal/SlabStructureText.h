#pragma once
// The lines of a P 1 structure text file along [0 0 1] that describe the
// microscope (slab files, mono layers): the microscope line with its name
// (quoted when it holds blanks) and twelve aberration fields and the
// linear-imaging flag, the voltage, the Laue-circle centre 0 0, the
// thickness, "NO", the defocus (a range when it steps), and the aperture
// and centre lines.

#include <QString>

class TMicroscope;

QString StructureTextMicroscopeLines(const TMicroscope& microscope, int linearImaging, double thickness);

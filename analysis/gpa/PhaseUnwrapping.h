#pragma once
// Unwrapping of wrapped phase images along paths. Each pixel b is compared
// with the pixel a before it on its path (a already corrected); with
// T = 2π and d = b − a, only a jump |d| > T − tolerance counts as a wrap,
// and b loses k whole turns:
//   free form:   k = d/T rounded to the nearest whole number, halves away
//                from zero (the script functions);
//   window form: k = trunc((d ± 0.5)/T), the half added in radians (the
//                analysis window's commands; one turn less than the free
//                form where the remainder of |d| lies between π and T − 0.5).
// Two-dimensional unwrapping from (x0, y0), rows first: every row from
// column x0 rightwards, then leftwards (column x0 the row's reference);
// then every column from row y0 downwards, then upwards. Columns first runs
// the two passes the other way round.

#include <vector>

class TImage;
struct TPoint;

enum class PhaseTurns { free, window };

// One step of a path: b corrected against the final value a before it.
float UnwrapPhaseStep(float a, float b, float tolerance, PhaseTurns form);

// Unwraps a row-major W x H array in place from (x0, y0), which must lie
// inside it.
void UnwrapPhaseGrid(std::vector<float>& phase, int width, int height, int x0, int y0, float tolerance,
                     bool rowsFirst, PhaseTurns form);

// The free functions on images; the argument is left alone and the caller
// owns the result.
// The first row unwrapped outward from sample start, first rightwards, then
// leftwards (other rows copied; of a complex image the second component,
// its phase), shown as a plot; null after "X-Position is outside the
// image".
TImage* UnwrapPhase(TImage* image, int start, float tolerance);
// Rows first (XY) or columns first (YX) from the start point, taken as
// whole pixels; null after "X-Position is outside the image" or
// "Y-Position is outside the image".
TImage* UnwrapPhaseXY(TImage* image, TPoint& start, float tolerance);
TImage* UnwrapPhaseYX(TImage* image, TPoint& start, float tolerance);

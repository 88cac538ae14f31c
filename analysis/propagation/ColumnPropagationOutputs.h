#pragma once
// What leaves the analysis of a wave propagated at its columns: the fitted
// data as a tab-separated text file, the histogram of the circle radii and
// the image of the focus offsets drawn as discs at the columns (the "Focus
// Plate"). The windows ask for the file and show the graph and the image.

#include <QString>

#include <memory>
#include <vector>

#include "analysis/propagation/ColumnPropagation.h"

class TImage;

// The text of the fitted data: a line of counts, the common point, the
// column names and one line per column (its position rounded, halves away
// from zero, the circle, the point opposite the common point and the focus
// offset).
QString FittedDataText(const TColumnPropagation& state);
// Writes it through a temporary file that replaces the file only when all
// of it is written. False after a message without circles, opposite points
// or focus offsets ("Find the focus variation first"), or when the file
// cannot be written ("Error writing <name>").
bool SaveFittedData(const TColumnPropagation& state, const QString& path);

// The histogram of the circle radii: max(10, N / 10) + 1 bins from the
// smallest radius, their centres as abscissae (all radii equal: one bin at
// that radius holding every column). With 9 columns or fewer the message
// "Number of peaks must be greater than 5" comes first, and the histogram
// is made anyway. False without circles.
bool RadiusHistogram(const TColumnPropagation& state, std::vector<float>& abscissae, std::vector<float>& counts);

// A real width × height image, 0 but for a disc of half an Ångström about
// every column holding its focus offset (the peak window raises the
// offsets by fmin + 0.2·(fmax − fmin) over the background); later columns
// cover earlier ones. The positions come from the peak list, or from
// column 0 of the values for a script's table. Named "Focus Plate", with
// the black-body palette; null without focus offsets. Owned by the caller.
TImage* FocusPlate(const TColumnPropagation& state, int width, int height);

// The values handed to a graph window with their fitted circles drawn over
// them: the selected column's ("Propagated Circle"), the first column's when
// every column holds the mean values, or all of them ("Propagated Circles",
// one row each), as a complex image; the circles of the exported columns;
// and the plot range, their bounding box widened by a tenth on each side.
struct ExportedCircles {
  std::unique_ptr<TImage> values;
  std::vector<FittedCircleRecord> circles;
  float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f;
};
// Empty (no image) without circles for every column.
ExportedCircles ExportCircles(const TColumnPropagation& state, int selectedPeak);

#pragma once
// The rules behind the output control window's Display, apart from the
// window: how many outputs a source has, which outputs a display takes and
// in which grid, the names and information texts of the shown images, the
// square a fixed-size image is cut to, and the flow of a montage in the
// display area.

#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "simulation/ui/output/SimulationOutputExport.h"

class TSimulation;
struct TDisplaySettings;

// The projected potential among the display types (the engine's
// DisplayObjectType starts at 2).
constexpr int kPotentialDisplayType = kPotentialDisplay;

// The number of outputs of a display type: the layered simulation's
// defined potentials, the stored slice potentials when the potential is
// kept per slice, else 1; thicknesses for exit waves and their patterns;
// thicknesses × foci for images and image-plane waves.
int ControlWindowOutputCount(TSimulation& simulation, int displayType);

// The status bit of the simulation (kStatusPotentials ... kStatusImage-
// PlaneWaves) under which the outputs of a display type are calculated.
uint16_t ControlWindowOutputStatusBit(int displayType);

// A cell of the grid that shows nothing.
constexpr int kNoOutput = -1;

// The outputs of one Display as rows × columns of output indices (from 0,
// or kNoOutput), row by row.
struct OutputGrid {
  int rows = 0;
  int columns = 0;
  std::vector<int> indices;
  int At(int row, int column) const { return indices[size_t(row) * size_t(columns) + size_t(column)]; }
  int Count() const { return int(indices.size()); }
  // The cells that show an output.
  int OutputCount() const { return int(std::count_if(indices.begin(), indices.end(), [](int i) { return i >= 0; })); }
};

// One output (`index`) unless the settings ask for a montage or the user
// ticked Select All, and always for a Fourier transform; otherwise the grid
// of the montage layout: 0 thickness down and defocus across, 1 the other
// way, 2 (user defined) for images the user's table of image numbers (from
// 1; a number outside the series gives kNoOutput, and without a table the
// chosen output) and for exit waves the chosen output; potentials always
// run down one column.
OutputGrid ControlWindowOutputGrid(TSimulation& simulation, int displayType, int index, bool selectAll,
                                   bool fourier);

// The texts of output i (from 0) of the simulation named `name`: its
// information text, its name alone, the name of a Select All set of n
// outputs, and the title of a stack of fixed-size images. T and F are the
// output's thickness and focus (Å).
struct OutputTexts {
  QString info;
  QString single;
  QString collective;
  QString stackTitle;
};
OutputTexts ControlWindowOutputTexts(int displayType, const QString& name, int i, float thickness, float focus,
                                     int n);
// The information text of the diffraction pattern of an output.
QString DiffractogramText(int displayType, float thickness, float focus);

// A unit-cell field: its decimal integer (0 for no number) clamped to 1..100.
int UnitCellsFromText(const QString& text);

// The square a fixed-size image of w × h pixels is cut to: centred when
// both cell counts are 1, else at the top left; side min(w, h).
QRect FixedImageSquare(int width, int height, bool singleCell);

// The montage flow of the images of a grid through the display area
// (0, 0, width, height): from the settings' start, separated by their dx
// and dy. With fit-to-cell an image larger than its cell (the space left
// for images over the columns and rows) is shown smaller, and the images
// stand in the grid; without it they flow, a line wrapping early when the
// next image would leave the area, and a new line after each grid row.
class MontageFlow {
public:
  MontageFlow(const TDisplaySettings& settings, int areaWidth, int areaHeight, int rows, int columns);
  // The factor by which an image of the size is shown (1 without fit-to-cell
  // or when it fits its cell).
  float ShownScale(int width, int height) const;
  // The top-left corner of the next image (column of the grid, shown
  // size); false when it no longer fits in the area.
  bool Place(int column, int width, int height, QPoint& topLeft);
  // An empty cell: the flow moves on as if the last image placed stood
  // there (false when that no longer fits).
  bool Skip(int column);

private:
  void newLine(int height);
  bool mFit;
  int mStartX, mStartY, mDx, mDy;
  int mWidth, mHeight;
  int mColumns;
  float mCellWidth, mCellHeight;
  int mX, mY;
  int mLastWidth = 0, mLastHeight = 0;
};

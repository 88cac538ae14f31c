#pragma once
// The data of a surface plot of an image: one data row per plotted image row,
// one item per plotted column at (column, value, row). Data types of the
// toolkit only, shared by the application's surface view and the surface
// plot window.

#include <QSurfaceDataProxy>

class Q3DTheme;
class TImage;

// Which part of a complex image gives the height.
enum class SurfaceComponent { Modulus, RealPart };
// Where image row 0 goes: z = 0 (the view of the raw rows) or z = H - 1 (the
// plot window, so the picture reads as the image window shows it).
enum class SurfaceRowOrder { TopRowAtZero, TopRowAtBack };

// Sides above this many pixels are thinned.
constexpr int kMaxSurfaceSide = 1024;
// The smallest step k that brings both ceil(width / k) and ceil(height / k)
// to at most kMaxSurfaceSide; 1 for images up to that size.
int SurfaceThinningStep(int width, int height);

struct SurfaceData {
  QSurfaceDataArray* rows = nullptr;  // the caller owns it
  int step = 1;                       // every step-th row and column is plotted
};

// Positions keep pixel coordinates whatever the step. An image of one row
// (a line trace) or one column is drawn as a strip one pixel deep: its values
// again at z + 1 (or x + 1), since a surface needs two rows and two columns.
SurfaceData MakeSurfaceData(const TImage& image, SurfaceComponent component, SurfaceRowOrder order);

// The point size of the surface plots' axis numbers and titles.
constexpr double kSurfaceLabelPoints = 40.0;
// Gives the theme's labels that size (legible at the plots' first size).
void SetLegibleAxisLabels(Q3DTheme& theme);

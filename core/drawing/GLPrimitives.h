#pragma once
// Solids in OpenGL 1.x immediate mode for the 3-D structure views, and text
// on OpenGL widgets. Every function emits into the caller's current context
// and restores the matrix stack it pushes; lighting, materials and textures
// are the caller's view's business.

#include <QFont>
#include <QPoint>
#include <QString>

#include "core/drawing/Colors.h"
#include "core/numeric/Vectors.h"

class QWidget;

// A tube along z from z = length down to 0, open at both ends.
void drawCylinder(float radius, float length, int stacks, int slices);
// A sphere of fixed resolution; the two ints are accepted and not used.
void drawSphere(double radius, int stacks, int slices);
// A sphere of stacks + 1 quad strips with normals.
void drawSphereGL(double radius, int stacks, int slices);
// A cylinder of the radius from start to end in the colour (red when the
// colour is null). Two equal points draw nothing.
void drawLine(const FPoint3D& start, const FPoint3D& end, float radius, TRGBColor* color);
// The same with a GLU quadric cylinder.
void drawLine(const FPoint3D& start, const FPoint3D& end, float radius, CRGBColor* color);

// Text on an OpenGL widget in the current OpenGL colour, through a painter
// opened on the widget; afterwards the model-view matrix is current and depth
// testing is on, so that 3-D drawing can go on.
void drawText(QWidget* w, float x, float y, const char* text, QFont font);
void drawText(QWidget* w, float x, float y, const QString& text, QFont font);
void drawText(QWidget* w, float x, float y, const char* text);
void drawText(QWidget* w, float x, float y, const QString& text);
// At the 3-D point projected to the window, in 8-point Helvetica.
void drawText(QWidget* w, float x, float y, float z, const char* text);
void drawText(QWidget* w, float x, float y, float z, const QString& text);

// Where the 3-D text goes: the point through the model-view and projection
// matrices (column-major) and the viewport, as GLU's project function does,
// with rows counted from the top of a widget of the given height. A point
// with w = 0 maps to window (0, 0), so to (0, widgetHeight).
QPoint ProjectToWidget(const double modelview[16], const double projection[16], const int viewport[4],
                       double x, double y, double z, int widgetHeight);

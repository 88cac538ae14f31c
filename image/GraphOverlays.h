#pragma once
// How objects drawn over a graph window (peak lists, peak arrays) place
// their points. A graph window ('igrf') shows graph values, not pixels: a
// point (x, y) of the graph lies at the window pixel the graph computes from
// its limits, zoom and plot rectangle. Graph windows live in a library above
// the image model, which installs the two conversions at start-up; without
// them (headless tools, tests) graph values and window pixels coincide.
//
// Interface thread only.

class TObjectWindow;

// Window pixel (wx, wy) of the graph value (x, y), and back; false when the
// window is not a graph window.
using GraphToWindowConversion = bool (*)(TObjectWindow* window, double x, double y, double* wx, double* wy);
using WindowToGraphConversion = bool (*)(TObjectWindow* window, double wx, double wy, double* x, double* y);
void SetGraphOverlayConversions(GraphToWindowConversion toWindow, WindowToGraphConversion toGraph);

// Whether the window is a graph window.
bool IsGraphWindow(const TObjectWindow* window);
// The conversions of a graph window (unchanged values without them).
void GraphToWindowPosition(TObjectWindow* window, double x, double y, double& wx, double& wy);
void WindowToGraphPosition(TObjectWindow* window, double wx, double wy, double& x, double& y);

// The range of graph values a graph window shows (x minimum, x maximum,
// y minimum, y maximum), installed beside the conversions; false, with the
// values untouched, for other windows or without it.
using GraphRangeQuery = bool (*)(TObjectWindow* window, double* xMin, double* xMax, double* yMin, double* yMax);
void SetGraphOverlayRange(GraphRangeQuery query);
bool GraphShownRange(TObjectWindow* window, double& xMin, double& xMax, double& yMin, double& yMax);

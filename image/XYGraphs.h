#pragma once
// How code below the graph subsystem shows values against an x axis in a
// new graph window: the graph library installs the makers at start-up.
// Without them (headless tools) nothing is shown. Interface thread only.

class QString;
class TArray;
class TImage;

using XYGraphMaker = void (*)(const QString& title, const TArray& x, const TArray& y);
void SetXYGraphMaker(XYGraphMaker maker);
// Shows y over x (one row each, the window keeps its own copy); false
// without a maker.
bool OpenXYGraph(const QString& title, const TArray& x, const TArray& y);

// The pixels of y over those of x in a new graph window titled
// "<tag> : <title>", its axes named xName and yName (the images' units
// where null). The images stay the caller's (y is given its mean and
// standard deviation); the window's own data image, or null without a
// maker.
using XYImageGraphMaker = TImage* (*)(const QString& title, const TImage& x, TImage& y, const char* xName,
                                      const char* yName);
void SetXYImageGraphMaker(XYImageGraphMaker maker);
TImage* OpenXYImageGraph(const QString& title, const TImage& x, TImage& y, const char* xName, const char* yName);

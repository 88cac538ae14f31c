#pragma once
// How code below the graph subsystem shows values against an x axis in a
// new graph window: the graph library installs the maker at start-up.
// Without it (headless tools) nothing is shown. Interface thread only.

class QString;
class TArray;

using XYGraphMaker = void (*)(const QString& title, const TArray& x, const TArray& y);
void SetXYGraphMaker(XYGraphMaker maker);
// Shows y over x (one row each, the window keeps its own copy); false
// without a maker.
bool OpenXYGraph(const QString& title, const TArray& x, const TArray& y);

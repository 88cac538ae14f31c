#pragma once
// How code below the graph subsystem places its oval object (an ellipse by
// centre, horizontal radius and aspect, outlined or filled in a colour) on
// a window: the graph library installs the maker at start-up. Without it
// (headless tools) no oval is made. Interface thread only.

#include "core/drawing/Colors.h"

class TObject;
class TObjectWindow;

using OvalObjectMaker = TObject* (*)(TObjectWindow* window, float centerX, float centerY, float radius, float aspect,
                                     const TRGBColor& color, bool filled);
void SetOvalObjectMaker(OvalObjectMaker maker);
// A new oval for the window (which is to take it), or null without a maker.
TObject* MakeOvalObject(TObjectWindow* window, float centerX, float centerY, float radius, float aspect,
                        const TRGBColor& color, bool filled);

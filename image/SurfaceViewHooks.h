#pragma once
// How code below the 3-D windows (the script builtins) reaches the two
// surface views it opens or recolours: the plain iso-surface window of a
// volume at a given iso value, and the gradient of a surface plot window
// (window kind 'srfc'). The 3-D windows install both at start-up; without
// them (headless tools, tests) nothing opens and nothing is recoloured.
// Interface thread only.

#include <functional>

class TImage3D;
class TObjectWindow;
class TPalette;

// Opens and shows the iso-surface window of the volume at the iso value,
// the flag (one colour instead of the spectrum) and the opacity handed to
// its view. The window takes the volume and frees it when it closes; false
// (the volume still the caller's) when no window opened.
using IsoSurfaceWindowOpener = std::function<bool(TImage3D* volume, float isoValue, bool singleColour, float opacity)>;
void SetIsoSurfaceWindowOpener(IsoSurfaceWindowOpener opener);
const IsoSurfaceWindowOpener& GetIsoSurfaceWindowOpener();

// Gives the surface plot window the colour gradient of the palette.
using SurfacePaletteSetter = std::function<void(TObjectWindow* window, TPalette* palette)>;
void SetSurfacePaletteSetter(SurfacePaletteSetter setter);
const SurfacePaletteSetter& GetSurfacePaletteSetter();

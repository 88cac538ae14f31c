#pragma once
// Images of a refinement on the experiment's pixel grid.

class TImage;
class TStructureRefinement;

// A copy of the calculated image at the experiment's sampling and of exactly
// its width and height, calibrated like it (caller owns).
TImage* ImageOnExperimentGrid(const TStructureRefinement& r, const TImage* calculated, const TImage* experimental);
// The same at a given sampling (Å per pixel; 0 keeps the calculated one's).
TImage* ImageOnExperimentGrid(float sampling, const TImage* calculated, const TImage* experimental);

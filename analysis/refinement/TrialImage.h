#pragma once
// Images of a refinement on the experiment's pixel grid.

class TImage;
class TStructureRefinement;

// A copy of the calculated image (the cell's grid, in the row order of the
// shown simulated images) of exactly the experiment's width and height,
// calibrated like it (caller owns): as it stands for an experiment of its
// size; with the pixels of the shown and saved simulated image for one of
// that image's size; otherwise resampled to the experiment's sampling.
TImage* ImageOnExperimentGrid(const TStructureRefinement& r, const TImage* calculated, const TImage* experimental);
// The same at a given sampling (Å per pixel; 0 keeps the calculated one's).
TImage* ImageOnExperimentGrid(float sampling, const TImage* calculated, const TImage* experimental);

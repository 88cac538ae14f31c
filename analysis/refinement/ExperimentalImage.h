#pragma once
// The experimental image that comparisons and refinements are made against,
// and its standard-deviation image: the commands that read them from a file.
// Both images live in their own windows, which own them; the image's end
// clears its global (gExperimentalImage, gStandardDeviationImage).

#include <QString>

#include <functional>

class TImage;

// Asks for an image file and reads it: the image (caller owns), or null when
// none was chosen or the file could not be read (after a message). The
// application installs the open dialog; headless nothing is read.
using ExperimentalImageImporter = std::function<TImage*()>;
ExperimentalImageImporter SetExperimentalImageImporter(ExperimentalImageImporter importer);

// Reads an image and makes it the experimental image: the window of the one
// before is removed, the new one is named "Experiment-<name>-", shown in a
// window of its own, and its mean and standard deviation are stored in it
// and in gMeanOfExperiment and gSigmaOfExperiment. Nothing changes when no
// image was read. True when an image was read.
bool LoadExperimentalImage();
// The same for the standard-deviation image, named "Sigma(<name>", without
// statistics.
bool LoadStandardDeviationImage();

// Makes the image (which the caller hands over) the experimental image as
// LoadExperimentalImage does, under the given name.
void AdoptExperimentalImage(TImage* image, const QString& name);
// Removes the experimental image: its window goes with it; an image without
// a window belongs to whoever read it (a refinement) and is only let go.
void ClearExperimentalImage();

// The checks both refinements make before a run, each refusing with its
// message: an experimental image is loaded and calibrated in Å or nm, and
// the annealing schedule ends (a cooling factor inside (0, 1), at least one
// attempt per temperature).
bool ExperimentalImageReadyForRefinement();
bool AnnealingScheduleEnds(float coolingFactor, int attemptsPerTemperature);
// A copy calibrated in nm recalibrated in Å (sampling times 10, the physical
// size from the pixel counts); other images stay as they are.
void CalibrateInAngstrom(TImage& image);

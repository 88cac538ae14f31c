#pragma once
// What a structure refinement shows and reads besides its simulation: the
// experimental image it is compared with and its statistics, the structure
// document of the refined structure, and the hooks through which the
// interface asks for a structure file and shows a refined structure.

#include "analysis/refinement/TMicroscopeRefinement.h"

#include <QString>

#include <functional>

class TQuorixDataObject;
class TStructureRefinement;

// gMeanOfExperiment and gSigmaOfExperiment, the statistics of the
// experimental image last chosen, are declared with the comparison settings.

// The open-file question (caption, start folder, filter): the chosen path,
// or empty when cancelled. Headless there is none and nothing is chosen.
using RefinementFileOpener = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;
RefinementFileOpener SetRefinementFileOpener(RefinementFileOpener opener);

// Shows a document of a refined structure in a structure display window,
// which takes the document. Installed by the display windows; without it the
// document is released again.
using RefinedStructureDisplay = std::function<void(TQuorixDataObject* document)>;
RefinedStructureDisplay SetRefinedStructureDisplay(RefinedStructureDisplay display);
// Hands the document to the installed display (which takes it), or
// releases it without one.
void ShowRefinedStructureDocument(TQuorixDataObject* document);

// A new document of the refined structure: a P 1 crystal of the refined
// specimen's atoms with copies of the microscope and the simulation's
// series, named "Refined-" + the simulation's name + ".at", without a file
// path. Null without a structure.
TQuorixDataObject* MakeRefinedStructureDocument(TStructureRefinement& refinement);

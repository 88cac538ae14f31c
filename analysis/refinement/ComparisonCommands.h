#pragma once
// The three comparison commands: the experimental image against every image
// of the current simulation's focus × thickness series
// (CompareWithSimulation), the experimental exit wave against every
// simulated exit wave (CompareExitWaveWithSimulation) and two chosen images
// against each other (CompareTwoImages). Each runs its dialog, which writes
// the comparison settings, checks the experimental image against the
// specimen, compares copies on the simulation's grid and shows the result
// image in a result table.
//
// The dialogs, the tables and the OK/Cancel question belong to the windows
// above this library and come in through ComparisonCommandHooks; without a
// dialog a command does nothing, without a table the result is let go. GUI
// thread only; the walks let the GUI run between images and stop on gAbort.

#include "analysis/ImageMatching.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TImage;
class TResultTable;
class TSimulation;

// How a result table labels and marks its cells. Columns and rows count
// from 1; a text label stands as written, a focus or thickness label is
// the value the table formats.
struct MatchingTableLayout {
  bool shiftForm = false;  // three floats per cell: value, −x, −y
  bool successValues = false;
  float ideal = 0.0f, threshold = 0.0f;
  std::vector<std::pair<int, QString>> columnTexts, rowTexts;
  std::vector<float> defocusLabels;    // column j + 1
  std::vector<float> thicknessLabels;  // row r + 1
};

struct ComparisonCommandHooks {
  // The image comparison dialog, modal; true when accepted (it has written
  // the comparison settings and the experimental image's statistics).
  std::function<bool(ExitWaveMode mode)> imageComparisonDialog;
  // The two-image dialog, modal; when accepted true with whole copies of
  // the two images it shows.
  std::function<bool(std::unique_ptr<TImage>& first, std::unique_ptr<TImage>& second)> twoImagesDialog;
  // Shows a table of the result image, which it takes; returns the table.
  std::function<TResultTable*(TImage* result, const MatchingTableLayout& layout)> showTable;
  // OK/Cancel; true for OK. Without it the answer is Cancel.
  std::function<bool(const QString& question)> question;
};
// Installs the hooks; returns those before.
ComparisonCommandHooks SetComparisonCommandHooks(ComparisonCommandHooks hooks);
// Whether the commands have their dialog and table (the menu items are
// enabled only then).
bool SimulationComparisonAvailable();
bool TwoImageComparisonAvailable();

// The table of the last exit-wave comparison; the table clears it when it
// goes.
extern TResultTable* gMatchingResultTable;

// The commands; false when refused, cancelled or without a result (the
// message already shown).
bool CompareWithSimulation();
bool CompareExitWaveWithSimulation(ExitWaveMode mode);
bool CompareTwoImages();

// The tables of a result image (which they hand to the table): named and
// marked by the comparison method; the series table labelled by focus
// (columns) and thickness (rows) of the simulation, the exit-wave table by
// thickness only, the two-image table by the method. Null without a table.
TResultTable* ShowImageMatchingResult(TImage* result, bool exitWave, TSimulation& simulation);
TResultTable* Show2ImagesMatchingResult(TImage* result);

// The layout of those tables (what the table hook is given).
MatchingTableLayout ImageMatchingLayout(TSimulation& simulation, bool exitWave);
MatchingTableLayout TwoImagesMatchingLayout();
// The name of a result image by the current method and options.
QString MatchingResultName();

// The checks of the experimental image against the specimen before a
// comparison: its calibrated size (nm taken ×10) within 5 % of the
// specimen's extent, or an uncalibrated image's aspect ratio within 5 % of
// the specimen's, else the question whether to go on. An axis angle that
// does not match (180° − γ for images, γ for exit waves) takes the height
// times the specimen's y factor: rows is changed so. True to go on.
bool ExperimentMatchesSpecimen(TSimulation& simulation, const TImage& experiment, bool exitWave, int& rows);

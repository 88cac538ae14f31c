#pragma once
// Writes the outputs of a simulation that the output panel selected
// (projected potential, exit waves, images, image-plane waves, or the
// diffraction pattern of an exit wave) to files instead of showing them:
// the "->FIle" action of the output control window and of the simulation
// windows' output panels.
//
// The user picks a file in a save dialog (images: the format by its filter;
// diffraction patterns: a text file); the outputs are written under the
// chosen folder and base name with numbered suffixes ("_001.tif" ...
// "_009.tif", "_010.tif" ...; one ".mrc" file holds every output as a
// section; a diffraction pattern is the text table of its reflections,
// "_001.txt", with amplitudes or intensities as gPrintFileOptionRec says). A potential written in any format but floating-point TIFF is
// reduced to its real part; a complex exit wave is written without the
// program-wide resolution limit. MAL input files are resampled to the MAL
// options' size and sampling, and a ".mal" parameter file (nm, keV, mm,
// mrad) is written beside them. Every file goes through a temporary file,
// so a failed export leaves no half-written file; files finished before a
// failure stay.
//
// Interface thread only; the export blocks until it ends.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class TSimulation;
struct MalOptionsRecord;

// The projected potential as a display type (the engine's DisplayObjectType
// starts at the exit waves).
constexpr int32_t kPotentialDisplay = 1;

// What the output panel selected.
struct SimulationOutputSelection {
  int32_t displayType = 0;  // 1 potential, 2-5 exit wave, 6 image, 7-10 image-plane wave; 0 none
  int32_t index = 0;        // the chosen output, from 0 (a single MAL file is numbered by it)
  bool fourier = false;     // the Fourier transform (a diffraction pattern) of the output
  // The outputs to write (from 0), in the order of the grid's rows: the
  // chosen one, or every output of a montage or of Select All.
  std::vector<int> outputs;
  int unitCellsX = 1, unitCellsY = 1;
};

// The format of image exports, remembered between exports.
struct SimulationExportFormat {
  int32_t fileFormat = 4;   // ImageFileType, 16-bit TIFF at first
  int16_t filterIndex = 0;  // the filter last chosen in the save dialog
};

// The name filters of the image save dialog: three for a complex exit wave
// (display type 2), eight otherwise; the format code of each filter text.
QStringList SimulationImageFileFilters(int32_t displayType);
int32_t SimulationImageFileFormat(const QString& filterText);

// The numbered file name of output `number` (from 1) in the format; several
// tells whether more than one output is written.
QString SimulationOutputFileName(const QString& basePath, int32_t fileFormat, int number, bool several);

// The save dialogs ("Save Image(s) As", "Save Diffraction Pattern File")
// and the MAL options dialog. Each answers true when the user chose; the
// image chooser stores the chosen filter's format and index.
struct SimulationExportDialogs {
  std::function<bool(QString& path, int32_t displayType, SimulationExportFormat& format, QWidget* parent)> imageFile;
  std::function<bool(QString& path, QWidget* parent)> diffractionPatternFile;
  std::function<bool(MalOptionsRecord& options, QWidget* parent)> malOptions;
};
// Replaces the dialogs (tests answer them directly); empty members fall back
// to the program's own. Returns the dialogs installed before.
SimulationExportDialogs SetSimulationExportDialogs(SimulationExportDialogs dialogs);
bool ChooseSimulationImageFileName(QString& path, int32_t displayType, SimulationExportFormat& format, QWidget* parent);
bool ChooseDiffractionPatternFileName(QString& path, QWidget* parent);

// The export of the selection (the "->FIle" action). Returns the number of
// files written; messages tell the user about failures ("Could not load the
// requested Exit Wave Function.", "Unable to open the file %s", "Could not
// prepare the requested output."). Ends with the status "IDLE".
int ExportSimulationOutputs(TSimulation& simulation, const SimulationOutputSelection& selection,
                            SimulationExportFormat& format, QWidget* parent);

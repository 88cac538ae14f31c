#pragma once
// Runs the option dialogs of the frozen-phonon, incoherent-image,
// weak-phase-object and integrated diffraction-pattern calculations on their
// records, the fixed-size image settings of 'magn', the montage dialogs of
// 'mont' (TMontageDialog.h) and a pattern's own options, and installs them
// as the simulation's option hooks (simulation/multislice/CalculationHooks.h)
// and the patterns' options dialog (TDiffractionPattern.h).

#include <QString>

#include <functional>

class QWidget;
struct FrozenPhononOptions;
struct IncoherentImageOptions;
struct TWPOCalculation;
struct TDPDataObject;
class TSimulation;

// Each runs its dialog modally (titled `title` where given) and, when it is
// accepted, copies the dialog's values into the record.
bool RunFrozenPhononsDialog(FrozenPhononOptions& options, const QString& title, QWidget* parent);
bool RunIncoherentImagesDialog(IncoherentImageOptions& options, const QString& title, QWidget* parent);
bool RunWPODialog(TWPOCalculation& record);
// 'opdp': "Set Diffraction Pattern Options for <name>" on the simulation's
// pattern options.
void RunDiffractionPatternOptionsDialog(TSimulation& simulation, QWidget* parent);
// A pattern's "Set Options...": "Fourier Transform Options" on the
// pattern's own options; true when accepted, *minIntensityChanged whether
// the minimum intensity changed.
bool RunFourierTransformOptionsDialog(TDPDataObject& options, QWidget* parent, bool* minIntensityChanged);

// Installs the dialogs as the calculations' option hooks ('opdp' and
// 'mont' among them), keeping the other hooks installed, and the patterns'
// options dialog. `parent` gives the window the
// frozen-phonon, incoherent-image, diffraction-pattern and pattern-option
// dialogs open over (the front structure display window).
void InstallCalculationOptionDialogs(std::function<QWidget*()> parent);

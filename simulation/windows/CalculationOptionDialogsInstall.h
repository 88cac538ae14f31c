#pragma once
// Runs the option dialogs of the frozen-phonon, incoherent-image and
// weak-phase-object calculations on their records, and installs them as the
// simulation's option hooks (simulation/multislice/CalculationHooks.h).

#include <QString>

#include <functional>

class QWidget;
struct FrozenPhononOptions;
struct IncoherentImageOptions;
struct TWPOCalculation;

// Each runs its dialog modally (titled `title` where given) and, when it is
// accepted, copies the dialog's values into the record.
bool RunFrozenPhononsDialog(FrozenPhononOptions& options, const QString& title, QWidget* parent);
bool RunIncoherentImagesDialog(IncoherentImageOptions& options, const QString& title, QWidget* parent);
bool RunWPODialog(TWPOCalculation& record);

// Installs the three dialogs as the calculations' option hooks, keeping the
// other hooks installed. `parent` gives the window the frozen-phonon and
// incoherent-image dialogs open over (the front structure display window).
void InstallCalculationOptionDialogs(std::function<QWidget*()> parent);

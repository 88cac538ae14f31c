#pragma once
// The two montage dialogs of a simulation's display settings: "Montage
// Options" switches the automatic montage on or off, sets where it starts
// and how far apart the images stand, and picks the layout (defocus across,
// thickness across, or the user's own); its "User Defined Layout" button
// opens TMontageOptionsDialog, which defines that layout from ranges of
// focus and thickness numbers and fills the settings' montage table.
//
// Both edit the record in place and do not own it. Image numbers count
// from 1, thickness-major: focus f of thickness t is f + (t − 1) × N, N the
// simulation's number of focus values. A layout that needs more rows or
// columns than the table holds is refused with a message and the options
// dialog stays open; an increment of 0 (or no number) counts as 1 and a
// negative increment as its magnitude.

#include <QDialog>
#include <QString>

struct TDisplaySettings;
class TSimulation;

class TMontageDialog : public QDialog {
  Q_OBJECT

public:
  TMontageDialog(TDisplaySettings* settings, short numberOfThicknesses, short numberOfFocusValues,
                 QWidget* parent);

  void accept() override;

public Q_SLOTS:
  // Every click on "User Defined Layout" opens the options dialog.
  void SetUserMontage(bool checked);

private:
  TDisplaySettings* mSettings;  // not owned
  short mNumberOfThicknesses;
  short mNumberOfFocusValues;
};

class TMontageOptionsDialog : public QDialog {
  Q_OBJECT

public:
  // Writes the simulation's counts into the two end numbers at once (they
  // stay also after Cancel).
  TMontageOptionsDialog(TDisplaySettings* settings, short numberOfThicknesses, short numberOfFocusValues,
                        QWidget* parent);

  void accept() override;

private:
  TDisplaySettings* mSettings;  // not owned
  short mNumberOfThicknesses;
  short mNumberOfFocusValues;
};

// 'mont': "Set Montage Options for <name>" on the simulation's display
// settings, modal over the parent; the result is not used.
void RunMontageDialog(TSimulation& simulation, QWidget* parent);

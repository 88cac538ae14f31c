#pragma once
// "STEM Tilt Series Input Parameters": the STEM part of a tomography tilt
// series, edited in the simulation's STEMRecord. It is the STEM input
// dialog in its tilt-series form (one implementation of the probe preview,
// aberrations, detector ring, slicing and oversampling): every tilt scans
// the whole cell, so the scan kinds and tools, frozen phonons, extension and
// the per-slice, partial-occupancy and ring-resolved options are absent.
// Interface thread only.

#include "simulation/ui/windows/TSTEMInputDialog.h"

class TSTEMTomographyInputDialog : public TSTEMInputDialog {
  Q_OBJECT

public:
  // The record must name its simulation and hold its microscope.
  TSTEMTomographyInputDialog(STEMRecord* record, QWidget* parent);
};

// Runs the dialog modally on the record; true when accepted. Cancel puts
// the record back as it was at opening.
bool RunSTEMTomographyInputDialog(STEMRecord& record, QWidget* parent);
// Lets the tilt-series dialog's "STEM Setup" open it.
void InstallSTEMTomographyInputDialog();

#pragma once
// Processing > "STEM Drift Correction..." from an image window: opens the
// drift correction's setup dialog on the cleared settings record (or raises
// the one open). The dialog belongs to the analysis widgets above this
// library, which register its opener with the window foundation
// (SetSTEMDriftCorrectionOpener); without it the command does nothing.

void doSTEMDriftCorrection();

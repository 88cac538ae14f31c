#pragma once
// Installs the structure display window at start-up (main calls it once):
// opened and new structure documents go into new display windows, objects
// the document, specimen and simulation show go to the front display
// window, and the crystal editors (crystal data, basis atoms, symmetry
// operators, unit-cell atoms) become the openers of their commands.
void InstallStructureDisplay();
// The openers of the tables and calculators (scattering factors, reciprocal
// space, angles, plane calculator, angle search); InstallStructureDisplay
// calls it.
void InstallTableOpeners();

class TQuorixDataObject;
// Opens the document in a new display window, which takes it; the window.
// When memory runs out while the window is made, the window and the
// document go, a message says so, and the answer is null.
class TDisplayWindow;
TDisplayWindow* ShowDocumentInNewDisplayWindow(TQuorixDataObject* document);

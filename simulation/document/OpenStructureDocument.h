#pragma once
// Opening a structure file as a document, for File > Open Structure File,
// the recent-file menu, the command line and files dropped on the program.
// The document goes to the display hook, which the structure display window
// installs; until one is installed the document is described in the log and
// released.

#include <QString>

class TQuorixDataObject;

// Takes the document (it owns it from then on).
using StructureDocumentDisplay = void (*)(TQuorixDataObject* document);
StructureDocumentDisplay SetStructureDocumentDisplay(StructureDocumentDisplay display);

// Adds a drawable object (a specimen copy the document made after its
// parameters changed) to the structure display window, which takes it. Until
// that window installs it, the document makes no copy.
class TObject;
using StructureDisplayObjectAdder = void (*)(TObject* object);
StructureDisplayObjectAdder SetStructureDisplayObjectAdder(StructureDisplayObjectAdder adder);
// Hands a copy of the specimen to the adder when one is installed.
class TSpecimen;
void AddSpecimenCopyToDisplay(TSpecimen* specimen);

// Shows a layered document's defined potentials again in its window, after
// a dialog may have changed its layers; the structure display window
// installs it.
using LayeredPotentialsShower = void (*)(TQuorixDataObject* document);
LayeredPotentialsShower SetLayeredPotentialsShower(LayeredPotentialsShower shower);

// Opens a new structure document (File > New Normal Structure): the user
// names its file, which is written at once; false when cancelled.
bool NewStructureDocument();
// Opens a new layered structure document (File > New Layered Structure):
// the user names its ".lay" file, which is written at once; once the
// document is shown its layered parameter dialog runs. False when cancelled.
bool NewLayeredStructureDocument();

// Opens the file; false after a message when it gave no document.
bool OpenStructureDocument(const QString& path);

#pragma once
// Opening a structure file as a document, for File > Open Structure File,
// the recent-file menu, the command line and files dropped on the program.
// The document goes to the display hook, which the structure display window
// installs; until one is installed the document is described in the log and
// released.

#include <QString>

#include <cstdint>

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

// What opening a structure file takes at its fullest: the parse of its
// text, the crystal, specimen and simulation made of it and the window's
// copy and view of its sites, the allocator's pages among them. A CIF file
// takes kStructureOpenBytesPerFileByte for each of its bytes: its mmCIF
// files of 235 000 and 470 000 sites were ended by a memory cgroup's limit
// below 17.4 and 17.7 bytes a byte beyond what the program held before,
// read from the file or its cache, on one core and 15. The files of the
// other formats, a site a line in fewer bytes, take kStructureOpenBytesPerLine
// for each line when that is more (an XYZ file of 235 000 sites took 1.59 KB
// a site). The open keeps kStructureOpenKeptBytes of the machine besides:
// what a run that gives out or a refusal's box takes beside the peak.
constexpr int64_t kStructureOpenBytesPerFileByte = 18;
constexpr int64_t kStructureOpenBytesPerLine = 1664;
constexpr int64_t kStructureOpenKeptBytes = int64_t(64) << 20;
// The size for the file at path (0 for one that cannot be read).
int64_t StructureOpenBytes(const QString& path);

// Opens the file; false after a message when it gave no document: a file
// whose open needs more than can be had (StructureOpenBytes against
// MemoryCanBeHadBytes) is refused before it is read.
bool OpenStructureDocument(const QString& path);

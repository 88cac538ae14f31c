#pragma once
// The crystal model has no widgets. Its dialogs (bond rules, site browser,
// polyhedra styles), its reciprocal-lattice overlay and its own window are
// made by the crystal editing and display libraries, which install a
// CrystalUiFactory at start-up. Until one is installed these operations do
// nothing, and the commands that reach them stay disabled
// (CrystalUiAvailable).

#include <QRect>
#include <QString>

#include <QList>
#include <QPoint>

#include "core/drawing/Colors.h"

class PDBStructure;
class QWidget;
struct TAtom;
struct TVector;
class TCrystal;
class TCrystalObject;
class TObject;
class TObjectWindow;
struct ViewRecord;

// A dialog owned by a crystal object. Before a crystal deletes its dialog it
// calls DetachCrystal, so a dialog never refers to a destroyed crystal.
class CrystalDialog {
public:
  virtual ~CrystalDialog() = default;
  virtual void ShowAndRaise() = 0;
  virtual bool IsVisible() const = 0;
  virtual QRect Geometry() const = 0;
  virtual void SetGeometry(const QRect& geometry) = 0;
  virtual void DetachCrystal() = 0;
  // Hides the dialog (it stays, to be shown again).
  virtual void Hide() {}
  // Shows the crystal's atoms again after they changed (colours, say).
  virtual void RefreshFromCrystal() {}
};

// One entry of a crystal's context menu. Entries whose parent is a submenu
// entry's index go into that submenu, in order.
struct CrystalMenuEntry {
  QString text;
  int parent = -1;
  bool submenu = false;
  bool separatorBefore = false;
  bool checkable = false;
  bool checked = false;
  bool enabled = true;
};

class CrystalUiFactory {
public:
  virtual ~CrystalUiFactory() = default;
  virtual CrystalDialog* MakeBondsDialog(TCrystalObject* crystal, TObjectWindow* parent) = 0;
  virtual CrystalDialog* MakeSiteBrowser(TCrystalObject* crystal, TObjectWindow* parent) = 0;
  // The diffraction pattern of the crystal drawn over its view (a TObject).
  virtual TObject* MakeReciprocalLattice(TCrystal* crystal) = 0;
  // Opens the crystal in a window of its own; the window takes the crystal.
  virtual void DisplayCrystal(TCrystal* crystal) = 0;
  // The same, with the window titled title.
  virtual void DisplayCrystal(TCrystal* crystal, const QString& title) { DisplayCrystal(crystal); }
  // Tells the front structure display window the new styles of some atoms.
  virtual void UpdateAtomStyles(TAtom* atoms, int count) = 0;
  // Runs the atom editor on the atom, modally, titled title, its top-left
  // corner at topLeft (screen coordinates); true when it was accepted with
  // a change. cellEdges are the lengths (Å) the atom's position counts in
  // along each axis (the cell's edges for fractions, 1 for Å), which bound
  // the position the editor takes. Without an editor nothing changes.
  virtual bool EditAtom(TAtom* atom, const double cellEdges[3], const QPoint& topLeft, const char* title) {
    return false;
  }

  // The non-modal polyhedra style dialog of a crystal (kept by the crystal
  // object in mPolyhedraStyleDialog); null when there is none.
  virtual CrystalDialog* MakePolyhedraStyleDialog(TCrystal* crystal, QWidget* parent) { return nullptr; }
  // Runs the modal options dialog of a reciprocal-lattice overlay (made by
  // MakeReciprocalLattice) with the title; true when it was accepted.
  virtual bool EditReciprocalLatticeOptions(TObject* overlay, const QString& title) { return false; }
  // The export command of the structure window that shows the crystal.
  virtual void ExportStructure(TCrystalObject* crystal, TObjectWindow* window) {}
  // Lets the user pick one structure of a CIF file with several data blocks
  // holding atom sites (one crystal per block, in file order, named after
  // its block; they stay the caller's). The index picked, or -1 when the
  // user gave the file up.
  virtual int ChooseCifStructure(TCrystal** crystals, int count) { return 0; }
  // Runs the modal unit-cell viewing dialog on the record, titled title,
  // parented to the front structure window; true when it was accepted.
  virtual bool EditViewRecord(ViewRecord& record, const QString& title) { return false; }

  // Asks for a structure file to open, starting in the folder; empty when
  // the user cancels (or nothing can ask).
  virtual QString ChooseStructureFileToOpen(const QString& folder) { return QString(); }
  // The number-of-slices dialog for a cell of edge c (A), offering at most
  // count slices; true when accepted, count then holds the choice.
  virtual bool AskNumberOfSlices(float c, int& count) { return false; }
  // Asks for the base name of slab files, proposing the path; empty when
  // cancelled.
  virtual QString ChooseSliceBaseName(const QString& proposed) { return QString(); }
  // Pops up the menu at the global position and returns the index of the
  // chosen entry, or -1 when the menu was dismissed (or nothing can show it).
  virtual int RunContextMenu(const QList<CrystalMenuEntry>& entries, const QPoint& globalPosition) { return -1; }
  // The colour dialog starting from the colour; true when accepted.
  virtual bool AskColor(TRGBColor& color) { return false; }
  // The colour and then the opacity of a surface plane overlay ('sPln').
  virtual bool EditSurfacePlane(TObject* plane) { return false; }
  // The view-direction dialog on [u v w]; true when accepted.
  virtual bool AskViewDirection(TVector& direction) { return false; }
  // The number-of-unit-cells dialog; true when accepted (counts as typed).
  virtual bool AskNumberOfUnitCells(int& na, int& nb, int& nc) { return false; }
  // Asks for a PDB file whose atom positions replace the crystal's.
  virtual QString ChoosePDBFileToImport(const QString& folder) { return QString(); }
  // Updates the crystal and specimen of the structure document shown in the
  // window from the PDB structure; false when the window shows no
  // structure document. Throws a const char* text when the update fails.
  virtual bool UpdateStructureWindowFromPDB(TObjectWindow* window, PDBStructure& structure) { return false; }
  // Runs the space-group chooser of the crystal system (0 monoclinic and
  // triclinic, 1 orthorhombic, 2 tetragonal, 3 trigonal, 4 hexagonal, 5
  // cubic), modally over parent with its top-left corner at topLeft (screen
  // coordinates). It starts on *number when that lies in the system's range
  // (else on the range's first number) and, for the four systems with a
  // second setting, on *secondSetting. True, with *number and (where the
  // chooser offers one) *secondSetting set, when a group was chosen; false
  // with both untouched when the user cancelled.
  virtual bool ChooseSpaceGroup(int system, const QPoint& topLeft, QWidget* parent, int* number,
                                bool* secondSetting) {
    return false;
  }
  // A small window with the text while a long file is read.
  virtual void ShowProgressWindow(const QString& text) {}
  virtual void HideProgressWindow() {}

  // Whether each operation above is built: a command that reaches one stays
  // disabled until the factory says it is. A factory that fills in an
  // operation also answers true here.
  virtual bool HasBondsDialog() const { return false; }
  virtual bool HasSiteBrowser() const { return false; }
  virtual bool HasPolyhedraStyleDialog() const { return false; }
  virtual bool HasReciprocalLattice() const { return false; }
  virtual bool HasReciprocalLatticeOptions() const { return false; }
  virtual bool HasCrystalWindow() const { return false; }
  virtual bool HasStructureExport() const { return false; }
  virtual bool HasCifStructureChooser() const { return false; }
  virtual bool HasViewRecordDialog() const { return false; }
  virtual bool HasStructureDisplayWindow() const { return false; }
  virtual bool HasSpaceGroupChoosers() const { return false; }
};

// A window that shows a structure document (its crystal and, when it has
// one, its specimen): the PDB import of a crystal view updates them through
// it. Throws a const char* text when the update fails.
class StructureDocumentWindow {
public:
  virtual ~StructureDocumentWindow() = default;
  virtual void UpdateDocumentFromPDB(PDBStructure& structure) = 0;
};

// The installed factory's answer for one operation (false without a
// factory), e.g. CrystalUiOffers(&CrystalUiFactory::HasSiteBrowser).
bool CrystalUiOffers(bool (CrystalUiFactory::*operation)() const);

// Installs the factory (null removes it); the caller keeps ownership.
void SetCrystalUiFactory(CrystalUiFactory* factory);
CrystalUiFactory* GetCrystalUiFactory();
bool CrystalUiAvailable();

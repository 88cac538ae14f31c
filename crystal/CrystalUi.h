#pragma once
// The crystal model has no widgets. Its dialogs (bond rules, site browser,
// polyhedra styles), its reciprocal-lattice overlay and its own window are
// made by the crystal editing and display libraries, which install a
// CrystalUiFactory at start-up. Until one is installed these operations do
// nothing, and the commands that reach them stay disabled
// (CrystalUiAvailable).

#include <QRect>

struct TAtom;
class TCrystal;
class TCrystalObject;
class TObject;
class TObjectWindow;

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
  // Tells the front structure display window the new styles of some atoms.
  virtual void UpdateAtomStyles(TAtom* atoms, int count) = 0;
  // Runs the atom editor on the atom, modally, titled title, its top-left
  // corner at topLeft (screen coordinates); true when it was accepted with
  // a change. Without an editor nothing changes.
  virtual bool EditAtom(TAtom* atom, const QPoint& topLeft, const char* title) { return false; }
};

// Installs the factory (null removes it); the caller keeps ownership.
void SetCrystalUiFactory(CrystalUiFactory* factory);
CrystalUiFactory* GetCrystalUiFactory();
bool CrystalUiAvailable();

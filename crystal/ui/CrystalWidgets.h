#pragma once
// The crystal model reaches its dialogs and windows through CrystalUiFactory
// (crystal/CrystalUi.h). This library's factory makes them; the program
// installs it once at start-up, and widget tests install it themselves.

#include <QList>

class CrystalUiFactory;
class QMenu;
class QString;
class TRecipLattice;
struct CrystalMenuEntry;

// The factory of this library (one instance for the program's life).
CrystalUiFactory* CrystalWidgetFactory();
// Installs CrystalWidgetFactory() as the crystal model's factory, and this
// library's basis, operator and unit-cell-atom dialogs as those of the
// structure document (over the document dialogs installed before, which
// keep answering the rest; so it runs after the application's).
// The diffraction patterns' window, options dialogs and info line are
// installed with it (SetRecipLatticeHooks).
void InstallCrystalWidgets();
// Runs the options dialog of the pattern's kind modally, parented to its
// window, titled title when that is not empty; true when accepted. A kind
// without a dialog answers false at once.
bool RunPatternOptionsDialog(TRecipLattice* lattice, const QString& title);
// Fills the menu with a crystal's context-menu entries; each action's data
// is its entry index.
void BuildCrystalMenu(QMenu& menu, const QList<CrystalMenuEntry>& entries);

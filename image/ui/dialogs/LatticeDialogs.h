#pragma once
// The dialogs of lattices: the lattice parameters (TEditLatticeDialog: the
// handle vectors, the origin and the numbers of lattice vectors), the
// starting lattice and tolerance of Fit Lattice (TRefineLatticeDialog) and
// the choice among equivalent unit cells (TSelectLatticeDialog). Their number
// fields take numbers only: OK with a field that holds none names the field
// and keeps the dialog open.

#include <QDialog>
#include <QList>

#include <optional>

#include "core/numeric/Rectangles.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QFrame;
class TLattice;
struct RefineLatticeRecord;

class TEditLatticeDialog : public QDialog {
  Q_OBJECT

public:
  TEditLatticeDialog(TLattice* lattice, QWidget* parent);

public Q_SLOTS:
  void accept() override;
  void editU() { mUEdited = true; }
  void editV() { mVEdited = true; }
  void editOrigin() { mOriginEdited = true; }
  void editNumU() { mNumUEdited = true; }
  void editNumV() { mNumVEdited = true; }
  // |u|, |v| and theta of what the fields hold now: "-" where a field
  // holds no number.
  void showTypedVectors();

private:
  // The one-cell vector of row 0 (u) or 1 (v) from the fields: the typed
  // span divided by the typed count (the span itself below 1).
  std::optional<FPoint> typedVector(int row) const;

  TLattice* mLattice;
  bool mUEdited = false, mVEdited = false, mOriginEdited = false, mNumUEdited = false, mNumVEdited = false;
  QLineEdit *mUx, *mUy, *mVx, *mVy, *mOx, *mOy, *mNumU, *mNumV;
  QLabel *mLengthU, *mLengthV, *mTheta;
  // The texts the dialog wrote into ux, uy, vx, vy, ox, oy.
  QString mWritten[6];
  QFrame *mColorU, *mColorV;
};

class TRefineLatticeDialog : public QDialog {
  Q_OBJECT

public:
  TRefineLatticeDialog(RefineLatticeRecord* record, QWidget* parent);

public Q_SLOTS:
  void accept() override;

private:
  RefineLatticeRecord* mRecord;
  QLineEdit *mUx, *mUy, *mVx, *mVy, *mOx, *mOy, *mTolerance;
  // The texts the dialog wrote: a field left alone keeps the unrounded value.
  QString mWritten[7];
};

class TSelectLatticeDialog : public QDialog {
  Q_OBJECT

public:
  TSelectLatticeDialog(QList<TLattice*>& lattices, QWidget* parent);
  // The selected row (the list index), -1 when none is selected.
  int GetSelectedLattice() const;

private:
  QTableWidget* mTable;
};

// Installs the three dialogs as the lattices' dialogs (SetLatticeDialogs).
void InstallLatticeDialogs();

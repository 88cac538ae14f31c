#pragma once
// The scattering-factor parametrisation of a structure document and the
// tables of its fitted parameters.
//
// TScatteringFactorOptionDialog chooses electron (four Gaussians) or X-ray
// factors (four Gaussians and a constant, or five and a constant: the
// "11 parameter fit") for one document, keeping the document, its specimen
// and its crystal equal, and can store the choice as the default of new
// documents (settings group "scatteringFactorParameterFit").
// TElectronTable and TXRayTable list the parameters of the atom types of a
// document, or of the elements 1 to 92 without one; they are snapshots.

#include <QDialog>
#include <QString>
#include <QVector>

#include "gui/TTable.h"

class QCheckBox;
class QRadioButton;
class TQuorixDataObject;

class TScatteringFactorOptionDialog : public QDialog {
  Q_OBJECT

public:
  TScatteringFactorOptionDialog(TQuorixDataObject* document, QWidget* parent);
  // Stores the defaults when asked, then, when the choice changed, sets the
  // flags of document, specimen and crystal, lowers the calculation state
  // to set-up only and reloads the parameter records.
  void accept() override;

  // Whether the accepted run changed the document's choice.
  bool mChanged = false;

public Q_SLOTS:
  void selectElectronFit(bool checked);
  void selectXRayFit(bool checked);

private:
  TQuorixDataObject* mDocument;
  bool mUseElectron;
  bool mUseEleven;
  QRadioButton* mElectron = nullptr;
  QRadioButton* mXRay = nullptr;
  QCheckBox* mEleven = nullptr;
  QCheckBox* mSetAsDefault = nullptr;
};

// What a table was built for: its document and parametrisation (and the
// atom types it lists), so that a document command shows an open table
// again only when it would show the same.
struct ScatteringTableKey {
  const TQuorixDataObject* document = nullptr;
  bool electron = false;
  bool eleven = false;
  QVector<int> types;  // atomic numbers of the listed atom types
  bool operator==(const ScatteringTableKey& other) const {
    return document == other.document && electron == other.electron && eleven == other.eleven && types == other.types;
  }
};

class TElectronTable : public TTable {
  Q_OBJECT
public:
  // The atom types of the document's specimen, or elements 1 to 92 for null.
  explicit TElectronTable(TQuorixDataObject* document);
  ~TElectronTable() override;
  const ScatteringTableKey& Key() const { return mKey; }

private:
  ScatteringTableKey mKey;
};

class TXRayTable : public TTable {
  Q_OBJECT
public:
  // 11 columns (five Gaussians and c) for the elements 1 to 92 or a
  // document with the 11-parameter fit; 9 (four and c) otherwise.
  explicit TXRayTable(TQuorixDataObject* document);
  ~TXRayTable() override;
  const ScatteringTableKey& Key() const { return mKey; }

private:
  ScatteringTableKey mKey;
};

// The table of each kind built last (null when it was closed).
extern TElectronTable* gElectronTable;
extern TXRayTable* gXRayTable;

// The key a table built now for the document would have.
ScatteringTableKey ScatteringTableKeyOf(const TQuorixDataObject* document);

// Shows the table of the document's parametrisation: the open one when it
// was built for this document with this parametrisation and these atom
// types, else a new one. Returns the table shown.
TTable* ShowScatteringFactorTables(TQuorixDataObject* document);
// Shows new electron and X-ray tables of the elements 1 to 92.
void ShowAllScatteringFactorTables();

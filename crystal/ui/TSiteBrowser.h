#pragma once
// TSiteBrowser: the non-modal tree of a crystal object's atoms, grouped by
// element and, within an element, by site (same tag and the same B within
// 1e-4, in the crystal's order). Check boxes show and hide atoms, the
// colour swatch and the radius column restyle them; every change goes
// straight into the object's atom records and UpdateAtomStyles. Crystals and
// cross-sections list their basis atoms, specimens their own atoms.
//
// Grouping renumbers the tags of an untagged element with several sites
// (1, 2, ...) in the crystal object itself. A radius that is no number, or
// one outside above 0 to the largest a structure file holds
// (kMaxAtomRadius), is refused by the column's name and range: the old text
// comes back and the cell opens again. An atomic number outside 1..98
// shows "?".

#include <QDialog>
#include <QItemDelegate>
#include <QList>
#include <QString>
#include <QTreeWidget>

#include "crystal/Atoms.h"
#include "crystal/CrystalUi.h"

class TCrystalObject;

struct TAtomSubgroup {
  QList<TAtom*> atoms;
  uint32_t element = 0;
  float debyeWaller = 0.0f;
  QString tag;
};

struct TAtomGroup {
  ~TAtomGroup() { qDeleteAll(subgroups); }
  QList<TAtomSubgroup*> subgroups;
  TAtomSubgroup* current = nullptr;
  int32_t element = 0;
  bool tagged = false;
};

class TSitePropertyTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  using QTreeWidget::QTreeWidget;
};

class TSitePropertyTreeWidgetItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  ~TSitePropertyTreeWidgetItem() override = default;
  TAtom* mAtom = nullptr;
  TAtom mAtomCopy;
};

class TSiteBrowserColumnDelegate : public QItemDelegate {
public:
  TSiteBrowserColumnDelegate(QTreeWidget* tree, QObject* parent) : QItemDelegate(parent), mTree(tree) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  QTreeWidget* mTree;
};

class TSiteBrowser : public QDialog, public CrystalDialog {
  Q_OBJECT
public:
  TSiteBrowser(TCrystalObject* crystal, QWidget* parent = nullptr);
  ~TSiteBrowser() override;

  // CrystalDialog
  void ShowAndRaise() override;
  bool IsVisible() const override { return isVisible(); }
  QRect Geometry() const override { return geometry(); }
  void SetGeometry(const QRect& rect) override { setGeometry(rect); }
  void DetachCrystal() override;

  void setUpForCrystal();
  void setUpForCrossSection();
  void setUpForSpecimen();
  void createAtomGroups(TAtom* atoms, int count);
  void populateTreeWidgets(TSitePropertyTreeWidgetItem* parent);

  TSitePropertyTreeWidget* tree() const { return mTree; }
  const QList<TAtomGroup*>& groups() const { return mGroups; }

public Q_SLOTS:
  void itemClicked(QTreeWidgetItem* item, int column);
  void onTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column);
  void onTreeWidgetItemTextChanged(QTreeWidgetItem* item, int column);

private:
  TSitePropertyTreeWidgetItem* AddAtomRow(QTreeWidgetItem* parent, TAtom* atom);
  void UpdateStyles();

  TCrystalObject* mCrystal;
  TSitePropertyTreeWidget* mTree = nullptr;
  QList<TAtomGroup*> mGroups;
  int32_t mAtomCount = 0;
  QTreeWidgetItem* mLastItem = nullptr;
  QString mRadiusBeforeEdit;
};

// The element symbol of an atomic number, "?" outside 1..98.
QString SiteElementSymbol(int atomicNumber);
// Checked when every child is, Unchecked when none is, else partly.
Qt::CheckState CombinedCheckState(const QTreeWidgetItem* item, int column);

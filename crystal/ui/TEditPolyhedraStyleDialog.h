#pragma once
// TEditPolyhedraStyleDialog ("Polyhedra Editor for <crystal>"): the
// non-modal editor of a crystal's polyhedron styles. Its tree lists one row
// per style (central and ligand element, corner count, shown, colour swatch,
// opacity), grouped under an element row when an element has several
// styles; a preview paints the current style's icon and a slider sets its
// opacity. Every edit is written into the crystal's style list and applied
// to its polyhedra at once. Made once per opener, afterwards shown again.
//
// Placing the slider for a clicked row stores nothing; only the user's move
// of the slider sets an opacity (v / 99, shown and stored with two
// decimals), so clicking rows never changes a style.

#include <QDialog>
#include <QIcon>
#include <QIconEngine>
#include <QItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "crystal/CrystalUi.h"

class QSlider;
class QPushButton;
class TCoordinationShape;
class TCrystal;

class TPolyhedraStyleTreeWidget : public QTreeWidget {
  Q_OBJECT

public:
  using QTreeWidget::QTreeWidget;
};

class TPolyhedraStyleTreeWidgetItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  ~TPolyhedraStyleTreeWidgetItem() override = default;
  // The crystal's style entry the row stands for; null for an element row.
  TCoordinationShape* mShape = nullptr;
};

class TPolyhedraDisplayWidget : public QWidget {
  Q_OBJECT

public:
  using QWidget::QWidget;
  TCoordinationShape* mShape = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TEditPolyhedraStyleDialog;

// Paints column 3 ("Color") of the style rows as a swatch.
class TPolyhedraTreeWidgetColumnDelegate : public QItemDelegate {
  Q_OBJECT

public:
  TPolyhedraTreeWidgetColumnDelegate(TEditPolyhedraStyleDialog* dialog, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  TEditPolyhedraStyleDialog* mDialog;
};

// A one-colour icon: fills whatever rectangle it is given.
class TColorIcon : public QIconEngine {
public:
  explicit TColorIcon(const QColor& color) : mColor(color) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QIconEngine* clone() const override { return new TColorIcon(mColor); }

private:
  QColor mColor;
};

class TEditPolyhedraStyleDialog : public QDialog, public CrystalDialog {
  Q_OBJECT

public:
  TEditPolyhedraStyleDialog(TCrystal* crystal, QWidget* parent);
  ~TEditPolyhedraStyleDialog() override;

  // ---- as a dialog the crystal keeps ----
  void ShowAndRaise() override;
  bool IsVisible() const override { return isVisible(); }
  QRect Geometry() const override { return geometry(); }
  void SetGeometry(const QRect& rect) override { setGeometry(rect); }
  void DetachCrystal() override;
  void Hide() override { hide(); }

  TPolyhedraStyleTreeWidget* mSites = nullptr;
  QSlider* mOpacitySlider = nullptr;
  TCrystal* mCrystal = nullptr;
  TPolyhedraDisplayWidget* mPolyhedra = nullptr;
  QTreeWidgetItem* mLastItem = nullptr;
  bool mReady = false;

public Q_SLOTS:
  void itemClicked(QTreeWidgetItem* clickedItem, int columnClicked);
  void opacityChanged(int value);
  void updatePolyhedra();
  void dismissEditPolyhedra();

private:
  void buildTree();
  TPolyhedraStyleTreeWidgetItem* addStyleRow(TCoordinationShape* shape, QTreeWidgetItem* parent);
  QPushButton* mDismiss = nullptr;
  TPolyhedraStyleTreeWidgetItem* mFirstStyleRow = nullptr;
};

// Column 2's state of an element row from its style rows: Checked when all
// are, Unchecked when none is, PartiallyChecked otherwise.
Qt::CheckState ThreeStateOf(QTreeWidgetItem* elementRow);

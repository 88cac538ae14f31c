#pragma once
// The option windows of the masks: one small floating window per mask that
// shows its parameters and writes every accepted entry into the mask at
// once, announcing it with cMsk from the mask's commander (there is no OK
// and no undo). An entry that is not a number the field takes changes
// nothing and sends nothing; the text stays as typed. Closing a window
// deletes it and clears the mask's pointer to it; the mask's next request
// makes a new one.
//
// InstallMaskOptionWindows lets the masks of the image library open these
// windows (a double click on a mask, its context menu, Edit Mask...).

#include "gui/TPropertyWindow.h"
#include "image/TMask.h"

class QCheckBox;
class QVBoxLayout;
class QLineEdit;
class TCircleMask;
class TLatticeMask;
class TLineMask;
class TSpotMask;
class TWedgeMask;

// What every mask window shares: the mask it edits, the opaque box, the
// soft-edge row of the masks that have one, and the announcement. It is the
// mask's view of its window (TMaskOptionView).
class TMaskPropertyWindow : public TPropertyWindow, public TMaskOptionView {
public:
  ~TMaskPropertyWindow() override;

  TMask* Mask() const { return mMask; }
  void Update() override { TPropertyWindow::Update(); }
  void MoveTopLeft(const QPoint& place) override { PlaceTopLeft(place); }
  void ShowView() override;

protected:
  TMaskPropertyWindow(TMask* mask, QWidget* parent);
  // Sends cMsk from the mask's commander.
  void announceChange();
  // Rule of the opaque box.
  void setOpaque(bool checked);
  // Rules of the soft-edge box and the edge-width entry (which also sets the
  // box, without running its slot).
  void setSoftEdge(bool checked);
  void setEdgeWidth(const QString& text);
  // The opaque box and the soft-edge row (box, width entry, unit) of the
  // spot and annular windows.
  void addOpaqueAndSoftEdgeRows(QVBoxLayout* column);
  void closeEvent(QCloseEvent* event) override;

  TMask* mMask;
  QCheckBox* mOpaque = nullptr;
  QCheckBox* mUseSoftEdge = nullptr;
  QLineEdit* mEdgeWidth = nullptr;

private:
  void detach();
};

class TEditSpotMaskOptionsWindow : public TMaskPropertyWindow {
  Q_OBJECT

public:
  TEditSpotMaskOptionsWindow(TSpotMask* mask, QWidget* parent = nullptr);
  void Update() override;

private Q_SLOTS:
  void spotRadiusEdited(const QString& text);
  void oneSidedChanged(bool checked);
  void opaqueChanged(bool checked);
  void useSoftEdgeChanged(bool checked);
  void edgeWidthEdited(const QString& text);

private:
  TSpotMask* mSpot;
  QLineEdit* mSpotRadius;
  QCheckBox* mOneSided;
};

class TEditLineMaskOptionsWindow : public TMaskPropertyWindow {
  Q_OBJECT

public:
  TEditLineMaskOptionsWindow(TLineMask* mask, QWidget* parent = nullptr);
  void Update() override;

private Q_SLOTS:
  void numLaticeVectorsVEdited(const QString& text);
  void lineDistanceEdited(const QString& text);
  void lineWidthEdited(const QString& text);
  void opaqueChanged(bool checked);

private:
  TLineMask* mLine;
  QLineEdit* mLineWidth;
  QLineEdit* mCount;
  QLineEdit* mLineDistance;
};

// The lattice mask's window: the counts are kept at 1 or more (0, negative
// and unreadable entries change nothing); the refine button runs the
// mask's refinement.
class TEditLatticeMaskOptionsWindow : public TMaskPropertyWindow {
  Q_OBJECT

public:
  TEditLatticeMaskOptionsWindow(TLatticeMask* mask, QWidget* parent = nullptr);
  void Update() override;

private Q_SLOTS:
  void refineMask();
  void spotRadiusEdited(const QString& text);
  void numLaticeVectorsUEdited(const QString& text);
  void numLaticeVectorsVEdited(const QString& text);
  void edgeWidthEdited(const QString& text);
  void opaqueChanged(bool checked);
  void useSoftEdgeChanged(bool checked);

private:
  TLatticeMask* mLattice;
  QLineEdit* mSpotRadius;
  QLineEdit* mCountU;
  QLineEdit* mCountV;
};

class TEditCircleMaskOptionsWindow : public TMaskPropertyWindow {
  Q_OBJECT

public:
  TEditCircleMaskOptionsWindow(TCircleMask* mask, QWidget* parent = nullptr);
  void Update() override;

private Q_SLOTS:
  void opaqueChanged(bool checked);
  void useSoftEdgeChanged(bool checked);
  void innerRadiusEdited(const QString& text);
  void outerRadiusEdited(const QString& text);
  void edgeWidthEdited(const QString& text);

private:
  TCircleMask* mCircle;
  QLineEdit* mInnerRadius;
  QLineEdit* mOuterRadius;
};

class TEditWedgeMaskOptionsWindow : public TMaskPropertyWindow {
  Q_OBJECT

public:
  TEditWedgeMaskOptionsWindow(TWedgeMask* mask, QWidget* parent = nullptr);

private Q_SLOTS:
  void opaqueChanged(bool checked);
};

// The option window of a mask of one of the classes above, made without a
// parent; null for a mask of another class.
TMaskPropertyWindow* MakeMaskOptionWindow(TMask* mask);

// Lets the masks open their option windows through the image library's hook.
void InstallMaskOptionWindows();

#pragma once
// TEditPlaneDialog ("Plane Control"): the small modeless window in which the
// user shows the lattice plane (hkl) in the views of one crystal and sets
// its indices, colour, opacity and which side's atoms are hidden. Every
// change applies at once to the crystal's plane settings and (except a new
// colour) repaints the view that opened it; Close only hides the dialog.
// The opening view keeps the dialog and refreshes it with Update.
//
// "Hide Atoms Inside" hides the atoms below the plane (against its normal),
// "Hide Atoms Outside" those above it.

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QSlider;
class QPushButton;
class TColorButton;
class TCrystal;

class TEditPlaneDialog : public QDialog {
  Q_OBJECT

public:
  TEditPlaneDialog(TCrystal* crystal, QWidget* view);

  // Fills the controls from the crystal's settings without applying them back.
  void Update();
  // How often the dialog had the crystal build its plane.
  int PlaneBuilds() const { return mPlaneBuilds; }

  TCrystal* mCrystal = nullptr;
  int16_t mLastH = 0, mLastK = 0, mLastL = 0;
  QWidget* mView = nullptr;
  bool mReady = false;

public Q_SLOTS:
  void applySettings();
  void planeEdited(const QString& text);
  void changeColor(QColor color);

private:
  QCheckBox* mShowPlane = nullptr;
  TColorButton* mPlaneColor = nullptr;
  QLineEdit* mIndex[3] = {nullptr, nullptr, nullptr};
  QCheckBox* mHideInside = nullptr;
  QCheckBox* mHideOutside = nullptr;
  QSlider* mOpacity = nullptr;
  QPushButton* mClose = nullptr;
  // An index changed while the plane was not shown: the plane is built anew
  // when it is shown.
  bool mPlaneStale = false;
  int mPlaneBuilds = 0;
};

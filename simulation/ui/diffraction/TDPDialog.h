#pragma once
// The two dialogs that edit a diffraction pattern's display options
// (TDPDataObject): "Diffraction Pattern Options", which a simulation opens
// for the record its new patterns copy, and "Fourier Transform Options",
// which a pattern opens for its own record and which also carries the
// requests for a table or an image and the camera-length lock. Each fills
// its widgets from the record when built and writes them back on OK;
// Cancel leaves the record as it was. Neither owns the record, and neither
// refuses a value: a field that holds no number reads as 0.

#include <QDialog>

struct TDPDataObject;

class TDPDialog : public QDialog {
  Q_OBJECT

public:
  TDPDialog(TDPDataObject* record, QWidget* parent);

  void accept() override;

private:
  TDPDataObject* mRecord;  // not owned
};

class TEditDiffractionPatternOptionsDialog : public QDialog {
  Q_OBJECT

public:
  TEditDiffractionPatternOptionsDialog(TDPDataObject* record, QWidget* parent);

  void accept() override;

  // Set by OK when the minimum intensity changed: the pattern then rebuilds
  // its reflection list.
  bool mMinIntensityChanged = false;

private:
  TDPDataObject* mRecord;  // not owned
};

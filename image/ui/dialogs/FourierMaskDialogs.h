#pragma once
// The two small dialogs that ask for the width of a Fourier filter:
// TAnnularMaskDialog (radius and an optional soft edge) for the annular
// low-pass and high-pass filters, TGaussianMaskDialog (sigma) for the
// Gaussian ones. Both show half the width and height of the region to be
// filtered for orientation. The widgets are found by their object names; the
// dialogs keep nothing between runs.
//
// OK is refused, with a message and the dialog left open, while the width is
// not a positive number or the edge width is negative: a width of 0 would
// divide by zero in the filter.

#include <QDialog>

class QLineEdit;

class TAnnularMaskDialog : public QDialog {
  Q_OBJECT

public:
  explicit TAnnularMaskDialog(QWidget* parent = nullptr);

  void setUnit(const char* unit);
  // Shown with 3 significant digits.
  void setCutoff(float value);
  // The radius field as a number (0 when it is not one).
  float cutoff() const;
  void setHalfWidth(int value);
  void setHalfHeight(int value);
  // Shown with 6 significant digits.
  void setEdgeWidth(float value);
  float edgeWidth() const;
  bool useSoftEdge() const;

public Q_SLOTS:
  void accept() override;
};

class TGaussianMaskDialog : public QDialog {
  Q_OBJECT

public:
  explicit TGaussianMaskDialog(QWidget* parent = nullptr);

  // Shown with 3 significant digits.
  void setSigma(float value);
  // The sigma field as a number (0 when it is not one).
  float sigma() const;
  void setHalfWidth(int value);
  void setHalfHeight(int value);
  void setUnit(const char* unit);

public Q_SLOTS:
  void accept() override;
};

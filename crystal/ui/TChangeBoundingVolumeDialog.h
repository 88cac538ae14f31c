#pragma once
// TChangeBoundingVolumeDialog: "Change the Bounding Volume", three scaling
// factors for the crystal's a, b and c. For each axis the user types either
// the factor or the new length (A) and the other field follows. OK writes
// the three factors to the caller's floats; a factor or length that is not
// a number above 0 keeps the dialog open.

#include <QDialog>
#include <QString>

class QLineEdit;
class TCrystal;

class TChangeBoundingVolumeDialog : public QDialog {
  Q_OBJECT

public:
  TChangeBoundingVolumeDialog(TCrystal* crystal, float* scaling, QWidget* parent = nullptr);
  ~TChangeBoundingVolumeDialog() override;

  void initialize();
  // Writes the three factors (call after exec() returned Accepted).
  void collectInput();
  // Whether every field holds a number above 0 (OK needs it).
  bool InputValid() const;

  float latticeA, latticeB, latticeC;

public Q_SLOTS:
  void sizeAPercentChanged(QString text);
  void sizeBPercentChanged(QString text);
  void sizeCPercentChanged(QString text);
  void sizeAChanged(QString text);
  void sizeBChanged(QString text);
  void sizeCChanged(QString text);
  void accept() override;

private:
  // One axis: its factor field follows its length field and back.
  void FactorChanged(const QString& text, float lattice, QLineEdit* length);
  void LengthChanged(const QString& text, float lattice, QLineEdit* factor);

  float* scalingOut;
  QLineEdit* scalingA;
  QLineEdit* scalingB;
  QLineEdit* scalingC;
  QLineEdit* valueA;
  QLineEdit* valueB;
  QLineEdit* valueC;
};

#pragma once
// Asks for the direction [u v w] along which a crystal is viewed. It edits x,
// y and z of the caller's vector in place (w is never touched): the fields
// show them truncated to integers, and OK stores each field read as a decimal
// integer (0 when it is none). Cancel leaves the vector as it was.

#include <QDialog>

class QLineEdit;
struct TVector;

class TSetViewDirectionDialog : public QDialog {
  Q_OBJECT

public:
  TSetViewDirectionDialog(TVector* direction, QWidget* parent);

public Q_SLOTS:
  void accept() override;

private:
  TVector* mDirection;  // not owned
  QLineEdit* mFields[3] = {nullptr, nullptr, nullptr};
};

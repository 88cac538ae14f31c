#pragma once
// The modal dialog of a document's transfer-function plot settings: a fixed
// g max (line edit "gMax") and the choice between automatic scaling
// ("scaleCTF") and the fixed limit ("limitGMax"). OK stores both into the
// record; Cancel changes nothing.

#include <QDialog>

struct TCTFDataObject;

class TCTFScaleDialog : public QDialog {
  Q_OBJECT

public:
  TCTFScaleDialog(TCTFDataObject* record, QWidget* parent);

public Q_SLOTS:
  // The text read as a number (0 when it is none) becomes gMax, the
  // automatic choice scaleCTF; then the dialog closes as accepted.
  void accept() override;

private:
  TCTFDataObject* mRecord;  // not owned
};

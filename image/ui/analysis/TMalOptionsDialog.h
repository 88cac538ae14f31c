#pragma once
// "MAL File Options": the options of a simulated focal series written as
// MAL input (image size, sampling, scaling y = kx + b, the sequence number
// of a single image, whether the ".mal" file is written, and on big-endian
// hosts its line endings), edited in the caller's MalOptionsRecord. OK
// copies the controls into the record (texts that are not numbers give 0);
// Cancel leaves it as it was.

#include <QDialog>

struct MalOptionsRecord;

class TMalOptionsDialog : public QDialog {
  Q_OBJECT

public:
  TMalOptionsDialog(MalOptionsRecord* record, QWidget* parent);

  void accept() override;

private:
  MalOptionsRecord* mRecord;  // not owned
};

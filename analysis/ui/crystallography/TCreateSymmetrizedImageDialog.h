#pragma once
// "Create Symmetrized Motif": how the motif windows build a symmetrised
// image from the plane group and origin they show, either a block of
// width x height unit cells of the symmetrised motif or one image matching
// the analysed image. The dialog only edits the caller's record.

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QRadioButton;

// Filled by the caller before the dialog opens (false, 3, 3 to start with).
struct SymmetrizeMotifRecord {
  bool matchOriginal;
  int32_t width;   // unit cells across the block
  int32_t height;  // unit cells down the block
};

class TCreateSymmetrizedImageDialog : public QDialog {
  Q_OBJECT
public:
  TCreateSymmetrizedImageDialog(SymmetrizeMotifRecord* record, QWidget* parent);

  // Writes the form into the record and closes with Accepted. A count that
  // is not a whole number of at least 1 is refused with a message naming its
  // field; the dialog then stays open and the record is left as it was.
  void accept() override;

private:
  SymmetrizeMotifRecord* mRecord;
  QRadioButton* mSymmetrizedMotif;
  QRadioButton* mMatchOriginal;
  QLineEdit* mWidth;
  QLineEdit* mHeight;
};

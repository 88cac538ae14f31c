#pragma once
// The small dialogs of image stacks: whether a multi-image MRC file opens as
// a stack or as a volume, and the box of a new stack cut out of a stack.

#include <QDialog>
#include <QString>

#include <cstdint>

class QLineEdit;
class QRadioButton;

// The name of a new stack and the box to cut out of a stack: pixel columns
// x1..x2, rows y1..y2 and images z1..z2 (counted from 1).
struct ExtractStackRecord {
  QString title;
  int32_t x1 = 0, y1 = 0, z1 = 0;
  int32_t x2 = 0, y2 = 0, z2 = 0;
};

// The box of a record made usable for images of width x height and a stack of
// count images: each pair in order, the rectangle clamped to the image, the
// range to 1..count. False, after "Width must be greater than zero" or
// "Height must be greater than zero", for an empty rectangle.
struct ExtractionBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int first = 1, last = 0; // images, from 1; an empty range when last < first
};
bool NormaliseExtraction(const ExtractStackRecord& record, int width, int height, int count, ExtractionBox& box);

// "MRC File Open Options": Image Stack (preset) or 3D Image Volume.
class TOpenMRCFileDialog : public QDialog {
  Q_OBJECT
public:
  TOpenMRCFileDialog(bool* result, QWidget* parent = nullptr);
  ~TOpenMRCFileDialog() override;
  void accept() override;

private:
  bool* mResult;
  QRadioButton* mStack;
  QRadioButton* mVolume;
};

// "Extract New Stack From Existing Stack": edits the record. OK refuses a
// field that is not a whole number, with a message naming it.
class TExtractStackDialog : public QDialog {
  Q_OBJECT
public:
  TExtractStackDialog(ExtractStackRecord* record, QWidget* parent = nullptr);
  ~TExtractStackDialog() override;
  void accept() override;

private:
  ExtractStackRecord* mRecord;
  QLineEdit* mTitle;
  QLineEdit* mFields[6];
};

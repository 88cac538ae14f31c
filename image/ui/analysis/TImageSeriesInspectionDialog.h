#pragma once
// "Image Series Inspection Window": a look through the images of the series
// a TIERecord names before it is used, one image at a time, as the image or
// as its Fourier transform, with Previous and Next. The images come from the
// record's stack when it holds one, else from the numbered files of the
// series (SeriesImagePath: the base name, the number in the record's format
// and the extension), starting with the chosen first file. The dialog steps
// over the images the stack would be built from,
// ceil(numImages / increment) of them, and changes nothing in the
// record. A missing file or one that cannot be read is named in a message
// and the shown image stays.

#include <QDialog>
#include <QString>

#include <memory>

struct TIERecord;
class TImage;
class TImageWidget;
class QLabel;
class QPushButton;
class QRadioButton;

class TImageSeriesInspectionDialog : public QDialog {
  Q_OBJECT
public:
  TImageSeriesInspectionDialog(TIERecord* record, QWidget* parent = nullptr);
  ~TImageSeriesInspectionDialog() override;

  // The position of the shown image in the series (from 0) and the number
  // of images stepped over.
  int imageIndex() const { return mIndex; }
  int imageCount() const { return mCount; }
  // The image as read (null when none could be read) and what the view
  // shows: the image, or its Fourier transform in that view.
  TImage* currentImage() const { return mImage.get(); }
  TImage* shownImage() const;
  bool showingImage() const { return mShowingImage; }

public Q_SLOTS:
  void viewImage();
  void viewFourierTransform();
  void viewNextImage();
  void viewPreviousImage();

private:
  // Reads image index of the series; false (with the message) when the file
  // is missing or unreadable.
  bool load(int index);
  // The label of image index: its file name, or for a stack the base name,
  // the extension and the image's number.
  QString nameOf(int index) const;
  void showCurrent();
  void refreshButtons();

  TIERecord* mRecord;
  int mIndex = 0;
  int mCount = 1;
  bool mShowingImage = true;
  std::unique_ptr<TImage> mImage;
  std::unique_ptr<TImage> mTransform; // the Fourier transform, made when first shown
  TImageWidget* mView;
  QRadioButton* mViewImage;
  QRadioButton* mViewTransform;
  QLabel* mName;
  QPushButton* mPrevious;
  QPushButton* mNext;
};

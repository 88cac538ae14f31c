#pragma once
// What the two image comparison dialogs share: two image views side by side
// with the palette's pointer, selection, zoom and hand tools, the compared
// area (entire image or the selection of the first view, mirrored to the
// second), the comparison method with the Fourier-space correlation's
// options, and the comparison settings they write on OK.

#include <QDialog>

#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class TImage;
class TImageWidget;

// The compared area as fractions of an nx × ny image from a selection in
// image pixels (edges rounded to whole pixels): an edge outside the image
// gives 0 or 1.
FRect SelectionFractions(const FRect& selection, int nx, int ny);

class TComparisonDialogBase : public QDialog, public TListener {
  Q_OBJECT

public:
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  int ComparisonMethodChosen() const { return mComparisonMethod; }
  const FRect& CompareRect() const { return mCompareRect; }
  TImageWidget* FirstView() const { return mFirstView; }
  TImageWidget* SecondView() const { return mSecondView; }
  QToolButton* PointerButton() const { return mPointerButton; }

public Q_SLOTS:
  void selectPointerTool();
  void selectSelectionTool();
  void selectZoomTool();
  void selectHandTool();
  void selectXcfRealSpace() { selectMethod(0); }
  void selectXcfReciprocalSpace();
  void selectChiSquare() { selectMethod(2); }
  void selectRMS() { selectMethod(3); }
  void selectDifferenceImage() { selectMethod(4); }
  void selectFMAD() { selectMethod(5); }
  void selectEntireImage();
  void selectSelection();
  void resetImageViews();
  void accept() override;

protected:
  explicit TComparisonDialogBase(QWidget* parent);
  // Builds the form around the two views (made by the caller); the area
  // column gets the labels the caller puts in nameRows.
  void buildForm(const QString& title, const QString& viewsTitle, TImageWidget* first, TImageWidget* second,
                 QVBoxLayout* nameRows, bool withResolutionLimit);
  // Sets the controls from the comparison settings.
  void readSettings();
  // The images the views show (for the fractions and the mirroring).
  virtual TImage* FirstImage() const = 0;
  virtual TImage* SecondImage() const = 0;
  void selectMethod(int method);
  // A selection of one view mirrored to the other, or removed from it; the
  // area follows the first view's selection.
  void selectionChanged(TImageWidget* sender);
  void updateCompareRect();

  TImageWidget* mFirstView = nullptr;
  TImageWidget* mSecondView = nullptr;
  int mComparisonMethod = 0;
  FRect mCompareRect;

  QDialogButtonBox* mButtonBox = nullptr;
  QPushButton* mResetView = nullptr;
  QRadioButton* mEntireImage = nullptr;
  QRadioButton* mSelection = nullptr;
  QLabel* mImageWidth = nullptr;
  QLabel* mImageHeight = nullptr;
  QToolButton* mPointerButton = nullptr;
  QToolButton* mSelectionButton = nullptr;
  QToolButton* mZoomButton = nullptr;
  QToolButton* mHandButton = nullptr;
  QRadioButton* mMethods[6] = {};
  QGroupBox* mOptions = nullptr;
  QCheckBox* mEstimateImageShift = nullptr;
  QRadioButton* mExact = nullptr;
  QRadioButton* mAmplitudesOnly = nullptr;
  QCheckBox* mLimitResolution = nullptr;
  QLineEdit* mResolutionLimit = nullptr;
};

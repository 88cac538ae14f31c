#pragma once
// "Set Image Comparison Region": the part of the refinement's experimental
// image that is compared with simulated images, a rectangle drawn on the
// image (taken with "Selection") or the entire image. The region is kept as
// fractions of the image (top, left, bottom, right) and written into
// gComparisonRect only on OK.

#include <QDialog>

#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"

class QAbstractButton;
class QPushButton;
class QToolButton;
class TImage;
class TImageWidget;
class TMicroscopeRefinement;

class TSetImageComparisonDialog : public QDialog, public TListener {
  Q_OBJECT

public:
  TSetImageComparisonDialog(TMicroscopeRefinement* refinement, QWidget* parent);

  // 'chsl' of the view: "Selection" follows whether a selection exists.
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  const FRect& ComparisonRect() const { return mComparisonRect; }

public Q_SLOTS:
  void selectPointerTool();
  void selectSelectionTool();
  void selectZoomTool();
  void resetView();
  void setUseSelection();
  void setUseEntireImage();
  void accept() override;

protected:
  // The image is fitted into the view once the view has its size.
  void showEvent(QShowEvent* event) override;

private:
  void selectTool(int tool, QToolButton* button);

  TImage* mImage = nullptr;  // not owned
  FRect mComparisonRect;
  TImageWidget* mView = nullptr;
  QToolButton* mPointerButton = nullptr;
  QToolButton* mSelectionRectButton = nullptr;
  QToolButton* mZoomButton = nullptr;
  QPushButton* mSelection = nullptr;
  QPushButton* mEntireImage = nullptr;
  QPushButton* mResetView = nullptr;
};

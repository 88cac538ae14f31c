#pragma once
// The dialog of the comparisons with the current simulation: the
// experimental image (or exit wave) and its standard-deviation image side by
// side, the compared area drawn on either, the method and its options. On
// OK it writes the comparison settings; building it stores the experimental
// image's mean and standard deviation.

#include "analysis/ImageMatching.h"
#include "analysis/ui/TComparisonDialogBase.h"
#include "image/ui/dialogs/TImageWidget.h"

class TImageComparisonDialog;

// The views of the dialog: zoomable; a release with the pointer and a zoom
// double click (which resets the view) keep the dialog's tool buttons in
// step with the palette. A double click never opens a copy of the image.
class TImageCompareWidget : public TImageWidget {
  Q_OBJECT

public:
  explicit TImageCompareWidget(QWidget* parent = nullptr);
  TImageComparisonDialog* ownerDialog = nullptr;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TImageComparisonDialog : public TComparisonDialogBase {
  Q_OBJECT

public:
  TImageComparisonDialog(bool structureWindowOpen, ExitWaveMode mode, QWidget* parent);

  TImage* ExperimentalCopy() const { return mExperimentalCopy; }
  TImage* DeviationCopy() const { return mDeviationCopy; }

protected:
  TImage* FirstImage() const override { return mExperimentalCopy; }
  TImage* SecondImage() const override { return mDeviationCopy; }

private:
  TImage* mExperimentalCopy = nullptr;  // owned by the experimental view
  TImage* mDeviationCopy = nullptr;     // owned by the standard-deviation view
};

#include "analysis/ui/TImageComparisonDialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "core/drawing/CurrentTool.h"
#include "image/TImage.h"

TImageCompareWidget::TImageCompareWidget(QWidget* parent) : TImageWidget(parent) { mZoomEnabled = true; }

void TImageCompareWidget::mouseReleaseEvent(QMouseEvent* event) {
  TImageWidget::mouseReleaseEvent(event);
  if (GetCurrentTool() == kPointerTool && ownerDialog) ownerDialog->selectPointerTool();
}

void TImageCompareWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!mDoubleClickEnabled) return;
  mDoubleClickPending = true;
  if (GetCurrentTool() != kZoomTool) return;
  ResetPanAndZoom();
  if (ownerDialog) ownerDialog->selectPointerTool();
  else SetCurrentTool(kPointerTool);
  update();
}

TImageComparisonDialog::TImageComparisonDialog(bool structureWindowOpen, ExitWaveMode mode, QWidget* parent)
    : TComparisonDialogBase(parent) {
  (void)structureWindowOpen;
  (void)mode;
  setObjectName(QStringLiteral("TImageComparisonDialog"));
  auto* experimental = new TImageCompareWidget(this);
  experimental->setObjectName(QStringLiteral("experimentalImage"));
  auto* deviation = new TImageCompareWidget(this);
  deviation->setObjectName(QStringLiteral("standardDeviation"));
  auto* names = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Name:"), this);
  label->setObjectName(QStringLiteral("label"));
  auto* imageName = new QLabel(QStringLiteral("None Loaded"), this);
  imageName->setObjectName(QStringLiteral("imageName"));
  names->addWidget(label);
  names->addWidget(imageName, 1);
  auto* rows = new QVBoxLayout;
  rows->addLayout(names);
  buildForm(QStringLiteral("Image Comparison Dialog"), QStringLiteral("Experimental Image / Standard Deviation"),
            experimental, deviation, rows, true);

  for (TImageCompareWidget* view : {experimental, deviation}) {
    view->AddListener(this);
    view->ownerDialog = this;
  }
  if (gExperimentalImage) {
    // An image loaded from a file leaves the global name empty: its own
    // name stands in then.
    imageName->setText(gExperimentalImageName.isEmpty() ? gExperimentalImage->GetName() : gExperimentalImageName);
    mImageWidth->setText(QString::number(gExperimentalImage->Width()));
    mImageHeight->setText(QString::number(gExperimentalImage->Height()));
    mExperimentalCopy = new TImage(*gExperimentalImage);
    mExperimentalCopy->SetName(gExperimentalImage->GetName());
    mExperimentalCopy->SetMeanAndStandardDeviation();
    gMeanOfExperiment = float(mExperimentalCopy->mMean);
    gSigmaOfExperiment = float(mExperimentalCopy->mStandardDeviation);
    experimental->SetImage(mExperimentalCopy, true);
  }
  if (gStandardDeviationImage) {
    mDeviationCopy = new TImage(*gStandardDeviationImage);
    deviation->SetImage(mDeviationCopy, true);
  }
  readSettings();
  selectPointerTool();
}

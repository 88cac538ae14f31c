#include "simulation/ui/output/TSetImageComparisonDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/ButtonGate.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "gui/DialogHelpers.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/TImageWidget.h"

TSetImageComparisonDialog::TSetImageComparisonDialog(TMicroscopeRefinement* refinement, QWidget* parent)
    : QDialog(parent), mImage(refinement ? refinement->mExperimentalImage : nullptr), mComparisonRect(gComparisonRect) {
  setObjectName(QStringLiteral("TSetImageComparisonDialog"));
  setWindowTitle(QStringLiteral("Set Image Comparison Region"));
  auto* layout = new QHBoxLayout(this);
  auto* tools = new QVBoxLayout;
  mPointerButton = PaletteToolButton(this, "pointerButton", ":/Images/pointer.png", ":/Images/pointer2.png");
  mSelectionRectButton =
      PaletteToolButton(this, "selectionRectButton", ":/Images/rectselection.png", ":/Images/rectselection2.png");
  mZoomButton = PaletteToolButton(this, "zoomButton", ":/Images/magnifyingGlass.png", ":/Images/magnifyingGlass2.png");
  for (QToolButton* b : {mPointerButton, mSelectionRectButton, mZoomButton}) tools->addWidget(b);
  tools->addStretch();
  layout->addLayout(tools);

  auto* right = new QVBoxLayout;
  mView = new TImageWidget(this);
  mView->setObjectName(QStringLiteral("experimentalImageWidget"));
  mView->setMinimumSize(384, 384);
  right->addWidget(mView, 1);
  auto* area = new QGroupBox(QStringLiteral("Comparison Area"), this);
  auto* areaRow = new QHBoxLayout(area);
  mSelection = new QPushButton(QStringLiteral("Selection"), area);
  mSelection->setObjectName(QStringLiteral("selection"));
  mEntireImage = new QPushButton(QStringLiteral("Entire Image"), area);
  mEntireImage->setObjectName(QStringLiteral("entireImage"));
  mResetView = new QPushButton(QStringLiteral("Reset View"), area);
  mResetView->setObjectName(QStringLiteral("resetView"));
  for (QPushButton* b : {mSelection, mEntireImage, mResetView}) {
    b->setAutoDefault(false);
    areaRow->addWidget(b);
  }
  right->addWidget(area);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  right->addWidget(buttons);
  layout->addLayout(right, 1);

  connect(mPointerButton, &QToolButton::clicked, this, &TSetImageComparisonDialog::selectPointerTool);
  connect(mSelectionRectButton, &QToolButton::clicked, this, &TSetImageComparisonDialog::selectSelectionTool);
  connect(mZoomButton, &QToolButton::clicked, this, &TSetImageComparisonDialog::selectZoomTool);
  ConnectClick(mSelection, this, &TSetImageComparisonDialog::setUseSelection);
  ConnectClick(mEntireImage, this, &TSetImageComparisonDialog::setUseEntireImage);
  ConnectClick(mResetView, this, &TSetImageComparisonDialog::resetView);
  connect(buttons, &QDialogButtonBox::accepted, this, &TSetImageComparisonDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The view shows the image (it does not own it) with the current region
  // as its selection, in image pixels.
  mView->SetImage(mImage, false);
  mView->AddListener(this);
  if (mImage) {
    const double w = mImage->Width(), h = mImage->Height();
    TRect r(int(mComparisonRect.left * w), int(mComparisonRect.top * h), int(mComparisonRect.right * w),
            int(mComparisonRect.bottom * h));
    mView->SetSelectionRect(r);
  }
  mSelection->setEnabled(false);
  mEntireImage->setEnabled(false);
  selectPointerTool();
}

void TSetImageComparisonDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) mView->ResetPanAndZoom();
}

void TSetImageComparisonDialog::selectTool(int tool, QToolButton* button) {
  SetCurrentTool(tool);
  button->setChecked(true);
}

void TSetImageComparisonDialog::selectPointerTool() { selectTool(kPointerTool, mPointerButton); }
void TSetImageComparisonDialog::selectSelectionTool() { selectTool(kRectSelectionTool, mSelectionRectButton); }
void TSetImageComparisonDialog::selectZoomTool() { selectTool(kZoomTool, mZoomButton); }

void TSetImageComparisonDialog::resetView() { mView->ResetPanAndZoom(); }

bool TSetImageComparisonDialog::ListenToMessage(TMessage& message) {
  if (message.id != FourCharCode("chsl")) return false;
  mSelection->setEnabled(mView->GetSelection() != nullptr);
  selectPointerTool();
  return true;
}

void TSetImageComparisonDialog::setUseSelection() {
  TSelection* selection = mView->GetSelection();
  if (!selection || !mImage) return;
  const FRect& r = selection->selectionRect;
  const float w = float(mImage->Width()), h = float(mImage->Height());
  mComparisonRect.top = r.top < 0 ? 0.0f : float(r.top) / h;
  mComparisonRect.left = r.left < 0 ? 0.0f : float(r.left) / w;
  mComparisonRect.bottom = float(r.bottom) > h ? 1.0f : 1.0f - (h - float(r.bottom)) / h;
  mComparisonRect.right = float(r.right) > w ? 1.0f : 1.0f - (w - float(r.right)) / w;
  selection->Select(false);
  mSelection->setEnabled(false);
  mEntireImage->setEnabled(true);
  mView->update();
}

void TSetImageComparisonDialog::setUseEntireImage() {
  mComparisonRect.top = mComparisonRect.left = 0.0;
  mComparisonRect.bottom = mComparisonRect.right = 1.0;
  if (mImage) {
    TRect r(0, 0, mImage->Width(), mImage->Height());
    mView->SetSelectionRect(r);
  }
  mSelection->setEnabled(false);
  mEntireImage->setEnabled(false);
  mView->update();
}

void TSetImageComparisonDialog::accept() {
  gComparisonRect = mComparisonRect;
  QDialog::accept();
}

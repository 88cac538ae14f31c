#include "analysis/ui/TComparisonDialogBase.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "gui/ButtonGate.h"
#include "analysis/refinement/TMicroscopeRefinement.h"
#include "gui/DialogHelpers.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/TImageWidget.h"

namespace {

QFrame* SunkenLine(QWidget* parent, const char* name, bool vertical) {
  auto* line = new QFrame(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

template <typename W>
W* NamedWidget(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Whole pixels, halves away from zero.
int WholePixel(double v) { return int(std::lround(v)); }

TRect SelectionPixels(const FRect& r) { return TRect(WholePixel(r.left), WholePixel(r.top), WholePixel(r.right), WholePixel(r.bottom)); }

}  // namespace

FRect SelectionFractions(const FRect& selection, int nx, int ny) {
  const TRect p = SelectionPixels(selection);
  const float fx = float(nx), fy = float(ny);
  FRect r;
  r.top = p.top < 0 ? 0.0f : float(p.top) / fy;
  r.left = p.left < 0 ? 0.0f : float(p.left) / fx;
  r.bottom = p.bottom > ny ? 1.0f : 1.0f - (fy - float(p.bottom)) / fy;
  r.right = p.right > nx ? 1.0f : 1.0f - (fx - float(p.right)) / fx;
  return r;
}

TComparisonDialogBase::TComparisonDialogBase(QWidget* parent) : QDialog(parent) {
  mCompareRect.top = mCompareRect.left = 0.0;
  mCompareRect.bottom = mCompareRect.right = 1.0;
  mCompareRect = gComparisonRect;
}

void TComparisonDialogBase::buildForm(const QString& title, const QString& viewsTitle, TImageWidget* first,
                                      TImageWidget* second, QVBoxLayout* nameRows, bool withResolutionLimit) {
  setWindowTitle(title);
  mFirstView = first;
  mSecondView = second;
  auto* top = new QVBoxLayout(this);

  auto* views = NamedWidget(new QGroupBox(viewsTitle, this), "groupBox");
  auto* viewRow = new QHBoxLayout(views);
  for (TImageWidget* view : {first, second}) {
    view->setParent(views);
    view->setMinimumSize(300, 300);
    view->setFocusPolicy(Qt::ClickFocus);
    viewRow->addWidget(view, 1);
  }
  top->addWidget(views, 1);

  auto* lower = new QHBoxLayout;
  auto* tools = new QVBoxLayout;
  mPointerButton = PaletteToolButton(this, "pointerButton", ":/Images/pointer.png", ":/Images/pointer2.png");
  mPointerButton->setText(QStringLiteral("P"));
  mSelectionButton = PaletteToolButton(this, "selectionButton", ":/Images/rectselection.png", ":/Images/rectselection2.png");
  mZoomButton = PaletteToolButton(this, "zoomButton", ":/Images/zoom.png", ":/Images/zoom2.png");
  mHandButton = PaletteToolButton(this, "handButton", ":/Images/HandTool.png", ":/Images/HandTool2.png");
  for (QToolButton* b : {mPointerButton, mSelectionButton, mZoomButton, mHandButton}) tools->addWidget(b);
  mResetView = NamedWidget(new QPushButton(QStringLiteral("Reset View"), this), "resetView");
  mResetView->setAutoDefault(false);
  tools->addWidget(mResetView);
  tools->addStretch();
  lower->addLayout(tools);

  auto* area = NamedWidget(new QGroupBox(QStringLiteral("Compare"), this), "groupBox_2");
  auto* areaColumn = new QVBoxLayout(area);
  mEntireImage = NamedWidget(new QRadioButton(QStringLiteral("Entire Image"), area), "entireImage");
  mSelection = NamedWidget(new QRadioButton(QStringLiteral("Selection"), area), "selection");
  areaColumn->addWidget(mEntireImage);
  areaColumn->addWidget(mSelection);
  areaColumn->addWidget(SunkenLine(area, "line", false));
  areaColumn->addLayout(nameRows);
  auto* size = new QGridLayout;
  size->addWidget(NamedWidget(new QLabel(QStringLiteral("Width:"), area), "label_3"), 0, 0);
  mImageWidth = NamedWidget(new QLabel(QStringLiteral("0"), area), "imageWidth");
  mImageWidth->setMinimumWidth(60);
  size->addWidget(mImageWidth, 0, 1);
  size->addWidget(NamedWidget(new QLabel(QStringLiteral("Height:"), area), "label_4"), 1, 0);
  mImageHeight = NamedWidget(new QLabel(QStringLiteral("0"), area), "imageHeight");
  mImageHeight->setMinimumWidth(60);
  size->addWidget(mImageHeight, 1, 1);
  areaColumn->addLayout(size);
  areaColumn->addStretch();
  lower->addWidget(area);
  lower->addWidget(SunkenLine(this, "line_3", true));

  auto* methods = NamedWidget(new QGroupBox(QStringLiteral("Comparison Method"), this), "groupBox_3");
  auto* methodColumn = new QVBoxLayout(methods);
  const char* names[6] = {"xcfRealSpace", "xcfReciprocalSpace", "chiSquare", "rms", "differenceImage", "fmad"};
  const char* texts[6] = {"Stastistical Cross Correlation Coefficient ( Real Space )",
                          "Stastistical Cross Correlation Coefficient ( Fourier Space )",
                          "Chi - Square",
                          "Root Mean Square Difference",
                          "Difference Image",
                          "Fractional Mean Absolute Difference"};
  for (int m = 0; m < 6; ++m) {
    mMethods[m] = NamedWidget(new QRadioButton(QString::fromLatin1(texts[m]), methods), names[m]);
    methodColumn->addWidget(mMethods[m]);
    if (m == 1) {
      mOptions = NamedWidget(new QGroupBox(QStringLiteral("Options"), methods), "options");
      auto* optionRow = new QHBoxLayout(mOptions);
      QFont small;
      small.setPointSize(11);
      mEstimateImageShift = NamedWidget(new QCheckBox(QStringLiteral("Estimate Image Shift"), mOptions), "estimateImageShift");
      mExact = NamedWidget(new QRadioButton(QStringLiteral("Exact"), mOptions), "exact");
      mAmplitudesOnly = NamedWidget(new QRadioButton(QStringLiteral("Amplitudes Only"), mOptions), "amplitudesOnly");
      for (QWidget* w : std::initializer_list<QWidget*>{mEstimateImageShift, mExact, mAmplitudesOnly}) {
        w->setFont(small);
        optionRow->addWidget(w);
      }
      methodColumn->addWidget(mOptions);
    }
  }
  // The method buttons are exclusive among themselves, apart from the area's.
  auto* methodGroup = new QButtonGroup(this);
  for (QRadioButton* b : mMethods) methodGroup->addButton(b);
  if (withResolutionLimit) {
    methodColumn->addWidget(SunkenLine(methods, "line_2", false));
    auto* limitRow = new QHBoxLayout;
    mLimitResolution =
        NamedWidget(new QCheckBox(QStringLiteral("Limit Resolution of Image [\u00C5]"), methods), "limitResolution");
    mResolutionLimit = NamedWidget(new QLineEdit(QStringLiteral("1.0"), methods), "resolutionLimit");
    // Nothing reads them yet, so they do not look active.
    mLimitResolution->setEnabled(false);
    mResolutionLimit->setEnabled(false);
    limitRow->addWidget(mLimitResolution);
    limitRow->addWidget(mResolutionLimit);
    methodColumn->addLayout(limitRow);
  } else {
    methodColumn->addWidget(SunkenLine(methods, "line_2", false));
  }
  lower->addWidget(methods, 1);
  top->addLayout(lower);

  mButtonBox = NamedWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
  top->addWidget(mButtonBox);

  connect(mButtonBox, &QDialogButtonBox::accepted, this, &TComparisonDialogBase::accept);
  connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ConnectClick(mResetView, this, &TComparisonDialogBase::resetImageViews);
  connect(mEntireImage, &QRadioButton::clicked, this, &TComparisonDialogBase::selectEntireImage);
  connect(mSelection, &QRadioButton::clicked, this, &TComparisonDialogBase::selectSelection);
  connect(mPointerButton, &QToolButton::clicked, this, &TComparisonDialogBase::selectPointerTool);
  connect(mSelectionButton, &QToolButton::clicked, this, &TComparisonDialogBase::selectSelectionTool);
  connect(mZoomButton, &QToolButton::clicked, this, &TComparisonDialogBase::selectZoomTool);
  connect(mHandButton, &QToolButton::clicked, this, &TComparisonDialogBase::selectHandTool);
  connect(mMethods[0], &QRadioButton::clicked, this, &TComparisonDialogBase::selectXcfRealSpace);
  connect(mMethods[1], &QRadioButton::clicked, this, &TComparisonDialogBase::selectXcfReciprocalSpace);
  connect(mMethods[2], &QRadioButton::clicked, this, &TComparisonDialogBase::selectChiSquare);
  connect(mMethods[3], &QRadioButton::clicked, this, &TComparisonDialogBase::selectRMS);
  connect(mMethods[4], &QRadioButton::clicked, this, &TComparisonDialogBase::selectDifferenceImage);
  connect(mMethods[5], &QRadioButton::clicked, this, &TComparisonDialogBase::selectFMAD);
}

void TComparisonDialogBase::readSettings() {
  if (gCompareEntireImage) mEntireImage->setChecked(true);
  else mSelection->setChecked(true);
  mSelection->setEnabled(mFirstView->GetSelection() != nullptr);
  if (gCalculateExactFTXCF) mExact->setChecked(true);
  else mAmplitudesOnly->setChecked(true);
  mEstimateImageShift->setChecked(gEstimateImageShift);
  mComparisonMethod = int(gComparisonMethod);
  if (mComparisonMethod >= 0 && mComparisonMethod < 6) mMethods[mComparisonMethod]->setChecked(true);
  mOptions->setEnabled(mComparisonMethod == int(XcfReciprocalSpace));
  mPointerButton->setChecked(true);
}

void TComparisonDialogBase::selectPointerTool() {
  SetCurrentTool(kPointerTool);
  mPointerButton->setChecked(true);
}
void TComparisonDialogBase::selectSelectionTool() {
  SetCurrentTool(kRectSelectionTool);
  mSelectionButton->setChecked(true);
}
void TComparisonDialogBase::selectZoomTool() {
  SetCurrentTool(kZoomTool);
  mZoomButton->setChecked(true);
}
void TComparisonDialogBase::selectHandTool() {
  SetCurrentTool(kHandTool);
  mHandButton->setChecked(true);
}

void TComparisonDialogBase::selectMethod(int method) {
  mComparisonMethod = method;
  mMethods[method]->setChecked(true);
  mOptions->setEnabled(false);
  mSelection->setEnabled(mFirstView->GetSelection() != nullptr);
}

void TComparisonDialogBase::selectXcfReciprocalSpace() {
  mComparisonMethod = int(XcfReciprocalSpace);
  mMethods[1]->setChecked(true);
  mOptions->setEnabled(true);
  // The Fourier-space correlation always compares whole images.
  mFirstView->DeleteSelection();
  mFirstView->update();
  if (SecondImage()) {
    mSecondView->DeleteSelection();
    mSecondView->update();
  }
  mEntireImage->setChecked(true);
  mSelection->setEnabled(false);
  mCompareRect.top = mCompareRect.left = 0.0;
  mCompareRect.bottom = mCompareRect.right = 1.0;
}

void TComparisonDialogBase::selectEntireImage() {
  mCompareRect.top = mCompareRect.left = 0.0;
  mCompareRect.bottom = mCompareRect.right = 1.0;
  mEntireImage->setChecked(true);
  if (FirstImage()) {
    mFirstView->DeleteSelection();
    mFirstView->update();
  }
  if (SecondImage()) {
    mSecondView->DeleteSelection();
    mSecondView->update();
  }
}

void TComparisonDialogBase::selectSelection() {
  updateCompareRect();
  mSelection->setChecked(true);
}

void TComparisonDialogBase::resetImageViews() {
  mFirstView->ResetPanAndZoom();
  mSecondView->ResetPanAndZoom();
}

void TComparisonDialogBase::updateCompareRect() {
  TSelection* selection = mFirstView->GetSelection();
  TImage* image = FirstImage();
  if (selection && image) {
    mCompareRect = SelectionFractions(selection->selectionRect, image->Width(), image->Height());
  } else {
    mCompareRect.top = mCompareRect.left = 0.0;
    mCompareRect.bottom = mCompareRect.right = 1.0;
  }
}

void TComparisonDialogBase::selectionChanged(TImageWidget* sender) {
  TImageWidget* other = sender == mFirstView ? mSecondView : mFirstView;
  TImage* otherImage = sender == mFirstView ? SecondImage() : FirstImage();
  if (TSelection* selection = sender->GetSelection()) {
    if (otherImage) {
      TRect r = SelectionPixels(selection->selectionRect);
      other->SetSelectionRect(r);
      other->update();
    }
    mSelection->setEnabled(true);
    mSelection->setChecked(true);
  } else {
    if (otherImage && other->GetSelection()) {
      other->DeleteSelection();
      other->update();
    }
    mSelection->setEnabled(false);
    mEntireImage->setChecked(true);
  }
  updateCompareRect();
}

bool TComparisonDialogBase::ListenToMessage(TMessage& message) {
  if (message.id != FourCharCode("chsl")) return false;
  auto* view = static_cast<TImageWidget*>(message.data);
  if (view == mFirstView || view == mSecondView) selectionChanged(view);
  else updateCompareRect();
  return true;
}

void TComparisonDialogBase::accept() {
  gComparisonMethod = ComparisonMethod(mComparisonMethod);
  if (mComparisonMethod == int(XcfReciprocalSpace)) {
    gCalculateExactFTXCF = mExact->isChecked();
    if (!mExact->isChecked()) gEstimateImageShift = mEstimateImageShift->isChecked();
  }
  gCompareEntireImage = mEntireImage->isChecked();
  gComparisonRect = mCompareRect;
  QDialog::accept();
}

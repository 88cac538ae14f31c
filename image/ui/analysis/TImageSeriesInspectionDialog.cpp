#include "image/ui/analysis/TImageSeriesInspectionDialog.h"

#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/ButtonGate.h"
#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/ui/dialogs/TImageWidget.h"

TImageSeriesInspectionDialog::TImageSeriesInspectionDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TImageSeriesInspectionDialog"));
  setWindowTitle(tr("Image Series Inspection Window"));
  setFixedSize(900, 664);
  mView = new TImageWidget(this);
  mView->setObjectName(QStringLiteral("imageView"));
  mView->setGeometry(12, 12, 640, 640);

  auto* group = new QGroupBox(tr("View"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  group->setGeometry(670, 12, 218, 84);
  auto* views = new QVBoxLayout(group);
  mViewImage = new QRadioButton(tr("Image"), group);
  mViewImage->setObjectName(QStringLiteral("viewImage"));
  mViewTransform = new QRadioButton(tr("Fourier Transform"), group);
  mViewTransform->setObjectName(QStringLiteral("viewFourierTransform"));
  views->addWidget(mViewImage);
  views->addWidget(mViewTransform);

  auto* caption = new QLabel(tr("Displayed Image:"), this);
  caption->setObjectName(QStringLiteral("label"));
  caption->setGeometry(670, 112, 218, 20);
  mName = new QLabel(tr("Image Name"), this);
  mName->setObjectName(QStringLiteral("imageName"));
  QFont font = mName->font();
  font.setPointSize(11);
  mName->setFont(font);
  mName->setWordWrap(true);
  mName->setGeometry(670, 134, 218, 44);
  mPrevious = new QPushButton(tr("Previous"), this);
  mPrevious->setObjectName(QStringLiteral("previousImage"));
  mPrevious->setGeometry(670, 186, 105, 32);
  mNext = new QPushButton(tr("Next"), this);
  mNext->setObjectName(QStringLiteral("nextImage"));
  mNext->setGeometry(783, 186, 105, 32);
  auto* dismiss = new QPushButton(tr("Dismiss"), this);
  dismiss->setObjectName(QStringLiteral("dismiss"));
  dismiss->setGeometry(783, 620, 105, 32);

  connect(mViewImage, &QRadioButton::clicked, this, &TImageSeriesInspectionDialog::viewImage);
  connect(mViewTransform, &QRadioButton::clicked, this, &TImageSeriesInspectionDialog::viewFourierTransform);
  ConnectClick(mPrevious, this, &TImageSeriesInspectionDialog::viewPreviousImage);
  ConnectClick(mNext, this, &TImageSeriesInspectionDialog::viewNextImage);
  connect(dismiss, &QPushButton::clicked, this, &QDialog::accept);

  mViewImage->setChecked(true);
  if (mRecord) {
    mCount = mRecord->imageStack ? std::max(1, mRecord->imageStack->NumberOfImages()) : SeriesImageCount(*mRecord);
    // The first image: the stack's, else the chosen first file of the series.
    if (mRecord->imageStack) {
      if (TImage* first = mRecord->imageStack->GetImage(0)) mImage = std::make_unique<TImage>(first, nullptr);
      mName->setText(nameOf(0));
    } else {
      const QString path = mRecord->imagePath.isEmpty() ? SeriesImagePath(*mRecord, 0) : mRecord->imagePath;
      mName->setText(QFileInfo(path).fileName());
      if (!QFileInfo::exists(path))
        PutMessage(QStringLiteral("The file %1 does not exist!").arg(QFileInfo(path).fileName()));
      else if (TImage* image = ReadSeriesImage(*mRecord, path))
        mImage.reset(image);
      else
        PutMessage(QStringLiteral("Failed to load %1").arg(QFileInfo(path).fileName()));
    }
  }
  showCurrent();
  refreshButtons();
}

TImageSeriesInspectionDialog::~TImageSeriesInspectionDialog() { mView->SetImage(nullptr, false); }

TImage* TImageSeriesInspectionDialog::shownImage() const {
  return mShowingImage ? mImage.get() : mTransform.get();
}

QString TImageSeriesInspectionDialog::nameOf(int index) const {
  if (mRecord->imageStack) {
    const int number = mRecord->firstIndex + index * std::max(1, mRecord->increment);
    return QStringLiteral("%1%2 #%3").arg(mRecord->baseName, mRecord->extension).arg(number);
  }
  return QFileInfo(SeriesImagePath(*mRecord, index)).fileName();
}

bool TImageSeriesInspectionDialog::load(int index) {
  if (mRecord->imageStack) {
    TImage* image = mRecord->imageStack->GetImage(index);
    if (!image) return false;
    mImage = std::make_unique<TImage>(image, nullptr);
  } else {
    const QString path = SeriesImagePath(*mRecord, index);
    if (!QFileInfo::exists(path)) {
      PutMessage(QStringLiteral("The file %1 does not exist!").arg(QFileInfo(path).fileName()));
      return false;
    }
    TImage* image = ReadSeriesImage(*mRecord, path);
    if (!image) {
      PutMessage(QStringLiteral("Failed to load %1").arg(QFileInfo(path).fileName()));
      return false;
    }
    mImage.reset(image);
  }
  mTransform.reset();
  mIndex = index;
  mName->setText(nameOf(index));
  return true;
}

void TImageSeriesInspectionDialog::showCurrent() {
  if (!mShowingImage && !mTransform && mImage) mTransform.reset(mImage->FourierTransform());
  mView->SetImage(shownImage(), false);
  mView->ResetPanAndZoom();
  mView->update();
}

void TImageSeriesInspectionDialog::refreshButtons() {
  mPrevious->setEnabled(mIndex > 0);
  mNext->setEnabled(mIndex + 1 < mCount);
}

void TImageSeriesInspectionDialog::viewNextImage() {
  if (mRecord && mIndex + 1 < mCount && load(mIndex + 1)) showCurrent();
  refreshButtons();
}

void TImageSeriesInspectionDialog::viewPreviousImage() {
  if (mRecord && mIndex > 0 && load(mIndex - 1)) showCurrent();
  refreshButtons();
}

void TImageSeriesInspectionDialog::viewFourierTransform() {
  mViewTransform->setChecked(true);
  if (!mShowingImage) return;
  mShowingImage = false;
  showCurrent();
}

void TImageSeriesInspectionDialog::viewImage() {
  mViewImage->setChecked(true);
  if (mShowingImage) return;
  mShowingImage = true;
  showCurrent();
}

#include "simulation/ui/output/TFixedImageSettingsDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

#include "image/TDisplaySettings.h"

const char* const kFixedImageSettingsRefusal = "The fixed image size and magnification must be positive";

TFixedImageSettingsDialog::TFixedImageSettingsDialog(TDisplaySettings* settings, QWidget* parent)
    : QDialog(parent), mSettings(settings) {
  setObjectName(QStringLiteral("TFixedImageSettingsDialog"));
  setWindowTitle(tr("Create a multiple Unit Cell Image"));
  auto* layout = new QVBoxLayout(this);
  mCreateFixedImage = new QGroupBox(tr("Create  Image/ImageStack..."), this);
  mCreateFixedImage->setObjectName(QStringLiteral("createFixedImage"));
  mCreateFixedImage->setCheckable(true);
  mCreateFixedImage->setChecked(false);
  auto* grid = new QGridLayout(mCreateFixedImage);
  auto* sizeLabel = new QLabel(tr("Image Size"), mCreateFixedImage);
  sizeLabel->setObjectName(QStringLiteral("label"));
  mImageSize = new QLineEdit(QStringLiteral("512"), mCreateFixedImage);
  mImageSize->setObjectName(QStringLiteral("imageSize"));
  auto* pixels = new QLabel(tr("pixels"), mCreateFixedImage);
  pixels->setObjectName(QStringLiteral("label_3"));
  auto* magnificationLabel = new QLabel(tr("Image Magnification"), mCreateFixedImage);
  magnificationLabel->setObjectName(QStringLiteral("label_2"));
  mImageMagnification = new QLineEdit(QStringLiteral("0.2"), mCreateFixedImage);
  mImageMagnification->setObjectName(QStringLiteral("imageMagnification"));
  auto* unit = new QLabel(tr("Ang./pixel"), mCreateFixedImage);
  unit->setObjectName(QStringLiteral("label_4"));
  grid->addWidget(sizeLabel, 0, 0);
  grid->addWidget(mImageSize, 0, 1);
  grid->addWidget(pixels, 0, 2);
  grid->addWidget(magnificationLabel, 1, 0);
  grid->addWidget(mImageMagnification, 1, 1);
  grid->addWidget(unit, 1, 2);
  layout->addWidget(mCreateFixedImage);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TFixedImageSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  if (mSettings) {
    mCreateFixedImage->setChecked(mSettings->createFixedImage);
    mImageSize->setText(QString::number(mSettings->imageSize, 10));
    mImageMagnification->setText(QString::number(double(mSettings->imageMagnification), 'g', 6));
  }
}

void TFixedImageSettingsDialog::accept() {
  if (mSettings) {
    mSettings->createFixedImage = mCreateFixedImage->isChecked();
    bool whole = false;
    const int size = mImageSize->text().trimmed().toInt(&whole, 10);
    mSettings->imageSize = whole ? size : 0;
    bool number = false;
    const float magnification = mImageMagnification->text().trimmed().toFloat(&number);
    mSettings->imageMagnification = number ? magnification : 0.0f;
  }
  QDialog::accept();
}

void RunFixedImageSettingsDialog(TDisplaySettings& settings, QWidget* parent) {
  TFixedImageSettingsDialog dialog(&settings, parent);
  dialog.exec();
}

bool FixedImageSettingsUsable(const TDisplaySettings& settings) {
  return settings.imageSize >= 1 && settings.imageMagnification > 0.0f && std::isfinite(settings.imageMagnification);
}

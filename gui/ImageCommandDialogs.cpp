// The parameter dialogs of the Scale, Rotate, Pad and (de)convolution
// commands of the image window.

#include "gui/ImageCommandDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"
#include "gui/ImageChoiceDialogs.h"

namespace {

QLabel* label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& text) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

QDialogButtonBox* okCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// A row: caption, field, unit.
QHBoxLayout* fieldRow(QLabel* caption, QLineEdit* field, QLabel* unit) {
  auto* row = new QHBoxLayout;
  row->addWidget(caption);
  row->addWidget(field);
  row->addWidget(unit);
  return row;
}

// The nearest integer, halves away from zero; a typed text that is no
// number or too large gives 0 or int's end, never an undefined conversion.
int nearest(double x) { return inear(x); }

// A percentage as the dialog writes it: reduced to float, six significant digits.
QString percentText(double percent) { return QString::number(double(float(percent)), 'g', 6); }

} // namespace

// ---- Scale -----------------------------------------------------------------------------------

TScaleImageDialog::TScaleImageDialog(TImage* image, QWidget* parent) : QDialog(parent) {
  buildForm();
  mWidth = image ? image->GetArray()->width : 0;
  mHeight = image ? image->GetArray()->height : 0;
  mAspect = mWidth > 0 ? float(mHeight) / float(mWidth) : 1.0f;
  mWidthInPixels->setText(QString::number(mWidth));
  mHeightInPixels->setText(QString::number(mHeight));
  mKeepAspect->setChecked(true);
  mWidthInPixels->selectAll();
  mWidthInPixels->setFocus();
  connect(mWidthInPixels, &QLineEdit::textEdited, this, &TScaleImageDialog::widthInPixelsChanged);
  connect(mHeightInPixels, &QLineEdit::textEdited, this, &TScaleImageDialog::heightInPixelsChanged);
  connect(mWidthInPercent, &QLineEdit::textEdited, this, &TScaleImageDialog::widthInPercentChanged);
  connect(mHeightInPercent, &QLineEdit::textEdited, this, &TScaleImageDialog::heighthInPercentChanged);
  connect(mKeepAspect, &QCheckBox::toggled, this, &TScaleImageDialog::keepAspectRatioToggled);
  // OK names the field the user typed before those the dialog derived.
  FollowTyping(this);
}

void TScaleImageDialog::buildForm() {
  setObjectName(QStringLiteral("TScaleImageDialog"));
  setWindowTitle(QStringLiteral("Scale Image"));
  setFixedSize(296, 234);
  SetFormFontSize(this, 13);
  // Narrow margins and gaps: the two boxes, the check box and the buttons
  // fit the form's fixed height only so, without squeezing the fields.
  auto tighten = [](QBoxLayout* layout, int margin, int spacing) {
    layout->setContentsMargins(margin, margin / 2, margin, margin / 2);
    layout->setSpacing(spacing);
    return layout;
  };
  auto* column = tighten(new QVBoxLayout(this), 8, 4);
  auto* pixels = new QGroupBox(QStringLiteral("Scale in Pixels"), this);
  pixels->setObjectName(QStringLiteral("groupBox"));
  auto* pixelRows = tighten(new QVBoxLayout(pixels), 6, 2);
  mWidthInPixels = edit(pixels, "widthInPixels", QString());
  mHeightInPixels = edit(pixels, "heightInPixels", QString());
  pixelRows->addLayout(fieldRow(label(pixels, "label", "Width  "), mWidthInPixels, label(pixels, "label_5", "Pixels")));
  pixelRows->addLayout(
      fieldRow(label(pixels, "label_8", "Height "), mHeightInPixels, label(pixels, "label_9", "Pixels")));
  column->addWidget(pixels);
  auto* percent = new QGroupBox(QStringLiteral("Scale in Percent"), this);
  percent->setObjectName(QStringLiteral("groupBox_2"));
  auto* percentRows = tighten(new QVBoxLayout(percent), 6, 2);
  mWidthInPercent = edit(percent, "widthInPercent", QStringLiteral("100"));
  mHeightInPercent = edit(percent, "heightInPercent", QStringLiteral("100"));
  percentRows->addLayout(fieldRow(label(percent, "label_2", "Width  "), mWidthInPercent, label(percent, "label_7", "%")));
  percentRows->addLayout(
      fieldRow(label(percent, "label_3", "Height "), mHeightInPercent, label(percent, "label_11", "%")));
  column->addWidget(percent);
  mKeepAspect = new QCheckBox(QStringLiteral("Keep Aspect Ratio"), this);
  mKeepAspect->setObjectName(QStringLiteral("keepAspectRatio"));
  column->addWidget(mKeepAspect);
  QDialogButtonBox* buttons = okCancel(this);
  column->addWidget(buttons, 0, Qt::AlignRight);
  setTabOrder(mWidthInPixels, mHeightInPixels);
  setTabOrder(mHeightInPixels, mWidthInPercent);
  setTabOrder(mWidthInPercent, mHeightInPercent);
  setTabOrder(mHeightInPercent, mKeepAspect);
  setTabOrder(mKeepAspect, buttons);
}

double TScaleImageDialog::widthOfImageInPercent() const { return double(mWidthInPercent->text().toFloat()); }
double TScaleImageDialog::heightOfImageInPercent() const { return double(mHeightInPercent->text().toFloat()); }

void TScaleImageDialog::widthInPixelsChanged(const QString& text) {
  const int n = text.toInt();
  const QString percent = mWidth > 0 ? percentText(n * 100.0 / mWidth) : QStringLiteral("0");
  mWidthInPercent->setText(percent);
  if (!mKeepAspectRatio) return;
  mHeightInPercent->setText(percent);
  mHeightInPixels->setText(QString::number(nearest(float(n) * mAspect)));
}

void TScaleImageDialog::heightInPixelsChanged(const QString& text) {
  const int n = text.toInt();
  const QString percent = mHeight > 0 ? percentText(n * 100.0 / mHeight) : QStringLiteral("0");
  mHeightInPercent->setText(percent);
  if (!mKeepAspectRatio) return;
  mWidthInPercent->setText(percent);
  mWidthInPixels->setText(QString::number(nearest(float(n) / mAspect)));
}

void TScaleImageDialog::widthInPercentChanged(const QString& text) {
  const float p = text.toFloat();
  const int n = nearest(double(p * float(mWidth)) / 100.0);
  mWidthInPixels->setText(QString::number(n));
  if (!mKeepAspectRatio) return;
  mHeightInPercent->setText(text);
  mHeightInPixels->setText(QString::number(nearest(float(n) * mAspect)));
}

void TScaleImageDialog::heighthInPercentChanged(const QString& text) {
  const float p = text.toFloat();
  const int n = nearest(double(p * float(mHeight)) / 100.0);
  mHeightInPixels->setText(QString::number(n));
  if (!mKeepAspectRatio) return;
  mWidthInPercent->setText(text);
  mWidthInPixels->setText(QString::number(nearest(float(n) / mAspect)));
}

void TScaleImageDialog::keepAspectRatioToggled(bool on) { mKeepAspectRatio = on; }

void TScaleImageDialog::accept() {
  // A scaled image keeps at least one pixel each way.
  if (!FieldsHoldNumbers(this, {{"widthInPixels", "Scale in Pixels, Width", true, AtLeast(1)},
                                {"heightInPixels", "Scale in Pixels, Height", true, AtLeast(1)},
                                {"widthInPercent", "Scale in Percent, Width", false, Above(0)},
                                {"heightInPercent", "Scale in Percent, Height", false, Above(0)}}))
    return;
  QDialog::accept();
}

// ---- Rotate ----------------------------------------------------------------------------------

TRotateImageDialog::TRotateImageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TRotateImageDialog"));
  setWindowTitle(QStringLiteral("Rotate Image"));
  setFixedSize(254, 164);
  SetFormFontSize(this, 13);
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Rotate Image"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* rows = new QVBoxLayout(group);
  mAngle = edit(group, "angle", QStringLiteral("0"));
  rows->addLayout(fieldRow(label(group, "label", "Rotate:      "), mAngle, label(group, "label_2", "Deg.")));
  mCounterClockwise = new QRadioButton(QStringLiteral("Counter Clockwise"), group);
  mCounterClockwise->setObjectName(QStringLiteral("counterClockwise"));
  mClockwise = new QRadioButton(QStringLiteral("Clockwise"), group);
  mClockwise->setObjectName(QStringLiteral("clockwise"));
  rows->addWidget(mCounterClockwise);
  rows->addWidget(mClockwise);
  mCounterClockwise->setChecked(true);
  column->addWidget(group);
  column->addWidget(okCancel(this), 0, Qt::AlignRight);
}

double TRotateImageDialog::angle() const { return double(mAngle->text().toFloat()); }
int TRotateImageDialog::direction() const { return mClockwise->isChecked() ? 1 : -1; }

void TRotateImageDialog::accept() {
  if (FieldsHoldNumbers(this, {{"angle", "Rotate"}})) QDialog::accept();
}

// ---- Pad -------------------------------------------------------------------------------------

TNewPaddedImageDialog::TNewPaddedImageDialog(TNewPaddedImageDialogRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TNewPaddedImageDialog"));
  setWindowTitle(QStringLiteral("Pad Image"));
  resize(292, 259);
  SetFormFontSize(this, 13);
  auto* column = new QVBoxLayout(this);
  auto* size = new QGroupBox(QStringLiteral("Size of Paddded Image"), this);
  size->setObjectName(QStringLiteral("groupBox"));
  auto* sizeRows = new QVBoxLayout(size);
  mWidth = edit(size, "width", QStringLiteral("128"));
  mHeight = edit(size, "height", QStringLiteral("128"));
  mWidth->setMaximumWidth(60);
  mHeight->setMaximumWidth(60);
  sizeRows->addLayout(fieldRow(label(size, "label", "Width "), mWidth, label(size, "label_3", "Pixels")));
  sizeRows->addLayout(fieldRow(label(size, "label_2", "Height"), mHeight, label(size, "label_4", "Pixels")));
  column->addWidget(size);
  auto* fill = new QGroupBox(QStringLiteral("Pad value"), this);
  fill->setObjectName(QStringLiteral("groupBox_2"));
  auto* fillRows = new QGridLayout(fill);
  mPadWithValue = new QRadioButton(QStringLiteral("Pad with specified value"), fill);
  mPadWithValue->setObjectName(QStringLiteral("padWithValue"));
  mValue = edit(fill, "value", QStringLiteral("0"));
  mPadWithMean = new QRadioButton(QStringLiteral("Pad with Mean of Image"), fill);
  mPadWithMean->setObjectName(QStringLiteral("padWithMean"));
  fillRows->addWidget(mPadWithValue, 0, 0);
  fillRows->addWidget(mValue, 0, 1);
  fillRows->addWidget(mPadWithMean, 1, 0, 1, 2);
  column->addWidget(fill);
  column->addWidget(okCancel(this), 0, Qt::AlignRight);
  if (mRecord) {
    mWidth->setText(QString::number(mRecord->width));
    mHeight->setText(QString::number(mRecord->height));
  }
  (mRecord && mRecord->padWithMean ? mPadWithMean : mPadWithValue)->setChecked(true);
}

void TNewPaddedImageDialog::accept() {
  if (!FieldsHoldNumbers(this, {{"width", "Width", true}, {"height", "Height", true}})) return;
  if (mPadWithValue->isChecked() && !FieldsHoldNumbers(this, {{"value", "Pad with specified value"}})) return;
  if (mRecord) {
    mRecord->width = mWidth->text().toInt();
    mRecord->height = mHeight->text().toInt();
    if (mPadWithMean->isChecked()) {
      mRecord->padWithMean = true;
    } else {
      mRecord->padWithMean = false;
      mRecord->value = mValue->text().toFloat();
    }
  }
  QDialog::accept();
}

// ---- Convolution -----------------------------------------------------------------------------

TImageConvolutionDialog::TImageConvolutionDialog(QWidget* parent) : QDialog(parent) {
  buildForm();
  const QList<ListedImageWindow> windows = ListImageWindows({"imag", "simg", "stkI"});
  for (const ListedImageWindow& entry : windows) {
    mFirstImages.append(entry.image);
    mSecondImages.append(entry.image);
  }
  FillImageChoice(mFirst, windows, parent);
  FillImageChoice(mSecond, windows, nullptr);
}

void TImageConvolutionDialog::buildForm() {
  setObjectName(QStringLiteral("TImageConvolutionDialog"));
  setWindowTitle(QStringLiteral("Convolution / Deconvolution"));
  resize(362, 198);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(9, 6, 9, 6);
  column->setSpacing(3);
  mConvolutionText = label(this, "convolutionText", "Choose Image to be (de)convoluted");
  column->addWidget(mConvolutionText);
  mFirst = new QComboBox(this);
  mFirst->setObjectName(QStringLiteral("firstImage"));
  SetFormFontSize(mFirst, 12);
  column->addWidget(mFirst);
  column->addWidget(label(this, "label_2", "Choose Source Spread Function"));
  mSecond = new QComboBox(this);
  mSecond->setObjectName(QStringLiteral("secondImage"));
  SetFormFontSize(mSecond, 12);
  column->addWidget(mSecond);
  mShiftCenter = new QCheckBox(QStringLiteral("Shift Center of Image 2 to Origin (0,0)"), this);
  mShiftCenter->setObjectName(QStringLiteral("shiftCenter"));
  column->addWidget(mShiftCenter);
  auto* bottom = new QHBoxLayout;
  auto* noise = new QGroupBox(QStringLiteral("Noise Control"), this);
  noise->setObjectName(QStringLiteral("noise"));
  auto* noiseRow = new QHBoxLayout(noise);
  noiseRow->addWidget(label(noise, "label_3", "Lambda"));
  noiseRow->addWidget(edit(noise, "lambda", QStringLiteral("0.00222")));
  bottom->addWidget(noise);
  bottom->addStretch();
  bottom->addWidget(okCancel(this), 0, Qt::AlignBottom);
  column->addLayout(bottom);
}

TImage* TImageConvolutionDialog::firstImage() const {
  const int i = mFirst->currentIndex();
  return i >= 0 && i < mFirstImages.size() ? mFirstImages[i] : nullptr;
}

TImage* TImageConvolutionDialog::secondImage() const {
  const int i = mSecond->currentIndex();
  return i >= 0 && i < mSecondImages.size() ? mSecondImages[i] : nullptr;
}

bool TImageConvolutionDialog::shiftCenter() const { return mShiftCenter->isChecked(); }

void TImageConvolutionDialog::accept() {
  if (FieldsHoldNumbers(this, {{"lambda", "Lambda"}})) QDialog::accept();
}

void TImageConvolutionDialog::setConvolutionText(const char* text) {
  mConvolutionText->setText(text ? QString::fromUtf8(text) : QString());
}

#include "gui/NewImageDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdint>
#include <iterator>
#include <memory>

#include "gui/DialogHelpers.h"
#include "core/Platform.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageFileData.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

CreateNewImageRec gCreateNewImageRec = [] {
  CreateNewImageRec rec;
  rec.width = 512;
  rec.height = 512;
  rec.content = 1;
  rec.complexData = 0;
  rec.realValue = 1.0f;
  rec.imaginaryValue = 0.0f;
  rec.heightGaussian = 1.0f;
  rec.sigmaGaussian = 5.0f;
  rec.gridSpacingX = 10;
  rec.gridSpacingY = 10;
  return rec;
}();

namespace {

QRadioButton* AddGroupedRadio(QWidget* parent, QButtonGroup* group, const char* name, const QString& text, int x, int y,
                              int w) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, 20);
  group->addButton(button);
  return button;
}

// Plain conversions: text that is not a number reads as 0 (OK refuses it
// first where it matters).
int ReadInteger(const QLineEdit* field) { return field->text().toInt(); }
float ReadFloat(const QLineEdit* field) { return field->text().toFloat(); }

} // namespace

TCreateNewImageDialog::TCreateNewImageDialog(CreateNewImageRec* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TCreateNewImageDialog");
  setWindowTitle(tr("Create New Image"));
  setFixedSize(640, 229);

  auto* options = new QGroupBox(tr("Image Options"), this);
  options->setObjectName("groupBox");
  options->setGeometry(10, 10, 230, 170);
  AddLabel(options, "label", tr("Width"), 12, 30, 50);
  mWidth = AddField(options, "imageWidth", 65, 29, 90);
  AddLabel(options, "label_3", tr("Pixels"), 162, 30, 55);
  AddLabel(options, "label_2", tr("Height"), 12, 62, 50);
  mHeight = AddField(options, "imageHeight", 65, 61, 90);
  AddLabel(options, "label_11", tr("Pixels"), 162, 62, 55);

  auto* type = new QGroupBox(tr("Type"), options);
  type->setObjectName("groupBox_2");
  type->setGeometry(10, 96, 210, 62);
  auto* typeButtons = new QButtonGroup(type);
  mReal = AddGroupedRadio(type, typeButtons, "realData", tr("Real"), 12, 28, 90);
  mComplex = AddGroupedRadio(type, typeButtons, "complexData", tr("Complex"), 108, 28, 95);

  auto* values = new QGroupBox(tr("Value Options"), this);
  values->setObjectName("groupBox_3");
  values->setGeometry(250, 10, 380, 170);
  auto* contentButtons = new QButtonGroup(values);
  const int rows[4] = {30, 64, 98, 132};
  mConstant = AddGroupedRadio(values, contentButtons, "constantValue", tr("Constant"), 10, rows[0], 112);
  mGaussian = AddGroupedRadio(values, contentButtons, "gaussian", tr("Gaussian"), 10, rows[1], 112);
  mGrid = AddGroupedRadio(values, contentButtons, "discreteGrid", tr("Discrete Grid"), 10, rows[2], 112);
  mRandom = AddGroupedRadio(values, contentButtons, "randomValue", tr("Random"), 10, rows[3], 112);
  AddLabel(values, "label_6", tr("Real"), 124, rows[0], 64);
  AddLabel(values, "label_5", tr("Amplitude"), 124, rows[1], 64);
  AddLabel(values, "label_7", tr("DeltaX"), 124, rows[2], 64);
  mRealValue = AddField(values, "realValue", 190, rows[0] - 1, 64);
  mGaussianHeight = AddField(values, "heightGaussian", 190, rows[1] - 1, 64);
  mGridX = AddField(values, "gridSpacingX", 190, rows[2] - 1, 64);
  AddLabel(values, "label_8", tr("Imag."), 262, rows[0], 44);
  AddLabel(values, "label_9", tr("Sigma"), 262, rows[1], 44);
  AddLabel(values, "label_10", tr("DeltaY"), 262, rows[2], 44);
  mImaginaryValue = AddField(values, "imaginaryValue", 306, rows[0] - 1, 64);
  mGaussianSigma = AddField(values, "sigmaGaussian", 306, rows[1] - 1, 64);
  mGridY = AddField(values, "gridSpacingY", 306, rows[2] - 1, 64);

  QWidget* buttons = AddOkCancelButtons(this, 440, 190, 190, 32, 13);

  QWidget* order[] = {mWidth, mHeight,   mRealValue, mImaginaryValue, mGaussianHeight, mGaussianSigma, mGridX, mGridY,
                      mConstant, mGaussian, mGrid, mRandom, mReal, mComplex, buttons};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Every change of the Real/Complex choice, also the one made below.
  connect(mReal, &QRadioButton::toggled, this, &TCreateNewImageDialog::imageTypeChanged);

  mWidth->setText(QString::number(record->width));
  mHeight->setText(QString::number(record->height));
  mRealValue->setText(General(record->realValue));
  mImaginaryValue->setText(General(record->imaginaryValue));
  mGaussianHeight->setText(General(record->heightGaussian));
  mGaussianSigma->setText(General(record->sigmaGaussian));
  mGridX->setText(QString::number(record->gridSpacingX));
  mGridY->setText(QString::number(record->gridSpacingY));
  (record->complexData ? mComplex : mReal)->setChecked(true);
  imageTypeChanged();
  switch (record->content) {
  case 1: mConstant->setChecked(true); break;
  case 2: mGaussian->setChecked(true); break;
  case 3: mGrid->setChecked(true); break;
  case 4: mRandom->setChecked(true); break;
  default: break;
  }
  mWidth->selectAll();
}

void TCreateNewImageDialog::imageTypeChanged() { mImaginaryValue->setEnabled(!mReal->isChecked()); }

void TCreateNewImageDialog::accept() {
  // Sizes and grid steps below one pixel cannot be built (a step divides):
  // the user corrects the field named, nothing is written meanwhile.
  const int width = ReadInteger(mWidth);
  const int height = ReadInteger(mHeight);
  const struct {
    int value;
    const char* field;
    QLineEdit* edit;
    bool used;
  } checks[] = {{width, "Width", mWidth, true},
                {height, "Height", mHeight, true},
                {ReadInteger(mGridX), "DeltaX", mGridX, mGrid->isChecked()},
                {ReadInteger(mGridY), "DeltaY", mGridY, mGrid->isChecked()}};
  for (const auto& check : checks) {
    if (!check.used || check.value >= 1) continue;
    // Text past the 32-bit range reads as 0 too: the message gives the range.
    PutMessage(tr("%1 must be a whole number of 1 to %2 pixels").arg(QString::fromLatin1(check.field)).arg(INT32_MAX));
    check.edit->setFocus();
    check.edit->selectAll();
    return;
  }
  // An image larger than an image can count, or than the memory can give
  // it with its window's displays, is refused here, before anything is
  // allocated.
  if (int64_t(width) * height > kMaxImagePixels) {
    RefuseField(mWidth, tr("Width and Height: an image of %1 x %2 pixels is more than an image holds (at most %3 pixels)")
                            .arg(width)
                            .arg(height)
                            .arg(kMaxImagePixels));
    return;
  }
  if (const QString refusal = MemoryRefusal(tr("new image of %1 x %2 pixels").arg(width).arg(height),
                                            NewImageBytes(width, height, mComplex->isChecked()));
      !refusal.isEmpty()) {
    RefuseField(mWidth, refusal);
    return;
  }
  // The values of the chosen content must be numbers.
  if (mConstant->isChecked() && !FieldsHoldNumbers(this, {{"realValue", "Real"}, {"imaginaryValue", "Imag."}}))
    return;
  if (mGaussian->isChecked() && !FieldsHoldNumbers(this, {{"heightGaussian", "Amplitude"}, {"sigmaGaussian", "Sigma"}}))
    return;

  mRecord->width = width;
  mRecord->height = height;
  if (mConstant->isChecked()) {
    mRecord->content = 1;
    mRecord->realValue = ReadFloat(mRealValue);
    mRecord->imaginaryValue = ReadFloat(mImaginaryValue);
  } else if (mGaussian->isChecked()) {
    mRecord->content = 2;
    mRecord->heightGaussian = ReadFloat(mGaussianHeight);
    mRecord->sigmaGaussian = ReadFloat(mGaussianSigma);
  } else if (mGrid->isChecked()) {
    mRecord->content = 3;
    mRecord->gridSpacingX = ReadInteger(mGridX);
    mRecord->gridSpacingY = ReadInteger(mGridY);
  } else if (mRandom->isChecked()) {
    mRecord->content = 4;
  }
  mRecord->complexData = mComplex->isChecked() ? 1 : 0;
  QDialog::accept();
}

TImage* RunNewImageDialog(CreateNewImageRec* record, QWidget* parent) {
  int result = QDialog::Rejected;
  {
    auto dialog = std::make_unique<TCreateNewImageDialog>(record, parent);
    result = dialog->exec();
  }
  return result == QDialog::Accepted ? createNewImage(record) : nullptr;
}

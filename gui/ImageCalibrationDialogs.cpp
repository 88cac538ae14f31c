#include "gui/ImageCalibrationDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cmath>
#include <cstdio>
#include <vector>

#include "gui/DialogHelpers.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "gui/FormWidgets.h"

namespace {

struct UnitButton {
  const char* name;
  int code;
};
// The unit buttons from the top of their group.
constexpr UnitButton kUnitButtons[6] = {{"pixel", 0},    {"inversePixel", 3},    {"angstrom", 1},
                                        {"inverseAngstrom", 4}, {"nanometer", 2}, {"inverseNanometer", 5}};

QRadioButton* AddRadio(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 130) {
  auto* b = new QRadioButton(text, parent);
  b->setObjectName(name);
  b->setGeometry(x, y, w, 20);
  return b;
}

// The unit group: six exclusive buttons with the given captions (in the
// order of the unit codes 0 to 5).
QGroupBox* AddUnitGroup(QWidget* parent, const char* name, int x, int y, const QString captions[6]) {
  auto* group = new QGroupBox("Unit", parent);
  group->setObjectName(name);
  group->setGeometry(x, y, 130, 170);
  auto* exclusive = new QButtonGroup(group);
  for (int i = 0; i < 6; ++i) {
    QRadioButton* b = AddRadio(group, kUnitButtons[i].name, captions[kUnitButtons[i].code], 10, 24 + 23 * i, 115);
    exclusive->addButton(b);
  }
  return group;
}

QRadioButton* UnitButtonFor(QWidget* dialog, int code) {
  for (const UnitButton& u : kUnitButtons)
    if (u.code == code) return dialog->findChild<QRadioButton*>(u.name);
  return nullptr;
}

// The image and, for an image of an in-memory stack, every image of its stack.
std::vector<TImage*> ImagesConcerned(TImage* image) {
  std::vector<TImage*> images;
  if (IsStackImage(image) && !image->mImageStack->mFileBacked) {
    TImageStack* stack = image->mImageStack;
    for (int i = 0; i < stack->NumberOfImages(); ++i)
      if (TImage* member = stack->GetImage(short(i))) images.push_back(member);
  } else {
    images.push_back(image);
  }
  return images;
}

} // namespace

// ---- TCalibrateImageDialog ----------------------------------------------------------------

TCalibrateImageDialog::TCalibrateImageDialog(TImage* image, float measuredLength, QWidget* parent)
    : QDialog(parent), mImage(image), mLength(measuredLength), mCalibration(image->mCalibrationX) {
  setObjectName("TCalibrateImageDialog");
  setWindowTitle("Calibrate Distance");
  setFixedSize(428, 230);

  auto* group = new QGroupBox("Line Length", this);
  group->setObjectName("groupBox");
  group->setGeometry(10, 10, 262, 160);
  QLabel* pixels = AddLabel(group, "lengthInPixels", "100", 12, 28, 90);
  AddLabel(group, "label", "Length in Pixels", 110, 28, 145);
  mCalibrationField = AddField(group, "calibration", 12, 60, 90);
  AddLabel(group, "label_7", "Calibration [unit/pixel]", 110, 61, 150);
  mCalibratedLength = AddField(group, "calibratedLength", 12, 92, 90);
  AddLabel(group, "label_5", "Calibrated length", 110, 93, 145);
  mInverseLength = AddField(group, "inverseCalibratedLength", 12, 124, 90);
  AddLabel(group, "label_6", "Inverse length", 110, 125, 145);
  mCalibrationField->setEnabled(false);
  mInverseLength->setEnabled(false);

  const QString captions[6] = {"Pixel", "Ångstrøm", "nanometer", "1/Pixel", "1/Ångstrøm", "1/nanometer"};
  AddUnitGroup(this, "groupBox_2", 286, 10, captions);
  AddOkCancelButtons(this, 228, 186, 190, 32, 13);

  pixels->setText(QString::number(std::lround(measuredLength)));
  const double k = image->mCalibrationX;
  if (QRadioButton* unit = UnitButtonFor(this, image->mCalibrationUnit)) unit->setChecked(true);
  else std::printf("Radiobutton == nullptr \n");
  mCalibratedLength->setText(General(double(measuredLength) * k, 6));
  mInverseLength->setText(General(1.0 / (double(measuredLength) * k), 4));
  mCalibrationField->setText(General(k, 4));
  connect(mCalibratedLength, &QLineEdit::textEdited, this, &TCalibrateImageDialog::calibratedLengthEdited);
}

void TCalibrateImageDialog::calibratedLengthEdited(const QString& text) {
  mEdited = true;
  double x = 0.0;
  if (!ReadPositiveNumber(text, x) || !(mLength > 0.0f)) return;
  mCalibration = x / mLength;
  mInverseLength->setText(General(1.0 / x, 4));
  mCalibrationField->setText(General(mCalibration, 4));
}

int TCalibrateImageDialog::checkedUnit() const {
  for (const UnitButton& u : kUnitButtons)
    if (findChild<QRadioButton*>(u.name)->isChecked()) return u.code;
  return 0;
}

void TCalibrateImageDialog::accept() {
  // A typed length calibrates only against a line of some length.
  if (mEdited &&
      !PositiveFieldAccepted(mCalibratedLength, "The calibrated length must be a number above 0.", mLength > 0.0f))
    return;
  const float k = float(mCalibration);
  mImage->mCalibrationX = k;
  mImage->mCalibrationY = k;
  mImage->mPhysicalWidth = k * mImage->Width();
  mImage->mPhysicalHeight = k * mImage->Height();
  mImage->mCalibrationUnit = checkedUnit();
  mImage->UpdateCalibrationUnitString();
  QDialog::accept();
}

// ---- TImageEditDialog ---------------------------------------------------------------------

TImageEditDialog::TImageEditDialog(TImage* image, QWidget* parent) : QDialog(parent), mImage(image) {
  buildForm();
  fillFromImage();
}

void TImageEditDialog::buildForm() {
  setObjectName("TImageEditDialog");
  setWindowTitle("Image Information");
  setFixedSize(500, 465);

  AddLabel(this, "label", "Image Name", 12, 12, 90, 22);
  AddField(this, "imageName", 104, 12, 384);

  auto* dimensions = new QGroupBox("Dimensions", this);
  dimensions->setObjectName("groupBox_2");
  dimensions->setGeometry(10, 44, 480, 52);
  AddLabel(dimensions, "widthLabel", "Width:", 12, 24, 50);
  AddLabel(dimensions, "width", "1024", 64, 24, 90);
  AddLabel(dimensions, "heightLabel", "Height:", 170, 24, 55);
  AddLabel(dimensions, "height", "1024", 227, 24, 90);
  AddLabel(dimensions, "depthLabel", "Depth:", 330, 24, 50);
  AddLabel(dimensions, "depth", "1", 382, 24, 90);

  auto* statistics = new QGroupBox("Image Statistics", this);
  statistics->setObjectName("groupBox");
  statistics->setGeometry(10, 102, 480, 78);
  AddLabel(statistics, "label_2", "Minimum", 12, 24, 70);
  AddLabel(statistics, "minimum", "0", 84, 24, 150);
  AddLabel(statistics, "label_3", "Maximum", 250, 24, 70);
  AddLabel(statistics, "maximum", "1", 322, 24, 150);
  AddLabel(statistics, "label_4", "Mean", 12, 50, 70);
  AddLabel(statistics, "mean", "0.5", 84, 50, 150);
  AddLabel(statistics, "label_5", "Sigma", 250, 50, 70);
  AddLabel(statistics, "sigma", "0.4", 322, 50, 150);

  auto* representation = new QGroupBox("Representation", this);
  representation->setObjectName("groupBox_3");
  representation->setGeometry(10, 188, 176, 226);
  auto* space = new QButtonGroup(representation);
  space->addButton(AddRadio(representation, "realSpace", "Real Space", 12, 26, 150));
  space->addButton(AddRadio(representation, "reciprocalSpace", "Reciprocal Space", 12, 50, 150));
  auto* storage = new QGroupBox("Data Storage", representation);
  storage->setObjectName("dataStorage");
  storage->setGeometry(8, 82, 160, 84);
  auto* order = new QButtonGroup(storage);
  order->addButton(AddRadio(storage, "reciprocalSpaceStorage", "Reciprocal Space", 10, 26, 145));
  order->addButton(AddRadio(storage, "realSpaceStorage", "Real Space", 10, 50, 145));
  findChild<QRadioButton*>("reciprocalSpaceStorage")->setChecked(true);

  auto* calibration = new QGroupBox("Image Calibration", this);
  calibration->setObjectName("groupBox_4");
  calibration->setGeometry(194, 188, 296, 226);
  AddLabel(calibration, "label_6", "Calibration [unit/pixel]", 10, 22, 150);
  AddLabel(calibration, "label_7", "X", 10, 52, 16);
  AddField(calibration, "calibrationX", 28, 50, 110);
  AddLabel(calibration, "label_8", "Y", 10, 80, 16);
  AddField(calibration, "calibrationY", 28, 78, 110);
  auto* equal = new QCheckBox("X = Y Calibration", calibration);
  equal->setObjectName("xEqualYcalibration");
  equal->setGeometry(10, 106, 140, 20);
  AddLabel(calibration, "zLabel", "Z", 10, 136, 16);
  AddField(calibration, "calibrationZ", 28, 134, 110);
  auto* adjust = new QCheckBox("Adjust Image  Display Size (when dx neq dy)", calibration);
  adjust->setObjectName("adjustSize");
  adjust->setGeometry(10, 198, 280, 20);
  const QString captions[6] = {"Pixel", "Angstom", "Nanometer", "1/Pixel", "1/Angstrom", "1/Nanometer"};
  AddUnitGroup(calibration, "groupBox_5", 158, 22, captions);
  AddOkCancelButtons(this, 298, 425, 192, 32, 13);

  connect(findChild<QLineEdit*>("imageName"), &QLineEdit::textChanged, this, &TImageEditDialog::imageNameEdited);
  connect(findChild<QLineEdit*>("calibrationX"), &QLineEdit::textEdited, this, &TImageEditDialog::xCalibrationEdited);
  connect(findChild<QLineEdit*>("calibrationY"), &QLineEdit::textEdited, this, &TImageEditDialog::yCalibrationEdited);
  connect(findChild<QLineEdit*>("calibrationZ"), &QLineEdit::textEdited, this, &TImageEditDialog::zCalibrationEdited);
  connect(equal, &QCheckBox::toggled, this, &TImageEditDialog::xEqualYcalibrationToggled);
  void (TImageEditDialog::*unitSlots[6])() = {
      &TImageEditDialog::pixelClicked,           &TImageEditDialog::angstromClicked,
      &TImageEditDialog::nanometerClicked,       &TImageEditDialog::inversePixelClicked,
      &TImageEditDialog::inverseAngstromClicked, &TImageEditDialog::inverseNanometerClicked};
  for (int code = 0; code < 6; ++code)
    connect(UnitButtonFor(this, code), &QRadioButton::clicked, this, unitSlots[code]);
  connect(findChild<QRadioButton*>("realSpace"), &QRadioButton::clicked, this, &TImageEditDialog::realSpaceClicked);
  connect(findChild<QRadioButton*>("reciprocalSpace"), &QRadioButton::clicked, this,
          &TImageEditDialog::reciprocalSpaceClicked);
}

void TImageEditDialog::fillFromImage() {
  mFilling = true;
  TImage* image = mImage;
  TArray* array = image->GetArray();
  findChild<QLabel*>("width")->setText(QString::number(array ? array->width : image->Width()));
  findChild<QLabel*>("height")->setText(QString::number(array ? array->height : image->Height()));
  const bool stackImage = IsStackImage(image);
  findChild<QLabel*>("depth")->setText(QString::number(stackImage ? image->mImageStack->NumberOfImages() : 1));
  findChild<QLineEdit*>("imageName")->setText(image->GetName());
  mNameChanged = !image->GetName().isEmpty();

  // Statistics over the whole image (moduli for complex data), also kept
  // in the image's cached mean and standard deviation.
  if (array && array->data && array->width > 0 && array->height > 0) {
    const int64_t n = int64_t(array->width) * array->height;
    double sum = 0.0, sum2 = 0.0, lo = 1e300, hi = -1e300;
    for (int64_t i = 0; i < n; ++i) {
      double v = array->data[array->isComplex ? 2 * i : i];
      if (array->isComplex) v = std::hypot(v, double(array->data[2 * i + 1]));
      sum += v;
      sum2 += v * v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const double mean = sum / double(n);
    const double sigma = std::sqrt(std::max(0.0, sum2 / double(n) - mean * mean));
    image->mMean = mean;
    image->mStandardDeviation = sigma;
    findChild<QLabel*>("minimum")->setText(General(lo, 6));
    findChild<QLabel*>("maximum")->setText(General(hi, 6));
    findChild<QLabel*>("mean")->setText(General(mean, 6));
    findChild<QLabel*>("sigma")->setText(General(sigma, 6));
  }

  const unsigned int kind = image->GetType();
  const bool plain = kind == FourCharCode("imag") || kind == FourCharCode("simg");
  auto* z = findChild<QLineEdit*>("calibrationZ");
  findChild<QLabel*>("zLabel")->setVisible(!plain);
  z->setVisible(!plain);
  if (stackImage) z->setText(General(image->mImageStack->mZCalibration, 6));

  findChild<QLineEdit*>("calibrationX")->setText(General(image->mCalibrationX, 6));
  findChild<QLineEdit*>("calibrationY")->setText(General(image->mCalibrationY, 6));
  auto* adjust = findChild<QCheckBox*>("adjustSize");
  if (image->mCalibrationX == image->mCalibrationY) {
    findChild<QCheckBox*>("xEqualYcalibration")->setChecked(true);
    findChild<QLineEdit*>("calibrationY")->setEnabled(false);
    adjust->hide();
  } else {
    adjust->setChecked(image->mCorrectAspect);
  }

  mUnit = image->mCalibrationUnit;
  if (QRadioButton* unit = UnitButtonFor(this, mUnit)) unit->setChecked(true);

  auto* storage = findChild<QGroupBox*>("dataStorage");
  if (image->mRealSpace) {
    findChild<QRadioButton*>("realSpace")->setChecked(true);
    storage->setEnabled(false);
  } else {
    findChild<QRadioButton*>("reciprocalSpace")->setChecked(true);
    const bool centred = array && array->storageMode == RealSpaceStorage;
    findChild<QRadioButton*>(centred ? "realSpaceStorage" : "reciprocalSpaceStorage")->setChecked(true);
  }
  mFilling = false;
}

void TImageEditDialog::imageNameEdited(const QString&) { mNameChanged = true; }

void TImageEditDialog::xCalibrationEdited(const QString& text) {
  mXEdited = true;
  if (mXEqualsY) {
    findChild<QLineEdit*>("calibrationY")->setText(text);
    mYEdited = true;
  }
}

void TImageEditDialog::yCalibrationEdited(const QString& text) {
  mYEdited = true;
  if (mXEqualsY) {
    findChild<QLineEdit*>("calibrationX")->setText(text);
    mXEdited = true;
  }
}

void TImageEditDialog::zCalibrationEdited(const QString&) { mZEdited = true; }

void TImageEditDialog::xEqualYcalibrationToggled(bool on) {
  mXEqualsY = on;
  auto* y = findChild<QLineEdit*>("calibrationY");
  y->setEnabled(!on);
  if (on && !mFilling) {
    // The user couples the two: Y takes X's value (as X shows it).
    y->setText(findChild<QLineEdit*>("calibrationX")->text());
    mYEdited = true;
  }
}

void TImageEditDialog::pixelClicked() { mUnit = 0, mUnitChanged = true; }
void TImageEditDialog::angstromClicked() { mUnit = 1, mUnitChanged = true; }
void TImageEditDialog::nanometerClicked() { mUnit = 2, mUnitChanged = true; }
void TImageEditDialog::inversePixelClicked() { mUnit = 3, mUnitChanged = true; }
void TImageEditDialog::inverseAngstromClicked() { mUnit = 4, mUnitChanged = true; }
void TImageEditDialog::inverseNanometerClicked() { mUnit = 5, mUnitChanged = true; }
void TImageEditDialog::realSpaceClicked() { findChild<QGroupBox*>("dataStorage")->setEnabled(false); }
void TImageEditDialog::reciprocalSpaceClicked() { findChild<QGroupBox*>("dataStorage")->setEnabled(true); }

bool TImageEditDialog::editedCalibrationsValid() {
  const struct {
    bool edited;
    const char* field;
    const char* axis;
  } fields[] = {{mXEdited, "calibrationX", "X"}, {mYEdited, "calibrationY", "Y"}, {mZEdited, "calibrationZ", "Z"}};
  for (const auto& f : fields)
    if (f.edited && !PositiveFieldAccepted(findChild<QLineEdit*>(f.field),
                                           QString("The %1 calibration must be a number above 0.").arg(f.axis)))
      return false;
  return true;
}

void TImageEditDialog::accept() {
  if (!editedCalibrationsValid()) return;
  TImage* image = mImage;
  const std::vector<TImage*> images = ImagesConcerned(image);

  if (mNameChanged) image->SetName(findChild<QLineEdit*>("imageName")->text());

  if (mXEdited) {
    image->mCalibrationX = findChild<QLineEdit*>("calibrationX")->text().toFloat();
    image->mPhysicalWidth = image->Width() * image->mCalibrationX;
  }
  if (mYEdited) {
    image->mCalibrationY = findChild<QLineEdit*>("calibrationY")->text().toFloat();
    image->mPhysicalHeight = image->Height() * image->mCalibrationY;
  }
  auto* z = findChild<QLineEdit*>("calibrationZ");
  if (mZEdited && !z->isHidden() && IsStackImage(image)) image->mImageStack->mZCalibration = z->text().toFloat();

  auto* adjust = findChild<QCheckBox*>("adjustSize");
  if (!adjust->isHidden())
    for (TImage* member : images) member->mCorrectAspect = adjust->isChecked();

  if (mUnitChanged) {
    for (TImage* member : images) {
      member->mCalibrationUnit = mUnit;
      member->UpdateCalibrationUnitString();
    }
    if (IsStackImage(image)) image->mImageStack->mZCalibrationUnit = mUnit;
  }

  const bool real = findChild<QRadioButton*>("realSpace")->isChecked();
  if (real != image->mRealSpace) {
    for (TImage* member : images) {
      member->mRealSpace = real;
      if (TArray* a = member->GetArray()) a->storageMode = real ? RealSpaceStorage : ReciprocalSpaceStorage;
      if (real) member->Update(true);
    }
  }
  if (!real) {
    const bool centred = findChild<QRadioButton*>("realSpaceStorage")->isChecked();
    const StorageMode target = centred ? RealSpaceStorage : ReciprocalSpaceStorage;
    for (TImage* member : images) {
      TArray* a = member->GetArray();
      if (a == nullptr || a->storageMode == target) continue;
      // The data move without loss, their Nyquist row and column included.
      if (centred) a->ShiftToRealSpaceStorage();
      else a->ConvertToReciprocalSpaceStorage();
      a->storageMode = target;
      member->Update(true);
    }
  }
  QDialog::accept();
}

// ---- entry points -------------------------------------------------------------------------

bool CalibrateImage(TImage* image, float measuredLength, QWidget* parent) {
  if (image == nullptr) return false;
  TCalibrateImageDialog dialog(image, measuredLength, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool EditImageInformation(TImage* image, QWidget* parent) {
  if (image == nullptr) return false;
  TImageEditDialog dialog(image, parent);
  return dialog.exec() == QDialog::Accepted;
}

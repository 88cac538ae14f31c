#include "simulation/ui/diffraction/TDPDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>

#include "simulation/multislice/TDPDataObject.h"
#include "simulation/ui/setup/FixedFormWidgets.h"
#include "simulation/ui/output/ImageSummationDialogs.h"

namespace {

using fixed_form::Make;

QLineEdit* PatternField(QWidget* parent, const char* name, const char* formText, QRect geometry) {
  auto* field = Make<QLineEdit>(parent, name, QString::fromLatin1(formText), geometry);
  field->setMinimumWidth(50);
  return field;
}

QGroupBox* CheckableGroup(QWidget* parent, const char* name, const QString& title, QRect geometry) {
  auto* group = Make<QGroupBox>(parent, name, title, geometry);
  group->setCheckable(true);
  return group;
}

QString Printed(const char* format, float value) {
  char text[64];
  std::snprintf(text, sizeof text, format, double(value));
  return QString::fromLatin1(text);
}

// Widgets by object name; a widget the form lacks is skipped.
template <class W>
void SetChecked(QDialog* dialog, const char* name, bool on) {
  if (auto* w = dialog->findChild<W*>(QString::fromLatin1(name))) w->setChecked(on);
}

template <class W>
bool IsChecked(const QDialog* dialog, const char* name, bool fallback) {
  const auto* w = dialog->findChild<W*>(QString::fromLatin1(name));
  return w ? w->isChecked() : fallback;
}

void SetText(QDialog* dialog, const char* name, const QString& text) {
  if (auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name))) field->setText(text);
}

float FloatOf(const QDialog* dialog, const char* name, float fallback) {
  const auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  return field ? ReadFloatField(field->text()) : fallback;
}

using fixed_form::OkCancel;

}  // namespace

// ---- "Diffraction Pattern Options" ----

TDPDialog::TDPDialog(TDPDataObject* record, QWidget* parent) : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TDPDialog"));
  setWindowTitle(tr("Diffraction Pattern Options"));
  resize(553, 281);

  auto* options = Make<QGroupBox>(this, "groupBox", tr("Options"), {10, 8, 300, 226});
  auto* hkl = CheckableGroup(options, "showHKL", tr("Show hkl"), {10, 22, 280, 62});
  Make<QRadioButton>(hkl, "showHKL3D", tr("3D indexing (h,k,l)"), {10, 20, 260, 18});
  Make<QRadioButton>(hkl, "showHKL2D", tr("2D indexing (h’,k’,0)"), {10, 40, 260, 18});
  Make<QCheckBox>(options, "displayAperture", tr("Display Objective lens Aperture"), {10, 88, 280, 20});
  Make<QCheckBox>(options, "gaussianDiffractionSpots", tr("Gaussian Diffraction Spots"), {10, 110, 280, 20});
  auto* spacings = CheckableGroup(options, "showDSpacings", tr("Show d-spacings"), {10, 134, 280, 62});
  Make<QRadioButton>(spacings, "showDSpacingsReciprocal", tr("In reciprocal units [Å-1]"), {10, 20, 260, 18});
  Make<QRadioButton>(spacings, "showDSpacingsReal", tr("In real units [Å]"), {10, 40, 260, 18});
  Make<QCheckBox>(options, "displayLaueCircle", tr("Display Laue Circle"), {10, 200, 280, 20});

  auto* settings = Make<QGroupBox>(this, "groupBox_2", tr("Settings"), {320, 8, 223, 226});
  Make<QLabel>(settings, "label", tr("Camera Length [mm]:"), {10, 28, 150, 22});
  PatternField(settings, "cameraLength", "500", {162, 28, 50, 22});
  Make<QLabel>(settings, "label_2", tr("Divergence Angle [mrad]:"), {10, 62, 150, 22});
  PatternField(settings, "divergenceAngle", "0.15", {162, 62, 50, 22});
  Make<QLabel>(settings, "label_3", tr("Min. Intensity to display 10-"), {10, 96, 150, 22});
  PatternField(settings, "minIntensity", "8", {162, 96, 50, 22});
  Make<QCheckBox>(settings, "limitGMax", tr("Display only g <= "), {10, 130, 150, 22});
  PatternField(settings, "maxG", "2.0", {162, 130, 50, 22});

  OkCancel(this, {363, 242, 180, 32});

  SetText(this, "minIntensity", Printed("%.1f", record->mMinIntensity));
  SetText(this, "cameraLength", Printed("%.0f", record->mCameraLength));
  SetText(this, "divergenceAngle", Printed("%.3f", record->mDivergence));
  SetText(this, "maxG", Printed("%.2f", record->mMaxG));
  SetChecked<QCheckBox>(this, "limitGMax", record->mLimitGMax);
  SetChecked<QCheckBox>(this, "displayAperture", record->mShowAperture);
  SetChecked<QCheckBox>(this, "displayLaueCircle", record->mShowLaueCircle);
  SetChecked<QGroupBox>(this, "showHKL", record->mShowHKL);
  SetChecked<QRadioButton>(this, "showHKL2D", !record->mThreeDIndexing);
  SetChecked<QRadioButton>(this, "showHKL3D", record->mThreeDIndexing);
  SetChecked<QGroupBox>(this, "showDSpacings", record->mShowDSpacings);
  SetChecked<QRadioButton>(this, "showDSpacingsReal", record->mRealUnits);
  SetChecked<QRadioButton>(this, "showDSpacingsReciprocal", !record->mRealUnits);
  SetChecked<QCheckBox>(this, "gaussianDiffractionSpots", record->mGaussianSpots);
}

void TDPDialog::accept() {
  TDPDataObject& r = *mRecord;
  r.mMinIntensity = FloatOf(this, "minIntensity", r.mMinIntensity);
  r.mCameraLength = FloatOf(this, "cameraLength", r.mCameraLength);
  r.mDivergence = FloatOf(this, "divergenceAngle", r.mDivergence);
  r.mMaxG = FloatOf(this, "maxG", r.mMaxG);
  r.mLimitGMax = IsChecked<QCheckBox>(this, "limitGMax", r.mLimitGMax);
  r.mShowAperture = IsChecked<QCheckBox>(this, "displayAperture", r.mShowAperture);
  r.mShowLaueCircle = IsChecked<QCheckBox>(this, "displayLaueCircle", r.mShowLaueCircle);
  r.mShowHKL = IsChecked<QGroupBox>(this, "showHKL", r.mShowHKL);
  r.mThreeDIndexing = IsChecked<QRadioButton>(this, "showHKL3D", r.mThreeDIndexing);
  r.mShowDSpacings = IsChecked<QGroupBox>(this, "showDSpacings", r.mShowDSpacings);
  r.mRealUnits = IsChecked<QRadioButton>(this, "showDSpacingsReal", r.mRealUnits);
  r.mGaussianSpots = IsChecked<QCheckBox>(this, "gaussianDiffractionSpots", r.mGaussianSpots);
  QDialog::accept();
}

void TDPDataObject::Display() {
  auto* dialog = new TDPDialog(this, nullptr);
  dialog->exec();
  delete dialog;
}

// ---- "Fourier Transform Options" ----

TEditDiffractionPatternOptionsDialog::TEditDiffractionPatternOptionsDialog(TDPDataObject* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TEditDiffractionPatternOptionsDialog"));
  setWindowTitle(tr("Fourier Transform Options"));
  setFixedSize(504, 256);

  auto* options = Make<QGroupBox>(this, "groupBox", tr("Options"), {8, 6, 488, 206});
  Make<QCheckBox>(options, "gaussianSpots", tr("Gaussian Diffraction Spots"), {10, 22, 230, 20});
  auto* spacings = CheckableGroup(options, "showDSpacings", tr("Show d-spacings"), {10, 46, 230, 62});
  Make<QRadioButton>(spacings, "realUnits", tr("In real units [Å]"), {10, 20, 210, 18});
  Make<QRadioButton>(spacings, "reciprocalUnits", tr("In reciprocal units [Å-1]"), {10, 40, 210, 18});
  auto* line = new QFrame(options);
  line->setObjectName(QStringLiteral("line"));
  line->setGeometry(10, 112, 230, 4);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  Make<QCheckBox>(options, "displayAperture", tr("Display Objective lens Aperture"), {10, 120, 230, 20});
  auto* hkl = CheckableGroup(options, "showHKL", tr("Show hkl"), {10, 142, 230, 58});
  Make<QRadioButton>(hkl, "twoDIndexing", tr("2D indexing (h’,k’,0)"), {10, 18, 210, 18});
  Make<QRadioButton>(hkl, "threeDIndexing", tr("3D indexing (h,k,l)"), {10, 36, 210, 18});

  Make<QCheckBox>(options, "limitGMax", tr("Display only g <="), {250, 22, 150, 20});
  PatternField(options, "gMax", "2", {410, 20, 60, 22});
  Make<QCheckBox>(options, "displayLaueCircle", tr("Display Laue Circle"), {250, 50, 220, 20});
  Make<QLabel>(options, "label", tr("Min. Intensity to display 10-"), {250, 78, 160, 22});
  PatternField(options, "minIntensity", "6", {410, 78, 60, 22});
  Make<QCheckBox>(options, "createTable", tr("Create Table"), {250, 108, 220, 20});
  Make<QCheckBox>(options, "createImage", tr("Create Image - size:"), {250, 136, 150, 20});
  PatternField(options, "imageSize", "1024", {410, 134, 60, 22});
  Make<QCheckBox>(options, "lockCameraLength", tr("Lock the Camera Length"), {250, 166, 160, 20});
  PatternField(options, "cameraLength", "1024", {410, 164, 60, 22});

  OkCancel(this, {316, 218, 180, 32});

  mMinIntensityChanged = false;
  SetChecked<QCheckBox>(this, "displayAperture", record->mShowAperture);
  SetChecked<QCheckBox>(this, "displayLaueCircle", record->mShowLaueCircle);
  SetChecked<QCheckBox>(this, "gaussianSpots", record->mGaussianSpots);
  SetChecked<QCheckBox>(this, "limitGMax", record->mLimitGMax);
  SetChecked<QCheckBox>(this, "createTable", record->mCreateTable);
  SetChecked<QCheckBox>(this, "createImage", record->mCreateImage);
  SetChecked<QCheckBox>(this, "lockCameraLength", record->mLockCameraLength);
  SetChecked<QGroupBox>(this, "showHKL", record->mShowHKL);
  SetChecked<QGroupBox>(this, "showDSpacings", record->mShowDSpacings);
  SetChecked<QRadioButton>(this, "twoDIndexing", !record->mThreeDIndexing);
  SetChecked<QRadioButton>(this, "threeDIndexing", record->mThreeDIndexing);
  SetChecked<QRadioButton>(this, "realUnits", record->mRealUnits);
  SetChecked<QRadioButton>(this, "reciprocalUnits", !record->mRealUnits);
  SetText(this, "gMax", QString::number(double(record->mMaxG), 'g', 6));
  SetText(this, "cameraLength", QString::number(double(record->mCameraLength), 'g', 6));
  SetText(this, "minIntensity", QString::number(double(record->mMinIntensity), 'g', 6));
  SetText(this, "imageSize", QString::number(record->mImageSize));
}

void TEditDiffractionPatternOptionsDialog::accept() {
  TDPDataObject& r = *mRecord;
  r.mShowAperture = IsChecked<QCheckBox>(this, "displayAperture", r.mShowAperture);
  r.mShowLaueCircle = IsChecked<QCheckBox>(this, "displayLaueCircle", r.mShowLaueCircle);
  r.mGaussianSpots = IsChecked<QCheckBox>(this, "gaussianSpots", r.mGaussianSpots);
  r.mLimitGMax = IsChecked<QCheckBox>(this, "limitGMax", r.mLimitGMax);
  r.mCreateTable = IsChecked<QCheckBox>(this, "createTable", r.mCreateTable);
  r.mLockCameraLength = IsChecked<QCheckBox>(this, "lockCameraLength", r.mLockCameraLength);
  r.mCreateImage = IsChecked<QCheckBox>(this, "createImage", r.mCreateImage);
  r.mShowHKL = IsChecked<QGroupBox>(this, "showHKL", r.mShowHKL);
  r.mShowDSpacings = IsChecked<QGroupBox>(this, "showDSpacings", r.mShowDSpacings);
  r.mThreeDIndexing = IsChecked<QRadioButton>(this, "threeDIndexing", r.mThreeDIndexing);
  r.mRealUnits = IsChecked<QRadioButton>(this, "realUnits", r.mRealUnits);
  r.mCameraLength = FloatOf(this, "cameraLength", r.mCameraLength);
  // A g limit typed while the limit is off is not taken.
  if (r.mLimitGMax) r.mMaxG = FloatOf(this, "gMax", r.mMaxG);
  const float minIntensity = FloatOf(this, "minIntensity", r.mMinIntensity);
  if (!(minIntensity == r.mMinIntensity)) mMinIntensityChanged = true;
  r.mMinIntensity = minIntensity;
  // Rendered images below 256 pixels are not offered; a size that is no
  // number (or beyond the int range, which reads as 0) keeps the old one.
  const int size = ReadIntegerField(findChild<QLineEdit*>(QStringLiteral("imageSize"))->text());
  if (size >= 256) r.mImageSize = size;
  QDialog::accept();
}

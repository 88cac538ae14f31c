#include "image/ui/dialogs/TPeakFindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TArray3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/PeakSearchEntry.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace {

constexpr int kPeakDialogFont = 13;

QString thresholdText(double value) { return QString::number(value, 'g', 6); }

QLabel* peakDialogLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QLineEdit* peakDialogField(QWidget* parent, const char* name, const QString& text, bool rightAligned) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QString::fromLatin1(name));
  if (rightAligned) field->setAlignment(Qt::AlignRight);
  return field;
}

// The smallest and largest value of a real volume.
void volumeRange(const TImage3D* volume, float* minimum, float* maximum) {
  *minimum = 0.0f;
  *maximum = 0.0f;
  const TArray3D* voxels = volume ? volume->array : nullptr;
  if (!voxels || !voxels->data || voxels->count <= 0) return;
  const auto [low, high] = std::minmax_element(voxels->data, voxels->data + voxels->FloatCount());
  *minimum = *low;
  *maximum = *high;
}

// A whole number from 0 to limit, or nothing.
std::optional<int> wholeWithin(const QLineEdit* field, int limit) {
  const std::optional<int> value = WholeNumberOfText(field->text());
  if (!value || *value < 0 || *value > limit) return std::nullopt;
  return value;
}

} // namespace

TPeakFindDialog::TPeakFindDialog(TImage* searched, PeakCriteraRecord* record, QWidget* parent)
    : QDialog(parent), image(searched), criteria(record) {
  buildForm();
  if (criteria->image == image && image) {
    showThresholds(criteria->lowerThreshold, criteria->upperThreshold);
    mCMRadius->setText(QString::number(criteria->cmRadius));
    mUseCMRefinement->setChecked(criteria->useCMRefinement);
    mMinDistance->setText(QString::number(criteria->minDistance));
    showRange(criteria->estimatedMin, criteria->estimatedMax);
    mEdgeDistance->setText(QString::number(criteria->edgeDistance));
    (criteria->findMaxima ? mFindMaxima : mFindMinima)->setChecked(true);
    mCreateBinaryPeakImage->setChecked(criteria->createBinaryPeakImage);
    return;
  }
  TArray* pixels = image ? image->GetArray() : nullptr;
  const float minimum = pixels ? pixels->Min() : 0.0f;
  const float maximum = pixels ? pixels->Max() : 0.0f;
  mCMRadius->setText(QStringLiteral("5"));
  mUseCMRefinement->setChecked(false);
  mMinDistance->setText(QStringLiteral("8"));
  showRange(minimum, maximum);
  mEdgeDistance->setText(QStringLiteral("5"));
  mFindMaxima->setChecked(true);
  mCreateBinaryPeakImage->setChecked(false);
  showThresholds(float(minimum + 0.8 * (double(maximum) - minimum)), float(maximum * 1.0001));
}

TPeakFindDialog::TPeakFindDialog(TImage3D* searched, PeakCriteraRecord* record, QWidget* parent)
    : QDialog(parent), volume(searched), criteria(record) {
  buildForm();
  mCMRadius->setText(QStringLiteral("5"));
  mCMRadius->setEnabled(false);
  mUseCMRefinement->setChecked(false);
  mUseCMRefinement->setEnabled(false);
  mMinDistance->setText(QStringLiteral("0"));
  mMinDistance->setEnabled(false);
  float minimum = 0.0f, maximum = 0.0f;
  volumeRange(volume, &minimum, &maximum);
  showRange(minimum, maximum);
  mEdgeDistance->setText(QStringLiteral("2"));
  mFindMaxima->setChecked(true);
  mFindMinima->setEnabled(false);
  mCreateBinaryPeakImage->setChecked(false);
  mCreateBinaryPeakImage->hide();
  showThresholds(0.8f * maximum, 1.01f * maximum);
}

void TPeakFindDialog::buildForm() {
  setObjectName(QStringLiteral("TPeakFindDialog"));
  setWindowTitle(QStringLiteral("Peak Finding Criteria"));
  setFixedSize(500, 370);
  auto* group = new QGroupBox(QStringLiteral("Peak Finding Criteria"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);

  mLowerThreshold = peakDialogField(group, "lowerThreshold", QStringLiteral("0"), true);
  mUpperThreshold = peakDialogField(group, "upperThreshold", QStringLiteral("255"), true);
  mEstimatedMin = peakDialogLabel(group, "estimatedMin", QStringLiteral("0"));
  mEstimatedMax = peakDialogLabel(group, "estimatedMax", QStringLiteral("255"));
  grid->addWidget(peakDialogLabel(group, "label", QStringLiteral("Lower Threshold")), 0, 0);
  grid->addWidget(mLowerThreshold, 0, 1);
  grid->addWidget(peakDialogLabel(group, "label_3", QStringLiteral("Est. Min. = ")), 0, 2);
  grid->addWidget(mEstimatedMin, 0, 3, 1, 2);
  grid->addWidget(peakDialogLabel(group, "label_2", QStringLiteral("Upper Threshold")), 1, 0);
  grid->addWidget(mUpperThreshold, 1, 1);
  grid->addWidget(peakDialogLabel(group, "label_4", QStringLiteral("Est. Max. = ")), 1, 2);
  grid->addWidget(mEstimatedMax, 1, 3, 1, 2);

  mUseCMRefinement = new QCheckBox(QStringLiteral("Use Center of Mass Refinement -                 Radius   "), group);
  mUseCMRefinement->setObjectName(QStringLiteral("useCMRefinement"));
  mCMRadius = peakDialogField(group, "cmRadius", QStringLiteral("10"), false);
  grid->addWidget(mUseCMRefinement, 2, 0, 1, 3);
  grid->addWidget(mCMRadius, 2, 3);
  grid->addWidget(peakDialogLabel(group, "label_8", QStringLiteral("   Pixels")), 2, 4);
  grid->addWidget(peakDialogLabel(group, "label_7", QStringLiteral("(Serves as an initial exclusion radius)")), 3, 0, 1, 5);

  QLabel* distanceLabel = peakDialogLabel(
      group, "label_9", QStringLiteral("Min. Distance between Refined Peaks\n(Serves as an initial exclusion radius)"));
  distanceLabel->setWordWrap(true);
  mMinDistance = peakDialogField(group, "minDistance", QStringLiteral("10"), false);
  grid->addWidget(distanceLabel, 4, 0, 1, 3);
  grid->addWidget(mMinDistance, 4, 3);
  grid->addWidget(peakDialogLabel(group, "label_10", QStringLiteral(" Pixels")), 4, 4);

  mFindMaxima = new QRadioButton(QStringLiteral("Find Maxima"), group);
  mFindMaxima->setObjectName(QStringLiteral("findMaxima"));
  mFindMinima = new QRadioButton(QStringLiteral("Find Minima"), group);
  mFindMinima->setObjectName(QStringLiteral("findMinima"));
  grid->addWidget(mFindMaxima, 5, 0);
  grid->addWidget(mFindMinima, 5, 1);

  mEdgeDistance = peakDialogField(group, "edgeDistance", QStringLiteral("10"), false);
  mEdgeDistance->setMaximumWidth(40);
  mCMRadius->setMaximumWidth(60);
  mMinDistance->setMaximumWidth(60);
  auto* edgeRow = new QHBoxLayout;
  edgeRow->addWidget(peakDialogLabel(group, "label_5", QStringLiteral("Eliminate Peaks Within")));
  edgeRow->addWidget(mEdgeDistance);
  edgeRow->addWidget(peakDialogLabel(group, "label_6", QStringLiteral("pixels from Edges")));
  edgeRow->addStretch();
  grid->addLayout(edgeRow, 6, 0, 1, 5);

  mCreateBinaryPeakImage = new QCheckBox(QStringLiteral("Create Binary Peak Image"), group);
  mCreateBinaryPeakImage->setObjectName(QStringLiteral("createBinaryPeakImage"));
  grid->addWidget(mCreateBinaryPeakImage, 7, 0, 1, 2);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TPeakFindDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TPeakFindDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);

  for (QWidget* widget : findChildren<QWidget*>()) SetFormFontSize(widget, kPeakDialogFont);
  SetFormFontSize(this, kPeakDialogFont);
  connect(mFindMaxima, &QRadioButton::clicked, this, &TPeakFindDialog::searchForMaximaClicked);
  connect(mFindMinima, &QRadioButton::clicked, this, &TPeakFindDialog::searchForMinimaClicked);
  FollowTyping(this);
}

void TPeakFindDialog::showThresholds(float lower, float upper) {
  mLowerThreshold->setText(thresholdText(lower));
  mUpperThreshold->setText(thresholdText(upper));
}

void TPeakFindDialog::showRange(float minimum, float maximum) {
  mEstimatedMin->setText(thresholdText(minimum));
  mEstimatedMax->setText(thresholdText(maximum));
}

int TPeakFindDialog::halfSize() const {
  int w = 0, h = 0;
  if (image && image->GetArray()) {
    w = image->GetArray()->width;
    h = image->GetArray()->height;
  } else if (volume) {
    w = volume->width;
    h = volume->height;
  }
  if (w == 1 || h == 1) return std::max(w, h) / 2;
  return std::min(w / 2, h / 2);
}

void TPeakFindDialog::searchForMaximaClicked() {
  const double m = criteria->estimatedMin, M = criteria->estimatedMax;
  criteria->lowerThreshold = float(m + 0.8 * (M - m));
  criteria->upperThreshold = float(M + 0.01 * std::fabs(M));
  showThresholds(criteria->lowerThreshold, criteria->upperThreshold);
}

void TPeakFindDialog::searchForMinimaClicked() {
  const double m = criteria->estimatedMin, M = criteria->estimatedMax;
  criteria->lowerThreshold = float(m - 0.01 * std::fabs(m));
  criteria->upperThreshold = float(M - 0.8 * (M - m));
  showThresholds(criteria->lowerThreshold, criteria->upperThreshold);
}

bool TPeakFindDialog::VerifyInput() {
  const int half = halfSize();
  bool valid = true;
  const struct {
    QLineEdit* field;
    const char* message;
    const char* name;
  } checks[] = {
      {mCMRadius, "The C.M. Refinement Radius must have a value between 0 and half the width (or height) of the Image",
       "C.M. Refinement Radius"},
      {mMinDistance, "The Minimum Distance between Peaks must be between 0 and half the width (or height) of the Image",
       "Minimum Distance between Peaks"},
      {mEdgeDistance, "The Edge Distance must be between 0 and half the width (or height) of the Image",
       "Edge Distance"},
  };
  for (const auto& check : checks) {
    // The volume form's fixed radius and distance are not the user's to
    // change: a small volume must not be refused for them.
    if (!check.field->isEnabled() || wholeWithin(check.field, half)) continue;
    // Text that is no whole number is named as such, a number outside the
    // range gets the range message; either way the text stays for the user
    // to mend, and the keyboard goes to the field.
    RefuseField(check.field, IsWrittenNumber(check.field->text())
                                 ? QString::fromLatin1(check.message)
                                 : FieldTextRefusal(QString::fromLatin1(check.name), check.field->text(), FieldRange{},
                                                    true));
    valid = false;
  }
  return valid && FieldsHoldNumbers(this, {{"lowerThreshold", "Lower Threshold"}, {"upperThreshold", "Upper Threshold"}});
}

void TPeakFindDialog::accept() {
  if (!VerifyInput()) return;
  criteria->lowerThreshold = float(*NumberOfText(mLowerThreshold->text()));
  criteria->upperThreshold = float(*NumberOfText(mUpperThreshold->text()));
  criteria->cmRadius = int16_t(*WholeNumberOfText(mCMRadius->text()));
  criteria->minDistance = int16_t(*WholeNumberOfText(mMinDistance->text()));
  criteria->edgeDistance = int16_t(*WholeNumberOfText(mEdgeDistance->text()));
  criteria->useCMRefinement = mUseCMRefinement->isChecked();
  criteria->createBinaryPeakImage = mCreateBinaryPeakImage->isChecked();
  criteria->findMaxima = mFindMaxima->isChecked();
  criteria->image = image;
  QDialog::accept();
}

void InstallPeakFindDialogs() {
  PeakCriteriaDialogs dialogs;
  dialogs.image = [](TImage* searched, PeakCriteraRecord* record, TObjectWindow* parent) {
    TPeakFindDialog dialog(searched, record, dynamic_cast<QWidget*>(parent));
    return dialog.exec() == QDialog::Accepted;
  };
  dialogs.volume = [](TImage3D* searched, PeakCriteraRecord* record, TObjectWindow* parent) {
    TPeakFindDialog dialog(searched, record, dynamic_cast<QWidget*>(parent));
    return dialog.exec() == QDialog::Accepted;
  };
  SetPeakCriteriaDialogs(std::move(dialogs));
}

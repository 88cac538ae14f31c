#include "simulation/ui/diffraction/TDiffractionPatternParameterDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "core/Platform.h"
#include "core/numeric/OutOfMemory.h"

#include "gui/DialogFieldText.h"
#include "simulation/multislice/DiffractionPatternRecord.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/setup/FixedFormWidgets.h"

namespace {

QFont FormFont() {
  QFont font;
  font.setPointSize(13);
  return font;
}

QLabel* Caption(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setFont(FormFont());
  return label;
}

QLineEdit* ParameterField(QWidget* parent, const char* name, const QString& formText, int maximumWidth) {
  auto* field = new QLineEdit(formText, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setFont(FormFont());
  field->setMaximumWidth(maximumWidth);
  return field;
}

using fixed_form::FieldNamed;

// The disk radius in 1/Å with three significant digits; no wavelength shows 0.
QString RadiusText(float diskSize, float wavelength) {
  const double radius = wavelength > 0.0f ? double(diskSize) * 0.001 / double(wavelength) : 0.0;
  return QString::number(radius, 'g', 3);
}

}  // namespace

TDiffractionPatternParameterDialog::TDiffractionPatternParameterDialog(DiffractionPatternRecord* record,
                                                                       QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TDiffractionPatternParameterDialog"));
  setWindowTitle(tr("Integrated Diffraction Pattern Options"));
  setModal(true);

  auto* grid = new QGridLayout;
  grid->addWidget(Caption(this, tr("Thickness [Å]   ")), 0, 0);
  QLineEdit* thickness = ParameterField(this, "thickness", QStringLiteral("1000"), 50);
  grid->addWidget(thickness, 0, 1);

  grid->addWidget(Caption(this, tr("Disk Size [mrad]   ")), 1, 0);
  auto* diskRow = new QHBoxLayout;
  QLineEdit* diskSize = ParameterField(this, "diskSize", QStringLiteral("0.5"), 60);
  diskRow->addWidget(diskSize);
  mDiskRadius = Caption(this, QStringLiteral("0.15"));
  mDiskRadius->setObjectName(QStringLiteral("diskRadius"));
  mDiskRadius->setMinimumWidth(40);
  diskRow->addWidget(mDiskRadius);
  diskRow->addWidget(Caption(this, tr("1/Å")));
  diskRow->addStretch();
  grid->addLayout(diskRow, 1, 1);

  grid->addWidget(Caption(this, tr("Maximum Reciprocal Vector in Image [1/Å]")), 2, 0);
  QLineEdit* gMax = ParameterField(this, "gMax", QStringLiteral("3.0"), 60);
  grid->addWidget(gMax, 2, 1);

  grid->addWidget(Caption(this, tr("Calculated Image Size [pixels] Width/Height")), 3, 0);
  QLineEdit* imageSize = ParameterField(this, "imageSize", QStringLiteral("512"), 60);
  grid->addWidget(imageSize, 3, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TDiffractionPatternParameterDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons);

  // The record's values replace the form's texts.
  thickness->setText(QString::asprintf("%.0f", double(mRecord->thickness)));
  diskSize->setText(QString::asprintf("%.2f", double(mRecord->diskSize)));
  gMax->setText(QString::asprintf("%.2f", double(mRecord->gMax)));
  imageSize->setText(QString::asprintf("%ld", long(mRecord->width)));
  mDiskRadius->setText(RadiusText(mRecord->diskSize, mRecord->wavelength));
  connect(diskSize, &QLineEdit::textEdited, this, &TDiffractionPatternParameterDialog::diskRadiusEdited);
}

void TDiffractionPatternParameterDialog::diskRadiusEdited(const QString& text) {
  mDiskRadius->setText(RadiusText(text.toFloat(), mRecord->wavelength));
}

// The thicknesses a run can calculate: at least one cell's slices and at
// most the slices one run takes; up to 1e9 Å where the slices are not known.
FieldRange TDiffractionPatternParameterDialog::thicknessRange() const {
  const double slice = double(mRecord->sliceThickness);
  if (!(slice > 0.0)) return FieldRange{0.0, 1e9, true};
  return FieldRange{slice * std::max(1, mRecord->cellSlices), std::min(1e9, slice * double(kMaxTotalSlices))};
}

// The g-max the potential has beams for, 20 1/Å at most.
FieldRange TDiffractionPatternParameterDialog::gMaxRange() const {
  const double potential = double(mRecord->potentialGMax);
  return FieldRange{0.0, potential > 0.0 ? std::min(20.0, potential) : 20.0, true};
}

// A size whose patterns (one complex pattern for each run at once) the
// memory cannot hold is refused before the run spends its time.
bool TDiffractionPatternParameterDialog::patternsFit(int size) const {
  const int64_t bytes = int64_t(size) * size * int64_t(sizeof(float) * 2) * std::max(1, mRecord->patternsAtOnce);
  const QString refusal =
      MemoryRefusal(QStringLiteral("integrated diffraction pattern of %1 x %1 pixels").arg(size), bytes);
  return refusal.isEmpty() || RefuseField(FieldNamed(this, "imageSize"), refusal);
}

void TDiffractionPatternParameterDialog::accept() {
  // Each field by its own range: the thickness by the slices a run takes,
  // the g-max by the potential's, the size as the calculation makes
  // patterns and as the memory holds them.
  if (!FieldsHoldNumbers(this, {{"thickness", "Thickness [\u00C5]", false, thicknessRange()},
                                {"diskSize", "Disk Size [mrad]", false, FieldRange{0.0, 1000.0, true}},
                                {"gMax", "Maximum Reciprocal Vector in Image [1/\u00C5]", false, gMaxRange()},
                                {"imageSize", "Calculated Image Size [pixels] Width/Height", true,
                                 FieldRange{1.0, double(kLargestIntegratedPattern)}}}))
    return;
  const float thickness = FieldNamed(this, "thickness")->text().toFloat();
  const float diskSize = FieldNamed(this, "diskSize")->text().toFloat();
  const float gMax = FieldNamed(this, "gMax")->text().toFloat();
  // The tilts fill the disc: one reaching beyond the pattern's g-max sums
  // tilts no pixel of the pattern shows, up to more than the memory holds.
  if (mRecord->wavelength > 0.0f) {
    const double radius = double(diskSize) * 0.001 / double(mRecord->wavelength);
    if (radius > double(gMax))
      return void(RefuseField(
          FieldNamed(this, "diskSize"),
          QString::fromUtf8("Disk Size [mrad] is out of range: its disc of %1 1/Å reaches beyond the Maximum "
                            "Reciprocal Vector in Image of %2 1/Å")
                  .arg(radius, 0, 'g', 3)
                  .arg(double(gMax), 0, 'g', 4) +
              FieldRange{0.0, 1000.0 * double(mRecord->wavelength) * double(gMax), true}.allowed()));
  }
  const int size = FieldNamed(this, "imageSize")->text().trimmed().toInt();
  if (!patternsFit(size)) return;
  mRecord->thickness = thickness;
  mRecord->diskSize = diskSize;
  mRecord->gMax = gMax;
  mRecord->width = size;
  mRecord->height = size;
  QDialog::accept();
}

bool RunDiffractionPatternParameterDialog(DiffractionPatternRecord& record, const QString& title, QWidget* parent) {
  TDiffractionPatternParameterDialog dialog(&record, parent);
  if (!title.isEmpty()) dialog.setWindowTitle(title);
  return dialog.exec() == QDialog::Accepted;
}

#include "simulation/ui/setup/TSliceUnitCellDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <new>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "gui/DialogFieldText.h"
#include "simulation/specimen/SliceUnitCell.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// A zone index as typed: a base-10 integer, 0 for anything else.
int ZoneIndex(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

QString Number(double value) { return QString::number(value, 'g', 6); }

}  // namespace

TSliceUnitCellDialog::TSliceUnitCellDialog(TSpecimen* specimen, SliceUnitCellOptions* options, QWidget* parent)
    : QDialog(parent), mOptions(options), mSpecimen(specimen), mWorkingZone(options->zone) {
  setObjectName(QStringLiteral("TSliceUnitCellDialog"));
  setWindowTitle(QStringLiteral("Slice Unit Cell Options"));
  setFixedSize(380, 222);
  mCellLength = float(specimen ? specimen->mC : 0.0);

  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Slicing Options"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);
  auto* zoneLabel = new QLabel(QStringLiteral("Zone axis for slicing"), group);
  zoneLabel->setObjectName(QStringLiteral("label_4"));
  grid->addWidget(zoneLabel, 0, 0);
  const char* names[3] = {"zoneAxisU", "zoneAxisV", "zoneAxisW"};
  const char* captions[3] = {"u", "v", "w"};
  const double zone[3] = {options->zone.x, options->zone.y, options->zone.z};
  auto* zoneRow = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    zoneRow->addWidget(new QLabel(QString::fromLatin1(captions[i]), group));
    mZone[i] = new QLineEdit(Number(zone[i]), group);
    mZone[i]->setObjectName(QString::fromLatin1(names[i]));
    zoneRow->addWidget(mZone[i]);
  }
  grid->addLayout(zoneRow, 0, 1, 1, 3);
  auto* equal = new QLabel(QStringLiteral("The slices are of equal thickness with no empty slices"), group);
  equal->setObjectName(QStringLiteral("label_8"));
  grid->addWidget(equal, 1, 0, 1, 4);
  auto* countLabel = new QLabel(QStringLiteral("Set the number of Slices"), group);
  countLabel->setObjectName(QStringLiteral("label_6"));
  grid->addWidget(countLabel, 2, 0);
  mNumSlices = new QSpinBox(group);
  mNumSlices->setObjectName(QStringLiteral("numSlices"));
  mNumSlices->setMinimumWidth(50);
  grid->addWidget(mNumSlices, 2, 1);
  mSliceThickness = new QLabel(QStringLiteral("2.0"), group);
  mSliceThickness->setObjectName(QStringLiteral("sliceThickness"));
  mSliceThickness->setMinimumWidth(50);
  mSliceThickness->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(mSliceThickness, 2, 2);
  auto* unit = new QLabel(QString::fromUtf8("\u00c5"), group);
  unit->setObjectName(QStringLiteral("label_7"));
  grid->addWidget(unit, 2, 3);
  mCalculatePotential = new QCheckBox(QStringLiteral("Calculate each Projected Potential"), group);
  mCalculatePotential->setObjectName(QStringLiteral("calculatePotential"));
  grid->addWidget(mCalculatePotential, 3, 0, 1, 4);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TSliceUnitCellDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // A record with fewer than one slice starts at 1 (and shows that thickness
  // rather than c / 0).
  const int n = std::max(1, options->slices);
  mNumSlices->setRange(1, n);
  mNumSlices->setValue(n);
  showThickness(n);
  mCountTimer = new QTimer(this);
  mCountTimer->setSingleShot(true);
  mCountTimer->setInterval(kCountPauseMilliseconds);
  connect(mCountTimer, &QTimer::timeout, this, &TSliceUnitCellDialog::calculateMaximumSlices);
  for (QLineEdit* field : mZone) connect(field, &QLineEdit::textEdited, this, &TSliceUnitCellDialog::zoneAxisEdited);
  mCalculatePotential->setChecked(options->calculatePotentials);
  connect(mNumSlices, &QSpinBox::valueChanged, this, &TSliceUnitCellDialog::numSlicesChanged);
}

TVector TSliceUnitCellDialog::typedZone() const {
  return TVector{double(ZoneIndex(mZone[0]->text())), double(ZoneIndex(mZone[1]->text())),
                 double(ZoneIndex(mZone[2]->text())), mWorkingZone.t};
}

void TSliceUnitCellDialog::showThickness(int n) {
  mSliceThickness->setText(Number(n > 0 ? double(mCellLength / float(n)) : double(mCellLength)));
}

QLineEdit* TSliceUnitCellDialog::fieldBeyondZoneRange() const {
  if (mSpecimen && mSpecimen->mMonoLayer) return nullptr;
  const FieldRange range = ZoneIndexRange();
  for (QLineEdit* field : mZone) {
    const QString text = field->text();
    const std::optional<double> n = NumberOfText(text);
    if (n ? !range.contains(*n) : IsWrittenNumber(text)) return field;
  }
  return nullptr;
}

void TSliceUnitCellDialog::zoneAxisEdited(const QString&) {
  mWorkingZone = typedZone();
  mSlicesChosen = false;
  // A count under way is of a zone no longer typed.
  if (mSearch) mSearch->stop();
  mCountTimer->stop();
  // Three zeros, or an index beyond the zones a cell can be built along:
  // the proposal stays as it is.
  if (mWorkingZone.x == 0.0 && mWorkingZone.y == 0.0 && mWorkingZone.z == 0.0) return;
  if (fieldBeyondZoneRange()) return;
  mCounted = false;
  mCountTimer->start();
}

void TSliceUnitCellDialog::calculateMaximumSlices() {
  mCountTimer->stop();
  // Typing during a count stops it and waits for the next pause.
  if (mSearch) {
    mCountTimer->start();
    return;
  }
  // A mono layer is sliced as it is; any other specimen is rebuilt along
  // the typed zone, as the slicing itself will do. Without either there is
  // nothing to count.
  if (!mSpecimen || (!mSpecimen->mMonoLayer && !mSpecimen->mCrystal)) {
    mCounted = true;
    return;
  }
  const TVector counted = mWorkingZone;
  std::unique_ptr<TSpecimen> sliced;
  bool stopped = false;
  try {
    StoppableCellSearch search(this);
    mSearch = &search;
    if (mSpecimen->mMonoLayer) {
      sliced.reset(new TSpecimen(mSpecimen));
    } else {
      TVector zone = counted;
      sliced.reset(new TSpecimen(mSpecimen->mCrystal, zone, false));
    }
    stopped = search.stopped();
    mSearch = nullptr;
  } catch (const std::bad_alloc&) {
    mSearch = nullptr;
    mAcceptWhenCounted = false;
    PutOutOfMemory(QStringLiteral("counting the slices along [%1 %2 %3]")
                       .arg(Number(counted.x), Number(counted.y), Number(counted.z)));
    return;
  }
  // Stopped, or the zone typed again meanwhile: the box keeps what it had.
  const bool current = counted.x == mWorkingZone.x && counted.y == mWorkingZone.y && counted.z == mWorkingZone.z;
  if (stopped || !current) {
    mAcceptWhenCounted = false;
    return;
  }
  mCellLength = float(sliced->mC);
  const int n = sliced->ProposeSliceCount();
  mNumSlices->setRange(1, n);
  mNumSlices->setValue(n);
  showThickness(n);
  mSlicesChosen = false;
  mCounted = true;
  if (mAcceptWhenCounted) {
    mAcceptWhenCounted = false;
    accept();
  }
}

void TSliceUnitCellDialog::done(int result) {
  if (mSearch) mSearch->stop();
  mCountTimer->stop();
  QDialog::done(result);
}

void TSliceUnitCellDialog::numSlicesChanged(int n) {
  mSlicesChosen = true;
  showThickness(n);
}

void TSliceUnitCellDialog::accept() {
  const TVector zone = typedZone();
  if (QLineEdit* beyond = fieldBeyondZoneRange()) {
    RefuseField(beyond, "Improper Value for the Zone Axis" + ZoneIndexRange().allowed());
    return;
  }
  if (zone.x == 0.0 && zone.y == 0.0 && zone.z == 0.0) {
    PutMessage("The Zone Axis [000] is not allowed");
    return;
  }
  // The number of slices is that of the zone as typed: counted now if the
  // typing has not paused yet; a count stopped keeps the dialog open.
  if (mSearch) {
    mAcceptWhenCounted = true;
    return;
  }
  if (!mCounted) {
    // A number set since the zone was typed stays, within the new count.
    const int chosen = mNumSlices->value();
    const bool keep = mSlicesChosen;
    mWorkingZone = zone;
    calculateMaximumSlices();
    if (!mCounted) return;
    if (keep) mNumSlices->setValue(std::min(chosen, mNumSlices->maximum()));
  }
  mOptions->zone.x = zone.x;
  mOptions->zone.y = zone.y;
  mOptions->zone.z = zone.z;
  mOptions->slices = mNumSlices->value();
  mOptions->calculatePotentials = mCalculatePotential->isChecked();
  QDialog::accept();
}

#include "simulation/ui/output/TMontageDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdio>
#include <cstdlib>

#include "core/numeric/Messages.h"
#include "image/TDisplaySettings.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/setup/FixedFormWidgets.h"
#include "simulation/ui/output/ImageSummationDialogs.h"

namespace {

using fixed_form::Make;

QLineEdit* MontageField(QWidget* parent, const char* name, QRect geometry) {
  auto* field = Make<QLineEdit>(parent, name, QString(), geometry);
  field->setMinimumWidth(40);
  return field;
}

using fixed_form::FieldNamed;

bool RadioChecked(const QDialog* dialog, const char* name) {
  const auto* button = dialog->findChild<QRadioButton*>(QString::fromLatin1(name));
  return button && button->isChecked();
}

int IntegerOf(const QDialog* dialog, const char* name) { return ReadIntegerField(FieldNamed(dialog, name)->text()); }

using fixed_form::OkCancel;

// One range of focus or thickness numbers as typed: start, increment, end,
// each kept in 16 bits. An increment of 0 counts as 1, a negative one as
// its magnitude (it would never reach the end otherwise).
struct NumberRange {
  int16_t start, step, end;

  static NumberRange Read(const QDialog* dialog, const char* start, const char* step, const char* end) {
    NumberRange range{int16_t(IntegerOf(dialog, start)), int16_t(IntegerOf(dialog, step)),
                      int16_t(IntegerOf(dialog, end))};
    if (range.step == 0) range.step = 1;
    if (range.step < 0) range.step = int16_t(std::abs(int(range.step)));
    return range;
  }
  // (end − start) / step + 1, truncated toward zero: 0 or less for an empty
  // range.
  int Count() const { return (int(end) - int(start)) / int(step) + 1; }
};

}  // namespace

// ---- "Montage Options" ----

TMontageDialog::TMontageDialog(TDisplaySettings* settings, short numberOfThicknesses, short numberOfFocusValues,
                               QWidget* parent)
    : QDialog(parent),
      mSettings(settings),
      mNumberOfThicknesses(numberOfThicknesses),
      mNumberOfFocusValues(numberOfFocusValues) {
  setObjectName(QStringLiteral("TMontageDialog"));
  setWindowTitle(tr("Montage Options"));
  resize(390, 297);

  auto* montage = Make<QGroupBox>(this, "montage", tr("Automatically montage images"), {10, 8, 370, 132});
  montage->setCheckable(true);
  montage->setChecked(true);
  Make<QLabel>(montage, "label", tr("Starting Location of the Montage:"), {10, 26, 230, 22});
  auto* startX = MontageField(montage, "startX", {250, 26, 50, 22});
  auto* startY = MontageField(montage, "startY", {308, 26, 50, 22});
  Make<QLabel>(montage, "label_2", tr("Horizontal Separation of Images (pixels)"), {10, 60, 260, 22});
  auto* dx = MontageField(montage, "dx", {308, 60, 50, 22});
  Make<QLabel>(montage, "label_3", tr("Vertical Separation of Images (pixels)"), {10, 94, 260, 22});
  auto* dy = MontageField(montage, "dy", {308, 94, 50, 22});

  auto* layout = Make<QGroupBox>(this, "groupBox", tr("Layout options"), {10, 146, 370, 104});
  auto* defocusAcross =
      Make<QRadioButton>(layout, "defocusAcross", tr("Defocus Horizontal/ Thickness Vertical"), {10, 24, 350, 22});
  auto* thicknessAcross =
      Make<QRadioButton>(layout, "thicknessAcross", tr("Thickness Horizontal/ Defocus Vertical"), {10, 50, 350, 22});
  auto* custom = Make<QRadioButton>(layout, "custom", tr("User Defined Layout (Click to Display and Set)"),
                                    {10, 76, 350, 22});

  OkCancel(this, {200, 258, 180, 32});
  setTabOrder(startX, startY);
  setTabOrder(startY, dx);
  setTabOrder(dx, dy);
  setTabOrder(dy, defocusAcross);
  setTabOrder(defocusAcross, thicknessAcross);
  setTabOrder(thicknessAcross, custom);
  setTabOrder(custom, montage);

  montage->setChecked(settings->montageOn);
  dx->setText(QString::number(settings->montageDx));
  dy->setText(QString::number(settings->montageDy));
  startX->setText(QString::number(settings->montageStartX));
  startY->setText(QString::number(settings->montageStartY));
  if (settings->montageLayout == 0) defocusAcross->setChecked(true);
  if (settings->montageLayout == 1) thicknessAcross->setChecked(true);
  if (settings->montageLayout == 2) custom->setChecked(true);
  // Connected after loading: a stored user layout does not open the
  // options dialog by itself.
  connect(custom, &QRadioButton::clicked, this, &TMontageDialog::SetUserMontage);
}

void TMontageDialog::SetUserMontage(bool checked) {
  if (!checked) return;
  auto* options = new TMontageOptionsDialog(mSettings, mNumberOfThicknesses, mNumberOfFocusValues, this);
  options->exec();
  delete options;
}

void TMontageDialog::accept() {
  mSettings->montageOn = findChild<QGroupBox*>(QStringLiteral("montage"))->isChecked();
  mSettings->montageDx = int16_t(IntegerOf(this, "dx"));
  mSettings->montageDy = int16_t(IntegerOf(this, "dy"));
  mSettings->montageStartX = int16_t(IntegerOf(this, "startX"));
  mSettings->montageStartY = int16_t(IntegerOf(this, "startY"));
  if (RadioChecked(this, "defocusAcross"))
    mSettings->montageLayout = 0;
  else if (RadioChecked(this, "thicknessAcross"))
    mSettings->montageLayout = 1;
  else if (RadioChecked(this, "custom"))
    mSettings->montageLayout = 2;
  QDialog::accept();
}

// ---- "Montage Options" of the user-defined layout ----

TMontageOptionsDialog::TMontageOptionsDialog(TDisplaySettings* settings, short numberOfThicknesses,
                                             short numberOfFocusValues, QWidget* parent)
    : QDialog(parent),
      mSettings(settings),
      mNumberOfThicknesses(numberOfThicknesses),
      mNumberOfFocusValues(numberOfFocusValues) {
  setObjectName(QStringLiteral("TMontageOptionsDialog"));
  setWindowTitle(tr("Montage Options"));
  setFixedSize(365, 243);

  auto* group = Make<QGroupBox>(this, "groupBox", tr("Montage Calculated Images"), {10, 8, 345, 136});
  Make<QLabel>(group, "label_3", tr("Starting #"), {100, 24, 70, 20});
  Make<QLabel>(group, "label_5", tr("Increment"), {180, 24, 70, 20});
  Make<QLabel>(group, "label_4", tr("Ending #"), {260, 24, 70, 20});
  Make<QLabel>(group, "label", tr("Defocus"), {10, 52, 80, 22});
  auto* grid = new QWidget(group);
  grid->setObjectName(QStringLiteral("gridLayoutWidget"));
  grid->setGeometry(96, 48, 240, 80);
  auto* gridLayout = new QGridLayout(grid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  const char* const names[2][3] = {{"startFocus", "incrementFocus", "endFocus"},
                                   {"startThickness", "incrementThickness", "endThickness"}};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) {
      auto* field = new QLineEdit(grid);
      field->setObjectName(QString::fromLatin1(names[row][column]));
      gridLayout->addWidget(field, row, column);
    }
  Make<QLabel>(group, "label_2", tr("Thickness"), {10, 96, 80, 22});

  auto* focusAcross =
      Make<QRadioButton>(this, "focusAcross", tr("Defocus Across/ Thickness Down"), {20, 150, 330, 22});
  auto* thicknessAcross =
      Make<QRadioButton>(this, "thicknessAcross", tr("Thickness Across/ Defocus Down"), {20, 176, 330, 22});
  OkCancel(this, {175, 205, 180, 32});

  // Neither order is checked for a user-defined layout; the two buttons
  // are then free of each other until one is clicked.
  focusAcross->setChecked(settings->montageLayout == 0);
  thicknessAcross->setChecked(settings->montageLayout == 1);
  settings->montageEndFocus = numberOfFocusValues;
  settings->montageEndThickness = numberOfThicknesses;
  FieldNamed(this, "startFocus")->setText(QString::number(settings->montageStartFocus));
  FieldNamed(this, "incrementFocus")->setText(QString::number(settings->montageFocusStep));
  FieldNamed(this, "endFocus")->setText(QString::number(settings->montageEndFocus));
  FieldNamed(this, "startThickness")->setText(QString::number(settings->montageStartThickness));
  FieldNamed(this, "incrementThickness")->setText(QString::number(settings->montageThicknessStep));
  FieldNamed(this, "endThickness")->setText(QString::number(settings->montageEndThickness));
}

void TMontageOptionsDialog::accept() {
  const NumberRange focus = NumberRange::Read(this, "startFocus", "incrementFocus", "endFocus");
  const NumberRange thickness = NumberRange::Read(this, "startThickness", "incrementThickness", "endThickness");
  const bool focusAcross = RadioChecked(this, "focusAcross");
  const NumberRange& down = focusAcross ? thickness : focus;
  const NumberRange& across = focusAcross ? focus : thickness;
  const int rows = down.Count();
  const int columns = across.Count();
  if (rows > kMontageRows || columns > kMontageColumns) {
    char message[128];
    std::snprintf(message, sizeof message, "The montage layout does not fit the table of %d rows and %d columns",
                  kMontageRows, kMontageColumns);
    PutMessage(message);
    return;
  }

  TDisplaySettings& s = *mSettings;
  s.montageStartFocus = focus.start;
  s.montageFocusStep = focus.step;
  s.montageEndFocus = focus.end;
  s.montageStartThickness = thickness.start;
  s.montageThicknessStep = thickness.step;
  s.montageEndThickness = thickness.end;
  s.userLayoutOrder = focusAcross ? 0 : 1;
  if (!s.montageTable.IsAllocated()) s.montageTable.Allocate();
  // The loop numbers run in int so that an end near the 16-bit limit cannot
  // wrap; the entries are 16-bit image numbers.
  const int n = mNumberOfFocusValues;
  int i = 0;
  for (int d = down.start; d <= down.end; d += down.step, ++i) {
    int j = 0;
    for (int a = across.start; a <= across.end; a += across.step, ++j) {
      const int f = focusAcross ? a : d;
      const int t = focusAcross ? d : a;
      s.montageTable[i][j] = int16_t(f + (t - 1) * n);
    }
  }
  s.montageColumns = int16_t(columns);
  s.montageRows = int16_t(rows);
  QDialog::accept();
}

void RunMontageDialog(TSimulation& simulation, QWidget* parent) {
  if (!simulation.fDisplaySettings) return;
  auto* dialog = new TMontageDialog(simulation.fDisplaySettings, short(simulation.fNumThickness),
                                    short(simulation.fNumFocus), parent);
  dialog->setWindowTitle(QStringLiteral("Set Montage Options for ") + simulation.fName);
  dialog->exec();
  delete dialog;
}

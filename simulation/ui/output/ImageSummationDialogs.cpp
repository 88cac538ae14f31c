#include "simulation/ui/output/ImageSummationDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "gui/DialogFieldText.h"
#include "simulation/multislice/ImageSummationOptions.h"

namespace {

// Labels, line edits and check boxes of both dialogs share one small font,
// set in pixels (the forms' 13 points at 72 dots per inch, less the wider
// glyphs of the usual Linux fonts), so the captions fit the fixed window on
// any screen.
template <class W>
W* Control(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* w = new W(text, parent);
  w->setObjectName(QString::fromLatin1(name));
  QFont font = w->font();
  font.setPixelSize(12);
  w->setFont(font);
  w->setGeometry(geometry);
  return w;
}

QLineEdit* SummationField(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* field = Control<QLineEdit>(parent, name, text, geometry);
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return field;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& title, QRect geometry) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QString::fromLatin1(name));
  group->setGeometry(geometry);
  return group;
}

void AddButtonBox(QDialog* dialog, QRect geometry) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(geometry);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

int FieldValue(const QDialog* dialog, const char* name) {
  const auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  return field ? ReadIntegerField(field->text()) : 0;
}

// Refuses the first count of the dialog that its calculation cannot use,
// naming it and stating its range, and gives that field the keyboard; true
// when every count is usable.
struct CountField {
  const char* field;
  const char* name;
  int least;
  int most;
};
bool CountsUsable(QDialog* dialog, std::initializer_list<CountField> counts) {
  for (const CountField& c : counts) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(c.field));
    const QString refusal =
        FieldTextRefusal(QString::fromLatin1(c.name), edit ? edit->text() : QString(), FieldRange{double(c.least),
                                                                                               double(c.most)}, true);
    if (!refusal.isEmpty()) return RefuseField(edit, refusal);
  }
  return true;
}

bool BoxChecked(const QDialog* dialog, const char* name) {
  const auto* box = dialog->findChild<QCheckBox*>(QString::fromLatin1(name));
  return box && box->isChecked();
}

}  // namespace

int ReadIntegerField(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

float ReadFloatField(const QString& text) {
  bool ok = false;
  const float value = text.trimmed().toFloat(&ok);
  return ok ? value : 0.0f;
}

// ---- frozen phonons ----

TFrozenPhononsDialog::TFrozenPhononsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TFrozenPhononsDialog"));
  setWindowTitle(tr("Frozen Phonons"));
  setFixedSize(447, 210);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QGroupBox* group = Group(this, "groupBox", tr("Options for Frozen Phonon Calculation"), {4, 6, 439, 160});
  Control<QLabel>(group, "label", tr("Number of specimen configurations"), {12, 24, 250, 22});
  SummationField(group, "numConfigurations", QString(), {270, 24, 70, 22});
  Control<QCheckBox>(group, "showPotentials", tr("Show Slice potentials (Displays in num-Config. ImageStacks)"),
                     {6, 50, 430, 20});
  Control<QLabel>(group, "label_2", tr("Use arrow keys to cycle through potentials"), {32, 70, 380, 18});
  Control<QCheckBox>(group, "showAveragePotential", tr("Show average potential for configuration"),
                     {6, 92, 430, 20});
  Control<QCheckBox>(group, "showExitWaves", tr("Show configuration exit waves (Displays in num-XW ImageStacks)"),
                     {6, 114, 430, 20});
  Control<QLabel>(group, "label_3", tr("Use arrow keys to cycle through exit-waves"), {32, 134, 380, 18});
  AddButtonBox(this, {257, 172, 180, 32});
  findChild<QLineEdit*>(QStringLiteral("numConfigurations"))->setText(QStringLiteral("10"));
}

int TFrozenPhononsDialog::numConfigurations() const { return FieldValue(this, "numConfigurations"); }
bool TFrozenPhononsDialog::showIndividualPotentials() const { return BoxChecked(this, "showPotentials"); }
bool TFrozenPhononsDialog::showAveragePotential() const { return BoxChecked(this, "showAveragePotential"); }
bool TFrozenPhononsDialog::showExitWaves() const { return BoxChecked(this, "showExitWaves"); }

// The images are averaged over the configurations, so there must be one.
void TFrozenPhononsDialog::accept() {
  if (CountsUsable(this, {{"numConfigurations", "Number of specimen configurations", 1, kMostFrozenPhononConfigurations}}))
    QDialog::accept();
}

// ---- incoherent images ----

TIncoherentImagesDialog::TIncoherentImagesDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TIncoherentImagesDialog"));
  setWindowTitle(tr("Incoherent Summation of Images"));
  resize(419, 218);
  QGroupBox* parameters = Group(this, "groupBox", tr("Parameters"), {10, 6, 399, 84});
  Control<QLabel>(parameters, "label", tr("Number of sampling points across beam spread radius"), {8, 24, 334, 22});
  SummationField(parameters, "numPointsBeamSpread", QStringLiteral("7"), {344, 24, 46, 22});
  Control<QLabel>(parameters, "label_2", tr("Number of sampling points across energy spread"), {8, 52, 334, 22});
  SummationField(parameters, "numPointsEnergySpread", QStringLiteral("100"), {344, 52, 46, 22});
  QGroupBox* cells = Group(this, "groupBox_2", tr("Number of Unit Cells to Display"), {10, 96, 399, 74});
  Control<QLabel>(cells, "label_3", tr("Width"), {12, 30, 60, 22});
  SummationField(cells, "numX", QStringLiteral("2"), {76, 30, 64, 22});
  Control<QLabel>(cells, "label_4", tr("Height"), {190, 30, 60, 22});
  SummationField(cells, "numY", QStringLiteral("2"), {254, 30, 64, 22});
  AddButtonBox(this, {229, 178, 180, 32});
}

int TIncoherentImagesDialog::numTiltBins() const { return FieldValue(this, "numPointsBeamSpread"); }
int TIncoherentImagesDialog::numFocusConfigs() const { return FieldValue(this, "numPointsEnergySpread"); }
int TIncoherentImagesDialog::nX() const { return FieldValue(this, "numX"); }
int TIncoherentImagesDialog::nY() const { return FieldValue(this, "numY"); }

// The summed image is divided by the number of focus values, and repeated
// by the cell counts; no beam tilt (0) means the untilted beam alone, which
// is a choice where text that is no count is not.
void TIncoherentImagesDialog::accept() {
  if (CountsUsable(this, {{"numPointsEnergySpread", "Number of focus values", 1, kMostIncoherentFocusValues},
                          {"numPointsBeamSpread", "Number of sampling points across the beam spread radius", 0,
                           kMostIncoherentTiltRings},
                          {"numX", "Number of Unit Cells to Display, Width", 1, kMostDisplayedUnitCells},
                          {"numY", "Number of Unit Cells to Display, Height", 1, kMostDisplayedUnitCells}}))
    QDialog::accept();
}

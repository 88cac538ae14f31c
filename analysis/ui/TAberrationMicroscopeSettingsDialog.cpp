#include "analysis/ui/TAberrationMicroscopeSettingsDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/TIERecord.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "simulation/ui/transfer/TPhasePlateEditDialog.h"

namespace aberration_settings {

std::function<int(TPhasePlateEditDialog&)> gEditorRunner;

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QString SuggestedSampling(const TImage* image, const TIERecord& record) {
  if (!image) return QStringLiteral("0.2");
  switch (image->mCalibrationUnit) {
  case kPixels: return QString::asprintf("%f", double(record.sampling));
  case kAngstrom: return QString::asprintf("%f", double(image->mCalibrationX));
  case kNanometer: return QString::asprintf("%f", double(image->mCalibrationX) * 10.0);
  default: return QStringLiteral("0.2");
  }
}

} // namespace aberration_settings

TAberrationMicroscopeSettingsDialog::TAberrationMicroscopeSettingsDialog(TImage* image, TIERecord* record,
                                                                         QWidget* parent)
    : QDialog(parent), mRecord(record), mImage(image) {
  namespace s = aberration_settings;
  setObjectName(QStringLiteral("TAberrationMicroscopeSettingsDialog"));
  setWindowTitle(QStringLiteral("Microscope Settings"));
  setModal(true);
  const TMicroscope& m = record->microscope;
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Microscope Parameters"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);
  struct Row {
    const char *label, *labelText, *edit;
    QString value;
  } rows[] = {
      {"label_2", "Voltage [kV] ", "voltage", QString::asprintf("%.0f", double(m.voltage))},
      {"label_5", "Divergence [mrad]", "div", QString::asprintf("%.2f", double(m.divergence))},
      {"label_3", "Cs [mm]", "cs", QString::asprintf("%.4f", double(m.cs))},
      {"label_6", "Cs5 [mm]", "cs5", QString::asprintf("%.2f", double(m.cs5))},
      {"label_4", "Focus Spread [\xC3\x85]", "delta", QString::asprintf("%.0f", double(m.delta))},
      {"label_7", "Lens Aperture [1/\xC3\x85]", "aperture", QString::asprintf("%.2f", double(m.outerAperture))},
  };
  for (int i = 0; i < 6; ++i) {
    const Row& r = rows[i];
    grid->addWidget(s::Label(group, r.label, QString::fromUtf8(r.labelText)), i / 2, (i % 2) * 2);
    grid->addWidget(s::Edit(group, r.edit, r.value), i / 2, (i % 2) * 2 + 1);
  }
  layout->addWidget(group);
  auto* samplingRow = new QHBoxLayout;
  samplingRow->addWidget(s::Label(this, "label", QStringLiteral("Sampling [\u00C5/px]:  ")));
  samplingRow->addWidget(s::Edit(this, "sampling", s::SuggestedSampling(image, *record)));
  layout->addLayout(samplingRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Continue"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TAberrationMicroscopeSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TAberrationMicroscopeSettingsDialog::reject);
  layout->addWidget(buttons);
}

QLineEdit* TAberrationMicroscopeSettingsDialog::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

void TAberrationMicroscopeSettingsDialog::accept() {
  struct Field {
    const char* name;
    const char* shown;
    float value = 0.0f;
  } fields[] = {{"sampling", "Sampling"},         {"voltage", "Voltage"},
                {"cs", "Cs"},                     {"cs5", "Cs5"},
                {"delta", "Focus Spread"},        {"div", "Divergence"},
                {"aperture", "Lens Aperture"}};
  for (Field& f : fields) {
    QLineEdit* edit = field(f.name);
    bool ok = false;
    f.value = edit ? edit->text().trimmed().toFloat(&ok) : 0.0f;
    if (!ok) {
      PutMessage(QStringLiteral("%1 must be a number").arg(QLatin1String(f.shown)));
      if (edit) edit->setFocus();
      return;
    }
  }
  for (int i : {0, 1})
    if (fields[i].value <= 0.0f) {
      PutMessage(QStringLiteral("%1 must be above 0").arg(QLatin1String(fields[i].shown)));
      field(fields[i].name)->setFocus();
      return;
    }
  TMicroscope& m = mRecord->microscope;
  mRecord->sampling = fields[0].value;
  m.voltage = fields[1].value;
  m.cs = fields[2].value;
  m.cs5 = fields[3].value;
  m.delta = fields[4].value;
  m.divergence = fields[5].value;
  m.outerAperture = fields[6].value;
  QDialog::accept();
}

void TAberrationMicroscopeSettingsDialog::SetPhasePlateEditorRunner(std::function<int(TPhasePlateEditDialog&)> runner) {
  aberration_settings::gEditorRunner = std::move(runner);
}

void TAberrationMicroscopeSettingsDialog::SetPhasePlate() {
  TPhasePlateEditDialog editor(mRecord, this);
  const int answer = aberration_settings::gEditorRunner ? aberration_settings::gEditorRunner(editor) : editor.exec();
  if (answer != QDialog::Accepted || !editor.changed()) return;
  TMicroscope& m = mRecord->microscope;
  if (!m.phasePlate) {
    m.phaseShift = 0.0f;
    m.phasePlateRadius1 = 0.001f;
    m.phasePlateRadius2 = 0.001f;
  }
}

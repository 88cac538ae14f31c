#include "analysis/ui/crystallography/TPeakMotifDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <optional>

#include "core/numeric/Messages.h"
#include "image/TPeak.h"
#include "gui/DialogFieldText.h"

namespace {

// The captioned fields in their order: label and edit names, caption, the
// record's field (a float, or the iterations) and the range OK accepts.
struct MotifField {
  const char* label;
  const char* name;
  const char* caption;
  float TPeakMotifOptions::*value;  // null for the iterations
  bool positive;                    // must be above 0
  bool fraction;                    // must lie in (0, 1]
};
const MotifField kMotifFields[7] = {
    {"label", "peakSaturation", "Peak Saturation Value", &TPeakMotifOptions::peakSaturation, true, false},
    {"label_2", "displacementTolerance", "Displacement Tolerance [px]", &TPeakMotifOptions::displacementTolerance,
     false, false},
    {"labell", "motifBaseLevel", "XCF Motif Base Level", &TPeakMotifOptions::motifBaseLevel, false, false},
    {"label_4", "motifSize", "Fractional Motif Size", &TPeakMotifOptions::motifSize, false, true},
    {"label_5", "maskSize", "Fractional Mask Size", &TPeakMotifOptions::maskSize, false, true},
    {"label_6", "censorValue", "Bi-Weight Censor Value", &TPeakMotifOptions::censorValue, true, false},
    {"label_7", "iterations", "Bi-Weight Iterations", nullptr, false, false},
};

struct MotifSwitch {
  const char* name;
  const char* caption;
  bool TPeakMotifOptions::*value;
};
const MotifSwitch kMotifSwitches[4] = {{"quadraticLattice", "Quadratic Lattice", &TPeakMotifOptions::quadraticLattice},
                                       {"cubicLattice", "Cubic Lattice", &TPeakMotifOptions::cubicLattice},
                                       {"zeroAtOrigin", "Zero at Origin", &TPeakMotifOptions::zeroAtOrigin},
                                       {"biWeights", "Bi-Weights", &TPeakMotifOptions::biWeights}};

QFont MotifFont() {
  QFont font;
  font.setPointSize(13);
  return font;
}

} // namespace

TPeakMotifDialog::TPeakMotifDialog(TPeakMotifOptions* options, QWidget* parent) : QDialog(parent), mOptions(options) {
  setObjectName(QStringLiteral("TPeakMotifDialog"));
  setWindowTitle(tr("Adjustable Parameters"));
  setFixedSize(322, 325);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  for (int i = 0; i < 7; ++i) {
    const MotifField& f = kMotifFields[i];
    auto* label = new QLabel(tr(f.caption));
    label->setObjectName(QString::fromLatin1(f.label));
    label->setFont(MotifFont());
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(f.name));
    edit->setFont(MotifFont());
    edit->setFixedWidth(60);
    label->setBuddy(edit);
    fields->addWidget(label, i, 0);
    fields->addWidget(edit, i, 1);
    edit->setText(f.value ? QString::number(options->*f.value, 'g', 6) : QString::number(options->iterations));
  }
  layout->addLayout(fields);
  auto* switches = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    const MotifSwitch& s = kMotifSwitches[i];
    auto* box = new QCheckBox(tr(s.caption));
    box->setObjectName(QString::fromLatin1(s.name));
    box->setFont(MotifFont());
    box->setChecked(options->*s.value);
    switches->addWidget(box, i / 2, i % 2);
  }
  layout->addLayout(switches);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TPeakMotifDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TPeakMotifDialog::accept() {
  float values[6] = {};
  int iterations = 0;
  for (int i = 0; i < 7; ++i) {
    const MotifField& f = kMotifFields[i];
    const QString text = findChild<QLineEdit*>(QString::fromLatin1(f.name))->text();
    const QString caption = tr(f.caption);
    if (!f.value) {
      const std::optional<int> n = WholeNumberOfText(text);
      if (!n || *n < 1) {
        PutMessage(tr("%1 must be a whole number of at least 1").arg(caption));
        return;
      }
      iterations = *n;
      continue;
    }
    const std::optional<double> v = NumberOfText(text);
    if (!v) {
      PutMessage(NotANumberMessage({i, f.caption}, text));
      return;
    }
    if (f.positive && !(*v > 0.0)) {
      PutMessage(tr("%1 must be above 0").arg(caption));
      return;
    }
    if (f.fraction && !(*v > 0.0 && *v <= 1.0)) {
      PutMessage(tr("%1 must lie above 0 and at most 1").arg(caption));
      return;
    }
    values[i] = float(*v);
  }
  for (int i = 0; i < 6; ++i) mOptions->*kMotifFields[i].value = values[i];
  mOptions->iterations = iterations;
  for (const MotifSwitch& s : kMotifSwitches)
    mOptions->*s.value = findChild<QCheckBox*>(QString::fromLatin1(s.name))->isChecked();
  QDialog::accept();
}

#include "analysis/ui/dialogs/TDisplacementAnalysisDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "image/peaks/Displacements.h"
#include "image/ui/dialogs/DialogFieldText.h"

namespace {

template <class W>
W* DisplacementNamed(QWidget* parent, const char* name, const QString& text) {
  auto* w = new W(text, parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

template <class W>
W* DisplacementChild(const QDialog* dialog, const char* name) {
  return dialog->findChild<W*>(QString::fromLatin1(name));
}

// The lattice fields: object name, label and the value's place in Lattice2D.
struct LatticeField {
  const char* name;
  const char* label;
  double Lattice2D::*value;
};
const LatticeField kLatticeFields[6] = {{"uX", "U x", &Lattice2D::ux},         {"uY", "U y", &Lattice2D::uy},
                                        {"vX", "V x", &Lattice2D::vx},         {"vY", "V y", &Lattice2D::vy},
                                        {"originX", "Origin x", &Lattice2D::ox}, {"originY", "Origin y", &Lattice2D::oy}};

} // namespace

TDisplacementAnalysisDialog::TDisplacementAnalysisDialog(Lattice2D* lattice, QWidget* parent)
    : QDialog(parent), mLattice(lattice) {
  setObjectName(QStringLiteral("TDisplacementAnalysisDialog"));
  setWindowTitle(tr("Analyze Displacements"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* latticeBox = new QGroupBox(tr("Lattice (pixels)"), this);
  auto* grid = new QGridLayout(latticeBox);
  for (int i = 0; i < 6; ++i) {
    const LatticeField& f = kLatticeFields[i];
    grid->addWidget(DisplacementNamed<QLabel>(latticeBox, "", tr(f.label)), i / 2, 2 * (i % 2));
    grid->addWidget(DisplacementNamed<QLineEdit>(latticeBox, f.name, FormatValue("%.2f", lattice->*f.value)), i / 2,
                    2 * (i % 2) + 1);
  }
  layout->addWidget(latticeBox);

  auto* toleranceRow = new QHBoxLayout;
  toleranceRow->addWidget(DisplacementNamed<QLabel>(this, "toleranceLabel", tr("Tolerance (lattice units)")));
  toleranceRow->addWidget(DisplacementNamed<QLineEdit>(this, "tolerance", FormatValue("%.2f", gTolerance)));
  layout->addLayout(toleranceRow);

  auto* averages = new QGroupBox(tr("Plane averages"), this);
  auto* averagesLayout = new QVBoxLayout(averages);
  auto* average = DisplacementNamed<QCheckBox>(averages, "averagePlanes", tr("Average displacements over planes"));
  averagesLayout->addWidget(average);
  auto* planes = new QHBoxLayout;
  auto* alongA = DisplacementNamed<QRadioButton>(averages, "alongA", tr("Along a,n"));
  auto* alongB = DisplacementNamed<QRadioButton>(averages, "alongB", tr("Along b,m"));
  planes->addWidget(alongA);
  planes->addWidget(alongB);
  averagesLayout->addLayout(planes);
  auto* components = new QHBoxLayout;
  components->addWidget(DisplacementNamed<QCheckBox>(averages, "averageX", tr("x component")));
  components->addWidget(DisplacementNamed<QCheckBox>(averages, "averageY", tr("y component")));
  averagesLayout->addLayout(components);
  averagesLayout->addWidget(DisplacementNamed<QCheckBox>(averages, "derivatives", tr("Calculate derivatives")));
  layout->addWidget(averages);

  auto* output = new QGroupBox(tr("Output"), this);
  auto* outputLayout = new QVBoxLayout(output);
  outputLayout->addWidget(DisplacementNamed<QCheckBox>(output, "saveDisplacements", tr("Save displacement lists")));
  outputLayout->addWidget(DisplacementNamed<QCheckBox>(output, "invertY", tr("Count y from the bottom of the image")));
  outputLayout->addWidget(
      DisplacementNamed<QCheckBox>(output, "createVectors", tr("Show displacement vectors over a copy of the image")));
  outputLayout->addWidget(DisplacementNamed<QCheckBox>(output, "useArrows", tr("Draw arrows")));
  outputLayout->addWidget(DisplacementNamed<QCheckBox>(output, "blankBackground", tr("Blank background")));
  auto* plot = new QButtonGroup(this);
  plot->setObjectName(QStringLiteral("plotType"));
  const char* plotNames[3] = {"plotDeviation", "plotAverage", "plotDerivative"};
  const QString plotTexts[3] = {tr("Deviation from lattice points"), tr("Average deviation of planes"),
                                tr("Average derivative of planes")};
  for (int i = 0; i < 3; ++i) {
    auto* b = DisplacementNamed<QRadioButton>(output, plotNames[i], plotTexts[i]);
    plot->addButton(b, i);
    outputLayout->addWidget(b);
  }
  auto* scaleRow = new QHBoxLayout;
  scaleRow->addWidget(DisplacementNamed<QLabel>(output, "scaleLabel", tr("Magnification")));
  scaleRow->addWidget(DisplacementNamed<QLineEdit>(output, "scale", FormatValue("%.1f", gDisplacementScale)));
  outputLayout->addLayout(scaleRow);
  auto* limits = new QHBoxLayout;
  limits->addWidget(DisplacementNamed<QLabel>(output, "limitsLabel", tr("Draw lengths from")));
  limits->addWidget(DisplacementNamed<QLineEdit>(output, "lowerLimit", FormatValue("%.1f", gDisplacementLowerLimit)));
  limits->addWidget(DisplacementNamed<QLabel>(output, "toLabel", tr("to")));
  limits->addWidget(DisplacementNamed<QLineEdit>(output, "upperLimit", FormatValue("%.1f", gDisplacementUpperLimit)));
  outputLayout->addLayout(limits);
  outputLayout->addWidget(DisplacementNamed<QLabel>(
      output, "extremes",
      tr("Last lengths: %1 to %2 pixels")
          .arg(FormatValue("%.1f", gDisplacementMin), FormatValue("%.1f", gDisplacementMax))));
  layout->addWidget(output);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TDisplacementAnalysisDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  average->setChecked(gDoAveragePlanes);
  (gAveragePlane == 0 ? alongA : alongB)->setChecked(true);
  DisplacementChild<QCheckBox>(this, "averageX")->setChecked(gAverageXDirection == 1);
  DisplacementChild<QCheckBox>(this, "averageY")->setChecked(gAverageYDirection == 1);
  DisplacementChild<QCheckBox>(this, "derivatives")->setChecked(gCalculateDerivatives != 0);
  DisplacementChild<QCheckBox>(this, "saveDisplacements")->setChecked(gSaveDisplacements);
  DisplacementChild<QCheckBox>(this, "invertY")->setChecked(gInvertYCoordinate);
  DisplacementChild<QCheckBox>(this, "createVectors")->setChecked(gCreateDisplacementVectors);
  DisplacementChild<QCheckBox>(this, "useArrows")->setChecked(gUseDisplacementArrows);
  DisplacementChild<QCheckBox>(this, "blankBackground")->setChecked(gUseBlankBackground);
  if (QAbstractButton* chosen = plot->button(gDisplacementPlotType >= 0 && gDisplacementPlotType <= 2 ? gDisplacementPlotType : 0))
    chosen->setChecked(true);
  connect(average, &QCheckBox::toggled, this, &TDisplacementAnalysisDialog::averagingChanged);
  averagingChanged(gDoAveragePlanes);
}

void TDisplacementAnalysisDialog::averagingChanged(bool on) {
  for (const char* name : {"alongA", "alongB", "averageX", "averageY", "derivatives"})
    DisplacementChild<QWidget>(this, name)->setEnabled(on);
  // The average plot types need the averages; a choice made before stays.
  DisplacementChild<QWidget>(this, "plotAverage")->setEnabled(on);
  DisplacementChild<QWidget>(this, "plotDerivative")->setEnabled(on);
}

void TDisplacementAnalysisDialog::accept() {
  if (!FieldsHoldNumbers(this, {{"uX", "U x"},
                                {"uY", "U y"},
                                {"vX", "V x"},
                                {"vY", "V y"},
                                {"originX", "Origin x"},
                                {"originY", "Origin y"},
                                {"tolerance", "Tolerance (lattice units)"},
                                {"scale", "Magnification"},
                                {"lowerLimit", "Draw lengths from"},
                                {"upperLimit", "Draw lengths to"}}))
    return;
  auto number = [&](const char* name) { return DisplacementChild<QLineEdit>(this, name)->text().trimmed().toDouble(); };
  // A lattice value is taken only when the user changed it by 0.01 or more,
  // so that the rounded texts do not round the lattice.
  for (const LatticeField& f : kLatticeFields) {
    const double typed = number(f.name);
    if (std::fabs(typed - mLattice->*f.value) >= 0.01) mLattice->*f.value = typed;
  }
  gTolerance = float(number("tolerance"));
  gDisplacementScale = float(number("scale"));
  gDisplacementLowerLimit = float(number("lowerLimit"));
  gDisplacementUpperLimit = float(number("upperLimit"));
  auto checked = [&](const char* name) { return DisplacementChild<QAbstractButton>(this, name)->isChecked(); };
  gDoAveragePlanes = checked("averagePlanes");
  gAveragePlane = checked("alongA") ? 0 : 1;
  gAverageXDirection = checked("averageX") ? 1 : 0;
  gAverageYDirection = checked("averageY") ? 1 : 0;
  gCalculateDerivatives = checked("derivatives") ? 1 : 0;
  gSaveDisplacements = checked("saveDisplacements");
  gInvertYCoordinate = checked("invertY");
  gCreateDisplacementVectors = checked("createVectors");
  gUseDisplacementArrows = checked("useArrows");
  gUseBlankBackground = checked("blankBackground");
  gDisplacementPlotType = checked("plotAverage") ? 1 : checked("plotDerivative") ? 2 : 0;
  QDialog::accept();
}

bool RunDisplacementAnalysisDialog(Lattice2D* lattice, void* parent) {
  TDisplacementAnalysisDialog dialog(lattice, static_cast<QWidget*>(parent));
  return dialog.exec() == QDialog::Accepted;
}

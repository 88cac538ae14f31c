#include "image/ui/analysis/TDisplacementAnalysisDialog.h"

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
#include "gui/DialogFieldText.h"

namespace {

template <class W> W* DisplacementNamed(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

template <class W> W* DisplacementChild(const QDialog* dialog, const char* name) {
  return dialog->findChild<W*>(QString::fromLatin1(name));
}

QGroupBox* DisplacementGroup(const char* name, const QString& title) {
  auto* box = DisplacementNamed(new QGroupBox(title), name);
  box->setCheckable(true);
  box->setChecked(false);
  return box;
}

QLineEdit* DisplacementEdit(const char* name, int width = 0) {
  auto* edit = DisplacementNamed(new QLineEdit, name);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

// The lattice fields: object name and the value's place in Lattice2D, in
// the order the values are written back.
struct DisplacementLatticeField {
  const char* name;
  double Lattice2D::*value;
};
const DisplacementLatticeField kLatticeFields[6] = {{"ux", &Lattice2D::ux}, {"uy", &Lattice2D::uy}, {"vx", &Lattice2D::vx},
                                        {"vy", &Lattice2D::vy}, {"ox", &Lattice2D::ox}, {"oy", &Lattice2D::oy}};

const char* const kPlotChoices[3] = {"plotDeviation", "plotAverageDeviation", "plotAverageDerivatives"};

} // namespace

TDisplacementAnalysisDialog::TDisplacementAnalysisDialog(Lattice2D* lattice, QWidget* parent)
    : QDialog(parent), mLattice(lattice) {
  setObjectName(QStringLiteral("TDisplacementAnalysisDialog"));
  setWindowTitle(tr("Analyze Displacements"));
  setModal(true);
  resize(612, 508);
  auto* layout = new QVBoxLayout(this);

  // ---- the image of the displacements ----
  auto* image = DisplacementGroup("createImage", tr("Create Image Showing Displacements"));
  auto* imageLayout = new QVBoxLayout(image);
  auto* arrows = DisplacementGroup("drawArrowHeads", tr("Arrow-Heads"));
  auto* arrowGrid = new QGridLayout(arrows);
  arrowGrid->addWidget(new QLabel(tr("Magnification")), 0, 0);
  arrowGrid->addWidget(DisplacementEdit("magnification", 64), 0, 1);
  auto extreme = [](const char* name) {
    auto* label = DisplacementNamed(new QLabel(QStringLiteral("0.0000")), name);
    label->setFixedWidth(46);
    QFont font = label->font();
    font.setPointSize(11);
    label->setFont(font);
    return label;
  };
  arrowGrid->addWidget(new QLabel(tr("Min.")), 1, 0);
  arrowGrid->addWidget(DisplacementEdit("minValue", 64), 1, 1);
  arrowGrid->addWidget(extreme("minDisplacement"), 1, 2);
  arrowGrid->addWidget(new QLabel(tr("Max.")), 2, 0);
  arrowGrid->addWidget(DisplacementEdit("maxValue", 64), 2, 1);
  arrowGrid->addWidget(extreme("maxDisplacement"), 2, 2);
  arrowGrid->addWidget(DisplacementNamed(new QCheckBox(tr("Blank Background")), "blankBackground"), 3, 0, 1, 3);
  imageLayout->addWidget(arrows);

  auto* plot = DisplacementNamed(new QGroupBox(tr("Plot")), "groupBox_3");
  auto* plotLayout = new QVBoxLayout(plot);
  const QString plotTexts[3] = {tr("Deviation From Lattice Points"), tr("Average Deviation From Lattice Planes"),
                                tr("Average Derivative Deviation of Planes")};
  for (int i = 0; i < 3; ++i) plotLayout->addWidget(DisplacementNamed(new QRadioButton(plotTexts[i]), kPlotChoices[i]));
  imageLayout->addWidget(plot);

  auto* average = DisplacementGroup("averageAlongPlane", tr("Average Along Planes"));
  auto* averageGrid = new QGridLayout(average);
  averageGrid->addWidget(DisplacementNamed(new QCheckBox(tr("Horizontal Displacement")), "horizontalDisplacement"), 0, 0);
  averageGrid->addWidget(DisplacementNamed(new QCheckBox(tr("Vertical Displacement")), "verticalDisplacement"), 1, 0);
  averageGrid->addWidget(DisplacementNamed(new QRadioButton(tr("Along a,n (m=const, \"horizontal\")")), "averageAlongA"), 0, 1);
  averageGrid->addWidget(DisplacementNamed(new QRadioButton(tr("Along b,m (n=const, \"vertical\")")), "averageAlongB"), 1, 1);
  imageLayout->addWidget(average);
  layout->addWidget(image);

  // ---- the lattice ----
  auto* latticeBox = DisplacementNamed(new QGroupBox(tr("Calculate Displacements Based on Lattice Parameters")), "groupBox_4");
  auto* latticeLayout = new QVBoxLayout(latticeBox);
  auto* toleranceRow = new QHBoxLayout;
  auto* toleranceLabel = new QLabel(
      tr("Max. Fraction of Lattice Parameter Deviation from Lattice Point to be Included in the Calculation"));
  toleranceLabel->setWordWrap(true);
  toleranceRow->addWidget(toleranceLabel, 1);
  auto* tolerance = DisplacementEdit("maxDeviation", 64);
  tolerance->setText(QStringLiteral("0.3"));
  toleranceRow->addWidget(tolerance);
  latticeLayout->addLayout(toleranceRow);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(tr("u")), 0, 1);
  grid->addWidget(new QLabel(tr("v")), 0, 2);
  grid->addWidget(new QLabel(tr("Origin:")), 0, 3);
  grid->addWidget(new QLabel(tr("dx")), 1, 0);
  grid->addWidget(new QLabel(tr("dy")), 2, 0);
  grid->addWidget(new QLabel(tr("x:")), 1, 3);
  grid->addWidget(new QLabel(tr("y:")), 2, 3);
  grid->addWidget(DisplacementEdit("ux"), 1, 1);
  grid->addWidget(DisplacementEdit("vx"), 1, 2);
  grid->addWidget(DisplacementEdit("ox"), 1, 4);
  grid->addWidget(DisplacementEdit("uy"), 2, 1);
  grid->addWidget(DisplacementEdit("vy"), 2, 2);
  grid->addWidget(DisplacementEdit("oy"), 2, 4);
  latticeLayout->addLayout(grid);
  layout->addWidget(latticeBox);

  // ---- the file ----
  auto* save = DisplacementGroup("saveDisplacements", tr("Save Displacements"));
  auto* saveLayout = new QVBoxLayout(save);
  saveLayout->addWidget(DisplacementNamed(new QCheckBox(tr("Invert Y-coordinate")), "invertY"));
  saveLayout->addWidget(
      DisplacementNamed(new QCheckBox(tr("Include Derivatives of Averaged Displacements")), "includeDerivatives"));
  layout->addWidget(save);

  auto* buttons =
      DisplacementNamed(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal), "buttonBox");
  connect(buttons, &QDialogButtonBox::accepted, this, &TDisplacementAnalysisDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  fill();
  connect(average, &QGroupBox::clicked, this, &TDisplacementAnalysisDialog::averagePlaneClicked);
}

void TDisplacementAnalysisDialog::fill() {
  for (const DisplacementLatticeField& f : kLatticeFields)
    DisplacementChild<QLineEdit>(this, f.name)->setText(FormatValue("%.2f", mLattice->*f.value));
  DisplacementChild<QLineEdit>(this, "maxDeviation")->setText(FormatValue("%.2f", gTolerance));
  DisplacementChild<QLineEdit>(this, "magnification")->setText(FormatValue("%.1f", gDisplacementScale));
  DisplacementChild<QLineEdit>(this, "minValue")->setText(FormatValue("%.1f", gDisplacementLowerLimit));
  DisplacementChild<QLineEdit>(this, "maxValue")->setText(FormatValue("%.1f", gDisplacementUpperLimit));
  DisplacementChild<QLabel>(this, "minDisplacement")->setText(FormatValue("%.1f", gDisplacementMin));
  DisplacementChild<QLabel>(this, "maxDisplacement")->setText(FormatValue("%.1f", gDisplacementMax));
  averagePlaneClicked(gDoAveragePlanes);
  if (gDisplacementPlotType >= 0 && gDisplacementPlotType <= 2)
    DisplacementChild<QRadioButton>(this, kPlotChoices[gDisplacementPlotType])->setChecked(true);
  DisplacementChild<QCheckBox>(this, "horizontalDisplacement")->setChecked(gAverageXDirection != 0);
  DisplacementChild<QCheckBox>(this, "verticalDisplacement")->setChecked(gAverageYDirection != 0);
  if (gAveragePlane == 0) DisplacementChild<QRadioButton>(this, "averageAlongA")->setChecked(true);
  else if (gAveragePlane == 1) DisplacementChild<QRadioButton>(this, "averageAlongB")->setChecked(true);
  DisplacementChild<QCheckBox>(this, "invertY")->setChecked(gInvertYCoordinate);
  DisplacementChild<QCheckBox>(this, "includeDerivatives")->setChecked(gCalculateDerivatives != 0);
  DisplacementChild<QCheckBox>(this, "blankBackground")->setChecked(gUseBlankBackground);
  DisplacementChild<QGroupBox>(this, "createImage")->setChecked(gCreateDisplacementVectors);
  DisplacementChild<QGroupBox>(this, "drawArrowHeads")->setChecked(gUseDisplacementArrows);
  DisplacementChild<QGroupBox>(this, "averageAlongPlane")->setChecked(gDoAveragePlanes);
  DisplacementChild<QGroupBox>(this, "saveDisplacements")->setChecked(gSaveDisplacements);
}

void TDisplacementAnalysisDialog::averagePlaneClicked(bool on) {
  // The averaged plots need the averages; a choice made before stays.
  DisplacementChild<QWidget>(this, "plotAverageDeviation")->setEnabled(on);
  DisplacementChild<QWidget>(this, "plotAverageDerivatives")->setEnabled(on);
}

void TDisplacementAnalysisDialog::accept() {
  if (!FieldsHoldNumbers(this, {{"maxDeviation", "Max. Fraction of Lattice Parameter Deviation"},
                                {"magnification", "Magnification"},
                                {"minValue", "Min."},
                                {"maxValue", "Max."},
                                {"ux", "u dx"},
                                {"uy", "u dy"},
                                {"vx", "v dx"},
                                {"vy", "v dy"},
                                {"ox", "Origin x"},
                                {"oy", "Origin y"}}))
    return;
  auto number = [this](const char* name) { return DisplacementChild<QLineEdit>(this, name)->text().trimmed().toFloat(); };
  gTolerance = number("maxDeviation");
  gDisplacementScale = number("magnification");
  gDisplacementLowerLimit = number("minValue");
  gDisplacementUpperLimit = number("maxValue");
  // A lattice value is taken only when the user changed it by 0.01 or more,
  // so that the rounded texts do not round the lattice.
  for (const DisplacementLatticeField& f : kLatticeFields) {
    const double typed = double(number(f.name));
    if (std::fabs(typed - mLattice->*f.value) >= 0.01) mLattice->*f.value = typed;
  }
  auto checked = [this](const char* name) { return DisplacementChild<QAbstractButton>(this, name)->isChecked(); };
  auto group = [this](const char* name) { return DisplacementChild<QGroupBox>(this, name)->isChecked(); };
  gInvertYCoordinate = checked("invertY");
  gDoAveragePlanes = group("averageAlongPlane");
  gAverageXDirection = checked("horizontalDisplacement") ? 1 : 0;
  gAverageYDirection = checked("verticalDisplacement") ? 1 : 0;
  gAveragePlane = checked("averageAlongA") ? 0 : 1;
  gCalculateDerivatives = checked("includeDerivatives") ? 1 : 0;
  gUseDisplacementArrows = group("drawArrowHeads");
  gCreateDisplacementVectors = group("createImage");
  gSaveDisplacements = group("saveDisplacements");
  gUseBlankBackground = checked("blankBackground");
  // A disabled choice counts with the state it shows.
  gDisplacementPlotType = checked("plotDeviation") ? 0 : checked("plotAverageDeviation") ? 1 : 2;
  QDialog::accept();
}

bool RunDisplacementAnalysisDialog(Lattice2D* lattice, void* parent) {
  TDisplacementAnalysisDialog dialog(lattice, static_cast<QWidget*>(parent));
  return dialog.exec() == QDialog::Accepted;
}

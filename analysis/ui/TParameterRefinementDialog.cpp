#include "analysis/ui/TParameterRefinementDialog.h"

#include "gui/ButtonGate.h"
#include "analysis/ui/RefinementFormHelpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "analysis/refinement/TMicroscopeRefinement.h"
#include "analysis/refinement/TRefinementSimulation.h"
#include "core/numeric/Messages.h"
#include "crystal/StructureFileUtilities.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/TSetImageComparisonDialog.h"

extern TImage* gExperimentalImage;

namespace {

struct RowSpec {
  uint32_t code;
  const char *box, *caption, *start, *start2, *change, *changeText;
  float min, max;
};
// In the order accept adds them.
const RowSpec kRows[8] = {
    {THIC, "refineThickness", "Thickness [\u00C5]", "startThickness", nullptr, "deltaThickness", "5", 0.0f, 1000.0f},
    {DEFO, "refineFocus", "Defocus [\u00C5]", "startFocus", nullptr, "deltaFocus", "100", -100000.0f, 100000.0f},
    {CS, "refineCs", "Spherical Abb. [mm]", "startCs", nullptr, "deltaCs", "0.1", 0.0f, 100.0f},
    {DEL, "refineDelta", "Spread of Defocus [\u00C5]", "startDelta", nullptr, "deltaDelta", "10", 0.0f, 1000.0f},
    {DIV, "refineDivergence", "Convergence [mrad]", "startDivergence", nullptr, "deltaDivergence", "0.1", 0.0f,
     10.0f},
    {CTLT, "refineCrystalTilt", "Crystal Tilt [mrad]", "startTiltMagnitude", "startTiltAngle", "deltaTilt", "1", 0.0f,
     10000.0f},
    {ASTI, "refineAstigmatism", "2F Astigmatism [\u00C5]", "startAstigmatism", "startAstigmatismAngle",
     "deltaAstigmatism", "10", 0.0f, 100000.0f},
    {AST3, "refine3FoldAstigmatism", "3F Astigmatism [\u00C5]", "start3FoldAstigmatism", "start3FoldAstigmatismAngle",
     "delta3FoldAstigmatism", "1000", 0.0f, 100000.0f},
};

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* e = Named(new QLineEdit(text, parent), name);
  e->setMaximumWidth(90);
  return e;
}

// The edit's number; false when its text is none.
bool Number(const QLineEdit* e, float& value) {
  bool ok = false;
  value = e->text().trimmed().toFloat(&ok);
  return ok && std::isfinite(value);
}
bool Integer(const QLineEdit* e, int& value) {
  bool ok = false;
  value = e->text().trimmed().toInt(&ok, 10);
  return ok;
}

}  // namespace

TParameterRefinementDialog::TParameterRefinementDialog(TMicroscopeRefinement* refinement, QWidget* parent)
    : QDialog(parent), mRefinement(refinement) {
  setObjectName(QStringLiteral("TParameterRefinementDialog"));
  setWindowTitle(QStringLiteral("Microscope Parameter Refinement Settings"));
  buildForm();
  if (mRefinement) mRefinement->mExperimentalImage = gExperimentalImage;
  fillFromModel();
}

void TParameterRefinementDialog::buildForm() {
  auto* top = new QVBoxLayout(this);

  auto* method = Named(new QGroupBox(QStringLiteral("Method for choosing Image Fit"), this), "groupBox_3");
  auto* methodRows = new QGridLayout(method);
  useXCF = Named(new QRadioButton(QStringLiteral("Cross Correlation (XCF)"), method), "useXCF");
  useReciprocalXCF = Named(new QRadioButton(QStringLiteral("XCF Fourier Amplitudes"), method), "useReciprocalXCF");
  useChiSquare = Named(new QRadioButton(QStringLiteral("Chi Square"), method), "useChiSquare");
  methodRows->addWidget(useXCF, 0, 0);
  methodRows->addWidget(useReciprocalXCF, 0, 1);
  methodRows->addWidget(useChiSquare, 0, 2);
  imageFitLabel = Named(new QLabel(QStringLiteral("Stop when fit has reached"), method), "imageFitLabel");
  imageAgreementLimit = Edit(method, "imageAgreementLimit", QStringLiteral("0.5"));
  methodRows->addWidget(imageFitLabel, 1, 0, 1, 2);
  methodRows->addWidget(imageAgreementLimit, 1, 2);
  top->addWidget(method);

  auto* parameters = Named(new QGroupBox(QStringLiteral("Parameters to Refine"), this), "groupBox_4");
  auto* grid = new QGridLayout(parameters);
  grid->addWidget(new QLabel(QStringLiteral("Inital Value"), parameters), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("max change*"), parameters), 0, 3);
  int line = 1;
  for (int i = 0; i < 8; ++i) {
    const RowSpec& spec = kRows[i];
    if (spec.code == CTLT) {
      grid->addWidget(new QLabel(QStringLiteral("Value"), parameters), line, 1);
      grid->addWidget(new QLabel(QStringLiteral("Angle [\u00B0]"), parameters), line, 2);
      grid->addWidget(new QLabel(QStringLiteral("max change"), parameters), line, 3);
      ++line;
    }
    Row& row = rows[i];
    row.code = spec.code, row.min = spec.min, row.max = spec.max;
    row.box = Named(new QCheckBox(QString::fromUtf8(spec.caption), parameters), spec.box);
    row.start = Edit(parameters, spec.start);
    if (spec.start2) row.start2 = Edit(parameters, spec.start2);
    row.change = Edit(parameters, spec.change, QString::fromLatin1(spec.changeText));
    grid->addWidget(row.box, line, 0);
    grid->addWidget(row.start, line, 1);
    if (row.start2) grid->addWidget(row.start2, line, 2);
    grid->addWidget(row.change, line, 3);
    ++line;
  }
  auto* footnote = Named(new QLabel(QStringLiteral("* For thickness this is an integer giving the number of "
                                                   "\u201Cunit cell\u201D slice-thicknesses."),
                                    parameters),
                         "label_11");
  footnote->setWordWrap(true);
  grid->addWidget(footnote, line, 0, 1, 4);
  top->addWidget(parameters);

  auto* region = Named(new QGroupBox(this), "groupBox_5");
  auto* regionRow = new QHBoxLayout(region);
  setComparisonArea = Named(new QPushButton(QStringLiteral("Set Image Comparison Region"), region), "setComparisonArea");
  regionRow->addWidget(setComparisonArea);
  regionRow->addStretch();
  top->addWidget(region);

  auto* lower = new QHBoxLayout;
  auto* outputs = Named(new QGroupBox(QStringLiteral("Output Options"), this), "groupBox_6");
  auto* outputRows = new QGridLayout(outputs);
  createMovieFile = Named(new QCheckBox(QStringLiteral("Create a movie of the progress window"), outputs), "createMovieFile");
  frameInterval = Edit(outputs, "frameInterval");
  createLogFile = Named(new QCheckBox(QStringLiteral("Create a log file with \u2018energy\u2019 versus \u2018time\u2019"), outputs),
                        "createLogFile");
  outputRows->addWidget(createMovieFile, 0, 0, 1, 2);
  outputRows->addWidget(new QLabel(QStringLiteral("Time between frames [seconds]:"), outputs), 1, 0);
  outputRows->addWidget(frameInterval, 1, 1);
  outputRows->addWidget(createLogFile, 2, 0, 1, 2);
  lower->addWidget(outputs);

  auto* temperatures = Named(new QGroupBox(QStringLiteral("Temperature"), this), "groupBox");
  auto* temperatureRows = new QGridLayout(temperatures);
  auto* perFreedom = Named(new QGroupBox(QStringLiteral("Per degree of freedom"), temperatures), "groupBox_2");
  auto* freedomRows = new QGridLayout(perFreedom);
  numAttemptsPerTemp = Edit(perFreedom, "numAttemptsPerTemp");
  numSuccessfulAttempts = Edit(perFreedom, "numSuccessfulAttempts");
  freedomRows->addWidget(new QLabel(QStringLiteral("Attempts per Temp."), perFreedom), 0, 0);
  freedomRows->addWidget(numAttemptsPerTemp, 0, 1);
  freedomRows->addWidget(new QLabel(QStringLiteral("# Successful Attemps"), perFreedom), 1, 0);
  freedomRows->addWidget(numSuccessfulAttempts, 1, 1);
  startTemperature = Edit(temperatures, "startTemperature");
  endTemperature = Edit(temperatures, "endTemperature");
  deltaTemperature = Edit(temperatures, "deltaTemperature");
  temperatureRows->addWidget(new QLabel(QStringLiteral("Starting"), temperatures), 0, 0);
  temperatureRows->addWidget(startTemperature, 0, 1);
  temperatureRows->addWidget(new QLabel(QStringLiteral("Ending"), temperatures), 1, 0);
  temperatureRows->addWidget(endTemperature, 1, 1);
  temperatureRows->addWidget(new QLabel(QStringLiteral("Fractional Change"), temperatures), 2, 0);
  temperatureRows->addWidget(deltaTemperature, 2, 1);
  temperatureRows->addWidget(perFreedom, 3, 0, 1, 2);
  lower->addWidget(temperatures);
  top->addLayout(lower);

  auto* buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "buttonBox");
  top->addWidget(buttons);
  refine = buttons->button(QDialogButtonBox::Ok);
  refine->setText(QStringLiteral("Refine..."));
  refine->setEnabled(false);
  refine->setDefault(true);
  refine->setFocus();

  connect(useXCF, &QRadioButton::clicked, this, &TParameterRefinementDialog::compareUseXCFClicked);
  connect(useReciprocalXCF, &QRadioButton::clicked, this, &TParameterRefinementDialog::compareUseXCFClicked);
  connect(useChiSquare, &QRadioButton::clicked, this, &TParameterRefinementDialog::compareUseChiSquareClicked);
  for (Row& row : rows)
    connect(row.box, &QCheckBox::clicked, this, &TParameterRefinementDialog::addOrDeleteRefinementParameter);
  ConnectClick(setComparisonArea, this, &TParameterRefinementDialog::setImageArea);
  connect(buttons, &QDialogButtonBox::accepted, this, &TParameterRefinementDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TParameterRefinementDialog::reject);
}

void TParameterRefinementDialog::fillFromModel() {
  TMicroscopeRefinement* r = mRefinement;
  if (!r) return;
  switch (r->comparisonType) {
    case kParameterFitXCF:
      useXCF->setChecked(true);
      r->startTemperature = 0.01f, r->endTemperature = 0.0001f;
      r->agreementLimit = 0.01f;
      imageFitLabel->setText(QStringLiteral("Stop for 1-XCF less than "));
      break;
    case kParameterFitChiSquare:
      useChiSquare->setChecked(true);
      r->startTemperature = 0.1f, r->endTemperature = 0.001f;
      r->agreementLimit = 1.0f;
      imageFitLabel->setText(QStringLiteral("Stop for CHI-Square less than "));
      break;
    case kParameterFitFourierXCF:
      useReciprocalXCF->setChecked(true);
      r->startTemperature = 0.01f, r->endTemperature = 0.0001f;
      break;
    default:
      break;
  }
  imageAgreementLimit->setText(Printed("%.5f", r->agreementLimit));
  createMovieFile->setChecked(r->mRecordMovie);
  frameInterval->setText(QString::number(r->mMovieFrameInterval));
  createLogFile->setChecked(r->mWriteLog);
  numAttemptsPerTemp->setText(QString::number(r->numAttemptsPerTemp));
  numSuccessfulAttempts->setText(QString::number(r->numSuccessfulAttempts));
  startTemperature->setText(Printed("%.5f", r->startTemperature));
  endTemperature->setText(Printed("%.5f", r->endTemperature));
  deltaTemperature->setText(Printed("%.4f", r->deltaTemperature));
  r->numParameters = 0;

  TSpecimen* specimen = r->mSpecimen;
  TMicroscope* m = r->mMicroscope;
  TRefinementSimulation* s = r->refinementSimulation();
  if (!specimen || !m || !s) return;
  const float h = float(specimen->mCrystalTilt.x), k = float(specimen->mCrystalTilt.y);
  const float tilt = CalculateTiltAngle(h, k, m->wavelength, specimen);
  const float azimuth = CalculatePositionAngle(h, k, specimen);
  specimen->mCrystalTilt.z = tilt, specimen->mCrystalTilt.t = azimuth;
  rows[0].start->setText(Printed("%.0f", specimen->mThickness.x));
  rows[1].start->setText(Printed("%.0f", s->fCurrentFocus));
  rows[2].start->setText(Printed("%.2f", m->cs * 1.0e-7));
  rows[3].start->setText(Printed("%.0f", m->delta));
  rows[4].start->setText(Printed("%.3f", m->divergence * 1000.0));
  rows[5].start->setText(Printed("%.0f", tilt * 1000.0));
  rows[5].start2->setText(Printed("%.0f", azimuth));
  rows[6].start->setText(Printed("%.0f", m->astig2));
  rows[6].start2->setText(Printed("%.1f", m->astig2Angle));
  rows[7].start->setText(Printed("%.0f", m->astig3));
  rows[7].start2->setText(Printed("%.1f", m->astig3Angle));
}

void TParameterRefinementDialog::addOrDeleteRefinementParameter() {
  auto* box = qobject_cast<QCheckBox*>(sender());
  if (!mRefinement || !box) return;
  mRefinement->numParameters += box->isChecked() ? 1 : -1;
  refine->setEnabled(mRefinement->numParameters > 0);
}

void TParameterRefinementDialog::compareUseXCFClicked() {
  startTemperature->setText(QStringLiteral("0.01"));
  endTemperature->setText(QStringLiteral("0.0001"));
  imageFitLabel->setText(QStringLiteral("Stop for 1-XCF less than "));
}

void TParameterRefinementDialog::compareUseChiSquareClicked() {
  startTemperature->setText(QStringLiteral("0.1"));
  endTemperature->setText(QStringLiteral("0.001"));
  imageFitLabel->setText(QStringLiteral("Stop for CHI-Square less than "));
}

void TParameterRefinementDialog::setImageArea() {
  if (!mRefinement || !mRefinement->mExperimentalImage) return;
  TSetImageComparisonDialog dialog(mRefinement, this);
  dialog.exec();
}

bool TParameterRefinementDialog::readNumbers(QString* refused) const {
  struct Field {
    const QLineEdit* edit;
    const char* name;
    bool integer;
  };
  std::vector<Field> fields = {{startTemperature, "Starting temperature", false},
                               {deltaTemperature, "Fractional change of the temperature", false},
                               {endTemperature, "Ending temperature", false},
                               {numAttemptsPerTemp, "Attempts per Temp.", true},
                               {numSuccessfulAttempts, "# Successful Attempts", true},
                               {frameInterval, "Time between frames", true},
                               {imageAgreementLimit, "Stop limit of the fit", false}};
  for (const Row& row : rows) {
    fields.push_back({row.start, nullptr, false});
    if (row.start2) fields.push_back({row.start2, nullptr, false});
    fields.push_back({row.change, nullptr, false});
  }
  for (const Field& f : fields) {
    float v = 0.0f;
    int n = 0;
    if (f.integer ? Integer(f.edit, n) : Number(f.edit, v)) continue;
    QString name = f.name ? QString::fromLatin1(f.name) : QString();
    if (name.isEmpty())
      for (const Row& row : rows)
        if (f.edit == row.start || f.edit == row.start2 || f.edit == row.change)
          name = row.box->text() + (f.edit == row.change ? QStringLiteral(" (max change)")
                                    : f.edit == row.start2 ? QStringLiteral(" (angle)")
                                                           : QStringLiteral(" (start value)"));
    *refused = QStringLiteral("%1: \"%2\" is not a number").arg(name, f.edit->text());
    return false;
  }
  return true;
}

void TParameterRefinementDialog::accept() {
  TMicroscopeRefinement* r = mRefinement;
  if (!r) return;
  QString refused;
  if (!readNumbers(&refused)) {
    PutMessage(refused);
    return;
  }
  auto number = [](const QLineEdit* e) { return e->text().trimmed().toFloat(); };
  auto integer = [](const QLineEdit* e) { return e->text().trimmed().toInt(nullptr, 10); };
  r->startTemperature = number(startTemperature);
  r->deltaTemperature = number(deltaTemperature);
  r->endTemperature = number(endTemperature);
  r->numAttemptsPerTemp = integer(numAttemptsPerTemp);
  r->numSuccessfulAttempts = integer(numSuccessfulAttempts);
  r->mWriteLog = createLogFile->isChecked();
  r->mRecordMovie = createMovieFile->isChecked();
  r->mMovieFrameInterval = integer(frameInterval);

  TRefinementSimulation* s = r->refinementSimulation();
  TMicroscope* m = r->mMicroscope;
  TSpecimen* specimen = r->mSpecimen;
  if (s && m && specimen) {
    s->SetImageThickness(number(rows[0].start));
    m->focus = s->fCurrentFocus = number(rows[1].start);
    const float theta = number(rows[5].start), psi = number(rows[5].start2);
    float h = 0.0f, k = 0.0f;
    CalculateTiltPosition(theta, psi, m->wavelength, specimen, &h, &k);
    s->fCrystalTilt.x = specimen->mCrystalTilt.x = h;
    s->fCrystalTilt.y = specimen->mCrystalTilt.y = k;
    s->fCrystalTilt.z = specimen->mCrystalTilt.z = 0.001 * theta;
    s->fCrystalTilt.t = specimen->mCrystalTilt.t = psi;
    s->MarkPropagatorStale();
    m->astig2 = number(rows[6].start), m->astig2Angle = number(rows[6].start2);
    m->astig3 = number(rows[7].start), m->astig3Angle = number(rows[7].start2);
    m->cs = number(rows[2].start) * 1.0e7f;
    m->delta = number(rows[3].start);
    m->divergence = number(rows[4].start) * 0.001f;
  }
  r->comparisonType = useXCF->isChecked()             ? kParameterFitXCF
                      : useReciprocalXCF->isChecked() ? kParameterFitFourierXCF
                                                      : kParameterFitChiSquare;
  r->agreementLimit = number(imageAgreementLimit);
  r->comparisonRect = gComparisonRect;
  r->numParameters = 0;
  for (const Row& row : rows) {
    if (!row.box->isChecked()) continue;
    FittingParameter& p = r->parameters[r->numParameters++];
    p = FittingParameter{};
    p.code = row.code;
    p.startValue = number(row.start);
    if (row.start2) p.startValue2 = number(row.start2);
    p.step = number(row.change);
    p.minValue = row.min, p.maxValue = row.max;
  }
  QDialog::accept();
}

bool RunParameterRefinementSettings(TMicroscopeRefinement& refinement) {
  TParameterRefinementDialog dialog(&refinement, nullptr);
  return dialog.exec() == QDialog::Accepted;
}

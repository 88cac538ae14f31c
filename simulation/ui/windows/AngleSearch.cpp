#include "simulation/ui/windows/AngleSearch.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "core/numeric/EncodeNumber.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/windows/DocumentWindowHelpers.h"
#include "simulation/ui/windows/TableTextFile.h"

double gSearchAngle = 45.0;
double gSearchRatio = 1.5;
double gSearchVector1 = 2.0;
double gSearchVector2 = 2.0;
double gToleranceAngle = 5.0;
double gToleranceVector1 = 2.0;
double gToleranceVector2 = 2.0;
double gToleranceRatio = 5.0;
bool gExcludeForbiddenReflections = true;
int gSearchMethod = 0;

namespace {

double DoubleOfField(const QLineEdit* field) {
  bool ok = false;
  const double value = field->text().trimmed().toDouble(&ok);
  return ok ? value : 0.0;
}

using document_window::Label;

QLineEdit* AngleField(const char* name, double value, int minimumWidth, QWidget* parent) {
  auto* field = new QLineEdit(QString::asprintf("%.2f", value), parent);
  field->setObjectName(QString::fromLatin1(name));
  if (minimumWidth > 0) field->setMinimumWidth(minimumWidth);
  return field;
}

// One row of a criterion: caption, value, unit, "Tolerance", tolerance, unit.
QHBoxLayout* CriterionRow(QWidget* parent, const char* captionName, const QString& caption, QLineEdit* value,
                          const char* unitName, const QString& unit, const char* toleranceCaptionName,
                          QLineEdit* tolerance, const char* toleranceUnitName, const QString& toleranceUnit) {
  auto* row = new QHBoxLayout();
  row->addWidget(Label(captionName, caption, parent));
  row->addWidget(value);
  if (unitName) row->addWidget(Label(unitName, unit, parent));
  row->addStretch(1);
  row->addWidget(Label(toleranceCaptionName, QStringLiteral("Tolerance"), parent));
  row->addWidget(tolerance);
  row->addWidget(Label(toleranceUnitName, toleranceUnit, parent));
  return row;
}

}  // namespace

AngleSearchCriteria CurrentAngleSearchCriteria() {
  AngleSearchCriteria c;
  c.angle = gSearchAngle;
  c.ratio = gSearchRatio;
  c.spacing1 = gSearchVector1;
  c.spacing2 = gSearchVector2;
  c.angleTolerance = gToleranceAngle;
  c.spacing1Tolerance = gToleranceVector1;
  c.spacing2Tolerance = gToleranceVector2;
  c.ratioTolerance = gToleranceRatio;
  c.excludeForbidden = gExcludeForbiddenReflections;
  c.method = gSearchMethod;
  return c;
}

// ---- the dialog ----

TAngleSearchDialog::TAngleSearchDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TAngleSearchDialog"));
  setWindowTitle(QStringLiteral("Search for Reflections based on Angles"));
  setFixedSize(524, 394);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QGroupBox(QStringLiteral("Search for specified Angle"), this);
  top->setObjectName(QStringLiteral("groupBox_2"));
  auto* topLayout = new QVBoxLayout(top);
  mAngle = AngleField("angle", gSearchAngle, 60, top);
  mAngleTolerance = AngleField("angleToletanse", gToleranceAngle, 0, top);
  // The angle's tolerance is an absolute difference in degrees.
  topLayout->addLayout(CriterionRow(top, "label", QStringLiteral("Angle between Reflections"), mAngle, "label_10",
                                    QStringLiteral("°"), "label_2", mAngleTolerance, "label_6", QStringLiteral("°")));
  mExclude = new QCheckBox(QStringLiteral("Exclude Kinematically Forbidden Reflections"), top);
  mExclude->setObjectName(QStringLiteral("checkBox"));
  mExclude->setChecked(gExcludeForbiddenReflections);
  topLayout->addWidget(mExclude);
  layout->addWidget(top);

  auto* methods = new QGroupBox(QStringLiteral("Search Method"), this);
  methods->setObjectName(QStringLiteral("groupBox"));
  auto* methodLayout = new QVBoxLayout(methods);
  const char* names[3] = {"radioButton", "radioButton_2", "radioButton_3"};
  const char* captions[3] = {"Search Based Only on Desired Angle", "Use Angle & Ratio", "Use Angle and Measured Values"};
  for (int i = 0; i < 3; ++i) {
    mMethod[i] = new QRadioButton(QString::fromLatin1(captions[i]), methods);
    mMethod[i]->setObjectName(QString::fromLatin1(names[i]));
    mMethod[i]->setChecked(gSearchMethod == i);
  }
  mRatio = AngleField("ratio", gSearchRatio, 60, methods);
  mRatioTolerance = AngleField("ratioTolerance", gToleranceRatio, 0, methods);
  mSpacing[0] = AngleField("spacing1", gSearchVector1, 60, methods);
  mSpacingTolerance[0] = AngleField("spacing1Tolerance", gToleranceVector1, 0, methods);
  mSpacing[1] = AngleField("spacing2", gSearchVector2, 60, methods);
  mSpacingTolerance[1] = AngleField("spacing2Tolerance", gToleranceVector2, 0, methods);
  methodLayout->addWidget(mMethod[0]);
  methodLayout->addWidget(mMethod[1]);
  methodLayout->addLayout(CriterionRow(methods, "label_11", QStringLiteral("Measured d-spacing Ratio"), mRatio, nullptr,
                                       QString(), "label_3", mRatioTolerance, "label_7", QStringLiteral("%")));
  methodLayout->addWidget(mMethod[2]);
  methodLayout->addLayout(CriterionRow(methods, "label_12", QStringLiteral("Measured d-spacing 1"), mSpacing[0],
                                       "label_14", QStringLiteral("Å"), "label_4", mSpacingTolerance[0], "label_8",
                                       QStringLiteral("%")));
  methodLayout->addLayout(CriterionRow(methods, "label_13", QStringLiteral("Measured d-spacing 2"), mSpacing[1],
                                       "label_15", QStringLiteral("Å"), "label_5", mSpacingTolerance[1], "label_9",
                                       QStringLiteral("%")));
  layout->addWidget(methods);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TAngleSearchDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TAngleSearchDialog::reject);
  layout->addWidget(buttons, 0, Qt::AlignRight);
}

void TAngleSearchDialog::accept() {
  gExcludeForbiddenReflections = mExclude->isChecked();
  for (int i = 0; i < 3; ++i)
    if (mMethod[i]->isChecked()) gSearchMethod = i;
  gSearchAngle = DoubleOfField(mAngle);
  gToleranceAngle = DoubleOfField(mAngleTolerance);
  gSearchRatio = DoubleOfField(mRatio);
  gToleranceRatio = DoubleOfField(mRatioTolerance);
  gSearchVector1 = DoubleOfField(mSpacing[0]);
  gToleranceVector1 = DoubleOfField(mSpacingTolerance[0]);
  gSearchVector2 = DoubleOfField(mSpacing[1]);
  gToleranceVector2 = DoubleOfField(mSpacingTolerance[1]);
  QDialog::accept();
}

// ---- the search ----

namespace {

TSpecimen* CurrentSpecimen() { return gCurrentSimulation ? gCurrentSimulation->fSpecimen : nullptr; }

}  // namespace

void SearchForReciprocalAngle(QWidget* parent) {
  if (!CurrentSpecimen()) {
    PutMessage("There is no Simulation Object Selected");
    return;
  }
  auto* dialog = new TAngleSearchDialog(parent);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  delete dialog;
  if (accepted) FindMatchingAngles();
}

TFindReciprocalAngleTable* FindMatchingAngles() {
  TSpecimen* specimen = CurrentSpecimen();
  if (!specimen) {
    PutMessage("There is no Simulation Object Selected");
    return nullptr;
  }
  TCrystal* crystal = specimen->mCrystal ? specimen->mCrystal : specimen;
  const AngleSearchCriteria criteria = CurrentAngleSearchCriteria();
  const std::vector<ReflectionOfLength> candidates = AngleSearchCandidates(*crystal, *specimen, criteria.excludeForbidden);
  const std::vector<AngleMatch> matches =
      candidates.empty() ? std::vector<AngleMatch>() : MatchReflectionAngles(*crystal, candidates, criteria);
  if (matches.empty()) {
    PutMessage("Failed to find a matching angle for the given data");
    return nullptr;
  }
  auto* table = new TFindReciprocalAngleTable(matches, candidates);
  table->show();
  return table;
}

// ---- the result table ----

namespace {
const char* const kResultColumns[5] = {"Angle [Deg.]", "|d1| [Å]", "|d2| [Å]", "|d1|/|d2|", "Zone Axis"};
}

TFindReciprocalAngleTable::TFindReciprocalAngleTable(const std::vector<AngleMatch>& matches,
                                                     const std::vector<ReflectionOfLength>& candidates)
    : TTable(5, int(matches.size()), 100, 16, nullptr) {
  for (int c = 0; c < 5; ++c) SetColLabel(c + 1, kResultColumns[c]);
  for (size_t r = 0; r < matches.size(); ++r) {
    const AngleMatch& m = matches[r];
    const ReflectionOfLength& a = candidates[size_t(m.first)];
    const ReflectionOfLength& b = candidates[size_t(m.second)];
    const float d1 = 1.0f / a.length, d2 = 1.0f / b.length;
    mSpacing1.push_back(d1);
    mSpacing2.push_back(d2);
    mAngles.push_back(m.angle);
    mRatios.push_back(d1 / d2);
    mZones.push_back(ZoneAxisOfReflections(a.hkl, b.hkl));
    mRowLabels.push_back(QString::asprintf("[%3d%3d%3d] / [%3d%3d%3d]", int(a.hkl.x), int(a.hkl.y), int(a.hkl.z),
                                           int(b.hkl.x), int(b.hkl.y), int(b.hkl.z)));
    const int row = int(r);
    SetRowLabel(row + 1, mRowLabels.back().toLatin1().constData());
    setText(row, 0, QString::asprintf("%.2f", double(m.angle)));
    setText(row, 1, QString::asprintf("%.2f", double(d1)));
    setText(row, 2, QString::asprintf("%.2f", double(d2)));
    setText(row, 3, QString::asprintf("%.2f", double(d1 / d2)));
    const TVector& z = mZones.back();
    setText(row, 4, QString::asprintf("[%3d%3d%3d]", int(z.x), int(z.y), int(z.z)));
  }
  SetTitle(QStringLiteral("Angle Search Result"));
}

bool TFindReciprocalAngleTable::SaveContent(const QString& path) {
  QByteArray out = "Reflection Pairs";
  for (const char* label : kResultColumns) {
    out += '\t';
    out += QString::fromUtf8(label).toLatin1();
  }
  out += '\n';
  char number[256];
  for (size_t r = 0; r < mAngles.size(); ++r) {
    out += mRowLabels[r].toLatin1();
    for (float value : {mAngles[r], mSpacing1[r], mSpacing2[r], mRatios[r]}) {
      EncodeNumber(number, value);
      out += '\t';
      out += number;
    }
    const TVector& z = mZones[r];
    out += QString::asprintf("\t%3d%3d%3d\n", int(z.x), int(z.y), int(z.z)).toLatin1();
  }
  return WriteTableText(path, out);
}

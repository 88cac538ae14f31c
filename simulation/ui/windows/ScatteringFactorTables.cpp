#include "simulation/ui/windows/ScatteringFactorTables.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "crystal/Atoms.h"
#include "crystal/ScatteringFactors.h"
#include "crystal/TCrystal.h"
#include "simulation/document/TQuorixDataObject.h"
#include "crystal/scattering/XRayFormFactors.h"
#include "simulation/specimen/TSpecimen.h"

TElectronTable* gElectronTable = nullptr;
TXRayTable* gXRayTable = nullptr;

namespace {

constexpr int kTableElements = 92;  // H to U

const char* SymbolOf(int z) { return z >= 1 && z <= kNumElementSymbols ? chemsymb[z - 1] : "?"; }

// The atomic numbers of the specimen's atom types, in its order.
QVector<int> AtomTypesOf(const TQuorixDataObject* document) {
  QVector<int> types;
  const TSpecimen* specimen = document ? document->mSpecimen : nullptr;
  if (!specimen) return types;
  for (int t = 0; t < specimen->mNumAtomTypes; ++t) types << (specimen->mTypeZ ? specimen->mTypeZ[t] : 0);
  return types;
}

QString Cell(float value) { return QString::asprintf("%g", double(value)); }

// One row: label and values; a row without values (a line that could not
// be read, an element the fit lacks) shows empty cells.
void FillRow(TTable& table, int row, const QString& label, const float* values, int count) {
  table.SetRowLabel(row + 1, label.toLatin1().constData());
  for (int c = 0; c < table.NumberOfColumns(); ++c)
    table.setText(row, c, values && c < count ? Cell(values[c]) : QString());
}

// a1 b1 .. a4 b4 of data line Z - 1 of the electron table, and its symbol.
bool ElectronLine(int line, float values[8], char symbol[16]) {
  if (line < 0 || line >= kNumElectronTableLines) return false;
  int z = 0;
  return std::sscanf(gElectronScatteringFactorsInfo[line], "%d %15s %f %f %f %f %f %f %f %f", &z, symbol, &values[0],
                     &values[1], &values[2], &values[3], &values[4], &values[5], &values[6], &values[7]) == 10;
}

// a1 b1 .. a5 b5 c of the five-Gaussian fit of an element.
bool FiveGaussianValues(int z, float values[11]) {
  float a[5] = {0, 0, 0, 0, 0}, b[5] = {0, 0, 0, 0, 0}, c = NAN;
  Load5PameterScatteringFactors(a, b, c, SymbolOf(z));
  if (std::isnan(c)) return false;
  for (int k = 0; k < 5; ++k) {
    values[2 * k] = a[k];
    values[2 * k + 1] = b[k];
  }
  values[10] = c;
  return true;
}

// a1 b1 .. a4 b4 c of the four-Gaussian X-ray fit: the specimen's record
// when it holds that fit, else the data line.
bool FourGaussianValues(const TSpecimen* specimen, int type, int z, float values[9]) {
  if (specimen && specimen->mXRayFactors && !specimen->mUseElectronScatteringParameters &&
      !specimen->mUse5ParameterXRayFit && type < specimen->mNumFactorRecords) {
    const XRayScatteringRecord& r = specimen->mXRayFactors[type];
    for (int k = 0; k < 4; ++k) {
      values[2 * k] = r.a[k];
      values[2 * k + 1] = r.b[k];
    }
    values[8] = r.c0;
    return true;
  }
  if (z < 1 || z > kNumXRayTableLines) return false;
  char label[16];
  return std::sscanf(gXRayScatteringFactorsInfo[z - 1], "%15s %f %f %f %f %f %f %f %f %f", label, &values[0],
                     &values[1], &values[2], &values[3], &values[4], &values[5], &values[6], &values[7],
                     &values[8]) == 10;
}

void SetColumnLabels(TTable& table, int gaussians, bool constant) {
  for (int k = 1; k <= gaussians; ++k) {
    table.SetColLabel(2 * k - 1, QString::asprintf("a[%d]", k).toLatin1().constData());
    table.SetColLabel(2 * k, QString::asprintf("b[%d]", k).toLatin1().constData());
  }
  if (constant) table.SetColLabel(2 * gaussians + 1, "c");
}

}  // namespace

// ---- the option dialog ----

TScatteringFactorOptionDialog::TScatteringFactorOptionDialog(TQuorixDataObject* document, QWidget* parent)
    : QDialog(parent), mDocument(document) {
  setObjectName(QStringLiteral("TScatteringFactorOptionDialog"));
  setWindowTitle(QStringLiteral("Scattering Factors Options"));
  resize(346, 167);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(QStringLiteral("Choose the type of fit for the scattering factors"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* groupLayout = new QVBoxLayout(group);
  mElectron = new QRadioButton(QStringLiteral("Use Electron Scattering Factors"), group);
  mElectron->setObjectName(QStringLiteral("electron"));
  mXRay = new QRadioButton(QStringLiteral("Use X-Ray Scattering Factors"), group);
  mXRay->setObjectName(QStringLiteral("xray"));
  mEleven = new QCheckBox(QStringLiteral("Use 11 parameter fit instead of 9"), group);
  mEleven->setObjectName(QStringLiteral("eleven"));
  QFont small = mEleven->font();
  small.setPointSize(11);
  mEleven->setFont(small);
  groupLayout->addWidget(mElectron);
  groupLayout->addWidget(mXRay);
  groupLayout->addWidget(mEleven);
  layout->addWidget(group);
  mSetAsDefault = new QCheckBox(QStringLiteral("Set as Default"), this);
  mSetAsDefault->setObjectName(QStringLiteral("setAsDefault"));
  QFont normal = mSetAsDefault->font();
  normal.setPointSize(13);
  mSetAsDefault->setFont(normal);
  layout->addWidget(mSetAsDefault);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TScatteringFactorOptionDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TScatteringFactorOptionDialog::reject);

  mUseElectron = document ? document->mUseElectronScatteringParameters : false;
  mUseEleven = document ? document->mUse5ParameterXRayFit : true;
  mEleven->setChecked(mUseEleven);
  if (mUseElectron) {
    mElectron->setChecked(true);
    mEleven->setEnabled(false);
  } else {
    mXRay->setChecked(true);
  }
  connect(mElectron, &QRadioButton::clicked, this, &TScatteringFactorOptionDialog::selectElectronFit);
  connect(mXRay, &QRadioButton::clicked, this, &TScatteringFactorOptionDialog::selectXRayFit);
}

void TScatteringFactorOptionDialog::selectElectronFit(bool checked) {
  if (!checked) return;
  mEleven->setEnabled(false);
  mUseElectron = true;
}

void TScatteringFactorOptionDialog::selectXRayFit(bool checked) {
  if (!checked) return;
  mEleven->setEnabled(true);
  mUseElectron = false;
}

void TScatteringFactorOptionDialog::accept() {
  const bool electron = mElectron->isChecked();
  const bool eleven = mEleven->isChecked();
  if (mSetAsDefault->isChecked()) {
    // Written as numbers: the readers take them with toInt.
    QSettings settings;
    settings.beginGroup("scatteringFactorParameterFit");
    settings.setValue("UseElectronScatteringParameters", electron ? 1 : 0);
    settings.setValue("Use5ParameterXRayFit", eleven ? 1 : 0);
    settings.endGroup();
    settings.sync();
  }
  mChanged = false;
  if (TQuorixDataObject* document = mDocument) {
    const bool wasElectron = document->mUseElectronScatteringParameters;
    mChanged = electron != wasElectron || (!electron && eleven != document->mUse5ParameterXRayFit);
    if (mChanged) {
      document->mUseElectronScatteringParameters = electron;
      if (!electron) document->mUse5ParameterXRayFit = eleven;
      for (TCrystal* crystal : {static_cast<TCrystal*>(document->mSpecimen), document->mCrystal}) {
        if (!crystal) continue;
        crystal->mUseElectronScatteringParameters = electron;
        if (!electron) crystal->mUse5ParameterXRayFit = eleven;
        crystal->updateScatteringFactors();
      }
      document->SetCalculationState(1);
      document->mNeedsUpdate = true;
    }
  }
  QDialog::accept();
}

// ---- the tables ----

ScatteringTableKey ScatteringTableKeyOf(const TQuorixDataObject* document) {
  ScatteringTableKey key;
  key.document = document;
  if (!document) return key;
  key.electron = document->mUseElectronScatteringParameters;
  const TSpecimen* specimen = document->mSpecimen;
  key.eleven = !key.electron && (specimen ? specimen->mUse5ParameterXRayFit : document->mUse5ParameterXRayFit);
  key.types = AtomTypesOf(document);
  return key;
}

TElectronTable::TElectronTable(TQuorixDataObject* document) : TTable(nullptr) {
  mKey = ScatteringTableKeyOf(document);
  mKey.electron = true;
  mKey.eleven = false;
  float values[8];
  char symbol[16];
  if (document) {
    createTableContent(int(mKey.types.size()), 8);
    for (int t = 0; t < mKey.types.size(); ++t) {
      const int z = mKey.types[t];
      const bool read = ElectronLine(z - 1, values, symbol);
      FillRow(*this, t, QString::fromLatin1(SymbolOf(z)), read ? values : nullptr, 8);
    }
  } else {
    createTableContent(kTableElements, 8);
    for (int line = 0; line < kTableElements; ++line) {
      symbol[0] = 0;
      const bool read = ElectronLine(line, values, symbol);
      FillRow(*this, line, QString::fromLatin1(read ? symbol : SymbolOf(line + 1)), read ? values : nullptr, 8);
    }
  }
  SetColumnLabels(*this, 4, false);
  SetColWidth(60);
  SetRowHeight(20);
  SetTitle(QStringLiteral("Electron Scattering Factors Parameter Fit"));
  gElectronTable = this;
}

TElectronTable::~TElectronTable() {
  if (gElectronTable == this) gElectronTable = nullptr;
}

TXRayTable::TXRayTable(TQuorixDataObject* document) : TTable(nullptr) {
  mKey = ScatteringTableKeyOf(document);
  mKey.electron = false;
  if (!document) mKey.eleven = true;
  const int columns = mKey.eleven ? 11 : 9;
  float values[11];
  if (document) {
    const TSpecimen* specimen = document->mSpecimen;
    mKey.eleven = specimen ? specimen->mUse5ParameterXRayFit : document->mUse5ParameterXRayFit;
    createTableContent(int(mKey.types.size()), mKey.eleven ? 11 : 9);
    for (int t = 0; t < mKey.types.size(); ++t) {
      const int z = mKey.types[t];
      const bool read = mKey.eleven ? FiveGaussianValues(z, values) : FourGaussianValues(specimen, t, z, values);
      FillRow(*this, t, QString::fromLatin1(SymbolOf(z)), read ? values : nullptr, NumberOfColumns());
    }
  } else {
    createTableContent(kTableElements, columns);
    for (int z = 1; z <= kTableElements; ++z) {
      const bool read = FiveGaussianValues(z, values);
      FillRow(*this, z - 1, QString::fromLatin1(SymbolOf(z)), read ? values : nullptr, 11);
    }
  }
  SetColumnLabels(*this, mKey.eleven ? 5 : 4, true);
  SetColWidth(80);
  SetRowHeight(20);
  SetTitle(QStringLiteral("XRay Scattering Factors Parameter Fit"));
  gXRayTable = this;
}

TXRayTable::~TXRayTable() {
  if (gXRayTable == this) gXRayTable = nullptr;
}

TTable* ShowScatteringFactorTables(TQuorixDataObject* document) {
  if (!document) return nullptr;
  const ScatteringTableKey key = ScatteringTableKeyOf(document);
  TTable* table = nullptr;
  if (key.electron)
    table = gElectronTable && gElectronTable->Key() == key ? static_cast<TTable*>(gElectronTable)
                                                           : new TElectronTable(document);
  else
    table = gXRayTable && gXRayTable->Key() == key ? static_cast<TTable*>(gXRayTable) : new TXRayTable(document);
  table->show();
  table->raise();
  table->activateWindow();
  return table;
}

void ShowAllScatteringFactorTables() {
  auto* electron = new TElectronTable(nullptr);
  electron->SetTitle(QStringLiteral("Electron Scattering Factors Parameter Fit"));
  electron->show();
  auto* xray = new TXRayTable(nullptr);
  xray->SetTitle(QStringLiteral("X-Ray Scattering Factors Parameter Fit"));
  // Beside the electron table where the screen has room, else below its
  // column header, so that the headers of both tables show.
  const QRect first = electron->frameGeometry();
  const QRect area = electron->screen() ? electron->screen()->availableGeometry() : QRect();
  QPoint place(first.right() + 1, first.top());
  if (area.isValid() && place.x() + first.width() > area.right() + 1) {
    const QHeaderView* header = electron->TableView()->horizontalHeader();
    place = QPoint(first.left() + 30, header->mapToGlobal(QPoint(0, header->height())).y() + 1);
    // Shorter where it would run off the bottom of the screen there.
    const int frameExtra = first.height() - electron->height();
    const int room = area.bottom() + 1 - place.y() - frameExtra;
    if (xray->height() > room) xray->resize(xray->width(), std::max(room, xray->minimumHeight()));
  }
  xray->move(place);
  xray->show();
}

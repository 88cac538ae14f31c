#include "image/ui/dialogs/PeakFitDialogs.h"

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
#include <optional>

#include "core/numeric/Messages.h"
#include "image/peaks/PeakListFits.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace peakFitDialogs {

QLineEdit* Field(QWidget* parent, const char* name, const QString& text, int maxWidth = 50) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  edit->setMaximumWidth(maxWidth);
  return edit;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  return label;
}

void AddRow(QGridLayout* grid, QWidget* parent, const char* labelName, const char* text, const char* fieldName,
            const QString& value) {
  const int row = grid->rowCount();
  QLabel* label = Label(parent, labelName, text);
  QLineEdit* field = Field(parent, fieldName, value);
  label->setBuddy(field);
  LetTrailingBlanksShrink(label);
  grid->addWidget(label, row, 0);
  grid->addWidget(field, row, 1);
}

QDialogButtonBox* Buttons(QDialog* dialog) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  box->setObjectName("buttonBox");
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

QGroupBox* OutputOptions(QWidget* parent, int32_t output) {
  auto* group = new QGroupBox(QObject::tr("Output Options"), parent);
  group->setObjectName("groupBox_7");
  auto* row = new QHBoxLayout(group);
  const char* names[] = {"noOutput", "outputToTable", "outputToFile"};
  const char* texts[] = {"None", "Output as fitting table", "Output the fits to a file"};
  const int values[] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(QObject::tr(texts[i]), group);
    button->setObjectName(names[i]);
    button->setChecked(output == values[i]);
    row->addWidget(button);
  }
  return group;
}

QString Decimal(double v) { return QString::number(v, 'g', 6); }

const QLineEdit* Find(const QDialog* d, const char* name) { return d->findChild<QLineEdit*>(name); }

// The label a refusal names the field by.
QString LabelOf(const QDialog* d, const char* name) {
  const QLineEdit* field = Find(d, name);
  return field ? FieldLabel(field) : QString::fromLatin1(name);
}

bool Refuse(const QDialog* d, const char* name, bool whole, double low, double high) {
  const QLineEdit* field = Find(d, name);
  const QString text = field ? field->text().trimmed() : QString();
  const QString kind = whole ? QStringLiteral("a whole number") : QStringLiteral("a number");
  PutMessage(QStringLiteral("%1 needs %2%3: \"%4\" is not one.")
                 .arg(LabelOf(d, name), kind, AllowedRange(low, high), text));
  return false;
}

// A whole number of the field within [low, high], or nothing after the refusal.
std::optional<int> Whole(const QDialog* d, const char* name, int low, int high) {
  const QLineEdit* field = Find(d, name);
  const std::optional<int> v = field ? WholeNumberOfText(field->text()) : std::nullopt;
  if (v && *v >= low && *v <= high) return v;
  Refuse(d, name, true, low, high);
  return std::nullopt;
}

// A number above low (exclusive) that fits a float.
std::optional<float> Above(const QDialog* d, const char* name, double low) {
  const QLineEdit* field = Find(d, name);
  const std::optional<double> v = field ? NumberOfText(field->text()) : std::nullopt;
  if (v && *v > low && std::fabs(*v) <= 3.0e38) return float(*v);
  const QString text = field ? field->text().trimmed() : QString();
  PutMessage(QStringLiteral("%1 needs a number above %2: \"%3\" is not one.")
                 .arg(LabelOf(d, name), QString::number(low), text));
  return std::nullopt;
}

int32_t CheckedOutput(const QDialog* d, int32_t current) {
  const char* names[] = {"noOutput", "outputToFile", "outputToTable"};
  for (int i = 0; i < 3; ++i) {
    const auto* b = d->findChild<QRadioButton*>(names[i]);
    if (b && b->isChecked()) return i;
  }
  return current;
}

// The fields both Gaussian fit dialogs have, checked in turn (the first
// refusal shows its message); none is written unless all pass.
struct SharedFitFields {
  float maxChiSquare;
  int16_t estimateNumPixelsAcross, minNumberOfPixelsInPeak, maxNumIterations;
};

std::optional<SharedFitFields> ReadSharedFitFields(const QDialog* d) {
  const auto chi = Above(d, "maxChiSquare", 0.0);
  if (!chi) return std::nullopt;
  const auto size = Whole(d, "estimateNumPixelsAcross", 4, 32767);
  if (!size) return std::nullopt;
  const auto pixels = Whole(d, "minNumberOfPixelsInPeak", 10, 32767);
  if (!pixels) return std::nullopt;
  const auto iterations = Whole(d, "maxNumIterations", 1, 32767);
  if (!iterations) return std::nullopt;
  return SharedFitFields{*chi, int16_t(*size), int16_t(*pixels), int16_t(*iterations)};
}

template <class Record>
void StoreSharedFitFields(const SharedFitFields& fields, Record* record) {
  record->maxChiSquare = fields.maxChiSquare;
  record->estimateNumPixelsAcross = fields.estimateNumPixelsAcross;
  record->minNumberOfPixelsInPeak = fields.minNumberOfPixelsInPeak;
  record->maxNumIterations = fields.maxNumIterations;
}

}  // namespace peakFitDialogs

using namespace peakFitDialogs;

TFitSingleGaussianPeaksDialog::TFitSingleGaussianPeaksDialog(SinglePeakFitRec* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TFitSingleGaussianPeaksDialog");
  setWindowTitle(tr("Dialog"));
  resize(426, 295);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Adjustable Fitting Parameters"), this);
  group->setObjectName("groupBox_8");
  auto* grid = new QGridLayout(group);
  AddRow(grid, group, "label_2", "Maximum Chi-Square to be used as a Peak", "maxChiSquare",
         Decimal(record->maxChiSquare));
  AddRow(grid, group, "label_3", "Estimate of Total Number of Pixels Across a Peak", "estimateNumPixelsAcross",
         QString::number(record->estimateNumPixelsAcross));
  AddRow(grid, group, "label_4", "Minimum Number of Pixels in a Peak", "minNumberOfPixelsInPeak",
         QString::number(record->minNumberOfPixelsInPeak));
  AddRow(grid, group, "label_5", "Maximum number of Optimization Iterations Per Peak   ", "maxNumIterations",
         QString::number(record->maxNumIterations));
  layout->addWidget(group);
  layout->addWidget(OutputOptions(this, record->output));
  layout->addWidget(Buttons(this));
}

void TFitSingleGaussianPeaksDialog::accept() {
  const auto shared = ReadSharedFitFields(this);
  if (!shared) return;
  StoreSharedFitFields(*shared, mRecord);
  mRecord->output = CheckedOutput(this, mRecord->output);
  QDialog::accept();
}

TFitDoubleGaussianPeaksDialog::TFitDoubleGaussianPeaksDialog(DoublePeakFitRec* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TFitDoubleGaussianPeaksDialog");
  setWindowTitle(tr("Gaussian Fitting of Pairs of Peaks"));
  resize(496, 442);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(OutputOptions(this, record->output));
  auto* group = new QGroupBox(tr("Adjustable Fitting Parameters"), this);
  group->setObjectName("groupBox_8");
  auto* inner = new QVBoxLayout(group);
  auto* unresolved = new QGroupBox(tr("Consider peaks as possibly unresolved double-peaks"), group);
  unresolved->setObjectName("unresolvedPeaks");
  unresolved->setCheckable(true);
  unresolved->setChecked(record->unresolvedPeaks);
  auto* offsets = new QHBoxLayout(unresolved);
  offsets->addWidget(Label(unresolved, "label_12", "Estimated offset of unresolved peak in pixels    "));
  offsets->addWidget(Label(unresolved, "label_13", "dx"));
  offsets->addWidget(Field(unresolved, "dx", QString::number(record->dx), 30));
  offsets->addWidget(Label(unresolved, "label_14", "dy"));
  offsets->addWidget(Field(unresolved, "dy", QString::number(record->dy), 30));
  inner->addWidget(unresolved);
  auto* grid = new QGridLayout;
  AddRow(grid, group, "label_6", "Maximum separation in Pixels between the Pair of Peaks ", "maxSeparation",
         QString::number(record->maxSeparation));
  AddRow(grid, group, "label_3", "Estimate of Total Number of Pixels Across a Peak", "estimateNumPixelsAcross",
         QString::number(record->estimateNumPixelsAcross));
  AddRow(grid, group, "label_4", "Minimum Number of Pixels in a Peak", "minNumberOfPixelsInPeak",
         QString::number(record->minNumberOfPixelsInPeak));
  AddRow(grid, group, "label_5", "Maximum number of Optimization Iterations Per Peak   ", "maxNumIterations",
         QString::number(record->maxNumIterations));
  AddRow(grid, group, "label_2", "Maximum Chi-Square to be used as a Peak", "maxChiSquare",
         Decimal(record->maxChiSquare));
  inner->addLayout(grid);
  auto* equal = new QCheckBox(tr("use same Half Width for the two peaks"), group);
  equal->setObjectName("equalSigma");
  equal->setChecked(record->equalSigma);
  inner->addWidget(equal);
  layout->addWidget(group);
  layout->addWidget(Buttons(this));
}

void TFitDoubleGaussianPeaksDialog::accept() {
  const auto shared = ReadSharedFitFields(this);
  if (!shared) return;
  const auto separation = Whole(this, "maxSeparation", 1, 32767);
  if (!separation) return;
  const auto* unresolved = findChild<QGroupBox*>("unresolvedPeaks");
  const bool useOffsets = unresolved && unresolved->isChecked();
  std::optional<int> dx = mRecord->dx, dy = mRecord->dy;
  if (useOffsets) {
    dx = Whole(this, "dx", -32768, 32767);
    if (!dx) return;
    dy = Whole(this, "dy", -32768, 32767);
    if (!dy) return;
  }
  StoreSharedFitFields(*shared, mRecord);
  mRecord->maxSeparation = int16_t(*separation);
  mRecord->unresolvedPeaks = useOffsets;
  mRecord->dx = int16_t(*dx);
  mRecord->dy = int16_t(*dy);
  mRecord->output = CheckedOutput(this, mRecord->output);
  if (const auto* equal = findChild<QCheckBox*>("equalSigma")) mRecord->equalSigma = equal->isChecked();
  QDialog::accept();
}

TFitGaussianDialog::TFitGaussianDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TFitGaussianDialog");
  setWindowTitle(tr("Dialog"));
  resize(660, 476);
  auto* layout = new QGridLayout(this);
  layout->addWidget(Label(this, "label", "Automatically Fitted Parameters: X, Y and Peak Height"), 0, 0, 1, 2);
  int radio = 1, edit = 1, box = 1;
  auto makeParameter = [&](const char* title, const char* boxName) {
    auto* group = new QGroupBox(tr(title), this);
    group->setObjectName(boxName);
    auto* v = new QVBoxLayout(group);
    auto* modes = new QHBoxLayout;
    for (const char* text : {"Adjustable", "Fixed"}) {
      auto* b = new QRadioButton(tr(text), group);
      b->setObjectName(QStringLiteral("radioButton_%1").arg(radio == 1 ? 5 : radio == 2 ? 6 : radio + 4));
      ++radio;
      modes->addWidget(b);
    }
    v->addLayout(modes);
    for (const char* inner : {"Initial Value", "Value"}) {
      auto* g = new QGroupBox(tr(inner), group);
      g->setObjectName(QStringLiteral("groupBox_%1").arg(++box));
      auto* gl = new QVBoxLayout(g);
      gl->addWidget(new QRadioButton(tr("Estimate from Data"), g));
      auto* row = new QHBoxLayout;
      row->addWidget(new QRadioButton(tr("Use Set Value"), g));
      row->addWidget(Field(g, QStringLiteral("lineEdit%1").arg(edit == 1 ? QString() : QStringLiteral("_%1").arg(edit)).toLatin1().constData(), "0"));
      ++edit;
      gl->addLayout(row);
      v->addWidget(g);
    }
    return group;
  };
  layout->addWidget(makeParameter("Gaussian Baseline", "groupBox"), 1, 0);
  layout->addWidget(makeParameter("Gaussian Width (Sigma)", "groupBox_4"), 1, 1);
  auto* output = new QGroupBox(tr("Output Options"), this);
  output->setObjectName("groupBox_7");
  auto* ov = new QVBoxLayout(output);
  for (const char* text : {"No Output", "Output as fitting table", "Output the fits to a file"})
    ov->addWidget(new QRadioButton(tr(text), output));
  layout->addWidget(output, 2, 0);
  auto* more = new QGroupBox(tr("Additional Adjustable Fitting Parameters"), this);
  more->setObjectName("groupBox_8");
  auto* grid = new QGridLayout(more);
  AddRow(grid, more, "label_2", "Maximum Chi-Square to be used as a Peak", "lineEdit_5", "10");
  AddRow(grid, more, "label_3", "Estimate of Total Number of Pixels Across a Peak", "lineEdit_6", "26");
  AddRow(grid, more, "label_4", "Minimum Number of Pixels in a Peak", "lineEdit_7", "100");
  AddRow(grid, more, "label_5", "Maximum number of Optimization Iterations Per Peak   ", "lineEdit_8", "10");
  layout->addWidget(more, 2, 1);
  layout->addWidget(Buttons(this), 3, 0, 1, 2);
}

TCreatePeaksHistogramDialog::TCreatePeaksHistogramDialog(HistogramSetting* setting, QWidget* parent)
    : QDialog(parent), mSetting(setting) {
  setObjectName("TCreatePeaksHistogramDialog");
  setWindowTitle(tr("Create Histogram of Data"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Histogram Settings"), this);
  group->setObjectName("groupBox");
  auto* grid = new QGridLayout(group);
  const char* labels[] = {"Minimum", "Maximum", "# of Bins"};
  const char* labelNames[] = {"label", "label_2", "label_3"};
  const char* fields[] = {"minValue", "maxValue", "numBins"};
  const QString values[] = {Decimal(setting->minValue), Decimal(setting->maxValue),
                            QString::number(setting->numBins)};
  for (int i = 0; i < 3; ++i) {
    QLabel* label = Label(group, labelNames[i], labels[i]);
    QLineEdit* field = Field(group, fields[i], values[i], 90);
    label->setBuddy(field);
    grid->addWidget(label, 0, i);
    grid->addWidget(field, 1, i);
  }
  layout->addWidget(group);
  layout->addWidget(Buttons(this));
  SetFormFontSize(this, 13);
  setFixedSize(298, 142);
}

void TCreatePeaksHistogramDialog::accept() {
  const QLineEdit* minField = Find(this, "minValue");
  const QLineEdit* maxField = Find(this, "maxValue");
  const std::optional<double> lo = minField ? NumberOfText(minField->text()) : std::nullopt;
  if (!lo || std::fabs(*lo) > 3.0e38) {
    PutMessage(NotANumberMessage({0, "Minimum"}, minField ? minField->text() : QString()));
    return;
  }
  const std::optional<double> hi = maxField ? NumberOfText(maxField->text()) : std::nullopt;
  if (!hi || std::fabs(*hi) > 3.0e38) {
    PutMessage(NotANumberMessage({0, "Maximum"}, maxField ? maxField->text() : QString()));
    return;
  }
  if (!(float(*hi) > float(*lo))) {
    PutMessage(QStringLiteral("The Maximum must be above the Minimum."));
    return;
  }
  const auto bins = Whole(this, "numBins", 2, 1000000);
  if (!bins) return;
  mSetting->minValue = float(*lo);
  mSetting->maxValue = float(*hi);
  mSetting->numBins = *bins;
  QDialog::accept();
}

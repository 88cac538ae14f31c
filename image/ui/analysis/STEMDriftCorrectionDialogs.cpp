#include "image/ui/analysis/STEMDriftCorrectionDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "analysis/drift/STEMdriftCorrectionRecord.h"
#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"

namespace {

struct NumericRow {
  const char* name;
  const char* formDefault;
  const char* description;
  double STEMdriftCorrectionRecord::*field;  // null: upsamplefactor
};

const NumericRow kNumericRows[] = {
    {"KDEsigma", "0.5", "Number of Pixel sfor smoothing for final resampling of processed images",
     &STEMdriftCorrectionRecord::KDEsigma},
    {"sigmaDensity", "8", "Sigma of smoothing function of the density when resampling the final image",
     &STEMdriftCorrectionRecord::sigmaDensity},
    {"densityCutoff", "0.8", "Density cutoff for image boundaries (normalized to 1)",
     &STEMdriftCorrectionRecord::densityCutoff},
    {"initialShiftMaximum", "0.25", "Max number of pixels shifted per line for initial alignment",
     &STEMdriftCorrectionRecord::initialShiftMaximum},
    {"refineInitialStep", "0.5", " Initial step size for main refinement, in pixels",
     &STEMdriftCorrectionRecord::refineInitialStep},
    {"pixelsMovedThreshold", "0.1", "Threshold for pixels moved to halt refinement",
     &STEMdriftCorrectionRecord::pixelsMovedThreshold},
    {"stepSizeReduce", "0.5", " Step size reduction factor when scanline origin does not move",
     &STEMdriftCorrectionRecord::stepSizeReduce},
    {"minGlobalShift", "4.0", "Minimum global shift in pixels to consider", &STEMdriftCorrectionRecord::minGlobalShift},
    {"originWindowAverage", "0.0",
     "Initial smoothing. Kernel for smoothing; Gaussian with sigma originInitialAverage",
     &STEMdriftCorrectionRecord::originWindowAverage},
    {"paddingScale", "1.25", "Pad out the scan images to allow for origin movement",
     &STEMdriftCorrectionRecord::paddingScale},
    {"upsamplefactor", "2", "Upscale factor when combining Fourier weighted images from different scan directions",
     nullptr},
};

struct SwitchRow {
  const char* name;
  const char* description;
  bool STEMdriftCorrectionRecord::*flag;
};

const SwitchRow kSwitchRows[] = {
    {"flagPointOrder", "Force origins to be ordered", &STEMdriftCorrectionRecord::flagPointOrder},
    {"flagGlobalShift", "Perform global phase correlation in each primary iteration",
     &STEMdriftCorrectionRecord::flagGlobalShift},
    {"flagGlobalShiftIncrease", "Allow global scoring function to increase after global shift",
     &STEMdriftCorrectionRecord::flagGlobalShiftIncrease},
    {"flagFourierWeighting", "Set to true to enable cos(theta)^2 Fourier weights",
     &STEMdriftCorrectionRecord::flagFourierWeighting},
    {"flagDownsampleOutput", "Set to true to downsample output to the original",
     &STEMdriftCorrectionRecord::flagDownsampleOutput},
};

// The values OK writes, kept to be put back when the engine refuses one.
struct EditedValues {
  double numbers[10];
  int32_t upsamplefactor;
  bool flags[5];
};

EditedValues valuesOf(const STEMdriftCorrectionRecord& r) {
  EditedValues v{};
  for (int i = 0; i < 10; ++i) v.numbers[i] = r.*(kNumericRows[i].field);
  v.upsamplefactor = r.upsamplefactor;
  for (int i = 0; i < 5; ++i) v.flags[i] = r.*(kSwitchRows[i].flag);
  return v;
}

void restore(STEMdriftCorrectionRecord& r, const EditedValues& v) {
  for (int i = 0; i < 10; ++i) r.*(kNumericRows[i].field) = v.numbers[i];
  r.upsamplefactor = v.upsamplefactor;
  for (int i = 0; i < 5; ++i) r.*(kSwitchRows[i].flag) = v.flags[i];
}

}  // namespace

STEMDriftCorrectionOptionsDialog::STEMDriftCorrectionOptionsDialog(STEMdriftCorrectionRecord* r, QWidget* parent)
    : QDialog(parent), record(r) {
  buildForm();
  loadRecord();
}

void STEMDriftCorrectionOptionsDialog::buildForm() {
  setObjectName("STEMDriftCorrectionOptionsDialog");
  resize(779, 460);
  setWindowTitle(tr("Advanced Settings"));
  auto* upper = new QWidget(this);
  upper->setObjectName("layoutWidget");
  upper->setGeometry(18, 8, 751, 279);
  auto* rows = new QVBoxLayout(upper);
  rows->setContentsMargins(0, 0, 0, 0);
  for (const NumericRow& row : kNumericRows) {
    auto* line = new QHBoxLayout();
    line->addWidget(new QLabel(QString::fromLatin1(row.name), upper));
    line->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* edit = new QLineEdit(QString::fromLatin1(row.formDefault), upper);
    edit->setObjectName(QString::fromLatin1(row.name));
    edit->setMaximumWidth(40);
    line->addWidget(edit);
    auto* description = new QLabel(tr(row.description), upper);
    description->setMinimumWidth(535);
    line->addWidget(description);
    rows->addLayout(line);
  }
  auto* lower = new QWidget(this);
  lower->setObjectName("widget");
  lower->setGeometry(14, 303, 545, 141);
  auto* switches = new QVBoxLayout(lower);
  switches->setContentsMargins(0, 0, 0, 0);
  for (const SwitchRow& row : kSwitchRows) {
    auto* line = new QHBoxLayout();
    auto* box = new QCheckBox(QString::fromLatin1(row.name), lower);
    box->setObjectName(QString::fromLatin1(row.name));
    line->addWidget(box);
    line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* description = new QLabel(tr(row.description), lower);
    description->setMinimumWidth(350);
    line->addWidget(description);
    switches->addLayout(line);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  buttons->setGeometry(588, 422, 179, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &STEMDriftCorrectionOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void STEMDriftCorrectionOptionsDialog::loadRecord() {
  for (const NumericRow& row : kNumericRows) {
    auto* edit = findChild<QLineEdit*>(QString::fromLatin1(row.name));
    if (edit == nullptr) continue;
    edit->setText(row.field ? QString::number(record->*(row.field), 'g', 3) : QString::number(record->upsamplefactor));
  }
  for (const SwitchRow& row : kSwitchRows)
    if (auto* box = findChild<QCheckBox*>(QString::fromLatin1(row.name))) box->setChecked(record->*(row.flag));
}

void STEMDriftCorrectionOptionsDialog::accept() {
  if (!FieldsHoldNumbers(this, {{"KDEsigma", "KDEsigma"},
                                {"sigmaDensity", "sigmaDensity"},
                                {"densityCutoff", "densityCutoff"},
                                {"initialShiftMaximum", "initialShiftMaximum"},
                                {"refineInitialStep", "refineInitialStep"},
                                {"pixelsMovedThreshold", "pixelsMovedThreshold"},
                                {"stepSizeReduce", "stepSizeReduce"},
                                {"minGlobalShift", "minGlobalShift"},
                                {"originWindowAverage", "originWindowAverage"},
                                {"paddingScale", "paddingScale"},
                                {"upsamplefactor", "upsamplefactor", true}}))
    return;
  const EditedValues before = valuesOf(*record);
  for (const NumericRow& row : kNumericRows) {
    auto* edit = findChild<QLineEdit*>(QString::fromLatin1(row.name));
    if (edit == nullptr) continue;
    if (row.field)
      record->*(row.field) = NumberOfText(edit->text()).value_or(0.0);
    else
      record->upsamplefactor = WholeNumberOfText(edit->text()).value_or(0);
  }
  for (const SwitchRow& row : kSwitchRows)
    if (auto* box = findChild<QCheckBox*>(QString::fromLatin1(row.name))) record->*(row.flag) = box->isChecked();
  const std::string refusal = CheckDriftCorrectionSettings(*record);
  if (!refusal.empty()) {
    restore(*record, before);
    PutMessage(QString::fromStdString(refusal));
    return;
  }
  QDialog::accept();
}

STEMDriftCorrectionAboutDialog::STEMDriftCorrectionAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("STEMDriftCorrectionAboutDialog");
  resize(454, 300);
  setWindowTitle(tr("About"));
  const QString family = QApplication::font().family();
  auto makeLabel = [&](const char* name, const QRect& where, const QString& text, int points, bool bold) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(where);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // The sizes are the form's points on a 72-dpi screen: as pixels they keep
    // the texts inside their labels here too.
    QFont font(family);
    font.setPixelSize(points);
    font.setBold(bold);
    // A wider family than the form's shrinks until the text fits its label.
    while (font.pixelSize() > 8 &&
           QFontMetrics(font).boundingRect(QRect(0, 0, where.width(), 10000), Qt::TextWordWrap, text).height() >
               where.height())
      font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    return label;
  };
  makeLabel("label", QRect(30, 10, 393, 31), tr("About the STEM Drift Correction Module"), 18, true)
      ->setAlignment(Qt::AlignCenter);
  makeLabel("label_2", QRect(30, 48, 359, 33), tr("Drift and scan-distortion correction for STEM images"), 16, false);
  makeLabel("label_3", QRect(30, 84, 395, 99),
            tr("The scan lines of two or more images of the same area, recorded with different scan directions, are "
               "aligned to one another and merged into one corrected image."),
            13, false);
  makeLabel("label_4", QRect(30, 190, 339, 53), QString(), 11, false);
  auto* close = new QPushButton(tr("Close"), this);
  close->setObjectName("closeButton");
  close->setGeometry(334, 258, 101, 32);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

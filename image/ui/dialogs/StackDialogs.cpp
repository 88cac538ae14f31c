#include "image/ui/dialogs/StackDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"

bool NormaliseExtraction(const ExtractStackRecord& record, int width, int height, int count, ExtractionBox& box) {
  box.left = std::max(0, std::min(record.x1, record.x2));
  box.right = std::min(width, std::max(record.x1, record.x2));
  box.top = std::max(0, std::min(record.y1, record.y2));
  box.bottom = std::min(height, std::max(record.y1, record.y2));
  if (box.right <= box.left) {
    PutMessage("Width must be greater than zero");
    return false;
  }
  if (box.bottom <= box.top) {
    PutMessage("Height must be greater than zero");
    return false;
  }
  // Image 0 stands for the first image.
  box.first = std::max(1, std::min(record.z1, record.z2));
  box.last = std::min(count, std::max(record.z1, record.z2));
  return true;
}

// ---- open as ---------------------------------------------------------------------------------

TOpenMRCFileDialog::TOpenMRCFileDialog(bool* result, QWidget* parent) : QDialog(parent), mResult(result) {
  setObjectName(QStringLiteral("TOpenMRCFileDialog"));
  setWindowTitle(tr("MRC File Open Options"));
  setFixedSize(252, 147);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Open MRC File as..."), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* groupLayout = new QVBoxLayout(group);
  mStack = new QRadioButton(tr("Image Stack"), group);
  mStack->setObjectName(QStringLiteral("imageStack"));
  mVolume = new QRadioButton(tr("3D Image Volume"), group);
  mVolume->setObjectName(QStringLiteral("image3D"));
  mStack->setChecked(true);
  groupLayout->addWidget(mStack);
  groupLayout->addWidget(mVolume);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

TOpenMRCFileDialog::~TOpenMRCFileDialog() = default;

void TOpenMRCFileDialog::accept() {
  if (mResult) *mResult = mStack->isChecked();
  QDialog::accept();
}

// ---- extraction ------------------------------------------------------------------------------

namespace {
const char* const kExtractFieldNames[6] = {"x1", "y1", "z1", "x2", "y2", "z2"};
}

TExtractStackDialog::TExtractStackDialog(ExtractStackRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TExtractStackDialog"));
  setWindowTitle(tr("Extract New Stack From Existing Stack"));
  setMinimumSize(355, 188);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Extract Stack Settings"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(group);
  auto* titleLabel = new QLabel(tr("Name of extracted stack"), group);
  titleLabel->setObjectName(QStringLiteral("label"));
  mTitle = new QLineEdit(group);
  mTitle->setObjectName(QStringLiteral("title"));
  grid->addWidget(titleLabel, 0, 0, 1, 2);
  grid->addWidget(mTitle, 0, 2, 1, 4);
  const char* labelNames[6] = {"label_2", "label_4", "label_6", "label_3", "label_5", "label_7"};
  const int32_t values[6] = {record->x1, record->y1, record->z1, record->x2, record->y2, record->z2};
  for (int i = 0; i < 6; ++i) {
    auto* label = new QLabel(QString::fromLatin1(kExtractFieldNames[i]), group);
    label->setObjectName(QString::fromLatin1(labelNames[i]));
    mFields[i] = new QLineEdit(QString::number(values[i]), group);
    mFields[i]->setObjectName(QString::fromLatin1(kExtractFieldNames[i]));
    grid->addWidget(label, 1 + i / 3, 2 * (i % 3));
    grid->addWidget(mFields[i], 1 + i / 3, 2 * (i % 3) + 1);
  }
  mTitle->setText(record->title);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TExtractStackDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

TExtractStackDialog::~TExtractStackDialog() = default;

void TExtractStackDialog::accept() {
  int32_t values[6];
  for (int i = 0; i < 6; ++i) {
    const std::optional<int> v = WholeNumberOfText(mFields[i]->text());
    if (!v) {
      PutMessage(QStringLiteral("%1 must be a whole number").arg(QString::fromLatin1(kExtractFieldNames[i])));
      mFields[i]->setFocus();
      mFields[i]->selectAll();
      return;
    }
    values[i] = *v;
  }
  mRecord->title = mTitle->text();
  mRecord->x1 = values[0];
  mRecord->y1 = values[1];
  mRecord->z1 = values[2];
  mRecord->x2 = values[3];
  mRecord->y2 = values[4];
  mRecord->z2 = values[5];
  QDialog::accept();
}

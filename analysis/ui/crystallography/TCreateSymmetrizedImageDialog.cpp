#include "analysis/ui/crystallography/TCreateSymmetrizedImageDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/numeric/Messages.h"

namespace {

QLineEdit* CountRow(QWidget* parent, QVBoxLayout* column, const char* labelName, const QString& caption,
                    const char* fieldName, int32_t value) {
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(caption, parent);
  label->setObjectName(labelName);
  auto* field = new QLineEdit(QString::number(value), parent);
  field->setObjectName(fieldName);
  field->setFixedWidth(45);
  row->addWidget(label);
  row->addWidget(field);
  row->addStretch();
  column->addLayout(row);
  return field;
}

// A count of unit cells as typed: a whole number of at least 1, else 0.
int32_t CellCount(const QLineEdit* field) {
  bool ok = false;
  const int value = field->text().trimmed().toInt(&ok);
  return ok && value >= 1 ? value : 0;
}

}  // namespace

TCreateSymmetrizedImageDialog::TCreateSymmetrizedImageDialog(SymmetrizeMotifRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TCreateSymmetrizedImageDialog");
  setWindowTitle(tr("Create Symmetrized Motif"));
  resize(387, 188);
  auto* column = new QVBoxLayout(this);
  mSymmetrizedMotif = new QRadioButton(tr("Create Image from symmetrized motif"), this);
  mSymmetrizedMotif->setObjectName("symmetrizedMotif");
  mMatchOriginal = new QRadioButton(tr("Create symmetrized image matching original image"), this);
  mMatchOriginal->setObjectName("matchOriginal");
  column->addWidget(mSymmetrizedMotif);
  column->addWidget(mMatchOriginal);
  (record->matchOriginal ? mMatchOriginal : mSymmetrizedMotif)->setChecked(true);
  mWidth = CountRow(this, column, "label", tr("Width (Number of unit cells)"), "width", record->width);
  mHeight = CountRow(this, column, "label_2", tr("Height (Number of unit cells)"), "height", record->height);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TCreateSymmetrizedImageDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TCreateSymmetrizedImageDialog::reject);
}

void TCreateSymmetrizedImageDialog::accept() {
  // A block of no cells, or of a negative number of them, cannot be built.
  const struct {
    const char* field;
    QLineEdit* edit;
    int32_t value;
  } counts[] = {{"Width", mWidth, CellCount(mWidth)}, {"Height", mHeight, CellCount(mHeight)}};
  for (const auto& count : counts) {
    if (count.value >= 1) continue;
    PutMessage(tr("%1 must be a whole number of at least 1 unit cell").arg(QString::fromLatin1(count.field)));
    count.edit->setFocus();
    count.edit->selectAll();
    return;
  }
  mRecord->matchOriginal = mMatchOriginal->isChecked();
  mRecord->width = counts[0].value;
  mRecord->height = counts[1].value;
  QDialog::accept();
}

#include "image/ui/dialogs/TImagestackProcessModeDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TImagestackProcessModeDialog::TImagestackProcessModeDialog(QWidget* parent)
    : QDialog(parent), mForm(new TImagestackProcessModeForm) {
  setObjectName(QStringLiteral("TImagestackProcessModeDialog"));
  setFixedSize(394, 178);
  setWindowTitle(tr("Imagstack Process Mode"));

  auto* layout = new QVBoxLayout(this);
  mForm->label = new QLabel(this);
  mForm->label->setObjectName(QStringLiteral("label"));
  QFont font = mForm->label->font();
  font.setPointSize(12);
  mForm->label->setFont(font);
  mForm->label->setWordWrap(true);
  mForm->label->setTextFormat(Qt::RichText);
  mForm->label->setText(tr("Imagestack is too large to keep in memory. Do you want to process just the shown "
                           "image or the whole stack?"));
  layout->addWidget(mForm->label);

  mForm->groupBox = new QGroupBox(tr("Process ImageStack Mode"), this);
  mForm->groupBox->setObjectName(QStringLiteral("groupBox"));
  auto* group = new QVBoxLayout(mForm->groupBox);
  mForm->imageStack = new QRadioButton(tr("Image Stack (Result will be saved to .mrc file)"), mForm->groupBox);
  mForm->imageStack->setObjectName(QStringLiteral("imageStack"));
  mForm->image = new QRadioButton(tr("Process only Image  in RAM (Copy and Save Result!)"), mForm->groupBox);
  mForm->image->setObjectName(QStringLiteral("image"));
  group->addWidget(mForm->imageStack);
  group->addWidget(mForm->image);
  layout->addWidget(mForm->groupBox);

  mForm->buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  mForm->buttonBox->setObjectName(QStringLiteral("buttonBox"));
  connect(mForm->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(mForm->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(mForm->buttonBox);

  mWholeStack = mForm->imageStack;
  mWholeStack->setChecked(true);
}

TImagestackProcessModeDialog::~TImagestackProcessModeDialog() { delete mForm; }

bool TImagestackProcessModeDialog::WholeStack() const { return mWholeStack->isChecked(); }

bool continueProcessImageStack(bool& wholeStack, QWidget* parent) {
  TImagestackProcessModeDialog dialog(parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  wholeStack = dialog.WholeStack();
  return true;
}

#include "app/TUpdateApplicationDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

QLabel* AddPlacedLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(place);
  return label;
}

} // namespace

TUpdateApplicationDialog::TUpdateApplicationDialog(const QString& installed, const QString& newest, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TUpdateApplicationDialog");
  resize(400, 161);
  setWindowTitle(QString());
  QLabel* icon = AddPlacedLabel(this, "label_4", QString(), QRect(14, 23, 48, 48));
  icon->setPixmap(QPixmap(":/Images/Quorin48.png"));
  AddPlacedLabel(this, "label", "Your version of Quorin is out of date", QRect(87, 22, 271, 16));
  AddPlacedLabel(this, "label_2", "You are running version", QRect(88, 57, 155, 16));
  AddPlacedLabel(this, "versionNumber", installed, QRect(256, 57, 61, 16));
  AddPlacedLabel(this, "label_3", "The current version of Quorin is", QRect(87, 84, 232, 16));
  AddPlacedLabel(this, "newVersionNumber", newest, QRect(327, 84, 61, 16));
  mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  mButtonBox->setObjectName("buttonBox");
  mButtonBox->setGeometry(120, 120, 262, 32);
  mButtonBox->button(QDialogButtonBox::Ok)->setText("Update Quorin");
  mButtonBox->button(QDialogButtonBox::Cancel)->setText("Not Now");
  connect(mButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

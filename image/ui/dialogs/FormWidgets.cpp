#include "image/ui/dialogs/FormWidgets.h"

#include <QDialog>
#include <QDialogButtonBox>

void SetFormFontSize(QWidget* widget, int size) {
  QFont font = widget->font();
  font.setPixelSize(size);
  widget->setFont(font);
}

QDialogButtonBox* AddOkCancelButtons(QDialog* dialog, int x, int y, int width, int height, int fontSize) {
  auto* box = new QDialogButtonBox(dialog);
  box->setObjectName("buttonBox");
  box->setGeometry(x, y, width, height);
  box->setOrientation(Qt::Horizontal);
  box->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  SetFormFontSize(box, fontSize);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

#include "crystal/ui/TSetViewDirectionDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "core/numeric/Vectors.h"

namespace {

// Truncation toward zero to a 32-bit integer; a value out of range or not a
// number shows as 0 rather than being undefined.
int TruncatedIndex(double value) {
  if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
  return int(value);
}

}  // namespace

TSetViewDirectionDialog::TSetViewDirectionDialog(TVector* direction, QWidget* parent)
    : QDialog(parent), mDirection(direction) {
  setObjectName(QStringLiteral("TSetViewDirectionDialog"));
  setWindowTitle(tr("Set The View"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Viewing Direction"), this);
  auto* grid = new QGridLayout(group);
  const char* names[3] = {"zoneAxisU", "zoneAxisV", "zoneAxisW"};
  const char* captions[3] = {"u", "v", "w"};
  const double values[3] = {direction->x, direction->y, direction->z};
  for (int i = 0; i < 3; ++i) {
    auto* caption = new QLabel(QString::fromLatin1(captions[i]), group);
    caption->setAlignment(Qt::AlignCenter);
    mFields[i] = new QLineEdit(group);
    mFields[i]->setObjectName(QString::fromLatin1(names[i]));
    mFields[i]->setText(QString::number(TruncatedIndex(values[i])));
    grid->addWidget(caption, 0, i);
    grid->addWidget(mFields[i], 1, i);
  }
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TSetViewDirectionDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TSetViewDirectionDialog::accept() {
  double* components[3] = {&mDirection->x, &mDirection->y, &mDirection->z};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const int value = mFields[i]->text().trimmed().toInt(&ok, 10);
    *components[i] = ok ? double(value) : 0.0;
  }
  QDialog::accept();
}

#include "display/ui/TCreateMovieDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QFont PointSize(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

} // namespace

TCreateMovieDialog::TCreateMovieDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TCreateMovieDialog"));
  setWindowTitle(QStringLiteral("Create Movie"));
  setMinimumSize(333, 188);
  setMaximumSize(333, 188);
  resize(333, 188);

  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  buttonBox->setGeometry(130, 150, 191, 32);
  buttonBox->setFont(PointSize(13));
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

  groupBox = new QGroupBox(QStringLiteral("Axis of Rotation"), this);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  groupBox->setGeometry(10, 0, 311, 141);
  groupBox->setFont(PointSize(13));

  layoutWidget = new QWidget(groupBox);
  layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
  layoutWidget->setGeometry(10, 30, 320, 141);
  layoutWidget->setFont(PointSize(10));
  verticalLayout = new QVBoxLayout(layoutWidget);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  auto radio = [&](const char* name, const char* text, int points) {
    auto* button = new QRadioButton(QString::fromUtf8(text), layoutWidget);
    button->setObjectName(QString::fromUtf8(name));
    button->setFont(PointSize(points));
    verticalLayout->addWidget(button);
    return button;
  };
  rotateX = radio("rotateX", "Rotate about X", 13);
  rotateY = radio("rotateY", "Rotate about Y", 13);
  rotateZ = radio("rotateZ", "Rotate about Z", 13);
  rotateXYZ = radio("rotateXYZ", "Rotate about y followed by x  followed by z", 13);
  rotate111 = radio("rotate111", "Rotate about (1,1,1)", 10);
  rotateY->setChecked(true);

  setTabOrder(rotateX, rotateY);
  setTabOrder(rotateY, rotateZ);
  setTabOrder(rotateZ, buttonBox);
}

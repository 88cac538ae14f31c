#include "display/view3d/ui/TCreate3DSurfaceDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "core/numeric/Messages.h"

namespace {

QFont Sized(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

// Asks for a colour starting from the button's; the button takes it on OK.
void PickColour(TColorPushButton* button) {
  QColorDialog dialog(button->color(), button);
  if (dialog.exec() == QDialog::Accepted) button->setColor(dialog.selectedColor());
  button->update();
}

QLineEdit* Field(QWidget* parent, const char* name, const char* caption, const char* labelName, const char* text,
                 const QRect& geometry, const char* layoutName) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(layoutName);
  holder->setGeometry(geometry);
  holder->setFont(Sized(10));
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(caption, holder);
  label->setObjectName(labelName);
  label->setFont(Sized(13));
  auto* edit = new QLineEdit(text, holder);
  edit->setObjectName(name);
  edit->setFont(Sized(13));
  layout->addWidget(label);
  layout->addWidget(edit);
  return edit;
}

}  // namespace

TColorPushButton::TColorPushButton(QWidget* parent) : QToolButton(parent) {}

void TColorPushButton::doClicked() { PickColour(this); }

void TColorPushButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  QPainter painter(this);
  painter.setBrush(QBrush(mColour));
  QPen pen(Qt::black);
  pen.setWidth(2);
  painter.setPen(pen);
  painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

TCreate3DSurfaceDialog::TCreate3DSurfaceDialog(SurfaceCreateParameters* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TCreate3DSurfaceDialog");
  setWindowTitle("Create Particle Surface");
  setFixedSize(264, 160);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  buttons->setGeometry(68, 116, 185, 32);
  buttons->setFont(Sized(13));
  connect(buttons, &QDialogButtonBox::accepted, this, &TCreate3DSurfaceDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* colourLabel = new QLabel("Surface Color", this);
  colourLabel->setObjectName("label_3");
  colourLabel->setGeometry(60, 86, 97, 16);
  colourLabel->setFont(Sized(13));
  mColourButton = new TColorPushButton(this);
  mColourButton->setObjectName("color");
  mColourButton->setGeometry(166, 84, 81, 20);
  mColourButton->setFont(Sized(10));
  connect(mColourButton, &QToolButton::clicked, this, &TCreate3DSurfaceDialog::setColor);
  mSampling = Field(this, "sampling", "Volume Sampling Step [A]", "label", "2", QRect(24, 20, 225, 27), "layoutWidget");
  mOpacity = Field(this, "opacity", "Surface Opacity [%] (0-100)", "label_2", "60", QRect(16, 48, 233, 27),
                   "layoutWidget_2");
  if (mRecord) {
    mSampling->setText(QString::number(mRecord->samplingStep, 'g', 6));
    mOpacity->setText(QString::number(mRecord->opacity * 100.0f, 'g', 6));
    mColourButton->setColor(mRecord->colour);
  }
}

void TCreate3DSurfaceDialog::setColor() { PickColour(mColourButton); }

void TCreate3DSurfaceDialog::accept() {
  bool ok = false;
  const float step = mSampling->text().trimmed().toFloat(&ok);
  if (!ok || !(step > 0)) {
    PutMessage(QString("The sampling step \"%1\" is not a positive number").arg(mSampling->text()));
    mSampling->setFocus();
    return;
  }
  const float percent = mOpacity->text().trimmed().toFloat(&ok);
  if (!ok || !(percent >= 0 && percent <= 100)) {
    PutMessage(QString("The opacity \"%1\" is not a number from 0 to 100").arg(mOpacity->text()));
    mOpacity->setFocus();
    return;
  }
  if (mRecord) {
    mRecord->samplingStep = step;
    mRecord->opacity = percent / 100.0f;
    mRecord->colour = mColourButton->color();
  }
  QDialog::accept();
}

#include "crystal/ui/TEditPlaneDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

#include "core/drawing/TColorButton.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/FormBuilders.h"

namespace {

QFont SmallFont(QWidget* widget) {
  QFont font = widget->font();
  font.setPointSize(11);
  return font;
}

using crystal_form::Named;

}  // namespace

TEditPlaneDialog::TEditPlaneDialog(TCrystal* crystal, QWidget* view) : QDialog(view), mCrystal(crystal), mView(view) {
  setObjectName("TEditPlaneDialog");
  setFixedSize(264, 229);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->setSpacing(4);

  auto* splitter = Named(new QSplitter(Qt::Horizontal, this), "splitter");
  mShowPlane = Named(new QCheckBox(tr("Show Plane"), splitter), "showPlane");
  auto* colorLabel = Named(new QLabel(tr("Plane Color"), splitter), "label_7");
  colorLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mPlaneColor = Named(new TColorButton(splitter), "planeColor");
  layout->addWidget(splitter);
  mShowPlane->setFont(SmallFont(mShowPlane));
  colorLabel->setFont(SmallFont(colorLabel));

  layout->addWidget(Named(new QLabel(tr("Use up/down arrows to move plane"), this), "label_8"));

  auto* labelRow = Named(new QWidget(this), "layoutWidget_2");
  auto* labels = Named(new QHBoxLayout(labelRow), "horizontalLayout_2");
  labels->setContentsMargins(0, 0, 0, 0);
  const char* labelNames[3] = {"label_2", "label_3", "label_4"};
  const char* labelTexts[3] = {"h", "k", "l"};
  for (int i = 0; i < 3; ++i) {
    auto* label = Named(new QLabel(tr(labelTexts[i]), labelRow), labelNames[i]);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(SmallFont(label));
    labels->addWidget(label);
  }
  layout->addWidget(labelRow);

  auto* indexRow = Named(new QWidget(this), "layoutWidget");
  auto* indices = Named(new QHBoxLayout(indexRow), "horizontalLayout");
  indices->setContentsMargins(0, 0, 0, 0);
  const char* indexNames[3] = {"planeH", "planeK", "planeL"};
  for (int i = 0; i < 3; ++i) {
    mIndex[i] = Named(new QLineEdit(indexRow), indexNames[i]);
    mIndex[i]->setFont(SmallFont(mIndex[i]));
    indices->addWidget(mIndex[i]);
  }
  layout->addWidget(indexRow);

  mHideInside = Named(new QCheckBox(tr("Hide Atoms Inside"), this), "hideAtomsInside");
  mHideOutside = Named(new QCheckBox(tr("Hide Atoms Outside"), this), "hideAtomsOutside");
  for (QCheckBox* box : {mHideInside, mHideOutside}) {
    box->setFont(SmallFont(box));
    layout->addWidget(box);
  }

  auto* opacityLabel = Named(new QLabel(tr("Opacity"), this), "label");
  opacityLabel->setFont(SmallFont(opacityLabel));
  layout->addWidget(opacityLabel);
  auto* sliderRow = new QHBoxLayout;
  auto* zero = Named(new QLabel("0", this), "label_5");
  mOpacity = Named(new QSlider(Qt::Horizontal, this), "opacity");
  mOpacity->setRange(0, 100);
  mOpacity->setTickPosition(QSlider::TicksBelow);
  auto* one = Named(new QLabel("1", this), "label_6");
  for (QWidget* w : {static_cast<QWidget*>(zero), static_cast<QWidget*>(mOpacity), static_cast<QWidget*>(one)}) {
    w->setFont(SmallFont(w));
    sliderRow->addWidget(w);
  }
  layout->addLayout(sliderRow);

  mClose = Named(new QPushButton(tr("Close"), this), "close");
  mClose->setFont(SmallFont(mClose));
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  closeRow->addWidget(mClose);
  layout->addLayout(closeRow);

  connect(mClose, &QPushButton::clicked, this, &QWidget::hide);
  connect(mOpacity, &QSlider::valueChanged, this, &TEditPlaneDialog::applySettings);
  for (QCheckBox* box : {mHideInside, mHideOutside, mShowPlane})
    connect(box, &QCheckBox::toggled, this, &TEditPlaneDialog::applySettings);
  for (QLineEdit* field : mIndex) connect(field, &QLineEdit::textChanged, this, &TEditPlaneDialog::applySettings);

  setWindowTitle(tr("Plane Control: ") + QString::fromLatin1(crystal ? crystal->mName : ""));
  mReady = false;
  if (crystal) mPlaneColor->setColor(crystal->mPlaneColor);
  connect(mPlaneColor, &TColorButton::modified, this, &TEditPlaneDialog::changeColor);
  for (QLineEdit* field : mIndex) connect(field, &QLineEdit::textEdited, this, &TEditPlaneDialog::planeEdited);
  Update();
  mReady = true;
}

void TEditPlaneDialog::Update() {
  const bool wasReady = mReady;
  mReady = false;
  if (mCrystal) {
    mShowPlane->setChecked(mCrystal->mShowPlane);
    mHideInside->setChecked(mCrystal->mHideBelowPlane);
    mHideOutside->setChecked(mCrystal->mHideAbovePlane);
    const double hkl[3] = {mCrystal->mPlaneIndices.x, mCrystal->mPlaneIndices.y, mCrystal->mPlaneIndices.z};
    for (int i = 0; i < 3; ++i) mIndex[i]->setText(QString::number(hkl[i], 'g', 6));
    // Rounded, not truncated: 0.53 in single precision is just below 0.53,
    // and a truncated slider would store less at every refresh and apply.
    mOpacity->setValue(int(std::lround(double(mCrystal->mPlaneOpacity) * 100.0)));
    mLastH = int16_t(hkl[0]);
    mLastK = int16_t(hkl[1]);
    mLastL = int16_t(hkl[2]);
    mPlaneColor->setColor(mCrystal->mPlaneColor);
    mPlaneColor->update();
  }
  mReady = wasReady;
}

void TEditPlaneDialog::applySettings() {
  if (!mReady || !mCrystal) return;
  int16_t* last[3] = {&mLastH, &mLastK, &mLastL};
  double* index[3] = {&mCrystal->mPlaneIndices.x, &mCrystal->mPlaneIndices.y, &mCrystal->mPlaneIndices.z};
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    int value = mIndex[i]->text().toInt(&ok, 10);
    if (!ok) value = 0;
    *index[i] = double(value);
    if (value != *last[i]) changed = true;
    *last[i] = int16_t(value);
  }
  if (changed) mPlaneStale = true;
  mCrystal->mPlaneOpacity = float(mOpacity->value() / 100.0);
  mCrystal->mHideBelowPlane = mHideInside->isChecked();
  mCrystal->mHideAbovePlane = mHideOutside->isChecked();
  mCrystal->mShowPlane = mShowPlane->isChecked();
  if (mCrystal->mShowPlane && (!mCrystal->mPlane || mPlaneStale)) {
    mCrystal->CreatePlane();
    mPlaneStale = false;
    ++mPlaneBuilds;
  }
  if (mView) mView->update();
}

void TEditPlaneDialog::planeEdited(const QString&) { mShowPlane->setChecked(true); }

void TEditPlaneDialog::changeColor(QColor color) {
  if (!mReady || !mCrystal) return;
  ConvertQColorToRGBColor(&color, &mCrystal->mPlaneColor);
}

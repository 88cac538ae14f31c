#include "image/ui/dialogs/TChangeOriginDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace {

QRadioButton* radio(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h, int points) {
  QRadioButton* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, h);
  SetFormFontSize(button, points);
  return button;
}

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, int points) {
  QLabel* l = new QLabel(text, parent);
  l->setObjectName(name);
  SetFormFontSize(l, points);
  return l;
}

// Checks or unchecks a radio button; an auto-exclusive button refuses to be
// unchecked while it is the checked one of its group, so the exclusivity is
// lifted for the change.
void setRadio(QRadioButton* button, bool on) {
  if (button->isChecked() == on) return;
  const bool exclusive = button->autoExclusive();
  button->setAutoExclusive(false);
  button->setChecked(on);
  button->setAutoExclusive(exclusive);
}

// The fraction buttons by object name, with their choice numbers.
struct FractionButton {
  const char* name;
  const char* caption;
  int choice;
};
const FractionButton kFractions[] = {
    {"half_half", "1/2 , 1/2", 0},      {"half_zero", "1/2 , 0", 1},       {"half_quarter", "1/2 , 1/4", 2},
    {"zero_half", "0 , 1/2", 3},        {"quarter_half", "1/4 , 1/2", 4},  {"quarter_zero", "1/4 , 0", 5},
    {"quarter_quarter", "1/4 , 1/4", 6}, {"zero_quarter", "0 , 1/4", 7},
};

const char* captionOf(const char* name) {
  for (const FractionButton& f : kFractions)
    if (qstrcmp(f.name, name) == 0) return f.caption;
  return "";
}

}  // namespace

void TChangeOriginForm::setupUi(QDialog* dialog) {
  dialog->setObjectName("TChangeOriginDialog");
  dialog->resize(369, 269);
  dialog->setWindowTitle("Change Origin");

  buttonBox = AddOkCancelButtons(dialog, 100, 230, 251, 32, 13);

  automaticOrigin = radio(dialog, "automaticOrigin", "Automatic Origin Refinement", 40, 6, 211, 20, 12);

  groupBox = new QGroupBox(dialog);
  groupBox->setObjectName("groupBox");
  groupBox->setGeometry(20, 20, 331, 80);
  SetFormFontSize(groupBox, 10);
  label = new QLabel("Translate the unit cell based on the symmetry at the desired origin", groupBox);
  label->setObjectName("label");
  label->setGeometry(20, 20, 141, 52);  // three lines need more than the 41 pixels of the form
  label->setWordWrap(true);
  SetFormFontSize(label, 12);
  label_2 = new QLabel("2D Plane Group", groupBox);
  label_2->setObjectName("label_2");
  label_2->setGeometry(180, 20, 101, 16);
  SetFormFontSize(label_2, 12);
  symmetryGroup = new QComboBox(groupBox);
  symmetryGroup->setObjectName("symmetryGroup");
  symmetryGroup->setGeometry(180, 40, 121, 22);
  SetFormFontSize(symmetryGroup, 10);
  for (const char* name : gPlaneGroup) symmetryGroup->addItem(name);

  fixedOrigin = radio(dialog, "fixedOrigin", "Translate Origin To...", 40, 100, 171, 20, 12);

  groupBox_2 = new QGroupBox(dialog);
  groupBox_2->setObjectName("groupBox_2");
  groupBox_2->setGeometry(20, 116, 331, 111);
  SetFormFontSize(groupBox_2, 10);
  QRadioButton** firstRow[] = {&half_half, &quarter_half, &half_zero, &quarter_zero};
  const char* firstNames[] = {"half_half", "quarter_half", "half_zero", "quarter_zero"};
  QRadioButton** secondRow[] = {&quarter_quarter, &half_quarter, &zero_half, &zero_quarter};
  const char* secondNames[] = {"quarter_quarter", "half_quarter", "zero_half", "zero_quarter"};
  const int columns[] = {20, 100, 180, 260};
  for (int i = 0; i < 4; ++i) {
    *firstRow[i] = radio(groupBox_2, firstNames[i], captionOf(firstNames[i]), columns[i], 20, 71, 20, 11);
    *secondRow[i] = radio(groupBox_2, secondNames[i], captionOf(secondNames[i]), columns[i], 50, 71, 20, 11);
  }
  // Wide enough for its text, up to the fields beside it.
  absoluteXY = radio(groupBox_2, "absoluteXY", "Absolute Position", 20, 84, 123, 18, 11);

  layoutWidget = new QWidget(groupBox_2);
  layoutWidget->setObjectName("layoutWidget");
  layoutWidget->setGeometry(144, 81, 172, 24);
  horizontalLayout = new QHBoxLayout(layoutWidget);
  horizontalLayout->setObjectName("horizontalLayout");
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  label_3 = makeLabel(layoutWidget, "label_3", "X", 11);
  originX = new QLineEdit("0.00", layoutWidget);
  originX->setObjectName("originX");
  SetFormFontSize(originX, 11);
  label_4 = makeLabel(layoutWidget, "label_4", "Y", 11);
  originY = new QLineEdit("0.00", layoutWidget);
  originY->setObjectName("originY");
  SetFormFontSize(originY, 11);
  horizontalLayout->addWidget(label_3);
  horizontalLayout->addWidget(originX);
  horizontalLayout->addWidget(label_4);
  horizontalLayout->addWidget(originY);

  QWidget* order[] = {automaticOrigin, fixedOrigin,  half_half,  quarter_half, half_zero,
                      quarter_zero,    quarter_quarter, half_quarter, zero_half,  zero_quarter,
                      absoluteXY,      originX,      originY,    symmetryGroup};
  for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

TChangeOriginDialog::TChangeOriginDialog(PlaneGroup* group, int width, int height, QWidget* parent)
    : QDialog(parent),
      mPlaneGroup(group ? *group : kPlaneGroupP1),
      mImageWidth(width),
      mImageHeight(height),
      mForm(new TChangeOriginForm) {
  mForm->setupUi(this);
  TChangeOriginForm* f = mForm;
  for (QRadioButton* b : {f->half_half, f->quarter_half, f->half_zero, f->quarter_zero, f->quarter_quarter,
                          f->half_quarter, f->zero_half, f->zero_quarter})
    connect(b, &QRadioButton::clicked, this, &TChangeOriginDialog::setRelativeTranslation);
  connect(f->automaticOrigin, &QRadioButton::clicked, this, &TChangeOriginDialog::setSymmetryTranslation);
  connect(f->absoluteXY, &QRadioButton::clicked, this, &TChangeOriginDialog::setFixedTranslation);
  connect(f->symmetryGroup, &QComboBox::currentIndexChanged, this, &TChangeOriginDialog::setSymmetryGroup);
  connect(f->originX, &QLineEdit::textEdited, this, &TChangeOriginDialog::translationEditedX);
  connect(f->originY, &QLineEdit::textEdited, this, &TChangeOriginDialog::translationEditedY);
  setRadio(f->absoluteXY, true);
  setRadio(f->fixedOrigin, true);
}

TChangeOriginDialog::~TChangeOriginDialog() { delete mForm; }

void TChangeOriginDialog::switchToAutomatic() {
  mOriginMode = kAutomaticOrigin;
  setRadio(mForm->absoluteXY, false);
  setRadio(mForm->fixedOrigin, false);
  setRadio(mForm->automaticOrigin, true);
}

void TChangeOriginDialog::switchToAbsolute() {
  setRadio(mForm->absoluteXY, true);
  setRadio(mForm->fixedOrigin, true);
  setRadio(mForm->automaticOrigin, false);
  setRadio(mForm->absoluteXY, true);
  mOriginMode = kAbsoluteOrigin;
}

void TChangeOriginDialog::setRelativeTranslation() {
  mOriginMode = kFractionalOrigin;
  setRadio(mForm->absoluteXY, false);
  setRadio(mForm->fixedOrigin, true);
  setRadio(mForm->automaticOrigin, false);
  if (!sender()) return;
  const QByteArray name = sender()->objectName().toLatin1();
  for (const FractionButton& f : kFractions)
    if (name == f.name) mFractionChoice = f.choice;
}

void TChangeOriginDialog::setSymmetryTranslation() { switchToAutomatic(); }

void TChangeOriginDialog::setFixedTranslation() { mOriginMode = kAbsoluteOrigin; }

void TChangeOriginDialog::setSymmetryGroup(int group) {
  switchToAutomatic();
  mPlaneGroup = group + 1;
}

void TChangeOriginDialog::translationEditedX(const QString&) { switchToAbsolute(); }

void TChangeOriginDialog::translationEditedY(const QString&) { switchToAbsolute(); }

void TChangeOriginDialog::accept() {
  if (!FieldsHoldNumbers(this, {{"originX", "X"}, {"originY", "Y"}})) return;
  mTranslationX = mForm->originX->text().toFloat();
  mTranslationY = mForm->originY->text().toFloat();
  QDialog::accept();
}

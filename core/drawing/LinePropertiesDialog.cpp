#include "core/drawing/LinePropertiesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/drawing/TColorButton.h"

namespace {

// The forms give their font sizes in points of a 72-dpi screen, that is in
// pixels, so the texts fit the forms' fixed geometry on any screen.
constexpr int kFormFontPixels = 11;

template <typename W>
W* named(W* widget, const char* name) {
  widget->setObjectName(name);
  QFont font = widget->font();
  font.setPixelSize(kFormFontPixels);
  widget->setFont(font);
  return widget;
}

QString formatted(float value) { return QString::asprintf("%.1f", value); }

QWidget* columnWidget(QDialog* dialog, const char* name, const char* layoutName, QRect geometry, int spacing) {
  QWidget* widget = new QWidget(dialog);
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  QVBoxLayout* layout = new QVBoxLayout(widget);
  layout->setObjectName(layoutName);
  layout->setSpacing(spacing);
  layout->setContentsMargins(0, 0, 0, 0);
  return widget;
}

// The colour column: a swatch button and its label per row.
void addColorRow(QWidget* column, const char* rowName, const char* buttonName, const char* labelName,
                 const char* text) {
  QHBoxLayout* row = new QHBoxLayout();
  row->setObjectName(rowName);
  TColorButton* button = named(new TColorButton(column), buttonName);
  button->setMaximumSize(16, 16);
  row->addWidget(button);
  row->addWidget(named(new QLabel(text, column), labelName));
  static_cast<QVBoxLayout*>(column->layout())->addLayout(row);
}

// The number column: a fixed-width label and a short line edit per row.
void addNumberRow(QWidget* column, const char* rowName, const char* labelName, const char* text,
                  const char* editName, int maxHeight) {
  QHBoxLayout* row = new QHBoxLayout();
  row->setObjectName(rowName);
  QLabel* label = named(new QLabel(text, column), labelName);
  label->setFixedWidth(80);
  row->addWidget(label);
  QLineEdit* edit = named(new QLineEdit("1.0", column), editName);
  edit->setMaximumWidth(40);
  if (maxHeight > 0) edit->setMaximumHeight(maxHeight);
  row->addWidget(edit);
  static_cast<QVBoxLayout*>(column->layout())->addLayout(row);
}

struct FormPlaces {
  QRect buttonBox, colors, numbers, global;
};

// The widgets both dialogs share, at the dialog's places.
void buildCommonForm(QDialog* dialog, const FormPlaces& places) {
  QDialogButtonBox* box = named(new QDialogButtonBox(dialog), "buttonBox");
  box->setGeometry(places.buttonBox);
  box->setOrientation(Qt::Horizontal);
  box->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

  QWidget* colors = columnWidget(dialog, "layoutWidget", "verticalLayout_2", places.colors, 6);
  addColorRow(colors, "horizontalLayout_3", "lineColor", "textColor_label_2", "Line Color");
  addColorRow(colors, "horizontalLayout_4", "handleColor", "label_7", "Handle Color");

  QWidget* numbers = columnWidget(dialog, "layoutWidget_2", "verticalLayout", places.numbers, 2);
  addNumberRow(numbers, "horizontalLayout", "label", "Line Width: ", "lineWidth", 0);
  addNumberRow(numbers, "horizontalLayout_2", "handleSize_1", "Handle Size: ", "handleSize", 30);

  QCheckBox* global = named(new QCheckBox("set globally", dialog), "global");
  global->setGeometry(places.global);
}

template <typename T>
T* childNamed(QDialog* dialog, const char* name) {
  return dialog->findChild<T*>(name);
}

// Writes the shared fields back through the record's pointers.
template <typename Record>
void writeCommon(QDialog* dialog, Record* record) {
  *record->handleColor = childNamed<TColorButton>(dialog, "handleColor")->color();
  *record->lineColor = childNamed<TColorButton>(dialog, "lineColor")->color();
  *record->lineWidth = childNamed<QLineEdit>(dialog, "lineWidth")->text().toFloat();
  *record->handleSize = childNamed<QLineEdit>(dialog, "handleSize")->text().toFloat();
  record->global = childNamed<QCheckBox>(dialog, "global")->isChecked();
}

template <typename Record>
void showCommon(QDialog* dialog, Record* record) {
  childNamed<TColorButton>(dialog, "handleColor")->setColor(*record->handleColor);
  childNamed<TColorButton>(dialog, "lineColor")->setColor(*record->lineColor);
  childNamed<QLineEdit>(dialog, "lineWidth")->setText(formatted(*record->lineWidth));
  childNamed<QLineEdit>(dialog, "handleSize")->setText(formatted(*record->handleSize));
}

}  // namespace

TLinePropertiesDialog::TLinePropertiesDialog(TLineProperties* properties, QWidget* parent)
    : QDialog(parent), mProperties(properties) {
  setObjectName("TLinePropertiesDialog");
  setWindowTitle("Line Properties");
  resize(266, 100);
  buildCommonForm(this, {QRect(96, 64, 163, 32), QRect(142, 8, 115, 47), QRect(7, 7, 132, 50), QRect(6, 58, 85, 20)});
  showCommon(this, mProperties);
}

void TLinePropertiesDialog::accept() {
  writeCommon(this, mProperties);
  QDialog::accept();
}

TLineTracePropertiesDialog::TLineTracePropertiesDialog(TLineTraceProperties* properties, QWidget* parent)
    : QDialog(parent), mProperties(properties) {
  setObjectName("TLineTracePropertiesDialog");
  setWindowTitle("Line Trace Properties");
  resize(264, 129);
  buildCommonForm(this,
                  {QRect(108, 92, 145, 32), QRect(140, 36, 119, 47), QRect(6, 36, 132, 50), QRect(4, 86, 85, 20)});

  QWidget* integration = new QWidget(this);
  integration->setObjectName("layoutWidget_2_2");
  integration->setGeometry(10, 10, 241, 23);
  QHBoxLayout* row = new QHBoxLayout(integration);
  row->setObjectName("horizontalLayout_5");
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* label = named(new QLabel("Line Trace Integration Width: ", integration), "label_2");
  label->setMaximumWidth(300);
  row->addWidget(label);
  QLineEdit* edit = named(new QLineEdit("1.0", integration), "integrationWidth");
  edit->setMaximumWidth(40);
  row->addWidget(edit);

  showCommon(this, mProperties);
  edit->setText(formatted(*mProperties->integrationWidth));
}

void TLineTracePropertiesDialog::accept() {
  writeCommon(this, mProperties);
  *mProperties->integrationWidth = childNamed<QLineEdit>(this, "integrationWidth")->text().toFloat();
  QDialog::accept();
}

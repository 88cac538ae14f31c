#include "image/ui/dialogs/FourierMaskDialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"

#include "gui/FormWidgets.h"

namespace {

constexpr int kRowFont = 10;
constexpr int kWidgetFont = 13;

// A row container at the given place with a margin-free horizontal layout.
QHBoxLayout* addRow(QDialog* dialog, const char* container, const char* layout, int x, int y, int w, int h) {
  auto* widget = new QWidget(dialog);
  widget->setObjectName(container);
  widget->setGeometry(x, y, w, h);
  SetFormFontSize(widget, kRowFont);
  auto* row = new QHBoxLayout(widget);
  row->setObjectName(layout);
  row->setContentsMargins(0, 0, 0, 0);
  return row;
}

template <class Widget>
Widget* addWidget(QHBoxLayout* row, const char* name, const QString& text) {
  auto* widget = new Widget(row->parentWidget());
  widget->setObjectName(name);
  widget->setText(text);
  SetFormFontSize(widget, kWidgetFont);
  row->addWidget(widget);
  return widget;
}

// The caption and value field "radius" of the width row both dialogs open
// with (the unit follows). The field keeps room for the widest width the
// filter commands show (the default of an 8192-pixel image) beside the unit
// "1/Angstrom"; the caption gives up its padding blanks first.
void addWidthField(QHBoxLayout* row, const QString& caption) {
  LetTrailingBlanksShrink(addWidget<QLabel>(row, "label", caption));
  SetMinimumFieldWidth(addWidget<QLineEdit>(row, "radius", QStringLiteral("128")), QStringLiteral("1.02e+03"));
}

// A row that starts x from the dialog's left edge and ends as far from its
// right one.
int valueRowWidth(const QDialog* dialog, int x) { return dialog->width() - 2 * x; }

// The region row both dialogs share: half width and half height.
void addRegionRow(QDialog* dialog, const char* container, int x, int y) {
  QHBoxLayout* row = addRow(dialog, container, "horizontalLayout", x, y, 317, 19);
  const char* context = dialog->metaObject()->className();
  addWidget<QLabel>(row, "label_2", QCoreApplication::translate(context, "Image Width/2 :"));
  addWidget<QLabel>(row, "width", QStringLiteral("5120"));
  addWidget<QLabel>(row, "label_3", QCoreApplication::translate(context, "Image Height/2 :"));
  addWidget<QLabel>(row, "height", QStringLiteral("5120"));
}

void fixSize(QDialog* dialog, int w, int h) {
  dialog->resize(w, h);
  dialog->setMinimumSize(w, h);
  dialog->setMaximumSize(w, h);
}

template <class Widget>
Widget* child(const QDialog* dialog, const char* name) {
  return dialog->findChild<Widget*>(QString::fromLatin1(name));
}

void setLabel(const QDialog* dialog, const char* name, const QString& text) {
  if (auto* label = child<QLabel>(dialog, name)) label->setText(text);
}

float fieldValue(const QDialog* dialog, const char* name, bool* ok = nullptr) {
  auto* field = child<QLineEdit>(dialog, name);
  bool converted = false;
  const float value = field ? field->text().trimmed().toFloat(&converted) : 0.0f;
  if (ok) *ok = converted;
  return converted ? value : 0.0f;
}

// The width field must hold a positive number; in pixels (Fourier pixels of
// the region filtered) at most the larger side of the region, twice the
// larger half size the dialog shows: a wider filter leaves the image as it
// is. Refused through the shared field rule, naming the field by its label;
// the dialog stays open with the typed text.
bool widthAccepted(const QDialog* dialog) {
  const auto* field = child<QLineEdit>(dialog, "radius");
  if (!field) return true;
  FieldRange range = Above(0.0);
  const auto* unit = child<QLabel>(dialog, "unit");
  if (unit && unit->text() == QStringLiteral("Pixels")) {
    const auto* width = child<QLabel>(dialog, "width");
    const auto* height = child<QLabel>(dialog, "height");
    const int half = std::max(width ? width->text().toInt() : 0, height ? height->text().toInt() : 0);
    if (half > 0) range.high = 2.0 * half;
  }
  const QString refusal = FieldTextRefusal(FieldLabel(field), field->text(), range);
  if (refusal.isEmpty()) return true;
  PutMessage(refusal);
  return false;
}

} // namespace

// ---- annular -------------------------------------------------------------------------------

TAnnularMaskDialog::TAnnularMaskDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TAnnularMaskDialog");
  setWindowTitle(tr("Annular Mask"));
  fixSize(this, 355, 152);
  QHBoxLayout* radius = addRow(this, "layoutWidget", "horizontalLayout_2", 20, 12, valueRowWidth(this, 20), 27);
  addWidthField(radius, tr("Annular Mask Radius:       "));
  addWidget<QLabel>(radius, "unit", tr("Pixels"));
  QHBoxLayout* edge = addRow(this, "layoutWidget_3", "horizontalLayout_3", 20, 44, 297, 28);
  addWidget<QCheckBox>(edge, "useSoftEdge", tr("Use soft edge of width:"))->setChecked(false);
  addWidget<QLineEdit>(edge, "edgeWidth", QStringLiteral("2"));
  addWidget<QLabel>(edge, "label_6", tr("Pixels"));
  addRegionRow(this, "layoutWidget_2", 20, 80);
  AddOkCancelButtons(this, 162, 112, 179, 32, kWidgetFont);
}

void TAnnularMaskDialog::setUnit(const char* unit) { setLabel(this, "unit", unit ? QString::fromUtf8(unit) : QString()); }

void TAnnularMaskDialog::setCutoff(float value) {
  if (auto* field = child<QLineEdit>(this, "radius")) field->setText(QString::number(value, 'g', 3));
}

float TAnnularMaskDialog::cutoff() const { return fieldValue(this, "radius"); }

void TAnnularMaskDialog::setHalfWidth(int value) { setLabel(this, "width", QString::number(value)); }
void TAnnularMaskDialog::setHalfHeight(int value) { setLabel(this, "height", QString::number(value)); }

void TAnnularMaskDialog::setEdgeWidth(float value) {
  if (auto* field = child<QLineEdit>(this, "edgeWidth")) field->setText(QString::number(value, 'g', 6));
}

float TAnnularMaskDialog::edgeWidth() const { return fieldValue(this, "edgeWidth"); }

bool TAnnularMaskDialog::useSoftEdge() const {
  auto* box = child<QCheckBox>(this, "useSoftEdge");
  return box && box->isChecked();
}

void TAnnularMaskDialog::accept() {
  if (!widthAccepted(this)) return;
  if (useSoftEdge()) {
    bool ok = false;
    const float edge = fieldValue(this, "edgeWidth", &ok);
    if (!ok || edge < 0.0f || !std::isfinite(edge)) {
      PutMessage("The edge width must be a number of pixels, 0 or more");
      return;
    }
  }
  QDialog::accept();
}

// ---- Gaussian ------------------------------------------------------------------------------

TGaussianMaskDialog::TGaussianMaskDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("TGaussianMaskDialog");
  setWindowTitle(tr("Gaussian Mask"));
  fixSize(this, 357, 119);
  QHBoxLayout* sigma = addRow(this, "layoutWidget_2", "horizontalLayout_2", 20, 16, valueRowWidth(this, 20), 27);
  addWidthField(sigma, tr("Sigma of Gaussian:      "));
  addWidget<QLabel>(sigma, "unit", tr("Pixels"));
  addRegionRow(this, "layoutWidget", 20, 48);
  AddOkCancelButtons(this, 4, 80, 341, 32, kWidgetFont);
}

void TGaussianMaskDialog::setSigma(float value) {
  if (auto* field = child<QLineEdit>(this, "radius")) field->setText(QString::number(value, 'g', 3));
}

float TGaussianMaskDialog::sigma() const { return fieldValue(this, "radius"); }

void TGaussianMaskDialog::setHalfWidth(int value) { setLabel(this, "width", QString::number(value)); }
void TGaussianMaskDialog::setHalfHeight(int value) { setLabel(this, "height", QString::number(value)); }
void TGaussianMaskDialog::setUnit(const char* unit) { setLabel(this, "unit", unit ? QString::fromUtf8(unit) : QString()); }

void TGaussianMaskDialog::accept() {
  if (!widthAccepted(this)) return;

  QDialog::accept();
}

#include "core/drawing/TGrid.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QSlider>

#include <cmath>

#include "core/drawing/Colors.h"
#include "core/drawing/TColorButton.h"

TGridInspectorDialog* gGridInspectorDialog = nullptr;

namespace {

double snap(double v, double s) { return std::floor(v / s + 0.5) * s; }

} // namespace

// ---- grid ------------------------------------------------------------------------------------

TGrid::TGrid(QWidget* parent) : TObject(parent) {}

TGrid::~TGrid() {
  if (gGridInspectorDialog && gGridInspectorDialog->grid() == this) {
    gGridInspectorDialog->setGrid(nullptr);
    gGridInspectorDialog->hide();
  }
}

void TGrid::Draw(QPainter& painter, QRect& rect) {
  const float s = mSpacing;
  if (!(s > 0.0f) || !mShown) return;
  QPen pen = painter.pen();
  const QColor remembered = pen.color();
  pen.setColor(mColor);
  painter.setPen(pen);
  const float left = float(rect.left()), top = float(rect.top()), right = float(rect.right()),
              bottom = float(rect.bottom());
  for (int i = int(std::ceil(left / s)); i <= int(std::floor(right / s)); ++i) {
    const float x = float(i) * s;
    const QLineF line(x, top, x, bottom);
    painter.drawLines(&line, 1);
  }
  for (int j = int(std::ceil(top / s)); j <= int(std::floor(bottom / s)); ++j) {
    const float y = float(j) * s;
    const QLineF line(left, y, right, y);
    painter.drawLines(&line, 1);
  }
  pen.setColor(remembered);
  painter.setPen(pen);
}

QRectF TGrid::alignedRect(QRectF& r) {
  const double s = mSpacing;
  if (!(s > 0.0)) return r;
  const double x = snap(r.x(), s), y = snap(r.y(), s);
  r = QRectF(x, y, snap(r.x() + r.width(), s) - x, snap(r.y() + r.height(), s) - y);
  return r;
}

QPointF TGrid::constrainedPoint(QPointF& point) {
  const double s = mSpacing;
  if (s > 0.0 && mSnap) point = QPointF(snap(point.x(), s), snap(point.y(), s));
  return point;
}

// ---- inspector -------------------------------------------------------------------------------

TGridInspectorDialog::TGridInspectorDialog(TGrid* grid, QWidget* parent) : QDialog(parent), mGrid(grid) {
  setObjectName(QStringLiteral("TGridInspectorDialog"));
  setMinimumSize(209, 134);
  setMaximumSize(209, 134);
  setWindowTitle(tr("Grid Inspector"));
  QFont small;
  small.setPointSize(10);
  QFont normal;
  normal.setPointSize(11);
  groupBox = new QGroupBox(this);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  groupBox->setGeometry(10, 10, 181, 46);
  colorButton = new TColorButton(groupBox);
  colorButton->setObjectName(QStringLiteral("colorButton"));
  colorButton->setGeometry(70, 10, 91, 26);
  colorButton->setFont(small);
  colorButton->setText(QString());
  label = new QLabel(tr("Color:"), groupBox);
  label->setObjectName(QStringLiteral("label"));
  label->setGeometry(20, 10, 39, 26);
  label->setFont(normal);
  groupBox_2 = new QGroupBox(tr("Spacing"), this);
  groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
  groupBox_2->setGeometry(10, 60, 181, 61);
  groupBox_2->setFont(normal);
  slider = new QSlider(Qt::Horizontal, groupBox_2);
  slider->setObjectName(QStringLiteral("slider"));
  slider->setGeometry(10, 30, 160, 21);
  slider->setTickPosition(QSlider::NoTicks);
  connect(slider, &QSlider::sliderMoved, this, &TGridInspectorDialog::spacingChanged);
  gGridInspectorDialog = this;
  if (mGrid) {
    showGrid();
    connect(colorButton, &TColorButton::modified, this, &TGridInspectorDialog::colorChangeRequested);
  }
}

TGridInspectorDialog::~TGridInspectorDialog() {
  if (gGridInspectorDialog == this) gGridInspectorDialog = nullptr;
}

void TGridInspectorDialog::showGrid() {
  QColor color = mGrid->mColor;
  TRGBColor rgb;
  ConvertQColorToRGBColor(&color, &rgb);
  rgb.alpha = 1.0f;
  colorButton->setColor(rgb);
  slider->setValue(int(mGrid->mSpacing));
}

void TGridInspectorDialog::setGrid(TGrid* grid) {
  mGrid = grid;
  if (!mGrid) return;
  showGrid();
  update();
}

void TGridInspectorDialog::updateGridWindow() {
  if (TObjectWindow* window = mGrid->GetWindow()) window->UpdateWindow();
  else if (QWidget* parent = mGrid->GetParentWidget()) parent->update();
}

void TGridInspectorDialog::colorChangeRequested(QColor color) {
  if (!mGrid) return;
  mGrid->mColor = color;
  updateGridWindow();
}

void TGridInspectorDialog::spacingChanged(int value) {
  if (!mGrid) return;
  mGrid->mSpacing = float(value);
  updateGridWindow();
}

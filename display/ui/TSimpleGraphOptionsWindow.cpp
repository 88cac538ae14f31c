#include "display/ui/TSimpleGraphOptionsWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "display/plot/GraphProperties.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphWindow.h"

TSimpleGraphOptionsWindow::TSimpleGraphOptionsWindow(TGraphWidget* widget, GraphProperties* properties, QWidget* parent)
    : TSimpleGraphOptionsWindow(static_cast<TGraphHost*>(widget), properties, parent) {}

TSimpleGraphOptionsWindow::TSimpleGraphOptionsWindow(TGraphWindow* window, GraphProperties* properties, QWidget* parent)
    : TSimpleGraphOptionsWindow(static_cast<TGraphHost*>(window), properties, parent) {}

TSimpleGraphOptionsWindow::TSimpleGraphOptionsWindow(TGraphHost* host, GraphProperties* properties, QWidget* parent)
    : QDialog(parent), mProperties(properties), mHost(host), mRepaintTarget(host ? host->HostWidget() : nullptr) {
  build();
}

TSimpleGraphOptionsWindow::~TSimpleGraphOptionsWindow() {
  if (mHost) mHost->ForgetSimpleOptionsWindow(this);
}

void TSimpleGraphOptionsWindow::build() {
  setObjectName("TSimpleGraphOptionsWindow");
  setWindowTitle("Graph Options");
  setWindowFlags(Qt::Tool);
  QFont font11 = font();
  font11.setPointSize(11);
  // The controls in the places of the form, laid out so that their texts
  // fit whatever the fonts of the system.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 0, 4, 8);
  auto* box = new QGroupBox("Graph Style", this);
  box->setObjectName("groupBox_4");
  outer->addWidget(box);
  auto* grid = new QGridLayout(box);
  auto* left = new QWidget(box);
  left->setObjectName("layoutWidget_7");
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setObjectName("verticalLayout_4");
  leftLayout->setSpacing(2);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* right = new QWidget(box);
  right->setObjectName("layoutWidget_8");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setObjectName("verticalLayout_5");
  rightLayout->setSpacing(2);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(left, 0, 0);
  grid->addWidget(right, 0, 1);
  auto radio = [&font11](const char* name, const char* caption, QWidget* parent, QVBoxLayout* layout) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    button->setFont(font11);
    layout->addWidget(button);
    return button;
  };
  QRadioButton* line = radio("graphStyleLine", "Line", left, leftLayout);
  QRadioButton* point = radio("graphStylePoint", "Points", left, leftLayout);
  QRadioButton* pointLine = radio("graphStylePointLine", "Points + Line", left, leftLayout);
  QRadioButton* squares = radio("graphStyleSquares", "Squares", right, rightLayout);
  QRadioButton* crosses = radio("graphStyleCrosses", "Crosses", right, rightLayout);
  QRadioButton* circles = radio("graphStyleCircles", "Circles", right, rightLayout);
  auto* filled = new QCheckBox("Draw Filled", box);
  filled->setObjectName("graphStyleDrawFilled");
  filled->setFont(font11);
  auto* sizeWidget = new QWidget(box);
  sizeWidget->setObjectName("layoutWidget_9");
  auto* sizeLayout = new QHBoxLayout(sizeWidget);
  sizeLayout->setObjectName("horizontalLayout_10");
  sizeLayout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel("Point Size", sizeWidget);
  label->setObjectName("label_9");
  label->setFont(font11);
  auto* size = new QLineEdit("2", sizeWidget);
  size->setObjectName("graphStylePointSize");
  size->setFont(font11);
  size->setMaximumWidth(40);
  sizeLayout->addWidget(label);
  sizeLayout->addWidget(size);
  grid->addWidget(filled, 1, 0);
  grid->addWidget(sizeWidget, 1, 1);
  const QSize needed = sizeHint();
  resize(std::max(219, needed.width()), std::max(137, needed.height()));

  if (mProperties) {
    line->setChecked(mProperties->mGraphStyle == kGraphLine);
    point->setChecked(mProperties->mGraphStyle == kGraphPoints);
    pointLine->setChecked(mProperties->mGraphStyle == kGraphPointsLine);
    squares->setChecked(mProperties->mPointStyle == 0);
    crosses->setChecked(mProperties->mPointStyle == 1);
    circles->setChecked(mProperties->mPointStyle == 2);
    size->setText(QString::number(mProperties->mMarkerSize));
    filled->setChecked(mProperties->mMarkersFilled);
  }
  connect(line, &QRadioButton::clicked, this, &TSimpleGraphOptionsWindow::setGraphStyleToLine);
  connect(point, &QRadioButton::clicked, this, &TSimpleGraphOptionsWindow::setGraphStyleToPoint);
  connect(pointLine, &QRadioButton::clicked, this, &TSimpleGraphOptionsWindow::setGraphStyleToPointLine);
  connect(squares, &QRadioButton::clicked, this, &TSimpleGraphOptionsWindow::setPointStyleToSquares);
  connect(crosses, &QRadioButton::clicked, this, &TSimpleGraphOptionsWindow::setPointStyleToCrosses);
  connect(circles, &QRadioButton::clicked, this, &TSimpleGraphOptionsWindow::setPointStyleToCircles);
  connect(size, &QLineEdit::textEdited, this, &TSimpleGraphOptionsWindow::setMarkerSize);
  connect(filled, &QCheckBox::clicked, this, &TSimpleGraphOptionsWindow::setMarkersFilled);
}

template <typename Change> void TSimpleGraphOptionsWindow::applyToAll(Change change) {
  if (mProperties) change(*mProperties);
  if (mHost) {
    change(mHost->DefaultProperties());
    for (GraphProperties& record : mHost->PropertiesList()) change(record);
  }
  if (mRepaintTarget) mRepaintTarget->update();
}

void TSimpleGraphOptionsWindow::setGraphStyleToLine() {
  applyToAll([](GraphProperties& r) { r.mGraphStyle = kGraphLine; });
}
void TSimpleGraphOptionsWindow::setGraphStyleToPoint() {
  applyToAll([](GraphProperties& r) { r.mGraphStyle = kGraphPoints; });
}
void TSimpleGraphOptionsWindow::setGraphStyleToPointLine() {
  applyToAll([](GraphProperties& r) { r.mGraphStyle = kGraphPointsLine; });
}
void TSimpleGraphOptionsWindow::setPointStyleToSquares() {
  applyToAll([](GraphProperties& r) { r.mPointStyle = 0; });
}
void TSimpleGraphOptionsWindow::setPointStyleToCrosses() {
  applyToAll([](GraphProperties& r) { r.mPointStyle = 1; });
}
void TSimpleGraphOptionsWindow::setPointStyleToCircles() {
  applyToAll([](GraphProperties& r) { r.mPointStyle = 2; });
}

void TSimpleGraphOptionsWindow::setMarkerSize(const QString& text) {
  // A marker size as typed; text that is no number is ignored rather than
  // taken as 0, which would hide every marker.
  bool ok = false;
  const long long value = text.trimmed().toLongLong(&ok);
  if (!ok || value < 0 || value > INT_MAX) return;
  const auto size = int16_t(value);
  applyToAll([size](GraphProperties& r) { r.mMarkerSize = size; });
}

void TSimpleGraphOptionsWindow::setMarkersFilled(bool on) {
  applyToAll([on](GraphProperties& r) { r.mMarkersFilled = on; });
}

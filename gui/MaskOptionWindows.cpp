#include "gui/MaskOptionWindows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "gui/ButtonGate.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/NumericHelpers.h"
#include "gui/BorderLayout.h"
#include "image/TCircleMask.h"
#include "image/TLatticeMask.h"
#include "image/TLineMask.h"
#include "image/TMask.h"
#include "image/TSpotMask.h"
#include "image/TWedgeMask.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace {

constexpr int kMaskFormFont = 11;
// The widest a number field grows, and the width of the count fields.
constexpr int kMaskRadiusFieldWidth = 40;
constexpr int kMaskCountFieldWidth = 47;
constexpr int kMaskLengthFieldWidth = 60;

// The whole number a field holds when it fits the field it goes to (counts
// and widths may be narrower than the 32-bit range of the entry).
template <class Field>
std::optional<int> WholeNumberForField(const QString& text) {
  const std::optional<int> n = WholeNumberOfText(text);
  if (!n || *n > std::numeric_limits<Field>::max()) return std::nullopt;
  return n;
}

QString MaskRoundedText(double value) { return QString::number(inear(value)); }
QString MaskGeneralText(double value) { return QString::number(value, 'g', 6); }

// The rows of a form, top to bottom.
QVBoxLayout* MaskFormColumn(QWidget* window) {
  auto* column = new QVBoxLayout(window);
  column->setObjectName("verticalLayout");
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(4);
  return column;
}

// The rows share the room left between them evenly.
QHBoxLayout* AddMaskFormRow(QVBoxLayout* column) {
  if (column->count() > 0) column->addStretch();
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  column->addLayout(row);
  return row;
}

template <class Widget>
Widget* AddMaskFormWidget(QHBoxLayout* row, QWidget* window, const char* name, const QString& text) {
  auto* widget = new Widget(text, window);
  widget->setObjectName(QString::fromLatin1(name));
  row->addWidget(widget);
  return widget;
}

QLabel* AddMaskFormLabel(QHBoxLayout* row, QWidget* window, const char* name, const char* text) {
  QLabel* label = AddMaskFormWidget<QLabel>(row, window, name, QString::fromLatin1(text));
  LetTrailingBlanksShrink(label);
  return label;
}

QLineEdit* AddMaskFormField(QHBoxLayout* row, QWidget* window, const char* name, const char* text, int maximumWidth) {
  QLineEdit* field = AddMaskFormWidget<QLineEdit>(row, window, name, QString::fromLatin1(text));
  field->setMaximumWidth(maximumWidth);
  return field;
}

// A 12 x 12 raised swatch of the colour in which the mask draws a vector.
void AddMaskColorBox(QHBoxLayout* row, QWidget* window, const char* name, const TRGBColor& color) {
  auto* box = new TFrame(window);
  box->setObjectName(QString::fromLatin1(name));
  box->setFixedSize(12, 12);
  box->setFrameShape(QFrame::StyledPanel);
  box->setFrameShadow(QFrame::Raised);
  box->fillColor = color;
  row->addWidget(box);
}

void SetMaskFormSize(QWidget* window, const char* name, const char* title, QSize least, QSize most) {
  window->setObjectName(QString::fromLatin1(name));
  window->setWindowTitle(QString::fromLatin1(title));
  window->resize(least);
  window->setMinimumSize(least);
  window->setMaximumSize(most);
  SetFormFontSize(window, kMaskFormFont);
}

} // namespace

// ---- shared part ------------------------------------------------------------------------------

TMaskPropertyWindow::TMaskPropertyWindow(TMask* mask, QWidget* parent) : TPropertyWindow(parent), mMask(mask) {
  setAttribute(Qt::WA_DeleteOnClose);
}

TMaskPropertyWindow::~TMaskPropertyWindow() { detach(); }

void TMaskPropertyWindow::detach() {
  if (mMask && mMask->propertyWindow == this) mMask->propertyWindow = nullptr;
  mMask = nullptr;
}

void TMaskPropertyWindow::closeEvent(QCloseEvent* event) {
  // The mask forgets the window at once: a request before the deferred
  // deletion makes a new one.
  detach();
  event->accept();
}

void TMaskPropertyWindow::ShowView() {
  // A window shown again may lie behind others.
  if (isVisible()) raise();
  show();
}

void TMaskPropertyWindow::announceChange() {
  if (mMask) mMask->SendMaskChanged();
}

void TMaskPropertyWindow::setOpaque(bool checked) {
  if (!mMask) return;
  mMask->opaque = checked ? 1 : 0;
  announceChange();
}

void TMaskPropertyWindow::setSoftEdge(bool checked) {
  if (!mMask) return;
  mMask->useSoftEdge = checked;
  announceChange();
}

void TMaskPropertyWindow::setEdgeWidth(const QString& text) {
  if (!mMask) return;
  int width = 0;
  if (!text.trimmed().isEmpty()) {
    const std::optional<int> n = WholeNumberOfText(text);
    if (!n) return;
    width = std::max(0, *n);
  }
  mMask->SetEdgeWidth(width);
  if (width < 1) mMask->useSoftEdge = false;
  if (mUseSoftEdge) mUseSoftEdge->setChecked(mMask->useSoftEdge);
  announceChange();
}

void TMaskPropertyWindow::addOpaqueAndSoftEdgeRows(QVBoxLayout* column) {
  mOpaque = AddMaskFormWidget<QCheckBox>(AddMaskFormRow(column), this, "opaque", "Opaque mask");
  QHBoxLayout* edge = AddMaskFormRow(column);
  mUseSoftEdge = AddMaskFormWidget<QCheckBox>(edge, this, "useSoftEdge", "Use soft edge of width");
  mEdgeWidth = AddMaskFormField(edge, this, "edgeWidth", "0", kMaskRadiusFieldWidth);
  AddMaskFormLabel(edge, this, "label_3", "Pixels");
  edge->addStretch();
}

// ---- spot mask --------------------------------------------------------------------------------

TEditSpotMaskOptionsWindow::TEditSpotMaskOptionsWindow(TSpotMask* mask, QWidget* parent)
    : TMaskPropertyWindow(mask, parent), mSpot(mask) {
  SetMaskFormSize(this, "TEditSpotMaskOptionsWindow", "Spot Mask Properties", QSize(237, 128), QSize(250, 128));
  QVBoxLayout* column = MaskFormColumn(this);
  addOpaqueAndSoftEdgeRows(column);
  QHBoxLayout* radius = AddMaskFormRow(column);
  AddMaskFormLabel(radius, this, "label_2", "Spot Radius");
  mSpotRadius = AddMaskFormField(radius, this, "spotRadius", "0", kMaskRadiusFieldWidth);
  AddMaskFormLabel(radius, this, "label", "Pixels");
  radius->addStretch();
  mOneSided = AddMaskFormWidget<QCheckBox>(AddMaskFormRow(column), this, "oneSided", "One Sided Mask");
  setTabOrder(mSpotRadius, mEdgeWidth);
  setTabOrder(mEdgeWidth, mOpaque);
  setTabOrder(mOpaque, mUseSoftEdge);
  setTabOrder(mUseSoftEdge, mOneSided);

  mOpaque->setChecked(mask->opaque == 1);
  mUseSoftEdge->setChecked(mask->useSoftEdge);
  mEdgeWidth->setText(QString::number(mask->edgeWidth));
  mSpotRadius->setText(MaskRoundedText(mask->radius));
  mOneSided->setChecked(mask->oneSided);

  connect(mSpotRadius, &QLineEdit::textEdited, this, &TEditSpotMaskOptionsWindow::spotRadiusEdited);
  connect(mOneSided, &QCheckBox::clicked, this, &TEditSpotMaskOptionsWindow::oneSidedChanged);
  connect(mOpaque, &QCheckBox::clicked, this, &TEditSpotMaskOptionsWindow::opaqueChanged);
  connect(mUseSoftEdge, &QCheckBox::clicked, this, &TEditSpotMaskOptionsWindow::useSoftEdgeChanged);
  connect(mEdgeWidth, &QLineEdit::textEdited, this, &TEditSpotMaskOptionsWindow::edgeWidthEdited);
}

void TEditSpotMaskOptionsWindow::Update() {
  if (mMask) mSpotRadius->setText(MaskRoundedText(mSpot->radius));
  update();
}

void TEditSpotMaskOptionsWindow::spotRadiusEdited(const QString& text) {
  const std::optional<int> n = WholeNumberOfText(text);
  if (!mMask || !n || *n < 1) return;
  mSpot->radius = float(*n);
  announceChange();
}

void TEditSpotMaskOptionsWindow::oneSidedChanged(bool checked) {
  if (!mMask) return;
  mSpot->oneSided = checked;
  announceChange();
}

void TEditSpotMaskOptionsWindow::opaqueChanged(bool checked) { setOpaque(checked); }
void TEditSpotMaskOptionsWindow::useSoftEdgeChanged(bool checked) { setSoftEdge(checked); }
void TEditSpotMaskOptionsWindow::edgeWidthEdited(const QString& text) { setEdgeWidth(text); }

// ---- line mask --------------------------------------------------------------------------------

TEditLineMaskOptionsWindow::TEditLineMaskOptionsWindow(TLineMask* mask, QWidget* parent)
    : TMaskPropertyWindow(mask, parent), mLine(mask) {
  SetMaskFormSize(this, "TEditLineMaskOptionsWindow", "Line Mask Properties", QSize(255, 140), QSize(255, 140));
  QVBoxLayout* column = MaskFormColumn(this);
  mOpaque = AddMaskFormWidget<QCheckBox>(AddMaskFormRow(column), this, "opaque", "Opaque mask");
  QHBoxLayout* width = AddMaskFormRow(column);
  AddMaskFormLabel(width, this, "label_2", "Line Width     ");
  mLineWidth = AddMaskFormField(width, this, "lineWidth", "0", kMaskLengthFieldWidth);
  AddMaskFormLabel(width, this, "label", "Pixels");
  width->addStretch();
  QHBoxLayout* count = AddMaskFormRow(column);
  AddMaskColorBox(count, this, "colorU", RGBred);
  AddMaskFormLabel(count, this, "label_9", "Number of lattice vectors");
  mCount = AddMaskFormField(count, this, "numLatticeVectorsV", "1", kMaskCountFieldWidth);
  mCount->setFixedWidth(kMaskCountFieldWidth);
  count->addStretch();
  QHBoxLayout* distance = AddMaskFormRow(column);
  AddMaskFormLabel(distance, this, "label_4", "Line Distance  ");
  mLineDistance = AddMaskFormField(distance, this, "lineDistance", "0", kMaskLengthFieldWidth);
  distance->addStretch();
  setTabOrder(mCount, mLineDistance);
  setTabOrder(mLineDistance, mLineWidth);
  setTabOrder(mLineWidth, mOpaque);

  mOpaque->setChecked(mask->opaque == 1);
  mLineWidth->setText(MaskRoundedText(mask->lineWidth));
  mCount->setText(QString::number(mask->numLatticeVectors));
  mLineDistance->setText(MaskRoundedText(mask->lineDistance));

  connect(mCount, &QLineEdit::textEdited, this, &TEditLineMaskOptionsWindow::numLaticeVectorsVEdited);
  connect(mLineDistance, &QLineEdit::textEdited, this, &TEditLineMaskOptionsWindow::lineDistanceEdited);
  connect(mLineWidth, &QLineEdit::textEdited, this, &TEditLineMaskOptionsWindow::lineWidthEdited);
  connect(mOpaque, &QCheckBox::clicked, this, &TEditLineMaskOptionsWindow::opaqueChanged);
}

void TEditLineMaskOptionsWindow::Update() {
  if (mMask) {
    mOpaque->setChecked(mMask->opaque == 1);
    mLineDistance->setText(MaskGeneralText(mLine->lineDistance));
    mLineWidth->setText(MaskGeneralText(mLine->lineWidth));
    mCount->setText(QString::number(mLine->numLatticeVectors));
  }
  update();
}

void TEditLineMaskOptionsWindow::numLaticeVectorsVEdited(const QString& text) {
  using Count = decltype(mLine->numLatticeVectors);
  const std::optional<int> n = WholeNumberForField<Count>(text);
  if (!mMask || !n || *n < 1) return;
  mLine->numLatticeVectors = Count(*n);
  const double length = std::hypot(double(mLine->latticeVector.x), double(mLine->latticeVector.y));
  mLine->lineDistance = float(length / *n);
  announceChange();
}

void TEditLineMaskOptionsWindow::lineDistanceEdited(const QString& text) {
  const std::optional<int> n = WholeNumberOfText(text);
  if (!mMask || !n || *n < 0) return;
  mLine->lineDistance = float(*n);
  announceChange();
}

void TEditLineMaskOptionsWindow::lineWidthEdited(const QString& text) {
  const std::optional<int> n = WholeNumberOfText(text);
  if (!mMask || !n || *n < 0) return;
  mLine->lineWidth = float(*n);
  announceChange();
}

void TEditLineMaskOptionsWindow::opaqueChanged(bool checked) { setOpaque(checked); }

// ---- lattice mask -----------------------------------------------------------------------------

TEditLatticeMaskOptionsWindow::TEditLatticeMaskOptionsWindow(TLatticeMask* mask, QWidget* parent)
    : TMaskPropertyWindow(mask, parent), mLattice(mask) {
  SetMaskFormSize(this, "TEditLatticeMaskOptionsWindow", "Lattice Mask Properties", QSize(273, 200), QSize(273, 200));
  QVBoxLayout* column = MaskFormColumn(this);
  addOpaqueAndSoftEdgeRows(column);
  mEdgeWidth->setMaximumWidth(41);
  QHBoxLayout* radius = AddMaskFormRow(column);
  AddMaskFormLabel(radius, this, "label_2", "Spot Radius");
  mSpotRadius = AddMaskFormField(radius, this, "spotRadius", "0", kMaskLengthFieldWidth);
  AddMaskFormLabel(radius, this, "label", "Pixels");
  radius->addStretch();
  QHBoxLayout* rowU = AddMaskFormRow(column);
  AddMaskColorBox(rowU, this, "colorU", RGBred);
  AddMaskFormLabel(rowU, this, "label_9", "Number of lattice vectors");
  mCountU = AddMaskFormField(rowU, this, "numLatticeVectorsU", "1", kMaskCountFieldWidth);
  mCountU->setFixedWidth(kMaskCountFieldWidth);
  rowU->addStretch();
  QHBoxLayout* rowV = AddMaskFormRow(column);
  AddMaskColorBox(rowV, this, "colorV", RGBblue);
  AddMaskFormLabel(rowV, this, "label_15", "Number of lattice vectors");
  mCountV = AddMaskFormField(rowV, this, "numLatticeVectorsV", "1", kMaskCountFieldWidth);
  mCountV->setFixedWidth(kMaskCountFieldWidth);
  rowV->addStretch();
  auto* line = new QFrame(this);
  line->setObjectName("line");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  AddMaskFormRow(column)->addWidget(line);
  auto* refine = AddMaskFormWidget<QPushButton>(AddMaskFormRow(column), this, "refine", "Refine Lattice");
  setTabOrder(mCountU, mCountV);
  setTabOrder(mCountV, mEdgeWidth);
  setTabOrder(mEdgeWidth, mSpotRadius);
  setTabOrder(mSpotRadius, mUseSoftEdge);
  setTabOrder(mUseSoftEdge, mOpaque);

  mOpaque->setChecked(mask->opaque == 1);
  mUseSoftEdge->setChecked(mask->useSoftEdge);
  mEdgeWidth->setText(QString::number(mask->edgeWidth));
  mSpotRadius->setText(MaskRoundedText(mask->spotRadius));
  mCountU->setText(QString::number(mask->numLatticeVectorsU));
  mCountV->setText(QString::number(mask->numLatticeVectorsV));

  ConnectClick(refine, this, &TEditLatticeMaskOptionsWindow::refineMask);
  connect(mSpotRadius, &QLineEdit::textEdited, this, &TEditLatticeMaskOptionsWindow::spotRadiusEdited);
  connect(mCountU, &QLineEdit::textEdited, this, &TEditLatticeMaskOptionsWindow::numLaticeVectorsUEdited);
  connect(mCountV, &QLineEdit::textEdited, this, &TEditLatticeMaskOptionsWindow::numLaticeVectorsVEdited);
  connect(mEdgeWidth, &QLineEdit::textEdited, this, &TEditLatticeMaskOptionsWindow::edgeWidthEdited);
  connect(mOpaque, &QCheckBox::clicked, this, &TEditLatticeMaskOptionsWindow::opaqueChanged);
  connect(mUseSoftEdge, &QCheckBox::clicked, this, &TEditLatticeMaskOptionsWindow::useSoftEdgeChanged);
}

void TEditLatticeMaskOptionsWindow::Update() {
  if (mMask) {
    mSpotRadius->setText(MaskRoundedText(mLattice->spotRadius));
    mCountU->setText(QString::number(mLattice->numLatticeVectorsU));
    mCountV->setText(QString::number(mLattice->numLatticeVectorsV));
  }
  update();
}

void TEditLatticeMaskOptionsWindow::refineMask() {
  if (mMask) mLattice->Refine();
}

void TEditLatticeMaskOptionsWindow::spotRadiusEdited(const QString& text) {
  const std::optional<int> n = WholeNumberOfText(text);
  if (!mMask || !n || *n < 1) return;
  mLattice->spotRadius = float(*n);
  announceChange();
}

void TEditLatticeMaskOptionsWindow::numLaticeVectorsUEdited(const QString& text) {
  // A count below 1 has no lattice step; it is refused like unreadable text.
  const std::optional<int> n = WholeNumberForField<int16_t>(text);
  if (!mMask || !n || *n < 1) return;
  mLattice->SetCounts(*n, mLattice->numLatticeVectorsV);
  announceChange();
}

void TEditLatticeMaskOptionsWindow::numLaticeVectorsVEdited(const QString& text) {
  const std::optional<int> n = WholeNumberForField<int16_t>(text);
  if (!mMask || !n || *n < 1) return;
  mLattice->SetCounts(mLattice->numLatticeVectorsU, *n);
  announceChange();
}

void TEditLatticeMaskOptionsWindow::edgeWidthEdited(const QString& text) { setEdgeWidth(text); }
void TEditLatticeMaskOptionsWindow::opaqueChanged(bool checked) { setOpaque(checked); }
void TEditLatticeMaskOptionsWindow::useSoftEdgeChanged(bool checked) { setSoftEdge(checked); }

// ---- circle (annular) mask -------------------------------------------------------------------

TEditCircleMaskOptionsWindow::TEditCircleMaskOptionsWindow(TCircleMask* mask, QWidget* parent)
    : TMaskPropertyWindow(mask, parent), mCircle(mask) {
  SetMaskFormSize(this, "TEditCircleMaskOptionsWindow", "Annular Mask Properties", QSize(243, 136), QSize(243, 136));
  QVBoxLayout* column = MaskFormColumn(this);
  addOpaqueAndSoftEdgeRows(column);
  QHBoxLayout* inner = AddMaskFormRow(column);
  AddMaskFormLabel(inner, this, "label_9", "Inner Radius     ");
  mInnerRadius = AddMaskFormField(inner, this, "innerRadius", "0", kMaskCountFieldWidth);
  mInnerRadius->setMinimumWidth(26);
  AddMaskFormLabel(inner, this, "label_4", "   Pixels");
  inner->addStretch();
  QHBoxLayout* outer = AddMaskFormRow(column);
  AddMaskFormLabel(outer, this, "label_15", "Outer Radius    ");
  mOuterRadius = AddMaskFormField(outer, this, "outerRadius", "10", kMaskCountFieldWidth);
  mOuterRadius->setMinimumWidth(26);
  AddMaskFormLabel(outer, this, "label_5", "   Pixels");
  outer->addStretch();
  setTabOrder(mInnerRadius, mOuterRadius);
  setTabOrder(mOuterRadius, mEdgeWidth);
  setTabOrder(mEdgeWidth, mOpaque);
  setTabOrder(mOpaque, mUseSoftEdge);

  mOpaque->setChecked(mask->opaque == 1);
  mUseSoftEdge->setChecked(mask->useSoftEdge);
  mEdgeWidth->setText(QString::number(mask->edgeWidth));
  mInnerRadius->setText(MaskRoundedText(mask->innerRadius));
  mOuterRadius->setText(MaskRoundedText(mask->outerRadius));

  connect(mOpaque, &QCheckBox::clicked, this, &TEditCircleMaskOptionsWindow::opaqueChanged);
  connect(mUseSoftEdge, &QCheckBox::clicked, this, &TEditCircleMaskOptionsWindow::useSoftEdgeChanged);
  connect(mInnerRadius, &QLineEdit::textEdited, this, &TEditCircleMaskOptionsWindow::innerRadiusEdited);
  connect(mOuterRadius, &QLineEdit::textEdited, this, &TEditCircleMaskOptionsWindow::outerRadiusEdited);
  connect(mEdgeWidth, &QLineEdit::textEdited, this, &TEditCircleMaskOptionsWindow::edgeWidthEdited);
}

void TEditCircleMaskOptionsWindow::Update() {
  if (!mMask) return;
  mInnerRadius->setText(MaskRoundedText(mCircle->innerRadius));
  mOuterRadius->setText(MaskRoundedText(mCircle->outerRadius));
}

void TEditCircleMaskOptionsWindow::innerRadiusEdited(const QString& text) {
  const std::optional<int> n = WholeNumberOfText(text);
  if (!mMask || !n || *n < 0 || !(float(*n) < mCircle->outerRadius)) return;
  mCircle->innerRadius = float(*n);
  announceChange();
}

void TEditCircleMaskOptionsWindow::outerRadiusEdited(const QString& text) {
  const std::optional<int> n = WholeNumberOfText(text);
  if (!mMask || !n || !(float(*n) > mCircle->innerRadius)) return;
  mCircle->outerRadius = float(*n);
  announceChange();
}

void TEditCircleMaskOptionsWindow::opaqueChanged(bool checked) { setOpaque(checked); }
void TEditCircleMaskOptionsWindow::useSoftEdgeChanged(bool checked) { setSoftEdge(checked); }
void TEditCircleMaskOptionsWindow::edgeWidthEdited(const QString& text) { setEdgeWidth(text); }

// ---- wedge mask -------------------------------------------------------------------------------

TEditWedgeMaskOptionsWindow::TEditWedgeMaskOptionsWindow(TWedgeMask* mask, QWidget* parent)
    : TMaskPropertyWindow(mask, parent) {
  SetMaskFormSize(this, "TEditWedgeMaskOptionsWindow", "Wedge Mask Properties", QSize(150, 40), QSize(150, 40));
  QVBoxLayout* column = MaskFormColumn(this);
  mOpaque = AddMaskFormWidget<QCheckBox>(AddMaskFormRow(column), this, "opaque", "Opaque mask");
  mOpaque->setChecked(mask->opaque == 1);
  connect(mOpaque, &QCheckBox::clicked, this, &TEditWedgeMaskOptionsWindow::opaqueChanged);
}

void TEditWedgeMaskOptionsWindow::opaqueChanged(bool checked) { setOpaque(checked); }

// ---- making and installing ---------------------------------------------------------------------

TMaskPropertyWindow* MakeMaskOptionWindow(TMask* mask) {
  if (!mask) return nullptr;
  if (auto* spot = dynamic_cast<TSpotMask*>(mask)) return new TEditSpotMaskOptionsWindow(spot);
  if (auto* circle = dynamic_cast<TCircleMask*>(mask)) return new TEditCircleMaskOptionsWindow(circle);
  if (auto* wedge = dynamic_cast<TWedgeMask*>(mask)) return new TEditWedgeMaskOptionsWindow(wedge);
  if (auto* line = dynamic_cast<TLineMask*>(mask)) return new TEditLineMaskOptionsWindow(line);
  if (auto* lattice = dynamic_cast<TLatticeMask*>(mask)) return new TEditLatticeMaskOptionsWindow(lattice);
  return nullptr;
}

void InstallMaskOptionWindows() {
  SetMaskOptionWindowMaker([](TMask* mask) -> TMaskOptionView* { return MakeMaskOptionWindow(mask); });
}

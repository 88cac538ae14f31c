#include "gui/TToolWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QSignalMapper>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"

namespace {

struct ToolButtonForm {
  const char* objectName;
  const char* picture; // ":/Images/<picture>.png" and its checked look "<picture>2.png"
  int tool;
  int row;
};

// The buttons in the palette's three rows.
constexpr ToolButtonForm kButtons[15] = {
    {"pointerButton", "pointer", kPointerTool, 0},
    {"handToolButton", "HandTool", kHandTool, 0},
    {"selectionRectButton", "rectselection", kRectSelectionTool, 0},
    {"selectionOvalButton", "ovalselection", kOvalSelectionTool, 0},
    {"selectionPolygonButton", "polyselection", kPolygonSelectionTool, 0},
    {"zoomButton", "magnifyingGlass", kZoomTool, 1},
    {"lineToolButton", "LineTool", kLineTool, 1},
    {"rulerButton", "ruler", kRulerTool, 1},
    {"latticeToolButton", "LatticeTool", kLatticeTool, 1},
    {"lineTraceToolButton", "LineTrace", kLineTraceTool, 1},
    {"spotMaskButton", "SpotMaskTool", kSpotMaskTool, 2},
    {"latticeMaskButton", "LatticeMaskTool", kLatticeMaskTool, 2},
    {"annularMaskButton", "CircularMaskTool", kAnnularMaskTool, 2},
    {"wedgeMaskButton", "WedgeTool", kWedgeMaskTool, 2},
    {"lineMaskButton", "WedgeMask", kLineMaskTool, 2},
};

QIcon TwoLookIcon(const QString& picture) {
  QIcon icon;
  icon.addFile(":/Images/" + picture + ".png", QSize(32, 32), QIcon::Normal, QIcon::Off);
  icon.addFile(":/Images/" + picture + "2.png", QSize(32, 32), QIcon::Normal, QIcon::On);
  icon.addFile(":/Images/" + picture + "2.png", QSize(32, 32), QIcon::Selected, QIcon::On);
  return icon;
}

TToolWindow* Palette() { return qobject_cast<TToolWindow*>(gToolWindow); }

} // namespace

TToolWindow::TToolWindow(QWidget* parent) : QWidget(parent) {
  buildForm();
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  mRotateIcon = TwoLookIcon("rotate");
  mLineTraceIcon = TwoLookIcon("LineTrace");
  setGeometry(QRect(QPoint(2, 38), QPoint(153, 143)));

  // Clicks go through the mapper to their tool id, in this order.
  mMapper = new QSignalMapper(this);
  for (int i = 0; i < 15; ++i) {
    QToolButton* button = mButtons[i];
    connect(button, &QToolButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
    mMapper->setMapping(button, kButtons[i].tool);
  }
  connect(mMapper, &QSignalMapper::mappedInt, this, &TToolWindow::clickedEvent);
  connect(this, &TToolWindow::clicked, this, &TToolWindow::selectTool);

  mCurrentTool = kPointerTool;
  mCurrentButton = mButtons[0];
  mButtons[0]->setChecked(true);
  mButtons[0]->setFocus();
  // The palette hides with the application.
  setAttribute(Qt::WA_MacAlwaysShowToolWindow, false);
  gToolWindow = this;
  SetCurrentToolHolder(this);
}

TToolWindow::~TToolWindow() {
  if (gToolWindow == this) gToolWindow = nullptr;
  if (GetCurrentToolHolder() == this) SetCurrentToolHolder(nullptr);
}

void TToolWindow::buildForm() {
  setObjectName("TToolWindow");
  setWindowTitle("Tools");
  setFixedSize(152, 100);
  auto* container = new QWidget(this);
  container->setObjectName("layoutWidget");
  container->setGeometry(0, 2, 152, 100);
  auto* column = new QVBoxLayout(container);
  column->setObjectName("verticalLayout");
  column->setContentsMargins(0, 0, 0, 0);
  // Five 30-pixel buttons fill the 152-pixel palette only without the
  // style's spacing (which pushed the fifth column and the third row out).
  column->setSpacing(0);
  QHBoxLayout* rows[3];
  const char* rowNames[3] = {"horizontalLayout", "horizontalLayout_2", "horizontalLayout_3"};
  for (int r = 0; r < 3; ++r) {
    rows[r] = new QHBoxLayout();
    rows[r]->setObjectName(rowNames[r]);
    rows[r]->setSpacing(0);
    column->addLayout(rows[r]);
  }
  for (int i = 0; i < 15; ++i) {
    const ToolButtonForm& form = kButtons[i];
    auto* button = new QToolButton(container);
    button->setObjectName(form.objectName);
    button->setFixedSize(30, 30);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setIconSize(QSize(32, 32));
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(TwoLookIcon(form.picture));
    if (form.tool == kPointerTool) button->setText("P");
    if (form.tool == kPolygonSelectionTool) button->setText("SP");
    rows[form.row]->addWidget(button);
    mButtons[i] = button;
  }
}

QAbstractButton* TToolWindow::ButtonForTool(int tool) const {
  for (int i = 0; i < 15; ++i)
    if (kButtons[i].tool == tool) return mButtons[i];
  return nullptr;
}

void TToolWindow::SetToolAvailable(int tool, bool available) {
  if (QAbstractButton* button = ButtonForTool(tool)) button->setEnabled(available);
}

void TToolWindow::setLineTraceIcon() { mButtons[9]->setIcon(mLineTraceIcon); }
void TToolWindow::setRotateIcon() { mButtons[9]->setIcon(mRotateIcon); }

void TToolWindow::setVisible(bool visible) {
  Qt::WindowFlags flags = windowFlags();
  flags &= ~Qt::WindowMaximizeButtonHint;
  flags &= ~Qt::WindowCloseButtonHint;
  flags &= ~Qt::WindowMinimizeButtonHint;
  if (flags != windowFlags()) setWindowFlags(flags);
  QWidget::setVisible(visible);
}

void TToolWindow::clickedEvent(int tool) { Q_EMIT clicked(tool); }

void TToolWindow::selectTool(int tool) {
  if (tool == kRotateTool) tool = kLineTraceTool;
  if (tool == mCurrentTool) {
    if (mCurrentButton) mCurrentButton->setChecked(true);
    return;
  }
  if (mCurrentButton) {
    // Auto-exclusive buttons refuse to uncheck the checked one by hand; the
    // exclusivity is lifted for the moment so that a tool without a button
    // leaves the palette with none checked.
    mCurrentButton->setAutoExclusive(false);
    mCurrentButton->setChecked(false);
    mCurrentButton->setAutoExclusive(true);
  }
  mCurrentTool = tool;
  mCurrentButton = qobject_cast<QAbstractButton*>(mMapper->mapping(tool));
  if (mCurrentButton) mCurrentButton->setChecked(true);
  SetCursor(tool);
}

void TToolWindow::closeEvent(QCloseEvent* event) {
  if (gIsQuitting) event->accept();
  else event->ignore();
}

void setLineTraceIcon() {
  if (Palette()) Palette()->setLineTraceIcon();
}

void setRotateIcon() {
  if (Palette()) Palette()->setRotateIcon();
}

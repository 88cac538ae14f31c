#include "analysis/ui/TRunningChiSquareWindow.h"

#include <QAction>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"

TChiSquareGraphWidget::TChiSquareGraphWidget(QWidget* parent) : TGraphWidget(parent) {}

void TChiSquareGraphWidget::SetDrawFrame(bool on) { mDrawFrame = on; }

void TChiSquareGraphWidget::SetMessage(const QString& message) {
  mMessage = message;
  update();
}

void TChiSquareGraphWidget::setFinished() {
  mFinished = true;
  setMouseTracking(true);
  const int n = int(mRunningPoints.size());
  if (n < 3) return;
  std::vector<float> values(static_cast<size_t>(n));
  auto* data = new TArray(n, 2, RealArraySpace);
  for (int i = 0; i < n; ++i) {
    const QPointF& p = mRunningPoints[i];
    data->data[i] = float(p.x());
    data->data[n + i] = float(p.y());
    values[size_t(i)] = float(p.y());
  }
  delete mData;
  mData = data;
  delete mImage;
  mImage = new TImage(n, 1, values.data(), 90.0f, FloatData);
  LinkImage(mImage);
}

QPoint TChiSquareGraphWidget::MessagePosition() const {
  return {width() / 2 - 2 * int(mMessage.size()) - 60, height() / 2 + 10};
}

void TChiSquareGraphWidget::paintEvent(QPaintEvent* event) {
  if (mPointCount > 1) {
    TGraphWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  if (!mMessage.isEmpty()) painter.drawText(MessagePosition(), mMessage);
}

TRunningChiSquareWindow::TRunningChiSquareWindow(QWidget* /*parent*/) : TWindow(nullptr) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("TRunningChiSquareWindow"));
  resize(400, 286);
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  mGraph = new TChiSquareGraphWidget(central);
  mGraph->setObjectName(QStringLiteral("graphWidget"));
  mGraph->setGeometry(11, 7, 379, 216);
  mGraph->setTabletTracking(true);
  mGraph->setFocusPolicy(Qt::StrongFocus);
  mStop = new QPushButton(tr("Stop Reconstruction"), central);
  mStop->setObjectName(QStringLiteral("stop"));
  mStop->setGeometry(224, 238, 169, 32);
  setCentralWidget(central);
  setUnifiedTitleAndToolBarOnMac(true);

  mGraph->SetDrawFrame(true);
  mGraph->mZoomEnabled = true;
  mGraph->setMouseTracking(true);
  mStopRect = mStop->geometry();
  mStopWidth = mStopRect.width();
  mStopHeight = mStopRect.height();
  layOut();
  SetWindowTitle(tr("Chi-Square vs Iteration"));
  SetupMenuCallBacks();
  connect(mStop, &QPushButton::clicked, this, &TRunningChiSquareWindow::stop);
}

TRunningChiSquareWindow::~TRunningChiSquareWindow() = default;

void TRunningChiSquareWindow::layOut() {
  const int w = width(), h = height();
  if (mGraph) mGraph->setGeometry(10, 10, w - 20, h - 55);
  mStopRect = QRect(w - 11 - mStopWidth, h - 6 - mStopHeight, mStopWidth, mStopHeight);
  if (mStop) mStop->setGeometry(mStopRect);
}

void TRunningChiSquareWindow::resizeEvent(QResizeEvent* event) {
  TWindow::resizeEvent(event);
  layOut();
}

void TRunningChiSquareWindow::postCurrentChiSquare(int iteration, float value) {
  mGraph->addGraphPoint(QPointF(iteration, value));
  mGraph->CountPoint();
}

void TRunningChiSquareWindow::setFinished() {
  mStop->setText(tr("Finished"));
  mStop->setEnabled(false);
  mGraph->setFinished();
}

void TRunningChiSquareWindow::stop() {
  gAbort = true;
  mStop->setText(tr("Stopped"));
  mStop->setEnabled(false);
}

void TRunningChiSquareWindow::doCommandSave() { mGraph->doCommandSave(); }
void TRunningChiSquareWindow::doCommandSaveAs() { mGraph->doCommandSaveAs(); }
void TRunningChiSquareWindow::doCommandCopy() { mGraph->doCommandCopy(); }
void TRunningChiSquareWindow::doCommandPaste() { mGraph->doCommandPaste(); }
void TRunningChiSquareWindow::doCommandPasteInto() { mGraph->doCommandPasteInto(); }

namespace {

void SetAction(const char* name, bool enabled) {
  if (QAction* action = gTheApp ? gTheApp->FindAction(name) : nullptr) action->setEnabled(enabled);
}

TObject* FirstClipboardObject() {
  return gClipBoard && gClipBoard->Objects() && gClipBoard->Count() > 0 ? gClipBoard->Objects()->GetListObject(0)
                                                                         : nullptr;
}

} // namespace

void TRunningChiSquareWindow::on_actionEditMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionEditMenuAboutToShow();
  if (!mGraph->IsFinished()) return;
  for (const char* name : {"actionUndo", "actionRedo", "actionCut", "actionDelete"}) SetAction(name, false);
  SetAction("actionCopy", true);
  SetAction("actionDuplicate", true);
  TObject* first = FirstClipboardObject();
  SetAction("actionPaste", first != nullptr);
  QAction* pasteInto = gTheApp ? gTheApp->FindAction("actionPasteInto") : nullptr;
  if (!pasteInto) return;
  if (!first) {
    pasteInto->setEnabled(false);
    return;
  }
  bool graph = false;
  if (first->GetType() == FourCharCode("imag")) {
    const int mode = static_cast<TImage*>(first)->mDisplayType;
    graph = mode == kDisplayLinePlot || mode == kDisplayArgandPlot || mode == kDisplayComplexLinePlot;
  }
  pasteInto->setText(graph ? tr("Paste Into Graph") : tr("Paste Into"));
  pasteInto->setEnabled(graph);
}

bool PostChiSquare(const QPointer<TRunningChiSquareWindow>& window, int iteration, float value) {
  if (window.isNull()) return false;
  window->postCurrentChiSquare(iteration, value);
  return true;
}

#include "display/view3d/ui/GraphContext.h"
#include "display/view3d/ui/TSurfaceDisplay.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <Q3DSurface>
#include <QSurface3DSeries>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "display/view3d/ui/SaveScreen.h"
#include "display/view3d/ui/TSurfaceWindow.h"
#include "gui/QuorinGlobals.h"
#include "gui/TWindowApplication.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"

TSurfaceDisplay::TSurfaceDisplay(TImage* image) : QMainWindow(nullptr), mImage(image) {
  mGraph = new Q3DSurface;
  if (GraphCanDraw(*mGraph)) {
    FillSurfaceGraph(mGraph, mImage);
    setCentralWidget(QWidget::createWindowContainer(mGraph, this));
  } else {
    delete mGraph;
    mGraph = nullptr;
    setCentralWidget(new QLabel(QStringLiteral("The surface plot needs OpenGL, which is not available here"), this));
  }
  setWindowTitle(SurfacePlotTitle(mImage ? mImage->GetName() : QString()));
  setGeometry(200, 200, 640, 480);
  // It is no document window, so it never becomes the application's front
  // window; it answers commands while it is the active one.
  if (gTheApp) gTheApp->AddListener(this);
}

TSurfaceDisplay::~TSurfaceDisplay() {
  if (gTheApp) gTheApp->RemoveListener(this);
  delete mImage;
}

bool TSurfaceDisplay::isFront() const { return QApplication::activeWindow() == this; }

QImage TSurfaceDisplay::qImage() {
  QWidget* container = centralWidget();
  if (!mGraph || !GraphCanDraw(*mGraph) || !container) return grab().toImage();
  container->repaint();
  return mGraph->renderToImage(0, container->size());
}

void TSurfaceDisplay::doCommandPrint() {
  PrintFrame(
      this, [this] { return mGraph && GraphCanDraw(*mGraph) ? mGraph->renderToImage(0, mGraph->size()) : grab().toImage(); },
      [this](const QImage&) { return size(); }, [](const QImage&, QSize size) { return QRect(QPoint(0, 0), size); });
}

void TSurfaceDisplay::doCommandCopy() {
  CopySurfaceToClipboards(mImage, mGraph && GraphCanDraw(*mGraph) ? mGraph->renderToImage(0, mGraph->size()) : grab().toImage());
}

void TSurfaceDisplay::DoCommand(unsigned long long id, bool* handled) {
  *handled = isFront() && handleCommand(static_cast<unsigned int>(id));
}

bool TSurfaceDisplay::handleCommand(unsigned int code) {
  void (*setter)(TImage*) = nullptr;
  switch (code) {
  case FourCharCode("gray"): setter = SetGrayScalePalette; break;
  case FourCharCode("blbd"): setter = SetBlackBodyPalette; break;
  case FourCharCode("rnbo"): setter = SetRainbowPalette; break;
  case FourCharCode("clos"): close(); return true;
  case FourCharCode("copy"): doCommandCopy(); return true;
  case FourCharCode("prnt"): doCommandPrint(); return true;
  default: return false;
  }
  if (mImage) {
    setter(mImage);
    if (mGraph && !mGraph->seriesList().isEmpty() && mImage->GetPalette())
      mGraph->seriesList().first()->setBaseGradient(SurfaceGradientOfPalette(*mImage->GetPalette()));
  }
  update();
  return true;
}

void TSurfaceDisplay::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  Report("Context Menu Activated\n");
}

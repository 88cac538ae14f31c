#include "display/view3d/ui/GraphContext.h"
#include "display/view3d/ui/TSurfaceWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <Q3DSurface>
#include <Q3DTheme>
#include <QSurface3DSeries>
#include <QValue3DAxis>

#include "core/drawing/Colors.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "display/view3d/SurfaceData.h"
#include "display/view3d/ui/SaveScreen.h"
#include "display/view3d/ui/TImage3DVolumeDisplayWindow.h"
#include "display/view3d/ui/TSurfaceSettingsDialog.h"
#include "gui/ImagePlots.h"
#include "gui/QuorinGlobals.h"
#include "gui/GuiMessageSink.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "gui/WindowTags.h"
#include "image/ImagePalette.h"
#include "image/SurfaceViewHooks.h"
#include "image/TImage.h"

namespace {

QAction* appAction(const char* name) { return gTheApp ? gTheApp->FindAction(name) : nullptr; }

void enableTicked(const char* name, bool on, bool tick) {
  if (QAction* action = appAction(name)) {
    action->setEnabled(on);
    if (action->isCheckable()) action->setChecked(tick);
  }
}

void setText(const char* name, const QString& text) {
  if (QAction* action = appAction(name)) action->setText(text);
}

QString cutTo255(const QString& text) {
  QByteArray bytes = text.toLatin1();
  if (bytes.size() > 255) bytes.truncate(255);
  return QString::fromLatin1(bytes);
}

} // namespace

QString SurfacePlotTitle(const QString& imageName) {
  static const QString prefix = QStringLiteral("Surface Plot of ");
  if (imageName.isEmpty()) return prefix + QStringLiteral("untitled");
  // A copy made for the plot is already named after its source.
  return imageName.startsWith(prefix) ? imageName : prefix + imageName;
}

QLinearGradient SurfaceGradientOfPalette(const TPalette& palette) {
  QLinearGradient gradient;
  QColor colour;
  const int n = palette.count;
  const float step = float(1.0 / double(n));
  for (int i = 0; i < n && i < 256; ++i) {
    PaletteColor entry = palette.entries[i];
    ConvertPaletteColorToQColor(&entry, &colour);
    gradient.setColorAt(float(i) * step, colour);
  }
  // QGradient keeps one stop per position: the stop at 1.0 is the last.
  QGradientStops stops = gradient.stops();
  stops.append({1.0, colour});
  gradient.setStops(stops);
  return gradient;
}

TSurfaceWindow::TSurfaceWindow(TImage* image) : TWindow(nullptr), mImage(image) {
  SetWindowType(FourCharCode("srfc"));
  if (mImage) mImage->SetWindow(this);
  mGraph = new Q3DSurface;
  if (GraphCanDraw(*mGraph)) {
    mContainer = QWidget::createWindowContainer(mGraph, this);
    mContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mContainer->setFocusPolicy(Qt::ClickFocus);
    buildSurface();
  } else {
    // Without OpenGL the toolkit's graph is unusable: say so in its place.
    delete mGraph;
    mGraph = nullptr;
    mContainer = new QLabel(QStringLiteral("The surface plot needs OpenGL, which is not available here"), this);
    static_cast<QLabel*>(mContainer)->setAlignment(Qt::AlignCenter);
    Report("Surface plot: no OpenGL context, the surface is not drawn\n");
  }
  setCentralWidget(mContainer);
  resize(640, 480);
  AssignWindowTag(mImage ? mImage->mWindowTag : -1);
  setTitleFromTag(SurfacePlotTitle(mImage ? mImage->GetName() : QString()));
  SetupMenuCallBacks();
}

TSurfaceWindow::~TSurfaceWindow() {
  if (mImage) {
    mImage->SetWindow(nullptr);
    delete mImage;
    mImage = nullptr;
  }
  delete mSettingsDialog;
}

void FillSurfaceGraph(Q3DSurface* graph, TImage* image) {
  auto* proxy = new QSurfaceDataProxy;
  auto* series = new QSurface3DSeries(proxy);
  int width = 0, height = 0;
  if (image) {
    width = image->Width();
    height = image->Height();
    // A complex image is drawn with its real parts.
    const SurfaceData data = MakeSurfaceData(*image, SurfaceComponent::RealPart, SurfaceRowOrder::TopRowAtBack);
    if (data.step > 1)
      Report(QString("Surface plot of %1 x %2 pixels: every %3th row and column is drawn\n").arg(width).arg(height).arg(data.step));
    proxy->resetArray(data.rows);
  }
  series->setItemLabelFormat(QStringLiteral("(@xLabel, @zLabel): @yLabel"));
  series->setDrawMode(QSurface3DSeries::DrawSurface);
  series->setFlatShadingEnabled(false);
  graph->axisX()->setLabelFormat("%.0f");
  graph->axisZ()->setLabelFormat("%.0f");
  // A single row or column is drawn one pixel deep.
  graph->axisX()->setRange(0.0f, float(std::max(1, width - 1)));
  graph->axisZ()->setRange(0.0f, float(std::max(1, height - 1)));
  graph->axisY()->setAutoAdjustRange(true);
  // The numbers of the floor's axes lie flat in the scene, edge-on to a
  // camera that looks along the floor: they turn towards the camera.
  for (QValue3DAxis* axis : {graph->axisX(), graph->axisY(), graph->axisZ()}) axis->setLabelAutoRotation(90.0f);
  graph->addSeries(series);
  graph->activeTheme()->setType(Q3DTheme::ThemeDigia);
  SetLegibleAxisLabels(*graph->activeTheme());
  series->setColorStyle(Q3DTheme::ColorStyleRangeGradient);
  if (image && image->GetPalette()) {
    series->setBaseGradient(SurfaceGradientOfPalette(*image->GetPalette()));
    graph->axisX()->setTitle("[COLUMN]");
    graph->axisZ()->setTitle("[ROW]");
    graph->axisY()->setTitle("Intensity");
    for (QValue3DAxis* axis : {graph->axisX(), graph->axisY(), graph->axisZ()}) axis->setTitleVisible(true);
  } else {
    QLinearGradient gradient;
    gradient.setColorAt(0.0, Qt::darkGreen);
    gradient.setColorAt(0.5, Qt::yellow);
    gradient.setColorAt(0.8, Qt::red);
    gradient.setColorAt(1.0, Qt::darkRed);
    series->setBaseGradient(gradient);
  }
}

void TSurfaceWindow::buildSurface() { FillSurfaceGraph(mGraph, mImage); }

void TSurfaceWindow::setPalette(TPalette* palette) {
  if (!palette || !mGraph || mGraph->seriesList().isEmpty()) return;
  mGraph->seriesList().first()->setBaseGradient(SurfaceGradientOfPalette(*palette));
}

// ---- tags -------------------------------------------------------------------------------------

void TSurfaceWindow::setTitleFromTag(const QString& namePart) {
  SetWindowTitle(cutTo255(QString::fromLatin1(GetWindowTag()) + QStringLiteral(" : ") + namePart));
}

void TSurfaceWindow::AssignWindowTag(int n) {
  // A surface window never shares a tag: a taken one gives the first free.
  n = ClaimImageWindowTag(n);
  if (n >= 0 && mImage) mImage->mWindowTag = int16_t(n);
}

void TSurfaceWindow::SetWindowTag(int n) {
  AssignWindowTag(n);
  const QString name = mImage && !mImage->GetName().isEmpty() && n >= 0 ? mImage->GetName() : QStringLiteral("untitled");
  setTitleFromTag(name);
}

// ---- commands and menus -----------------------------------------------------------------------

TSurfaceSettingsDialog* TSurfaceWindow::settingsDialog() {
  if (!mSettingsDialog) mSettingsDialog = new TSurfaceSettingsDialog(this);
  return mSettingsDialog;
}

void TSurfaceWindow::showSettingsDialog(const QPoint* globalPosition) {
  const bool made = mSettingsDialog == nullptr;
  TSurfaceSettingsDialog* dialog = settingsDialog();
  if (made && globalPosition) dialog->move(*globalPosition);
  dialog->show();
  dialog->raise();
}

void TSurfaceWindow::setDisplayLimits() { showSettingsDialog(nullptr); }

void TSurfaceWindow::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  const QPoint at = event->globalPos();
  showSettingsDialog(&at);
}

void TSurfaceWindow::applyPaletteCommand(void (*setter)(TImage*)) {
  if (gFrontWindow != this || !mImage) return;
  setter(mImage);
  setPalette(mImage->GetPalette());
  UpdateWindow();
}

void TSurfaceWindow::doSetGrayScalePalette() { applyPaletteCommand(SetGrayScalePalette); }
void TSurfaceWindow::doSetBlackBodyPalette() { applyPaletteCommand(SetBlackBodyPalette); }
void TSurfaceWindow::doSetRainbowPalette() { applyPaletteCommand(SetRainbowPalette); }

bool TSurfaceWindow::handleCommand(int code) {
  // Tables and line plots of a copy of the image; the window stays.
  if (bool handled; RunImageCopyCommand(static_cast<unsigned int>(code), mImage, frameGeometry(), handled))
    return handled;
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("Info"): setDisplayLimits(); return true;
  case FourCharCode("gray"): doSetGrayScalePalette(); return true;
  case FourCharCode("blbd"): doSetBlackBodyPalette(); return true;
  case FourCharCode("rnbo"): doSetRainbowPalette(); return true;
  // The Argand plot of a copy of the image.
  case FourCharCode("ARGN"):
    if (!mImage || !ArgandPlotPossible(*mImage)) return false;
    ShowArgandPlotOfCopy(*mImage);
    return true;
  // The window is its own surface plot.
  case FourCharCode("SURF"): return true;
  default: return TWindow::handleCommand(code);
  }
}

bool TSurfaceWindow::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  const bool complex = mImage && mImage->IsComplex();
  const int kind = mImage ? mImage->mPaletteType : 0;
  bool on = false, tick = false;
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("Info"): on = true; break;
  case FourCharCode("gray"): on = true; tick = kind == 1; break;
  case FourCharCode("blbd"): on = true; tick = kind == 5; break;
  case FourCharCode("rnbo"): on = true; tick = kind == 6; break;
  case FourCharCode("TBLE"): on = mImage != nullptr; break;
  case FourCharCode("LPLT"): on = mImage && LinePlotsPossible(*mImage); break;
  case FourCharCode("ARGN"): on = complex && ArgandPlotPossible(*mImage); break;
  case FourCharCode("rast"):
  case FourCharCode("tble"):
  case FourCharCode("lplt"): on = mImage != nullptr; break;
  case FourCharCode("argn"): on = complex; break;
  case FourCharCode("surf"): on = true; tick = true; break;
  case FourCharCode("SURF"): on = false; break;
  case FourCharCode("svwn"):
  case FourCharCode("prnt"):
  case FourCharCode("copy"): on = true; break;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
  if (enabled) *enabled = on;
  if (marked) *marked = tick;
  return true;
}

void TSurfaceWindow::SetupMenuCallBacks() { TWindow::SetupMenuCallBacks(); }

void TSurfaceWindow::on_actionFileMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionFileMenuAboutToShow();
  enableTicked("actionSaveWindow", true, false);
}

QImage TSurfaceWindow::qImage() {
  return mGraph && GraphCanDraw(*mGraph) ? mGraph->renderToImage(0, mGraph->size()) : grab().toImage();
}

void TSurfaceWindow::doCommandCopy() {
  CopySurfaceToClipboards(mImage, qImage());
}

void CopySurfaceToClipboards(TImage* image, const QImage& frame) {
  if (!gTheApp) return;
  // A copy of the image for the application's Paste, the picture for other
  // programs.
  gClipBoard->Clear();
  if (image)
    if (TObject* copy = image->Copy()) AddObjectToClipBoard(copy);
  AddImageToClipBoard(frame);
  if (QAction* paste = gTheApp->FindAction("actionPaste")) paste->setEnabled(true);
}

void TSurfaceWindow::doCommandPrint() {
  if (gFrontWindow != this) return;
  // Scaled by the window's size: a frame smaller than the window does not
  // fill the page.
  const bool printed = PrintFrame(
      this, [this] { return qImage(); }, [this](const QImage&) { return size(); },
      [](const QImage& frame, QSize) { return QRect(QPoint(0, 0), frame.size()); });
  if (!printed) return;
  if (mGraph) mGraph->requestUpdate();
  UpdateWindow();
}

void TSurfaceWindow::doCommandSaveScreen() {
  if (gFrontWindow != this) return;
  // The graph at the size of the whole window; without a graph, the note.
  SaveScreen(this, windowTitle(), [this] {
    return mGraph && GraphCanDraw(*mGraph) ? mGraph->renderToImage(0, size()) : grab().toImage();
  });
  if (mGraph) mGraph->requestUpdate();
  UpdateWindow();
}

void TSurfaceWindow::on_actionEditMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionEditMenuAboutToShow();
  setText("actionObject_Info", "Edit Display Limits...");
  enableTicked("actionObject_Info", true, false);
  enableTicked("actionCopy", true, false);
}

void TSurfaceWindow::on_actionViewMenuAboutToShow() {
  if (gFrontWindow != this) return;
  TWindow::on_actionViewMenuAboutToShow();
  const bool complex = mImage && mImage->IsComplex();
  SetSubmenuEnabled("menuView", "menuImage_Representation", true);
  SetSubmenuEnabled("menuView", "menuComplex_Display_Mode", false);
  SetSubmenuEnabled("menuView", "menuColor_Mode", true);
  enableTicked("actionCreateTable", true, false);
  enableTicked("actionCreateLine_Plot", true, false);
  setText("actionCreateLine_Plot", complex ? "Create Complex Line Plot(s) From Image" : "Create Line Plot(s) From Image");
  enableTicked("actionCreateArgand_Plot", complex, false);
  enableTicked("actionCreateSurfacePlot", false, false);
  enableTicked("actionViewAsRaster_Image", true, false);
  enableTicked("actionViewAsTable", true, false);
  enableTicked("actionViewAsLine_Plot", true, false);
  setText("actionViewAsLine_Plot", complex ? "Complex Line Plot(s)" : "Line Plot(s)");
  enableTicked("actionViewAsArgand_Plot", complex, false);
  enableTicked("actionViewAsSurfacePlot", true, true);
  on_actionDisplayTypeMenuAboutToShow();
}

void TSurfaceWindow::on_actionDisplayTypeMenuAboutToShow() {
  if (gFrontWindow != this) return;
  enableTicked("actionRaster_Image", mImage != nullptr, false);
  enableTicked("actionTable", true, false);
  enableTicked("actionLine_Plot", mImage != nullptr, false);
  enableTicked("actionArgand_Plot", false, false);
  enableTicked("actionSurface_Plot", false, true);
}

void TSurfaceWindow::on_actionColorModeMenuAboutToShow() {
  if (gFrontWindow != this) return;
  const int kind = mImage ? mImage->mPaletteType : 0;
  const std::pair<const char*, int> entries[] = {{"actionGrayscale", 1},         {"actionIndexed_Color", 2},
                                                 {"actionRGB", 3},               {"actionBlackbody_Pseudocolor", 5},
                                                 {"actionRainbow_Pseudocolor", 6}};
  for (const auto& [name, k] : entries) enableTicked(name, true, kind == k);
}

// ---- the image host ---------------------------------------------------------------------------

void TSurfaceWindow::ShowHostedImage(TImage* image) {
  if (image == mImage) return;
  if (mImage) {
    mImage->SetWindow(nullptr);
    delete mImage;
  }
  mImage = image;
  if (mImage) mImage->SetWindow(this);
  if (!mGraph) return;
  for (QSurface3DSeries* series : mGraph->seriesList()) {
    mGraph->removeSeries(series);
    delete series;
  }
  buildSurface();
}

void TSurfaceWindow::ReleaseImageAndClose() {
  if (mImage) mImage->SetWindow(nullptr);
  mImage = nullptr;
  close();
}

// ---- start-up ---------------------------------------------------------------------------------

void InstallSurfaceWindows() {
  SetVolumeViewOpener([](TImage3D* volume, TImageStack* stack) {
    if (volume) new TImage3DVolumeDisplayWindow(volume);
    else if (stack) new TImage3DVolumeDisplayWindow(stack);
  });
  SetSurfacePaletteSetter([](TObjectWindow* window, TPalette* palette) {
    if (auto* surface = dynamic_cast<TSurfaceWindow*>(window)) surface->setPalette(palette);
  });
  RegisterImageWindowMaker(kDisplaySurface, [](TImage* image) -> TObjectWindow* {
    auto* window = new TSurfaceWindow(image);
    window->show();
    return window;
  });
}

#pragma once
// The surface plot window: an image drawn as a 3-D surface (columns along x,
// rows along z, the pixel value as height), coloured by a gradient of the
// image's palette. Window kind 'srfc'; the window owns its image.

#include <QImage>

#include "gui/TWindow.h"
#include "image/ImageWindowHooks.h"

class Q3DSurface;
class QContextMenuEvent;
class TImage;
class TPalette;
class TSurfaceSettingsDialog;
class QLinearGradient;

class TSurfaceWindow : public TWindow, public TImageHost {
  Q_OBJECT

public:
  explicit TSurfaceWindow(TImage* image);
  ~TSurfaceWindow() override;

  // The graph; null when there is no OpenGL context to draw it with.
  Q3DSurface* graph() const { return mGraph; }
  TImage* image() const { return mImage; }
  // The settings dialog, made on first demand and kept.
  TSurfaceSettingsDialog* settingsDialog();

  void AssignWindowTag(int n) override;
  void SetWindowTag(int n) override;
  bool handleCommand(int code) override;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  void SetupMenuCallBacks() override;
  // Save Window: the graph at the window's size as a picture file.
  void doCommandSaveScreen() override;
  // Copy: a copy of the image on the application clipboard, the graph's
  // picture on the system clipboard; Paste is enabled.
  void doCommandCopy() override;
  // Print: the graph's frame on one page.
  void doCommandPrint() override;
  // The graph's current frame at its own size (the note without a graph).
  QImage qImage();

  // The series' gradient from the palette: one stop per colour at i / n and a
  // last one at 1.0 repeating the last colour. Nothing for a null palette.
  void setPalette(TPalette* palette);

  // TImageHost
  void ShowHostedImage(TImage* image) override;
  void ReleaseImageAndClose() override;
  TImage* HostedImage() const override { return mImage; }

public Q_SLOTS:
  void on_actionFileMenuAboutToShow() override;
  void on_actionEditMenuAboutToShow() override;
  void on_actionViewMenuAboutToShow() override;
  void on_actionDisplayTypeMenuAboutToShow();
  void on_actionColorModeMenuAboutToShow() override;
  void doSetGrayScalePalette();
  void doSetBlackBodyPalette();
  void doSetRainbowPalette();
  void setDisplayLimits();

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void buildSurface();
  void applyPaletteCommand(void (*setter)(TImage*));
  void setTitleFromTag(const QString& namePart);
  void showSettingsDialog(const QPoint* globalPosition);

  TImage* mImage = nullptr;
  Q3DSurface* mGraph = nullptr;
  QWidget* mContainer = nullptr;
  TSurfaceSettingsDialog* mSettingsDialog = nullptr;
};

// Fills the graph with the surface of the image (null: an empty plot): the
// series, the axes, the theme and the palette's gradient.
void FillSurfaceGraph(Q3DSurface* graph, TImage* image);

// "Surface Plot of " and the image's name ("untitled" when it has none),
// the name alone when it already begins so.
QString SurfacePlotTitle(const QString& imageName);

// The gradient of a palette as the surface window colours with it.
QLinearGradient SurfaceGradientOfPalette(const TPalette& palette);

// Makes images shown in the surface display type open surface windows, and
// the volume entries of stacks and volumes open the volume view; scripts
// recolour surface windows through SurfaceViewHooks.h.
void InstallSurfaceWindows();
// Copy of a surface plot: a copy of the image on the application clipboard,
// the frame on the system clipboard, and Paste enabled.
void CopySurfaceToClipboards(TImage* image, const QImage& frame);

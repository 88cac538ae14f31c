#pragma once
// TDiffractionWindow ('DfrW'): the document window of one diffraction
// pattern (a SAD, ring or kinematical CBED TRecipLattice), drawn over an
// optional background image, typically a recorded pattern to compare with.
// Mouse, wheel and keys go to the pattern or to the background image by the
// palette's tool; the window offers copy, duplicate, paste, a screenshot,
// the pattern's options dialog and, in its context menu, loading, removing
// and scaling the background image. It owns the pattern and the image.

#include <QImage>
#include <QString>

#include "gui/TWindow.h"

class TImage;
class TRecipLattice;

class TDiffractionWindow : public TWindow {
  Q_OBJECT

public:
  // Takes the pattern over; the window is 750 x 620 and shown.
  TDiffractionWindow(TRecipLattice* lattice, TCommander* commander);
  ~TDiffractionWindow() override;

  TRecipLattice* GetLattice() const { return mLattice; }
  TImage* GetBackgroundImage() const { return mBackgroundImage; }
  QPoint GetBackgroundCenter() const { return mBackgroundCenter; }
  bool ScalesToModel() const { return mScaleToModel; }

  void WriteInfo(const char* text) override;
  void SetupMenuCallBacks() override { TWindow::SetupMenuCallBacks(); }
  void SetToolButtons() override {}
  bool handleCommand(int code) override;
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;

  // The window's content (background image, then pattern) on white.
  QImage qImage();
  // Resizes the background image to the pattern's reciprocal scale (an
  // image calibrated in 1/A or 1/nm only).
  void scaleImageToModel();
  // Takes the image as the new background (the old one is deleted), fitted
  // into the window; null keeps the present one.
  void SetBackgroundImage(TImage* image);
  // Writes the window's picture to path in the format the filter names
  // ("PNG", "TIFF" or "JPEG"); the suffix is added when the name has none.
  // False, after a message, when the file could not be written.
  bool SaveScreenTo(QString path, const QString& filter);
  // The text of the Duplicate menu item for the pattern's kind (empty for a
  // kind without one).
  QString DuplicateText() const;

public Q_SLOTS:
  void on_actionFileMenuAboutToShow() override;
  void on_actionEditMenuAboutToShow() override;
  void doCommandEditPattern();
  void doCommandCopy() override;
  void doCommandPaste() override;
  void doCommandDuplicate() override;
  void doCommandLoadBackgroundImage();
  void doCommandRemoveBackgroundImage();
  void doCommandScaleBackgroundImage();
  void doCommandSaveScreen() override;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  // Places the background image into the window, never enlarged, centred.
  void FitBackgroundImage();
  void ApplyScaleToModelIfOn();
  QPoint WindowPoint(const QPointF& p) const;

  TRecipLattice* mLattice = nullptr;
  TImage* mBackgroundImage = nullptr;
  QPoint mBackgroundCenter;
  bool mScaleToModel = false;
};

// Opens the pattern in a new diffraction window titled with its name.
TDiffractionWindow* DisplayDiffractionPattern(TRecipLattice* lattice);

#pragma once
// A surface plot in a plain main window (not a document window): the surface
// of the surface plot window, titled "Surface Plot of " and the name. While
// it is the active window it takes the commands passed to DoCommand: the
// grey, black-body and rainbow palettes, Copy, Print and Close. Nothing
// opens one yet.

#include <QMainWindow>

#include "core/messaging/Commander.h"

class Q3DSurface;
class QContextMenuEvent;
class QImage;
class TImage;

class TSurfaceDisplay : public QMainWindow, public TListener {
  Q_OBJECT

public:
  explicit TSurfaceDisplay(TImage* image);
  ~TSurfaceDisplay() override;

  Q3DSurface* graph() const { return mGraph; }
  TImage* image() const { return mImage; }

  void DoCommand(unsigned long long id, bool* handled) override;
  bool handleCommand(unsigned int code);
  // Whether the display takes commands: it is the active window.
  bool isFront() const;
  // The graph's frame at the size of its container (the window without a graph).
  QImage qImage();
  // The frame on one page, scaled by the window's size into the window's rectangle.
  void doCommandPrint();
  void doCommandCopy();

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  TImage* mImage;
  Q3DSurface* mGraph = nullptr;
};

#pragma once
// The movie window: a document window whose central widget is a movie
// player. Its title is the file's name without the last extension. It is
// not shown and does not play when made; the Play Movie command does both.

#include <QString>

#include "gui/TWindow.h"

class TVideoPlayer;

class TVideoWindow : public TWindow {
  Q_OBJECT

public:
  // Throws std::runtime_error when there is no file at the path.
  explicit TVideoWindow(const QString& path);
  ~TVideoWindow() override;

  // The base's hooks, then the application's "actionLoopMovie" (when it
  // exists) to setLoop.
  void SetupMenuCallBacks() override;
  TVideoPlayer* player() const { return mPlayer; }

public Q_SLOTS:
  void on_actionDisplayOptionMenuAboutToShow();
  // Only for the front window: the loop action's checked state becomes the
  // player's loop.
  void setLoop();

private:
  TVideoPlayer* mPlayer;
};

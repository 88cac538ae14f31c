#pragma once
// The splash screen, shown at start-up for three seconds (or until clicked,
// or Escape is pressed in any window) and again by Windows > about...: the
// picture ":/Images/QuorinScreen.png" with the program's version written on
// it.

#include <QSplashScreen>

class TSplashScreen : public QSplashScreen {
  Q_OBJECT
public:
  explicit TSplashScreen(const QPixmap& picture = QPixmap(), Qt::WindowFlags flags = {});
  // The parent is not used: the splash screen is a window of its own.
  TSplashScreen(QWidget* parent, const QPixmap& picture = QPixmap(), Qt::WindowFlags flags = {});

protected:
  void drawContents(QPainter* painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  // It never has the focus, so Escape is looked for in every window's keys
  // while it shows; the key still goes on to its window.
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// "Version 3.2.10 (x86_64)": the running version and the processor
// architecture the program runs on; empty while the major version is 0.
QString SplashVersionText();
// Where the version line's base line starts on the picture.
inline constexpr int kSplashVersionX = 330;
inline constexpr int kSplashVersionY = 365;

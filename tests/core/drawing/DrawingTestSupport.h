#pragma once
// Shared helpers of the drawing tests: the application object that painting
// with fonts and OpenGL needs, white canvases, pixel helpers and optional
// screenshots (written to $QUORIN_SCREENSHOT_DIR when it is set).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

class QPainter;

// Makes sure a QApplication exists (offscreen when no platform is chosen).
void EnsureApplication();

QImage WhiteCanvas(int width, int height);

// Paints on a white canvas (the application made first) and returns it.
QImage Render(const std::function<void(QPainter&)>& paint, int width = 40, int height = 40);

// The bounding box of the pixels that are not white; null when none.
QRect InkBounds(const QImage& image);

bool IsWhite(const QImage& image, int x, int y);

// The rectangle from corner (l, t) to corner (r, b), both included.
inline QRect rectOf(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); }

// Keeps the settings of this test program in a temporary folder (made once,
// removed at exit) under the application's organisation and name, and
// returns the path of the settings file.
QString UseTemporarySettings();

// Saves the image as <name>.png in $QUORIN_SCREENSHOT_DIR, when set.
void SaveScreenshot(const QImage& image, const QString& name);

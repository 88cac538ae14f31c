#pragma once
// The window of a back-propagation tomography model: a 3-D view (OpenGL 1.x
// with lighting) of the model's slices and cell box and of the crystal made
// from the model. The mouse and the arrow keys turn the view, the wheel
// zooms (only with a crystal), and a context menu chooses what is drawn.
// Window kind 'glWn'; the window neither owns the model nor deletes it.

#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>

#include "gui/TWindow.h"

class QMenu;
class TBigBangObject;
class TCrystal;

class TBigBangGLWidget : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT

public:
  TBigBangGLWidget(TBigBangObject* model, QWidget* parent);

  void setCrystal(TCrystal* crystal) { mCrystal = crystal; }
  TCrystal* crystal() const { return mCrystal; }
  TBigBangObject* model() const { return mModel; }
  bool showModel() const { return mShowModel; }
  bool showCrystal() const { return mShowCrystal; }
  float viewSize() const { return mViewSize; }
  float angle(int axis) const { return mAngles[axis]; }
  const QMatrix4x4& viewMatrix() const { return mViewMatrix; }
  // The context menu as it opens, owned by the caller.
  QMenu* makeContextMenu();

public Q_SLOTS:
  void CreateImageFromView() {}
  void DisplayCrystal();
  void SaveObject();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;

private:
  void loadProjection(int width, int height);

  TCrystal* mCrystal = nullptr;
  TBigBangObject* mModel;
  bool mShowModel = true;
  bool mShowCrystal = true;
  float mViewSize;
  float mLightPosition[4] = {-200.0f, 200.0f, 400.0f, 0.0f};
  QPoint mLastPosition;
  float mAngles[3] = {0.0f, 0.0f, 0.0f};
  QMatrix4x4 mViewMatrix;
};

class TBigBangWindow : public TWindow {
  Q_OBJECT

public:
  explicit TBigBangWindow(TBigBangObject* model);
  ~TBigBangWindow() override;

  TBigBangGLWidget* view() const { return mView; }
  TCrystal* crystal() const { return mCrystal; }

private:
  TCrystal* mCrystal = nullptr;
  TBigBangObject* mModel;
  TBigBangGLWidget* mView;
};

// Makes TBigBangObject::Display open a TBigBangWindow titled "Back
// Propagated Flux Maxima" and show it.
void InstallBigBangWindow();

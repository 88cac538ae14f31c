#include "display/view3d/ui/TBigBangWindow.h"

#include <GL/gl.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "crystal/TCrystal.h"
#include "display/view3d/TBigBangObject.h"

TBigBangGLWidget::TBigBangGLWidget(TBigBangObject* model, QWidget* parent)
    : QOpenGLWidget(parent), mModel(model),
      mViewSize(std::max({model->a, model->b, model->c}) * 0.5f + 6.0f) {
  model->SetParentWidget(this);
  setFocusPolicy(Qt::StrongFocus);
}

void TBigBangGLWidget::DisplayCrystal() { mModel->DisplayCrystal(); }

void TBigBangGLWidget::SaveObject() { mModel->Save(); }

void TBigBangGLWidget::loadProjection(int width, int height) {
  const double s = mViewSize;
  const double aspect = height > 0 ? double(width) / height : 1.0;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-s, s, -s / aspect, s / aspect, -5 * s, 5 * s);
  glMatrixMode(GL_MODELVIEW);
}

void TBigBangGLWidget::initializeGL() {
  initializeOpenGLFunctions();
  glViewport(0, 0, width(), height());
  loadProjection(width(), height());
  glLoadIdentity();
  mViewMatrix.setToIdentity();
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_BLEND);
  glLightfv(GL_LIGHT0, GL_POSITION, mLightPosition);
  const GLfloat grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, grey);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
  glMaterialfv(GL_FRONT, GL_SPECULAR, white);
  glMaterialf(GL_FRONT, GL_SHININESS, 64.0f);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
}

void TBigBangGLWidget::resizeGL(int w, int h) {
  glViewport(0, 0, w, h);
  loadProjection(w, h);
}

void TBigBangGLWidget::paintGL() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadMatrixf(mViewMatrix.constData());
  glRotatef(mAngles[0], 1.0f, 0.0f, 0.0f);
  glRotatef(mAngles[1], 0.0f, 1.0f, 0.0f);
  glRotatef(mAngles[2], 0.0f, 0.0f, 1.0f);
  if (mShowCrystal && mCrystal) mCrystal->DrawGL(this);
  if (mShowModel) mModel->DrawGL();
  glFlush();
}

void TBigBangGLWidget::mousePressEvent(QMouseEvent* event) { mLastPosition = event->position().toPoint(); }

void TBigBangGLWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  const float dx = float(position.x() - mLastPosition.x());
  const float dy = float(position.y() - mLastPosition.y());
  const float w = float(std::max(1, width())), h = float(std::max(1, height()));
  if (event->buttons() & Qt::LeftButton) {
    mAngles[0] += 180.0f * dy / h;
    mAngles[1] += 180.0f * dx / w;
    update();
  } else if (event->buttons() & Qt::RightButton) {
    mAngles[0] += 180.0f * dy / h;
    mAngles[2] += 180.0f * dx / w;
    update();
  }
  mLastPosition = position;
}

void TBigBangGLWidget::wheelEvent(QWheelEvent* event) {
  if (!mCrystal) {
    event->ignore();
    return;
  }
  event->accept();
  const int delta = event->angleDelta().y();
  if (std::abs(delta) < 6) return;
  const float scale = float(std::pow(1.2, delta / 240.0));
  mViewMatrix.scale(scale);
  update();
}

void TBigBangGLWidget::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  float angle = 0.0f;
  QVector3D axis;
  switch (event->key()) {
  case Qt::Key_Left: angle = alt ? 1.0f : -1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0); break;
  case Qt::Key_Right: angle = alt ? -1.0f : 1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0); break;
  case Qt::Key_Up: angle = alt ? -1.0f : 1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(1, 0, 0); break;
  case Qt::Key_Down: angle = alt ? 1.0f : -1.0f, axis = alt ? QVector3D(0, 0, 1) : QVector3D(1, 0, 0); break;
  default: return;
  }
  mViewMatrix.rotate(angle, axis);
  update();
}

QMenu* TBigBangGLWidget::makeContextMenu() {
  auto* menu = new QMenu(this);
  QAction* save = menu->addAction(tr("Save..."), this, &TBigBangGLWidget::SaveObject);
  QAction* crystal = menu->addAction(tr("Display Crystal"));
  crystal->setCheckable(true);
  menu->addSeparator();
  QAction* image = menu->addAction(tr("Create Image from View"), this, &TBigBangGLWidget::CreateImageFromView);
  // Saving, the crystal entry and the picture of the view do nothing yet.
  for (QAction* idle : {save, crystal, image}) idle->setEnabled(false);
  menu->addSeparator();
  QAction* centroids = menu->addAction(tr("Display Centroids"), this, [this] {
    mShowModel = !mShowModel;
    update();
  });
  centroids->setCheckable(true);
  centroids->setChecked(mShowModel);
  QAction* atoms = menu->addAction(tr("Display Atoms"), this, [this] {
    mShowCrystal = !mShowCrystal;
    update();
  });
  atoms->setCheckable(true);
  atoms->setChecked(mShowCrystal);
  return menu;
}

void TBigBangGLWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = makeContextMenu();
  menu->exec(event->globalPos());
  delete menu;
}

TBigBangWindow::TBigBangWindow(TBigBangObject* model) : mModel(model), mView(new TBigBangGLWidget(model, this)) {
  setCentralWidget(mView);
  mCrystal = model->CreateCrystal();
  mView->setCrystal(mCrystal);
  SetWindowType(FourCharCode("glWn"));
  model->SetWindow(this);
}

TBigBangWindow::~TBigBangWindow() {
  if (mModel->GetWindow() == this) mModel->SetWindow(nullptr);
  delete mCrystal;
}

void InstallBigBangWindow() {
  SetBigBangWindowOpener([](TBigBangObject* model) {
    auto* window = new TBigBangWindow(model);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Back Propagated Flux Maxima"));
    window->show();
  });
}

#include "display/view3d/ui/IsoSurfaceViews.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QWheelEvent>

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/view3d/ui/TImage3DSurfaceDisplayWindow.h"
#include "image/TImage3D.h"

using view3d::IsoSurfaceSink;
using view3d::Polygoniser;
using view3d::SurfaceStyle;
using view3d::VolumeSampler;

namespace {

// Records every triangle corner into the display list being compiled.
class DisplayListSink final : public IsoSurfaceSink {
public:
  void corner(const view3d::Vec3f& colour, float alpha, const view3d::Vec3f& normal,
              const view3d::Vec3f& position) override {
    glColor4f(colour.x, colour.y, colour.z, alpha);
    glNormal3f(normal.x, normal.y, normal.z);
    glVertex3f(position.x, position.y, position.z);
    ++corners;
  }
  size_t corners = 0;
};

int deviceSize(int size) {
  const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
  return int(size * ratio);
}

}  // namespace

// ---- the shared view ---------------------------------------------------------------------------

IsoSurfaceView::IsoSurfaceView(TImage3D* volume, QWidget* parent) : QOpenGLWidget(parent), mVolume(volume) {
  if (volume && volume->array) {
    mNx = volume->array->nx;
    mNy = volume->array->ny;
    mNz = volume->array->nz;
  }
  setCellsForStep(4.0);
}

IsoSurfaceView::~IsoSurfaceView() {
  if (mInitialised && context()) {
    makeCurrent();
    deleteLists();
    doneCurrent();
  }
}

void IsoSurfaceView::setCellsForStep(double step) {
  const double largest = std::max({mNx, mNy, mNz});
  mCells = step > 0 ? int(std::trunc(float(largest) / float(step))) : 0;
  mCellSize = mCells > 0 ? float(1.0 / mCells) : 0.0f;
}

view3d::Vec3f IsoSurfaceView::boxScale() const {
  const double m = std::max({mNx, mNy, mNz, 1.0});
  return {float(mNx / m), float(mNy / m), float(mNz / m)};
}

VolumeSampler IsoSurfaceView::sampler() const {
  VolumeSampler sample;
  if (!mVolume || !mVolume->array) return sample;
  const TArray3D& a = *mVolume->array;
  sample.data = a.data;
  sample.nx = a.nx;
  sample.ny = a.ny;
  sample.nz = a.nz;
  sample.complex = a.isComplex;
  sample.complexMode = mComplexMode;
  return sample;
}

void IsoSurfaceView::polygonise(IsoSurfaceSink& sink) const {
  const VolumeSampler sample = sampler();
  if (!sample.data) return;
  Polygoniser<VolumeSampler>(sample, style(), sink).march(mCells, mIsoValue, false);
}

void IsoSurfaceView::deleteLists() {
  if (mPrimaryList) glDeleteLists(mPrimaryList, 1);
  if (mSecondaryList) glDeleteLists(mSecondaryList, 1);
  mPrimaryList = mSecondaryList = 0;
}

void IsoSurfaceView::recordSurface() {
  if (!mInitialised || !context() || !context()->isValid()) {
    mPending = true;  // initializeGL records it
    return;
  }
  mPending = false;
  makeCurrent();
  deleteLists();
  mGenerating = true;
  update();
  mPrimaryList = glGenLists(1);
  glNewList(mPrimaryList, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  DisplayListSink sink;
  polygonise(sink);
  glEnd();
  glEndList();
  mTriangles = sink.corners / 3;
  ++mGenerations;
  mGenerating = false;
  doneCurrent();
}

void IsoSurfaceView::lightColours(float ambient[4], float diffuse[4]) const {
  const float a[4] = {0.8f, 0.8f, 0.8f, 0.1f}, d[4] = {0.4f, 0.4f, 0.4f, 0.1f};
  std::copy(a, a + 4, ambient);
  std::copy(d, d + 4, diffuse);
}

void IsoSurfaceView::initializeGL() {
  initializeOpenGLFunctions();
  glClearColor(0, 0, 0, 1);
  const float position[4] = {1, 2, 5, 1}, specular[4] = {1, 1, 1, 0.1f};
  float ambient[4], diffuse[4];
  lightColours(ambient, diffuse);
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT1, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120.0f);
  glShadeModel(GL_SMOOTH);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT1);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  mInitialised = true;
  if (mPending) recordSurface();
}

void IsoSurfaceView::orthographic(int w, int h, double a) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (h >= w)
    glOrtho(-a, a, -a * h / w, a * h / w, -a, a);
  else
    glOrtho(-a * w / h, a * w / h, -a, a, -a, a);
  glMatrixMode(GL_MODELVIEW);
}

void IsoSurfaceView::resizeGL(int, int) {}

bool IsoSurfaceView::startFrame() {
  resizeGL(width(), height());
  glLoadIdentity();
  if (mGenerating) {
    glColor3f(0, 1, 0);
    renderText(width() / 2, height() / 2, tr("Generating Surface..."));
  }
  if (!mPrimaryList) return false;
  glRotatef(mRotationX, 1, 0, 0);
  glRotatef(mRotationY, 0, 1, 0);
  glRotatef(mRotationZ, 0, 0, 1);
  return true;
}

void IsoSurfaceView::applyPolygonAndBlending() {
  if (mPolygon == 1) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  else if (mPolygon == 2) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  if (mBlending == 1) glEnable(GL_BLEND);
  else if (mBlending == 2) glDisable(GL_BLEND);
}

void IsoSurfaceView::drawLists() {
  if (mPartition == 1 && mPrimaryList) glCallList(mPrimaryList);
  else if (mPartition == 2 && mSecondaryList) glCallList(mSecondaryList);
}

void IsoSurfaceView::axes(const float& lx, const float& ly, const float& lz, const float& r, const float& g,
                          const float& b) {
  glDisable(GL_LIGHTING);
  glColor3f(r, g, b);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  glVertex3f(-lx, 0, 0);
  glVertex3f(lx, 0, 0);
  glVertex3f(0, -ly, 0);
  glVertex3f(0, ly, 0);
  glVertex3f(0, 0, -lz);
  glVertex3f(0, 0, lz);
  glEnd();
  glEnable(GL_LIGHTING);
}

void IsoSurfaceView::renderText(int x, int y, const QString& text) {
  GLfloat colour[4] = {1, 1, 1, 1};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor::fromRgbF(colour[0], colour[1], colour[2]));
  painter.drawText(QPoint(x, y), text);
  painter.end();
}

void IsoSurfaceView::renderText(int x, int y, const QString& text, const QFont& font) {
  setFont(font);
  renderText(x, y, text);
}

void IsoSurfaceView::mousePressEvent(QMouseEvent* event) { mLastPosition = event->position().toPoint(); }

void IsoSurfaceView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const float dx = float(at.x() - mLastPosition.x()) / float(std::max(1, width()));
  const float dy = float(at.y() - mLastPosition.y()) / float(std::max(1, height()));
  if (event->buttons() & Qt::LeftButton) {
    mRotationX += 180.0f * dy;
    mRotationY += 180.0f * dx;
    update();
  } else if (event->buttons() & Qt::RightButton) {
    mRotationX += 180.0f * dy;
    mRotationZ += 180.0f * dx;
    update();
  }
  mLastPosition = at;
}

void IsoSurfaceView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (mSpinTimer) {
    killTimer(mSpinTimer);
    mSpinTimer = 0;
  } else {
    mSpinTimer = startTimer(10, Qt::CoarseTimer);
  }
}

void IsoSurfaceView::timerEvent(QTimerEvent* event) {
  if (event->timerId() != mSpinTimer || mSpinTimer == 0) return;
  mSpin += 0.25f;
  update();
}

// ---- the thresholding window's view -------------------------------------------------------------

TImage3DSurfaceWidget::TImage3DSurfaceWidget(TImage3D* volume, TImage3DSurfaceDisplayWindow* host)
    : IsoSurfaceView(volume, host), mHost(host) {
  if (volume) {
    mCalX = volume->samplingX;
    mCalY = volume->samplingY;
    mCalZ = volume->samplingZ;
  }
}

void TImage3DSurfaceWidget::setSamplingStep(int step) {
  mStep = step;
  setCellsForStep(step);
}

void TImage3DSurfaceWidget::setOpacity(int percent) {
  const float old = mOpacity;
  mOpacity = float(percent) / 100.0f;
  mBlending = mOpacity < 1.0f ? 1 : 2;
  const bool crossed = (int(old) == 1 && mOpacity < 1.0f) || (old < 1.0f && mOpacity >= 1.0f);
  if (crossed && mPrimaryList) update();
}

void TImage3DSurfaceWidget::setComplexDisplayMode(int mode) {
  if (mode == mComplexMode) return;
  mComplexMode = mode;
  update();
}

void TImage3DSurfaceWidget::setLogScale(bool on) {
  mLogScale = on;
  update();
}

void TImage3DSurfaceWidget::colorChanged(QColor colour) {
  mSurfaceColour = colour;
  update();
  if (mHost) mHost->UpdateWindow();
}

void TImage3DSurfaceWidget::windowColorChanged(QColor colour) {
  mBackground = colour;
  update();
  if (mHost) mHost->UpdateWindow();
}

VolumeSampler TImage3DSurfaceWidget::sampler() const {
  VolumeSampler sample = IsoSurfaceView::sampler();
  sample.logScale = mLogScale;
  return sample;
}

SurfaceStyle TImage3DSurfaceWidget::style() const {
  SurfaceStyle s;
  s.spectrum = mFixedSpectrum;
  s.red = float(mSurfaceColour.redF());
  s.green = float(mSurfaceColour.greenF());
  s.blue = float(mSurfaceColour.blueF());
  s.shading = view3d::Shading::CosineToDiagonal;
  s.cubeAlpha = mOpacity;
  return s;
}

void TImage3DSurfaceWidget::generateImage3DLevelSet() {
  if (mHost) {
    mIsoValue = mHost->currentIsoValue();
    mStep = mHost->samplingInterval();
  }
  setCellsForStep(mStep);
  recordSurface();
  update();
}

void TImage3DSurfaceWidget::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int d = event->angleDelta().y();
  if (std::abs(d) < 6) return;
  mZoom *= std::pow(1.2, double(d) / 240.0);
  update();
}

void TImage3DSurfaceWidget::resizeGL(int w, int h) {
  w = deviceSize(w);
  h = std::max(1, deviceSize(h));
  if (mProjection == 1) orthographic(w, h, 1.5);
}

void TImage3DSurfaceWidget::paintGL() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(float(mBackground.redF()), float(mBackground.greenF()), float(mBackground.blueF()), 1.0f);
  if (!startFrame()) return;
  const double m = std::max({mNx, mNy, mNz, 1.0});
  const float sx = float(mNx / m), sy = float(mNy / m * mCalY / mCalX), sz = float(mNz / m * mCalZ / mCalX);
  if (mShowAxes != 0.0f) axes(1.25f, 1.1f, 1.25f, 0.0f, 1.0f, 0.0f);
  glScaled(mZoom, mZoom, mZoom);
  glRotatef(mSpin, 1, 1, 1);
  glScalef(sx, sy, sz);
  if (mShowAxes != 0.0f) axes(0.7f, 0.7f, 0.7f, 1.0f, 1.0f, 0.0f);
  glTranslatef(-0.5f, -0.5f, -0.5f);
  applyPolygonAndBlending();
  glColor4f(float(mSurfaceColour.redF()), float(mSurfaceColour.greenF()), float(mSurfaceColour.blueF()), mOpacity);
  drawLists();
}

// ---- the self-contained view --------------------------------------------------------------------

static int askInteger(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                      int maximum) {
  bool ok = false;
  return QInputDialog::getInt(parent, title, label, value, minimum, maximum, 1, &ok);
}

GL_Widget::IntegerQuestion GL_Widget::gIntegerQuestion = askInteger;

GL_Widget::GL_Widget(TImage3D* volume, float isoValue, float opacity, bool singleColour, QWidget* parent)
    : IsoSurfaceView(volume, parent), mSingleColour(singleColour) {
  mIsoValue = isoValue;
  if (opacity == 1.0f) mBlending = 2;
}

GL_Widget::GL_Widget(TImage3D* volume, QWidget* parent) : IsoSurfaceView(volume, parent) {
  double minimum = 0, maximum = 0;
  if (volume && volume->array) {
    if (volume->array->isComplex) {
      ComplexVolumeExtrema e;
      volume->array->ComplexExtrema(e);
      minimum = e.minModulus;
      maximum = e.maxModulus;
    } else {
      VolumeExtrema e;
      volume->array->Extrema(e);
      minimum = e.minValue;
      maximum = e.maxValue;
    }
  }
  const int percent = gIntegerQuestion(this, tr("Thresholding"), tr("Enter Thresholding Percentage:"), 50, 0, 100);
  mIsoValue = float(minimum + (maximum - minimum) * percent / 100.0);
  const int step = gIntegerQuestion(this, tr("Sampling"), tr("Enter Sampling Step:"), 1, 1, 100);
  setCellsForStep(std::clamp(step, 1, 100));
}

SurfaceStyle GL_Widget::style() const {
  SurfaceStyle s;
  s.spectrum = !mSingleColour;
  s.red = float(mSurfaceColour.redF());
  s.green = float(mSurfaceColour.greenF());
  s.blue = float(mSurfaceColour.blueF());
  s.shading = view3d::Shading::UnnormalisedLight;
  s.cubeAlpha = 0.6f;
  return s;
}

void GL_Widget::lightColours(float ambient[4], float diffuse[4]) const {
  if (mSingleColour) return IsoSurfaceView::lightColours(ambient, diffuse);
  const float a[4] = {0.8f, 0.8f, 0.0f, 0.1f}, d[4] = {0.2f, 0.4f, 1.0f, 0.1f};
  std::copy(a, a + 4, ambient);
  std::copy(d, d + 4, diffuse);
}

void GL_Widget::generateImage3DLevelSet() {
  if (mPrimaryList || mPending) return;  // built once
  recordSurface();
}

void GL_Widget::initializeGL() {
  IsoSurfaceView::initializeGL();
  const auto text = [](GLenum name) {
    const auto* s = reinterpret_cast<const char*>(::glGetString(name));
    return s ? s : "";
  };
  std::printf("OpenGL Infos\nGL_VENDOR      : %s\nGL_RENDERER    : %s\nGL_VERSION     : %s\n", text(GL_VENDOR),
              text(GL_RENDERER), text(GL_VERSION));
  std::printf("\n Generating GL Display Lists\n (MC-Resolution) Data Set Size: %d\n", mCells);
  std::fflush(stdout);
  if (mVolume && !mPrimaryList) recordSurface();
}

void GL_Widget::wheelEvent(QWheelEvent* event) {
  const int q = event->angleDelta().y() / 32;
  mZoom *= std::pow(mWheelBase, double(q) / 50.0);
  update();
}

void GL_Widget::resizeGL(int w, int h) {
  w = deviceSize(w);
  h = std::max(1, deviceSize(h));
  if (mProjection == 2) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(0, 0, -1.4f);
    glMatrixMode(GL_MODELVIEW);
  } else if (mProjection == 1) {
    orthographic(w, h, 1.2);
  }
}

void GL_Widget::paintGL() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!startFrame()) return;
  const view3d::Vec3f box = boxScale();
  glScaled(mZoom, mZoom, mZoom);
  const double pulse = std::pow(std::cos(mSpin * 0.025), 2.0) + 0.5;
  glScaled(pulse, pulse, pulse);
  glRotatef(mSpin, 1, 1, 1);
  glScalef(box.x, box.y, box.z);
  glTranslatef(-0.5f, -0.5f, -0.5f);
  applyPolygonAndBlending();
  if (mLevelSetType == 1) drawLists();
}

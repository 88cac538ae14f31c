#pragma once
// The two OpenGL iso-surface views. Both record one surface of a volume into
// a display list with the polygoniser and redraw it with fixed-function
// OpenGL: rotated by dragging (left: about x and y, right: about x and z),
// spun about the diagonal by a left double click, zoomed by the wheel.
// Small integer modes choose what is drawn (1 draws, 2 does not), filled or
// wire frame, the projection and blending (1 on, 2 off); other values leave
// the state as it was.
//
// TImage3DSurfaceWidget is the live view of the thresholding window, which
// owns the iso value, step, colours and opacity; it regenerates on every
// request. GL_Widget is set up once, from arguments or by asking for a
// threshold percentage and a sampling step, and generates once.
//
// A generation asked for before the widget has its OpenGL context is kept
// and recorded in initializeGL, into the widget's own context.

#include <QColor>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>

#include "display/view3d/MarchingCubes.h"

class TImage3D;
class TImage3DSurfaceDisplayWindow;

// What the views share: the volume's size, the cell grid, the modes, the
// rotation, zoom and spin, the lists and the recording.
class IsoSurfaceView : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT

public:
  ~IsoSurfaceView() override;

  // For the windows and the tests.
  double zoomFactor() const { return mZoom; }
  float rotationX() const { return mRotationX; }
  float rotationY() const { return mRotationY; }
  float rotationZ() const { return mRotationZ; }
  float spinAngle() const { return mSpin; }
  bool spinning() const { return mSpinTimer != 0; }
  int spinTimerId() const { return mSpinTimer; }
  int cellsPerAxis() const { return mCells; }
  float cellSize() const { return mCellSize; }
  unsigned partitionMode() const { return mPartition; }
  unsigned polygonMode() const { return mPolygon; }
  unsigned blendingMode() const { return mBlending; }
  unsigned projectionMode() const { return mProjection; }
  bool hasSurface() const { return mPrimaryList != 0; }
  // Triangles in the surface recorded last, and how many surfaces were recorded.
  size_t surfaceTriangles() const { return mTriangles; }
  int generations() const { return mGenerations; }
  bool generationPending() const { return mPending; }
  // The proportions of the drawn box (largest side 1).
  view3d::Vec3f boxScale() const;
  // What a generation samples and how it colours, at this moment.
  virtual view3d::VolumeSampler sampler() const;
  virtual view3d::SurfaceStyle style() const = 0;
  float isoValue() const { return mIsoValue; }
  // The surface of the current settings into a sink, without OpenGL.
  void polygonise(view3d::IsoSurfaceSink& sink) const;

  void zoom(double factor) {
    mZoom *= factor;
    update();
  }
  void renderText(int x, int y, const QString& text);
  void renderText(int x, int y, const QString& text, const QFont& font);
  void axes(const float& lx, const float& ly, const float& lz, const float& r, const float& g, const float& b);

protected:
  IsoSurfaceView(TImage3D* volume, QWidget* parent);
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void initializeGL() override;
  void resizeGL(int w, int h) override;

  // The light of initializeGL (ambient and diffuse); position and specular are shared.
  virtual void lightColours(float ambient[4], float diffuse[4]) const;
  // Recomputes the cell count and size for a sampling step.
  void setCellsForStep(double step);
  // Records the surface of the current settings into a new primary list
  // (or keeps the request until the context exists).
  void recordSurface();
  void deleteLists();
  // The projection, the generating text and the rotations of a frame; false
  // when there is no surface to draw.
  bool startFrame();
  void applyPolygonAndBlending();
  void drawLists();
  void orthographic(int w, int h, double half);

  using Vec3f = view3d::Vec3f;
  TImage3D* mVolume = nullptr;
  double mNx = 0, mNy = 0, mNz = 0;
  float mIsoValue = 0.0f;
  int mComplexMode = 0;
  QColor mSurfaceColour = Qt::gray;
  bool mGenerating = false;
  bool mPending = false;
  bool mInitialised = false;
  unsigned mPartition = 1, mPolygon = 1, mProjection = 1, mBlending = 1;
  int mCells = 0;
  float mCellSize = 0.0f;
  QPoint mLastPosition;
  float mRotationX = 0, mRotationY = 0, mRotationZ = 0;
  double mZoom = 2.0;
  int mSpinTimer = 0;
  float mSpin = 0.0f;
  unsigned mPrimaryList = 0, mSecondaryList = 0;  // 0: none
  size_t mTriangles = 0;
  int mGenerations = 0;
};

class TImage3DSurfaceWidget : public IsoSurfaceView {
  Q_OBJECT

public:
  TImage3DSurfaceWidget(TImage3D* volume, TImage3DSurfaceDisplayWindow* host);

  void setSamplingStep(int step);
  void setOpacity(int percent);
  void sliderValueChanged(int percent) { mSliderPercent = percent; }
  void setIsoSurfaceValue(float value) { mHostIsoValue = value; }
  void setComplexDisplayMode(int mode);
  void setLogScale(bool on);
  void setFixedSpectrum(bool on) { mFixedSpectrum = on; }
  void windowColorChanged(QColor colour);
  void generateImage3DLevelSet();

  float opacity() const { return mOpacity; }
  bool showsAxes() const { return mShowAxes != 0.0f; }
  bool fixedSpectrum() const { return mFixedSpectrum; }
  bool logScale() const { return mLogScale; }
  int samplingStep() const { return mStep; }
  QColor backgroundColour() const { return mBackground; }
  int sliderPercent() const { return mSliderPercent; }
  view3d::VolumeSampler sampler() const override;
  view3d::SurfaceStyle style() const override;

public Q_SLOTS:
  void Partition_Mode(GLuint mode) { mPartition = mode; }
  void Polygon_Mode(GLuint mode) { mPolygon = mode; }
  void Blending_Mode(GLuint mode) { mBlending = mode; }
  void colorChanged(QColor colour);
  void toggleShowAxes(bool on) { mShowAxes = on ? 1.0f : 0.0f; update(); }

protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

private:
  TImage3DSurfaceDisplayWindow* mHost;
  float mCalX = 1, mCalY = 1, mCalZ = 1;
  bool mLogScale = false;
  float mOpacity = 1.0f;
  float mShowAxes = 0.0f;
  QColor mBackground = Qt::black;
  bool mFixedSpectrum = true;
  int mStep = 4;
  int mSliderPercent = 0;
  float mHostIsoValue = 0.0f;
};

class GL_Widget : public IsoSurfaceView {
  Q_OBJECT

public:
  GL_Widget(TImage3D* volume, float isoValue, float opacity, bool singleColour, QWidget* parent = nullptr);
  // Asks for the threshold percentage and the sampling step.
  GL_Widget(TImage3D* volume, QWidget* parent = nullptr);

  // Builds the surface unless it exists (or is pending) already.
  void generateImage3DLevelSet();
  bool singleColour() const { return mSingleColour; }
  unsigned levelSetType() const { return mLevelSetType; }
  view3d::SurfaceStyle style() const override;

  // The two prompts of the asking constructor; tests replace it. Returns
  // the number entered (the default when cancelled).
  using IntegerQuestion = int (*)(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                                  int maximum);
  static IntegerQuestion gIntegerQuestion;

public Q_SLOTS:
  void Level_Set_Type(GLuint type) { mLevelSetType = type; update(); }
  void Partition_Mode(GLuint mode) { mPartition = mode; update(); }
  void Polygon_Mode(GLuint mode) { mPolygon = mode; update(); }
  void Projection_Mode(GLuint mode) { mProjection = mode; update(); }
  void Blending_Mode(GLuint mode) { mBlending = mode; update(); }

protected:
  void wheelEvent(QWheelEvent* event) override;
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void lightColours(float ambient[4], float diffuse[4]) const override;

private:
  void setUp(TImage3D* volume);
  bool mSingleColour = false;
  unsigned mLevelSetType = 1;
  double mWheelBase = 0.5;
};

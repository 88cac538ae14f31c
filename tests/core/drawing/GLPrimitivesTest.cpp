#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "DrawingTestSupport.h"
#include "core/drawing/GLGeometry.h"
#include "core/drawing/GLPrimitives.h"

namespace {

struct Vertex {
  float x, y, z;
  float nx, ny, nz;  // the normal current when the vertex was emitted
  float s, t;
};

struct Strip {
  glgeometry::StripKind kind;
  std::vector<Vertex> vertices;
};

// Records the geometry streams instead of sending them to OpenGL.
struct Recorder {
  void begin(glgeometry::StripKind kind) { strips.push_back({kind, {}}); }
  void end() { ++ended; }
  void normal(float x, float y, float z) { n[0] = x, n[1] = y, n[2] = z; }
  void texCoord(float s, float t) { tc[0] = s, tc[1] = t; }
  void vertex(float x, float y, float z) { strips.back().vertices.push_back({x, y, z, n[0], n[1], n[2], tc[0], tc[1]}); }

  std::vector<Strip> strips;
  int ended = 0;
  float n[3] = {0, 0, 0};
  float tc[2] = {0, 0};
};

}  // namespace

TEST(GLGeometry, Cylinder) {
  Recorder none;
  glgeometry::EmitCylinder(none, 1.0f, 5.0f, 0, 8);
  EXPECT_TRUE(none.strips.empty());

  Recorder one;
  glgeometry::EmitCylinder(one, 2.0f, 5.0f, 1, 4);
  ASSERT_EQ(one.strips.size(), 1u);
  EXPECT_EQ(one.ended, 1);
  const std::vector<Vertex>& v = one.strips[0].vertices;
  ASSERT_EQ(v.size(), 10u);
  EXPECT_EQ(one.strips[0].kind, glgeometry::StripKind::TriangleStrip);
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_NEAR(std::hypot(v[i].x, v[i].y), 2.0, 1e-6);
    EXPECT_NEAR(std::hypot(v[i].nx, v[i].ny), 1.0, 1e-6);  // unit normals pointing out
    EXPECT_EQ(v[i].nz, 0.0f);
    EXPECT_EQ(v[i].z, i % 2 == 0 ? 5.0f : 0.0f);  // from z = length down to 0
    EXPECT_EQ(v[i].t, i % 2 == 0 ? 0.0f : 1.0f);
  }
  EXPECT_EQ(v[8].s, 1.0f);  // the ring closes
  EXPECT_NEAR(v[8].x, v[0].x, 1e-6);
  EXPECT_NEAR(v[8].y, v[0].y, 1e-6);

  Recorder stacked;
  glgeometry::EmitCylinder(stacked, 1.0f, 6.0f, 3, 10);
  ASSERT_EQ(stacked.strips.size(), 3u);
  EXPECT_FLOAT_EQ(stacked.strips[1].vertices[0].z, 4.0f);
  EXPECT_FLOAT_EQ(stacked.strips[2].vertices[1].z, 0.0f);

  // No slices: no ring to make, and no NaN vertices.
  Recorder noSlices;
  glgeometry::EmitCylinder(noSlices, 1.0f, 1.0f, 2, 0);
  for (const Strip& s : noSlices.strips) EXPECT_TRUE(s.vertices.empty());
}

TEST(GLGeometry, Spheres) {
  Recorder fixed;
  glgeometry::EmitSphere(fixed, 3.0);
  ASSERT_EQ(fixed.strips.size(), 21u);
  for (const Strip& s : fixed.strips) {
    ASSERT_EQ(s.vertices.size(), 82u);
    for (const Vertex& v : s.vertices) EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 3.0, 1e-5);
  }
  EXPECT_FLOAT_EQ(fixed.strips[0].vertices[0].z, 3.0f);  // starts at the north pole

  Recorder quads;
  glgeometry::EmitSphereGL(quads, 2.0, 2, 6);
  ASSERT_EQ(quads.strips.size(), 3u);
  for (const Strip& s : quads.strips) {
    EXPECT_EQ(s.kind, glgeometry::StripKind::QuadStrip);
    ASSERT_EQ(s.vertices.size(), 14u);  // slices + 1 pairs
    for (const Vertex& v : s.vertices) {
      EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 2.0, 1e-5);
      EXPECT_EQ(v.nx, v.x);  // the normal is the vertex position
      EXPECT_EQ(v.nz, v.z);
    }
  }
  Recorder noStacks;
  glgeometry::EmitSphereGL(noStacks, 1.0, 0, 6);
  EXPECT_TRUE(noStacks.strips.empty());
}

TEST(GLGeometry, LineFrame) {
  struct Case {
    double ex, ey, ez;
    float yaw, pitch, length;
  } cases[] = {
      {0, 0, 5, 0, 0, 5},       // along z: no rotation
      {3, 0, 0, 0, 90, 3},      // along x
      {0, 2, 0, 90, 90, 2},     // along y
      {0, 0, -1, 0, 180, 1},    // backwards
      {-1, 0, 0, 180, 90, 1},
  };
  for (const Case& c : cases) {
    const glgeometry::LineFrame f = glgeometry::LineFrameOf(1, 1, 1, 1 + c.ex, 1 + c.ey, 1 + c.ez);
    EXPECT_NEAR(f.yawDegrees, c.yaw, 1e-4) << c.ex << c.ey << c.ez;
    EXPECT_NEAR(f.pitchDegrees, c.pitch, 1e-4) << c.ex << c.ey << c.ez;
    EXPECT_NEAR(f.length, c.length, 1e-6);
  }
  EXPECT_EQ(glgeometry::LineFrameOf(1, 2, 3, 1, 2, 3).length, 0.0f);
}

TEST(GLText, ProjectionToWidgetRows) {
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const int viewport[4] = {0, 0, 100, 50};
  EXPECT_EQ(ProjectToWidget(identity, identity, viewport, 0, 0, 0, 50), QPoint(50, 25));
  // Rows count from the top of the widget, OpenGL's from the bottom.
  EXPECT_EQ(ProjectToWidget(identity, identity, viewport, 0.5, 0.5, 0, 50), QPoint(75, 12));
  // A translation in the model-view matrix (column-major: the last column).
  const double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5, 0, 0, 1};
  EXPECT_EQ(ProjectToWidget(moved, identity, viewport, 0, 0, 0, 50), QPoint(25, 25));
  // w = 0: the left edge, at the widget's height.
  const double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(ProjectToWidget(identity, flat, viewport, 0.3, 0.3, 0, 60), QPoint(0, 60));
}

namespace {

// OpenGL 2.1 with the fixed-function pipeline, and a depth buffer.
QSurfaceFormat CompatibilityFormat() {
  QSurfaceFormat format;
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  return format;
}

// Clears to white and sets an orthographic view of x, y in -10 .. 10,
// looking down -z, with depth testing.
void ClearToOrthoView() {
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-10, 10, -10, 10, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
}

// An offscreen OpenGL 2.1 compatibility context with a framebuffer object to
// draw into. Tests skip when the platform cannot make one (no display).
class GLCanvas {
public:
  bool Make(int width, int height) {
    EnsureApplication();
    context = std::make_unique<QOpenGLContext>();
    context->setFormat(CompatibilityFormat());
    if (!context->create()) return false;
    surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get())) return false;
    fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, QOpenGLFramebufferObject::Depth);
    if (!fbo->isValid() || !fbo->bind()) return false;
    glViewport(0, 0, width, height);
    return true;
  }

  void Begin(bool lit) {
    ClearToOrthoView();
    if (lit) {
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glEnable(GL_NORMALIZE);
      glEnable(GL_COLOR_MATERIAL);
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      const GLfloat position[4] = {-0.5f, 0.7f, 1.0f, 0.0f};
      glLightfv(GL_LIGHT0, GL_POSITION, position);
    } else {
      glDisable(GL_LIGHTING);
    }
  }

  QImage Grab() {
    glFinish();
    return fbo->toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Pixel of the image at the scene point (x, y).
  static QRgb At(const QImage& image, double x, double y) {
    const int px = int((x + 10) / 20 * image.width());
    const int py = int((10 - y) / 20 * image.height());
    return image.pixel(px, py);
  }

  std::unique_ptr<QOpenGLContext> context;
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

// The scene of the checks and the screenshot: spheres of both kinds, a bare
// cylinder and two 3-D lines.
void DrawScene() {
  glColor3f(0.1f, 0.3f, 1.0f);
  glPushMatrix();
  glTranslatef(-5, 5, 0);
  drawSphereGL(3.0, 16, 24);
  glPopMatrix();

  glColor3f(0.1f, 0.8f, 0.2f);
  glPushMatrix();
  glTranslatef(5, 5, 0);
  drawSphere(3.0, 0, 0);
  glPopMatrix();

  glColor3f(1.0f, 0.7f, 0.0f);
  glPushMatrix();
  glTranslatef(-5, -5, 0);
  glRotatef(-90, 1, 0, 0);  // the tube's axis from z to y
  drawCylinder(1.5f, 4.0f, 4, 20);
  glPopMatrix();

  const FPoint3D a(2, -8, 0), b(8, -2, 0), c(2, -2, 0);
  drawLine(a, b, 0.8f, static_cast<TRGBColor*>(nullptr));  // null colour: red
  CRGBColor purple{40000, 0, 50000};
  drawLine(c, a, 0.6f, &purple);
  // Two equal points have no direction: nothing drawn, nothing left pushed.
  drawLine(b, b, 5.0f, &purple);
  drawLine(b, b, 5.0f, static_cast<TRGBColor*>(nullptr));
}

}  // namespace

TEST(GLPrimitives, RenderIntoAnOffscreenSurface) {
  GLCanvas canvas;
  if (!canvas.Make(400, 400)) GTEST_SKIP() << "no OpenGL context (run under Xvfb: xvfb-run -a)";

  canvas.Begin(false);
  DrawScene();
  GLint matrixDepth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &matrixDepth);
  EXPECT_EQ(matrixDepth, 1);  // every push popped
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const QImage flat = canvas.Grab();

  struct Probe {
    const char* what;
    double x, y;
    QRgb colour;
  } probes[] = {
      {"quad-strip sphere centre", -5, 5, qRgb(26, 77, 255)},
      {"quad-strip sphere inside the rim", -5, 7.7, qRgb(26, 77, 255)},
      {"outside the quad-strip sphere", -5, 8.5, qRgb(255, 255, 255)},
      {"fixed sphere", 5, 5, qRgb(26, 204, 51)},
      {"fixed sphere near the rim", 7.7, 5, qRgb(26, 204, 51)},
      {"cylinder, along its axis", -5, -3, qRgb(255, 179, 0)},
      {"cylinder, side of the axis", -3.8, -3, qRgb(255, 179, 0)},
      {"beyond the cylinder's end", -5, -0.5, qRgb(255, 255, 255)},
      {"beside the cylinder", -3, -3, qRgb(255, 255, 255)},
      {"red 3-D line", 5, -5, qRgb(255, 0, 0)},
      {"purple GLU line", 2, -5, qRgb(156, 0, 195)},
      {"empty corner", 9.5, 9.5, qRgb(255, 255, 255)},
      {"beside the end of the red line", 8, -1.5, qRgb(255, 255, 255)},
  };
  for (const Probe& p : probes) {
    const QRgb got = GLCanvas::At(flat, p.x, p.y);
    EXPECT_NEAR(qRed(got), qRed(p.colour), 2) << p.what;
    EXPECT_NEAR(qGreen(got), qGreen(p.colour), 2) << p.what;
    EXPECT_NEAR(qBlue(got), qBlue(p.colour), 2) << p.what;
  }

  // The same scene lit, for a person to look at (QUORIN_SCREENSHOT_DIR).
  canvas.Begin(true);
  DrawScene();
  const QImage lit = canvas.Grab();
  SaveScreenshot(flat, "gl-primitives-flat");
  SaveScreenshot(lit, "gl-primitives-lit");
  // Lighting shades the sphere: its lit side is brighter than its far side.
  const QRgb near = GLCanvas::At(lit, -6.5, 6.5), far = GLCanvas::At(lit, -3.5, 3.5);
  EXPECT_GT(qBlue(near), qBlue(far));
  canvas.context->doneCurrent();
}

namespace {

// An OpenGL widget as the 3-D views use it: solids, then labels through the
// widget forms of drawText, which paint over the OpenGL picture.
class LabelledView : public QOpenGLWidget {
public:
  LabelledView() { setFormat(CompatibilityFormat()); }

  GLint matrixModeAfterText = 0;
  GLboolean depthTestAfterText = GL_FALSE;

protected:
  void paintGL() override {
    ClearToOrthoView();
    glColor3f(0.2f, 0.4f, 1.0f);
    drawSphereGL(4.0, 12, 18);

    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);  // the text must hand back the model-view matrix
    glColor3f(1.0f, 0.0f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    drawText(this, 5.0f, 5.0f, 0.0f, "Si");  // the right-hand side of the view
    glMatrixMode(GL_PROJECTION);
    glColor3f(0.0f, 0.6f, 0.0f);
    QFont big("Helvetica", 14);
    big.setBold(true);
    drawText(this, 8.9f, 24.9f, "[110]", big);
    glGetIntegerv(GL_MATRIX_MODE, &matrixModeAfterText);
    depthTestAfterText = glIsEnabled(GL_DEPTH_TEST);
  }
};

}  // namespace

TEST(GLPrimitives, TextOnAnOpenGLWidget) {
  {
    GLCanvas probe;  // the widget needs the same kind of context
    if (!probe.Make(8, 8)) GTEST_SKIP() << "no OpenGL context (run under Xvfb: xvfb-run -a)";
    probe.context->doneCurrent();
  }
  LabelledView view;
  view.resize(200, 200);
  const QImage image = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  SaveScreenshot(image, "gl-widget-text");
  EXPECT_EQ(view.matrixModeAfterText, GL_MODELVIEW);
  EXPECT_TRUE(view.depthTestAfterText);

  // Red glyph pixels around the projection of (5, 5, 0): column 150, row 50.
  // (The rows of a widget's device-independent pixels; the framebuffer may be
  // larger on a scaled screen.)
  const double scale = image.width() / 200.0;
  int red = 0, green = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      const double wx = x / scale, wy = y / scale;
      if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) {
        ++red;
        EXPECT_TRUE(wx >= 149 && wx < 175 && wy > 38 && wy <= 52) << wx << "," << wy;
      }
      if (qGreen(c) > 100 && qRed(c) < 80 && qBlue(c) < 80) {
        ++green;
        EXPECT_TRUE(wx >= 7 && wx < 70 && wy > 8 && wy <= 28) << wx << "," << wy;
      }
    }
  EXPECT_GT(red, 5);
  EXPECT_GT(green, 5);
}

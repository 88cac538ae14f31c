#include "core/drawing/GLPrimitives.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QPainter>
#include <QWidget>

#include "core/drawing/DrawingHelpers.h"
#include "core/drawing/GLGeometry.h"

namespace {

// Feeds the geometry streams straight into immediate mode.
struct ImmediateMode {
  void begin(glgeometry::StripKind kind) {
    glBegin(kind == glgeometry::StripKind::QuadStrip ? GL_QUAD_STRIP : GL_TRIANGLE_STRIP);
  }
  void end() { glEnd(); }
  void normal(float x, float y, float z) { glNormal3f(x, y, z); }
  void texCoord(float s, float t) { glTexCoord2f(s, t); }
  void vertex(float x, float y, float z) { glVertex3f(x, y, z); }
};

// Moves the model-view matrix so that +z runs from start toward end; returns
// the length, or 0 (and pushes nothing) for two equal points.
float PushLineFrame(const FPoint3D& start, const FPoint3D& end) {
  const glgeometry::LineFrame frame = glgeometry::LineFrameOf(start.x, start.y, start.z, end.x, end.y, end.z);
  if (!(frame.length > 0.0f)) return 0.0f;
  glPushMatrix();
  glTranslatef(float(start.x), float(start.y), float(start.z));
  glRotatef(frame.yawDegrees, 0.0f, 0.0f, 1.0f);
  glRotatef(frame.pitchDegrees, 0.0f, 1.0f, 0.0f);
  return frame.length;
}

QColor CurrentGLColor() {
  GLdouble c[4] = {0.0, 0.0, 0.0, 1.0};
  glGetDoublev(GL_CURRENT_COLOR, c);
  return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), 1.0f);
}

void TextOnWidget(QWidget* w, const QPointF& at, const QString& text, const QFont* font) {
  if (!w) return;
  const QColor color = CurrentGLColor();
  {
    QPainter p(w);
    if (p.isActive()) {
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(color);
      if (font) p.setFont(*font);
      p.drawText(at, text);
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
}

QPointF Truncated(float x, float y) { return QPointF(static_cast<int>(x), static_cast<int>(y)); }

void TextAt3D(QWidget* w, float x, float y, float z, const QString& text) {
  if (!w) return;
  GLdouble modelview[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const QPoint at = ProjectToWidget(modelview, projection, viewport, x, y, z, w->height());
  const QFont font("Helvetica", 8);
  TextOnWidget(w, QPointF(at), text, &font);
}

}  // namespace

void drawCylinder(float radius, float length, int stacks, int slices) {
  ImmediateMode gl;
  glgeometry::EmitCylinder(gl, radius, length, stacks, slices);
}

void drawSphere(double radius, int, int) {
  ImmediateMode gl;
  glgeometry::EmitSphere(gl, radius);
}

void drawSphereGL(double radius, int stacks, int slices) {
  ImmediateMode gl;
  glgeometry::EmitSphereGL(gl, radius, stacks, slices);
}

void drawLine(const FPoint3D& start, const FPoint3D& end, float radius, TRGBColor* color) {
  if (color) glColor3f(color->red, color->green, color->blue);
  else glColor3f(1.0f, 0.0f, 0.0f);
  const float length = PushLineFrame(start, end);
  if (length == 0.0f) return;
  drawCylinder(radius, length, 10, 10);
  glPopMatrix();
}

void drawLine(const FPoint3D& start, const FPoint3D& end, float radius, CRGBColor* color) {
  if (color)
    glColor3f(float(color->red / 65535.0), float(color->green / 65535.0), float(color->blue / 65535.0));
  else
    glColor3f(1.0f, 0.0f, 0.0f);
  const float length = PushLineFrame(start, end);
  if (length == 0.0f) return;
  GLUquadric* quadric = gluNewQuadric();
  if (quadric) {
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricTexture(quadric, GL_TRUE);
    gluCylinder(quadric, radius, radius, length, 10, 10);
  }
  glPopMatrix();
  if (quadric) gluDeleteQuadric(quadric);
}

void drawText(QWidget* w, float x, float y, const char* text, QFont font) { TextOnWidget(w, Truncated(x, y), Utf8(text), &font); }
void drawText(QWidget* w, float x, float y, const QString& text, QFont font) { TextOnWidget(w, Truncated(x, y), text, &font); }
void drawText(QWidget* w, float x, float y, const char* text) { TextOnWidget(w, Truncated(x, y), Utf8(text), nullptr); }
void drawText(QWidget* w, float x, float y, const QString& text) { TextOnWidget(w, Truncated(x, y), text, nullptr); }
void drawText(QWidget* w, float x, float y, float z, const char* text) { TextAt3D(w, x, y, z, Utf8(text)); }
void drawText(QWidget* w, float x, float y, float z, const QString& text) { TextAt3D(w, x, y, z, text); }

QPoint ProjectToWidget(const double m[16], const double p[16], const int viewport[4], double x, double y,
                       double z, int widgetHeight) {
  const double in[4] = {x, y, z, 1.0};
  double eye[4], clip[4];
  for (int r = 0; r < 4; ++r) eye[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
  for (int r = 0; r < 4; ++r) clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
  double winX = 0.0, winY = 0.0;
  if (clip[3] != 0.0) {
    const double nx = clip[0] / clip[3], ny = clip[1] / clip[3];
    winX = viewport[0] + viewport[2] * (nx + 1.0) / 2.0;
    winY = viewport[1] + viewport[3] * (ny + 1.0) / 2.0;
  }
  return QPoint(static_cast<int>(winX), static_cast<int>(widgetHeight - winY));
}

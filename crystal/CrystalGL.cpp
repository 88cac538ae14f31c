// The crystal in an OpenGL view: atoms as GLU spheres, bonds as cylinders
// (shaded for ball-and-stick and space filling, thin for the wire frame),
// polyhedra, the translucent lattice plane, the outline of the viewed block,
// the a, b, c axis marks and the zone-axis text. OpenGL 1.x fixed function
// with GLU quadrics, in the widget's current context; its projection,
// model-view transform and lighting are the widget's.
//
// GL coordinates are view coordinates (A) about the centre of the viewed
// block, c = M (na, nb, nc) / 2 with the pan taken off x and y.

#include <GL/gl.h>
#include <GL/glu.h>

#include <QFont>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/drawing/GLPrimitives.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/CoordinationShape.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"

namespace {

constexpr double kRadiansToDegrees = 180.0 / M_PI;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

GLUquadric* NewQuadric() {
  GLUquadric* q = gluNewQuadric();
  gluQuadricNormals(q, GLU_SMOOTH);
  gluQuadricDrawStyle(q, GLU_FILL);
  gluQuadricTexture(q, GL_TRUE);
  return q;
}

// A cylinder of the radius from s to e: along z after turning by the azimuth
// about z and the polar angle about y.
void Cylinder(GLUquadric* q, const Vec3& s, const Vec3& e, double radius) {
  const double dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(length > 0.0)) return;
  glPushMatrix();
  glTranslated(s.x, s.y, s.z);
  glRotated(std::atan2(dy, dx) * kRadiansToDegrees, 0.0, 0.0, 1.0);
  glRotated(std::acos(std::clamp(dz / length, -1.0, 1.0)) * kRadiansToDegrees, 0.0, 1.0, 0.0);
  gluCylinder(q, radius, radius, length, 10, 10);
  glPopMatrix();
}

void AtomColorGL(const AtomColor& c, float brightness = 1.0f) {
  glColor3f(brightness * c.red / 65535.0f, brightness * c.green / 65535.0f, brightness * c.blue / 65535.0f);
}

}  // namespace

// Where a GL point shows in the widget (pixels from its top left), through
// the current model-view and projection matrices and viewport.
static QPointF WidgetPointOf(QWidget* widget, double x, double y, double z) {
  GLdouble modelview[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double ratio = widget->devicePixelRatioF() > 0 ? widget->devicePixelRatioF() : 1.0;
  const QPoint p = ProjectToWidget(modelview, projection, viewport, x, y, z, int(widget->height() * ratio));
  return QPointF(p.x() / ratio, p.y() / ratio);
}

// The centre of the viewed block in view coordinates, less the pan.
static Vec3 BlockCentre(const TCrystal& c) {
  const TMatrix& m = c.mViewMatrix;
  Vec3 centre;
  centre.x = float(0.5 * (c.mNumCellsA * m(0, 0) + c.mNumCellsB * m(0, 1) + c.mNumCellsC * m(0, 2))) - c.mPanX;
  centre.y = float(0.5 * (c.mNumCellsA * m(1, 0) + c.mNumCellsB * m(1, 1) + c.mNumCellsC * m(1, 2))) - c.mPanY;
  centre.z = float(0.5 * (c.mNumCellsA * m(2, 0) + c.mNumCellsB * m(2, 1) + c.mNumCellsC * m(2, 2)));
  return centre;
}

static Vec3 AtomGL(const SAtom& a, const Vec3& centre) {
  return {a.viewX - centre.x, a.viewY - centre.y, a.viewZ - centre.z};
}

// A block point (fractional) in GL coordinates, in single precision.
static Vec3 BlockPointGL(const TCrystal& c, double x, double y, double z, const Vec3& centre) {
  const TMatrix& m = c.mViewMatrix;
  return {float(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z - centre.x),
          float(m(1, 0) * x + m(1, 1) * y + m(1, 2) * z - centre.y),
          float(m(2, 0) * x + m(2, 1) * y + m(2, 2) * z - centre.z)};
}

// Hidden by the shown plane (the atom lies below or above it).
static bool HiddenByPlane(const TCrystal& c, const SAtom& a) {
  if (!c.mShowPlane || !c.mPlane || !(c.mHideBelowPlane || c.mHideAbovePlane)) return false;
  FPoint3D p(a.atom.x, a.atom.y, a.atom.z);
  const float d = float(::distance(p, c.mPlane));
  return (c.mHideBelowPlane && d < -1e-4f) || (c.mHideAbovePlane && d > 1e-4f);
}

void TCrystal::DrawGL(QWidget* widget) {
  if (mLatticeView == 0 || mLatticeView == 2) DrawUnitCellGL(widget);
  DrawObjects(widget);
  // The reciprocal lattice there is (made by the command that chose the
  // view): a paint fills no table.
  if ((mLatticeView == 1 || mLatticeView == 2) && mRecipLattice) mRecipLattice->Draw(widget);
  if (mDrawZoneAxis) DrawZoneAxisGL(widget);
  glFlush();
}

void TCrystal::DrawUnitCellGL(QWidget* widget) {
  const std::span<SAtom> shown = ScreenAtoms();
  glDisable(GL_BLEND);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const GLfloat specular[4] = {0.6f, 0.6f, 0.6f, 1.0f};
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  GLdouble projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  const double width = widget ? widget->width() : 1.0;
  mGLValue = float(projection[0] * width * modelview[0] / 2.0);
  QFont font;
  font.setPixelSize(std::max(1, int(mGLValue * mAtomSizeFactor * 0.75f)));
  if (mLatticeView != 0 && mLatticeView != 2) return;

  const Vec3 centre = BlockCentre(*this);
  mScreenCenter[0] = centre.x;
  mScreenCenter[1] = centre.y;
  mScreenCenter[2] = centre.z;

  auto drawPolyhedra = [&](bool planeTests) {
    if (!mShowPolyhedra) return;
    for (int i = 0; i < int(shown.size()); ++i) {
      SAtom& a = shown[i];
      TCoordinationShape* shape = a.atom.coordinationShape;
      if (!shape || !shape->mShow) continue;
      if (planeTests && HiddenByPlane(*this, a)) continue;
      shape->setCenter(float(a.atom.x), float(a.atom.y), float(a.atom.z));
      shape->Draw(widget);
    }
  };

  if (mModelView == 0 || mModelView == 2) {
    GLUquadric* quadric = NewQuadric();
    for (int i = 0; i < int(shown.size()); ++i) {
      const SAtom& a = shown[i];
      if (a.drawingState == kDrawHidden || HiddenByPlane(*this, a)) continue;
      const Vec3 p = AtomGL(a, centre);
      glPushMatrix();
      glTranslatef(float(p.x), float(p.y), float(p.z));
      // A picked atom (state 1) at half the brightness.
      AtomColorGL(a.atom.color, a.drawingState == kDrawPicked ? 0.4f : 0.8f);
      gluSphere(quadric, mAtomSizeFactor * a.atom.radius, 32, 32);
      glPopMatrix();
      if (mDrawLabels && widget) {
        // Beside the sphere where the projection puts it, shadowed.
        const QPointF at = WidgetPointOf(widget, p.x, p.y, p.z);
        char label[256];
        std::snprintf(label, sizeof label, "%s%s", a.atom.symbol ? a.atom.symbol : "", a.atom.tag);
        glColor3f(0.0f, 0.0f, 0.0f);
        drawText(widget, float(at.x() + 2), float(at.y() + 2), label, font);
        glColor3f(1.0f, 1.0f, 1.0f);
        drawText(widget, float(at.x()), float(at.y()), label, font);
      }
    }
    gluDeleteQuadric(quadric);
    // Ball-and-stick and space filling both draw their bonds as shaded
    // cylinders.
    if (mShowBonds) DrawBondsGL(widget);
    drawPolyhedra(mModelView == 2);
  } else if (mModelView == 1) {
    DrawWireframeGL(widget);
    drawPolyhedra(false);
  }

  if (mShowPlane) DrawPlaneGL(widget);
  if (mDrawUnitCellOutline) DrawUnitCellOutlineGL(widget);
  if (mDrawOrigin) DrawOriginGL(widget);
}

void TCrystal::DrawZoneAxisGL(QWidget* widget) {
  const TVector v = ViewingDirection(false);
  const double between = angle(v, mViewDirection);
  QString text;
  if (mRotationAngleX != 0.0f || mRotationAngleY != 0.0f)
    text = QString::asprintf("[%.2f,%.2f,%.2f] rotX=%.2f\u00b0,rotY=%.2f\u00b0, angle=%.3f\u00b0 from [%d,%d,%d]", v.x, v.y,
                             v.z, mRotationAngleX, mRotationAngleY, between * 180.0 / M_PI, inear(mViewDirection.x),
                             inear(mViewDirection.y), inear(mViewDirection.z));
  else
    text = QString::asprintf("[%d,%d,%d]", inear(v.x), inear(v.y), inear(v.z));
  const GLfloat black[3] = {0.0f, 0.0f, 0.0f};
  glColor3fv(black);
  drawText(widget, 10.0f, 20.0f, text);
}

// Bonds between screen atoms that a rule joins. Ball-and-stick: hidden
// atoms have none, cylinders of the rule's thickness meet between the two
// spheres. Wire frame: thin cylinders, hidden atoms keep theirs.
static void DrawBondCylinders(TCrystal& c, bool wireframe) {
  const std::span<SAtom> shown = c.ScreenAtoms();
  c.CreateBonds();
  TBondList& rules = c.mBondList;
  const int numRules = rules.GetNumberOfBonds();
  if (numRules == 0) return;
  const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  GLUquadric* quadric = NewQuadric();
  float longest = 0.0f;
  for (int r = 0; r < numRules; ++r) longest = std::max(longest, rules.GetBond(r)->mMaxLength);
  const float cutoff = wireframe ? (1.02f * longest) * (1.02f * longest) : float(1.01 * longest * longest);
  const Vec3 centre = BlockCentre(c);
  auto usable = [&](const SAtom& a) {
    if (a.atom.occupancy <= 0.0) return false;
    return wireframe || a.drawingState != kDrawHidden;
  };
  auto inSomeRule = [&](int Z) {
    for (int r = 0; r < numRules; ++r) {
      const TBondData* rule = rules.GetBond(r);
      if (rule->mAtomicNumber1 == Z || rule->mAtomicNumber2 == Z) return true;
    }
    return false;
  };
  for (int g = 0; g < int(shown.size()); ++g) {
    const SAtom& ag = shown[g];
    if (!usable(ag) || !inSomeRule(ag.atom.atomicNumber)) continue;
    for (int i = 0; i < g; ++i) {
      const SAtom& ai = shown[i];
      if (!usable(ai)) continue;
      const double dx = ag.viewX - ai.viewX, dy = ag.viewY - ai.viewY, dz = ag.viewZ - ai.viewZ;
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 > cutoff) continue;
      const double d = std::sqrt(d2);
      for (int r = 0; r < numRules; ++r) {
        const TBondData* rule = rules.GetBond(r);
        const int z1 = rule->mAtomicNumber1, z2 = rule->mAtomicNumber2;
        const int zg = ag.atom.atomicNumber, zi = ai.atom.atomicNumber;
        if (!((z1 == zg && z2 == zi) || (z1 == zi && z2 == zg)) || rule->mDraw != 1) continue;
        const bool inRange = wireframe ? (d2 >= 0.99 * rule->mMinLength * rule->mMinLength &&
                                          d2 <= 1.01 * rule->mMaxLength * rule->mMaxLength)
                                       : (d >= 0.995 * rule->mMinLength && d <= 1.005 * rule->mMaxLength);
        if (!inRange) continue;
        const SAtom& startAtom = zg == z1 ? ag : ai;
        const SAtom& endAtom = zg == z1 ? ai : ag;
        const Vec3 s = AtomGL(startAtom, centre), e = AtomGL(endAtom, centre);
        const double radius = wireframe ? 0.05 : rule->mThickness * c.mAtomSizeFactor;
        if (zg == zi) {
          AtomColorGL(startAtom.atom.color);
          Cylinder(quadric, s, e, radius);
        } else {
          // The two halves meet in the middle of the gap between the spheres.
          const double ux = (e.x - s.x) / d, uy = (e.y - s.y) / d, uz = (e.z - s.z) / d;
          const double rs = wireframe ? 0.0 : startAtom.atom.radius * c.mAtomSizeFactor;
          const double re = wireframe ? 0.0 : endAtom.atom.radius * c.mAtomSizeFactor;
          const Vec3 m{0.5 * ((s.x + rs * ux) + (e.x - re * ux)), 0.5 * ((s.y + rs * uy) + (e.y - re * uy)),
                       0.5 * ((s.z + rs * uz) + (e.z - re * uz))};
          AtomColorGL(startAtom.atom.color);
          Cylinder(quadric, s, m, radius);
          AtomColorGL(endAtom.atom.color);
          Cylinder(quadric, m, e, radius);
        }
      }
    }
  }
  gluDeleteQuadric(quadric);
}

void TCrystal::DrawBondsGL(QWidget*) { DrawBondCylinders(*this, false); }

void TCrystal::DrawWireframeGL(QWidget*) { DrawBondCylinders(*this, true); }

void TCrystal::DrawPlaneGL(QWidget*) {
  const int n = mNumPlaneCorners;
  if (n < 3) return;
  TVector points[12];
  for (int i = 0; i < n; ++i) {
    points[i] = TVector{mPlaneCorners[i].x, mPlaneCorners[i].y, mPlaneCorners[i].z, 0.0};
    ConvertFromCrystalObjectABCToXYZVector(points[i]);
  }
  const TVector a{points[1].x - points[0].x, points[1].y - points[0].y, points[1].z - points[0].z, 0.0};
  const TVector b{points[2].x - points[1].x, points[2].y - points[1].y, points[2].z - points[1].z, 0.0};
  TVector normal = a * b;
  normal.t = 0.0;
  NormalizeVector(normal);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(mPlaneColor.red, mPlaneColor.green, mPlaneColor.blue, mPlaneOpacity);
  // The front face turns to the viewer.
  const bool reversed = normal.z < 0.0;
  glNormal3f(float(reversed ? -normal.x : normal.x), float(reversed ? -normal.y : normal.y),
             float(reversed ? -normal.z : normal.z));
  glBegin(GL_POLYGON);
  for (int k = 0; k < n; ++k) {
    const TVector& p = points[reversed ? n - 1 - k : k];
    glVertex3d(p.x, p.y, p.z);
  }
  glEnd();
  glDisable(GL_BLEND);
}

void TCrystal::DrawUnitCellOutlineGL(QWidget*) {
  glColor3f(0.0f, 1.0f, 1.0f);
  const Vec3 centre = BlockCentre(*this);
  const double n[3] = {double(mNumCellsA), double(mNumCellsB), double(mNumCellsC)};
  GLUquadric* quadric = NewQuadric();
  // Each edge runs along one axis from a corner whose coordinate on that
  // axis is 0.
  for (int axis = 0; axis < 3; ++axis)
    for (int corner = 0; corner < 4; ++corner) {
      double from[3], to[3];
      const int other1 = (axis + 1) % 3, other2 = (axis + 2) % 3;
      from[axis] = 0.0;
      to[axis] = n[axis];
      from[other1] = to[other1] = (corner & 1) ? n[other1] : 0.0;
      from[other2] = to[other2] = (corner & 2) ? n[other2] : 0.0;
      Cylinder(quadric, BlockPointGL(*this, from[0], from[1], from[2], centre),
               BlockPointGL(*this, to[0], to[1], to[2], centre), 0.025);
    }
  gluDeleteQuadric(quadric);
}

void TCrystal::DrawOriginGL(QWidget* widget) {
  QFont font;
  font.setPixelSize(std::max(1, int(0.5 * mScale)));
  const Vec3 centre = BlockCentre(*this);
  const Vec3 origin = BlockPointGL(*this, 0, 0, 0, centre);
  const Vec3 ends[3] = {BlockPointGL(*this, 0.3, 0, 0, centre), BlockPointGL(*this, 0, 0.3, 0, centre),
                        BlockPointGL(*this, 0, 0, 0.3, centre)};
  const Vec3 labels[3] = {BlockPointGL(*this, 0.31, 0, 0, centre), BlockPointGL(*this, 0, 0.31, 0, centre),
                          BlockPointGL(*this, 0, 0, 0.31, centre)};
  GLUquadric* quadric = NewQuadric();
  glColor3f(1.0f, 1.0f, 0.0f);
  for (const Vec3& end : ends) Cylinder(quadric, origin, end, 0.1);
  gluDeleteQuadric(quadric);
  if (!widget) return;
  // Each label just past its axis mark, where the projection puts it.
  glColor3f(1.0f, 0.0f, 0.0f);
  const char* names[3] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    const QPointF at = WidgetPointOf(widget, labels[i].x, labels[i].y, labels[i].z);
    drawText(widget, float(at.x()), float(at.y()), QString::fromLatin1(names[i]), font);
  }
}

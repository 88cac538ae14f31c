// The tomography model's drawing and its windows: the slices as short
// cylinders and the cell box in OpenGL 1.x, and the openers of its window
// and of its crystal's.
#include <GL/gl.h>

#include <QString>

#include <cmath>

#include "core/drawing/GLPrimitives.h"
#include "crystal/CrystalUi.h"
#include "crystal/TCrystal.h"
#include "display/view3d/TBigBangObject.h"

namespace {

BigBangWindowOpener gWindowOpener = nullptr;

constexpr double kDegrees = 180.0 / M_PI;

}  // namespace

void SetBigBangWindowOpener(BigBangWindowOpener opener) { gWindowOpener = opener; }

void TBigBangObject::Display() {
  if (gWindowOpener) gWindowOpener(this);
}

void TBigBangObject::DisplayCrystal() const {
  TCrystal* crystal = CreateCrystal();
  if (!crystal) return;
  if (CrystalUiFactory* factory = GetCrystalUiFactory())
    factory->DisplayCrystal(crystal, QStringLiteral("Reconstructed Structure"));
  else
    delete crystal;
}

void TBigBangObject::DrawGL() const {
  const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  const float height = nz > 0 ? c / float(nz) : 0.0f;
  for (int i = 0; i < mListCount; ++i) {
    const int count = sliceCount(i);
    for (int j = 0; j < count; ++j) {
      const TBigBangSlice* s = slice(i, j);
      if (!s || !(s->radius > 0.0f)) continue;
      const float x = s->x * dx - a / 2;
      const float y = s->y * dy - b / 2;
      const float z = (s->z >= 0.0f ? s->z * dz : float(j) * height) - c / 2;
      glPushMatrix();
      glColor3f(s->colour.red / 65535.0f, s->colour.green / 65535.0f, s->colour.blue / 65535.0f);
      glTranslatef(x, y, z);
      drawCylinder(s->radius, height, 10, 10);
      glPopMatrix();
    }
  }
  if (showUnitCell) DrawUnitCellOutline();
}

void TBigBangObject::DrawUnitCellOutline() const {
  glColor3f(0.0f, 1.0f, 1.0f);
  for (const Edge& e : UnitCellEdges()) {
    const double ex = e[1][0] - e[0][0], ey = e[1][1] - e[0][1], ez = e[1][2] - e[0][2];
    const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (length <= 0.0) continue;
    glPushMatrix();
    glTranslatef(e[0][0], e[0][1], e[0][2]);
    glRotated(std::atan2(ey, ex) * kDegrees, 0.0, 0.0, 1.0);
    glRotated(std::acos(ez / length) * kDegrees, 0.0, 1.0, 0.0);
    drawCylinder(dx, float(length), 10, 10);
    glPopMatrix();
  }
}

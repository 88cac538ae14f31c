#pragma once
// The vertex streams of the OpenGL solids, written once against an emitter so
// that the same code feeds OpenGL immediate mode (GLPrimitives.cpp) and
// anything else that wants the geometry (tests count and check vertices).
//
// An emitter provides begin(StripKind), end(), normal(x, y, z),
// texCoord(s, t) and vertex(x, y, z), all with float arguments.

#include <cmath>

namespace glgeometry {

enum class StripKind { TriangleStrip, QuadStrip };

constexpr double kPi = 3.14159265358979323846;

// A tube along z from z = length down to z = 0, open at both ends, with
// normals and texture coordinates. Nothing for stacks <= 0; strips without
// vertices for slices <= 0 (a ring needs at least one slice).
template <class Emitter>
void EmitCylinder(Emitter& e, float radius, float length, int stacks, int slices) {
  if (stacks <= 0) return;
  const float stackHeight = length / float(stacks);
  for (int i = 0; i < stacks; ++i) {
    const float z0 = float(double(length) - double(i) * double(stackHeight));
    const float z1 = float(double(z0) - double(stackHeight));
    e.begin(StripKind::TriangleStrip);
    if (slices > 0) {
      const double step = 2.0 * kPi / slices;
      for (int j = 0; j <= slices; ++j) {
        const double angle = j * step;
        const float x = float(radius * std::cos(angle));
        const float y = float(radius * std::sin(angle));
        const float s = float(j) / float(slices);
        e.normal(x / radius, y / radius, 0.0f);
        e.texCoord(s, float(i) / float(stacks));
        e.vertex(x, y, z0);
        e.normal(x / radius, y / radius, 0.0f);
        e.texCoord(s, float(i + 1) / float(stacks));
        e.vertex(x, y, z1);
      }
    }
    e.end();
  }
}

// A sphere of latitude triangle strips with a fixed angular step of about
// pi/20, without normals or texture coordinates: 21 bands of 41 vertex pairs.
template <class Emitter>
void EmitSphere(Emitter& e, double radius) {
  const float step = 0.1570796f;
  const float r = float(radius);
  float phi = 0.0f;
  do {
    e.begin(StripKind::TriangleStrip);
    const float sin0 = std::sin(phi), z0 = std::cos(phi) * r;
    phi += step;
    const float sin1 = std::sin(phi), z1 = std::cos(phi) * r;
    float theta = 0.0f;
    do {
      const float c = std::cos(theta), s = std::sin(theta);
      e.vertex(r * c * sin0, r * s * sin0, z0);
      e.vertex(r * c * sin1, r * s * sin1, z1);
      theta += step;
    } while (double(theta) < 6.314601233715483);
    e.end();
  } while (double(phi) < kPi);
}

// A sphere of stacks + 1 quad strips with normals equal to the vertex
// positions. Nothing for stacks <= 0; strips without vertices for slices <= 0.
template <class Emitter>
void EmitSphereGL(Emitter& e, double radius, int stacks, int slices) {
  if (stacks <= 0) return;
  for (int i = 0; i <= stacks; ++i) {
    const double lat0 = kPi * (double(i - 1) / stacks - 0.5);
    const double z0 = radius * std::sin(lat0), r0 = radius * std::cos(lat0);
    const double lat1 = kPi * (double(i) / stacks - 0.5);
    const double z1 = radius * std::sin(lat1), r1 = radius * std::cos(lat1);
    e.begin(StripKind::QuadStrip);
    if (slices > 0) {
      for (int j = -1; j < slices; ++j) {
        const double angle = j * 2.0 * kPi / slices;
        const double c = std::cos(angle), s = std::sin(angle);
        e.normal(float(r0 * c), float(r0 * s), float(z0));
        e.vertex(float(r0 * c), float(r0 * s), float(z0));
        e.normal(float(r1 * c), float(r1 * s), float(z1));
        e.vertex(float(r1 * c), float(r1 * s), float(z1));
      }
    }
    e.end();
  }
}

// Orientation of a cylinder from start to end: the rotation about z (yaw)
// and then about y (pitch), in degrees, and the length. A zero length has no
// direction; the caller draws nothing then.
struct LineFrame {
  float yawDegrees;
  float pitchDegrees;
  float length;
};

inline LineFrame LineFrameOf(double sx, double sy, double sz, double ex, double ey, double ez) {
  const float dx = float(ex - sx), dy = float(ey - sy), dz = float(ez - sz);
  const float yaw = std::atan2(dy, dx);
  const float length = std::sqrt(dz * dz + dx * dx + dy * dy);
  const float pitch = length > 0.0f ? std::acos(dz / length) : 0.0f;
  return {float(double(yaw * 180.0f) / kPi), float(double(pitch * 180.0f) / kPi), length};
}

}  // namespace glgeometry

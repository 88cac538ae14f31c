#pragma once

// A phase plate in the back focal plane: a central disk that shifts the
// phase of the beams through it (or, opaque, stops them), a blocking annulus
// around it and up to four straight supporting arms that block from the
// centre out to the edge of the field.

// One supporting arm: full width in 1/Å, direction in degrees counter-
// clockwise from the +h axis of the grid.
struct TPhasePlateArm {
  float width = 0.0f;
  float angle = 0.0f;
};

class TPhasePlate {
public:
  static constexpr int kMaxArms = 4;

  // Gives all four arms the width and the angles 0/90 for two arms,
  // 0/120/240 for three, 0/90/180/270 for four, 0 otherwise; active, with a
  // clear inner disk.
  TPhasePlate(float phaseShift, float innerRadius, float outerRadius, short numberArms, float armWidth);
  explicit TPhasePlate(const TPhasePlate* source);
  TPhasePlate(const TPhasePlate& source);
  TPhasePlate& operator=(const TPhasePlate& source);
  ~TPhasePlate();

  float phaseShift;   // φ/π of the inner disk
  float innerRadius;  // 1/Å
  float outerRadius;  // 1/Å, outer edge of the blocking annulus
  short numberArms;   // arms in use, 0 to 4
  bool active = true;  // off: the lens transfer gives the disk no phase shift
  bool opaqueInnerDisk = false;
  TPhasePlateArm* arms;  // always four entries, owned
};

// The plate a stored document describes, or null when it describes none:
// a plate exists when the inner radius is not 0 and either the phase shift is
// not 0 or the two radii differ. The arms get the stored width; the stored
// angles replace the default ones of the first armCount arms. A stored count
// above four is clamped to four (with a line in the log), a negative one to 0.
TPhasePlate* PhasePlateFromStoredValues(float phaseShift, float innerRadius, float outerRadius, int armCount,
                                        float armWidth, const float storedAngles[4], bool active);

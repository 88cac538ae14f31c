#pragma once

class TArray;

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

// The default directions of count arms in the four entries: 0/90 for two,
// 0/120/240 for three, 0/90/180/270 for four, all 0 for any other count.
void SetDefaultPhasePlateArmAngles(TPhasePlateArm* arms, int count);

// The plate a stored document describes, or null when it describes none:
// a plate exists when the inner radius is not 0 and either the phase shift is
// not 0 or the two radii differ. The arms get the stored width; the stored
// angles replace the default ones of the first armCount arms. A stored count
// above four is clamped to four (with a line in the log), a negative one to 0.
TPhasePlate* PhasePlateFromStoredValues(float phaseShift, float innerRadius, float outerRadius, int armCount,
                                        float armWidth, const float storedAngles[4], bool active);

// The plate's transmission over a reciprocal-space grid of nx columns and ny
// rows, zero frequency at (nx/2, ny/2) (integer halves), row 0 at the top:
// the inner disk passes with e^{+iπ·phaseShift} (the phase the central beam
// gets without a plate), the annulus and the first numberArms arms block
// (value 0), everything else passes (1). An opaque inner disk blocks the disk
// and, when both radii are 0, the zero frequency alone. du, dv are the pixel
// sizes in 1/Å; gamma is the angle in degrees between the real-space axes of
// the grid (90 for a rectangular one); x0, y0 shift the plate's centre (1/Å).
// The active flag is not looked at. The caller owns the result.
TArray* PhasePlate(int nx, int ny, float du, float dv, float gamma, const TPhasePlate* plate);
TArray* PhasePlate(int nx, int ny, float du, float dv, float gamma, float x0, float y0, const TPhasePlate* plate);
// Fills out (a complex array; a real one receives the real parts) or, when
// out is null, a new complex array, and returns it; returns null and leaves
// out alone when its size is not nx x ny.
TArray* PhasePlate(int nx, int ny, float du, float dv, float gamma, float x0, float y0, const TPhasePlate* plate,
                   TArray* out);

// Whether (x, y) lies on an arm of the given angle (degrees) and full width
// that runs from the centre to the edge of a grid of half extents halfX,
// halfY (all in 1/Å).
bool pointInArm(double x, double y, double angle, double halfX, double halfY, double width);

// Whether (x, y) lies on the arm taken as a strip from the centre outwards
// with no outer end; the width is measured across the arm for the axis
// directions and along y otherwise.
bool InPhasePlateArm(float x, float y, const TPhasePlateArm& arm);

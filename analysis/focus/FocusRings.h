#pragma once
// The ring model of the objective lens's transfer function and the focus
// rings drawn over the defocus window's graph and power-spectrum picture.
//
// Ring n lies at the spatial frequency q where the phase
//   chi(q) = pi lambda df q^2 + pi/2 Cs lambda^3 q^4
// equals n pi/2, that is 2 lambda df q^2 + Cs lambda^3 q^4 = n. Odd n are the
// maxima of sin^2 chi, the rings a power spectrum shows; an underfocus (df < 0)
// numbers its rings negatively. Lengths in Å, frequencies in 1/Å.
//
// A CFocusRing keeps its own Cs, wavelength and focus; dragging its graph
// marker sets the focus at which the ring lies at the dragged frequency, and
// its list moves every other ring to that focus. Interface thread only.

#include <QPoint>

#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"

class QMouseEvent;
class QPainter;

// Focus (Å) at which ring n lies at frequency q (1/Å), for Cs and lambda in Å.
double FocusFromRing(int n, double q, double cs, double lambda);
// Frequency (1/Å) of ring n at a focus; false (q untouched) when the ring
// does not exist there (D = df^2 + n Cs lambda < 0).
bool RingPosition(int n, double focus, double cs, double lambda, double* q);

// The microscope values handed to the defocus window and its rings.
struct CTFRecord {
  float focus = 0.0f;      // Å
  float focusStep = 2.0f;  // Å
  float cs = 0.6f;         // mm
  float csStep = 0.01f;    // mm
  float voltage = 300.0f;  // kV
  float voltageStep = 10.0f;
  float divergence = 0.2f; // mrad
  float divergenceStep = 0.01f;
  float delta = 30.0f;     // Å, spread of focus
  float deltaStep = 5.0f;
};

// 0 draws the graph marker, 1 the circle on the power-spectrum picture; any
// other value draws nothing.
enum RingDrawingMode : int { kRingGraphMarker = 0, kRingPictureCircle = 1 };

// Both views the rings are drawn in are 512 x 512 pixels.
inline constexpr int kFocusRingViewSize = 512;

class CFocusRingList;

class CFocusRing : public TObject {
public:
  // Places ring n for the record's focus, Cs (mm) and voltage (kV); the graph
  // position is rounded to the nearest graph pixel.
  CFocusRing(const CTFRecord* record, float graphStep, float pictureStep, short ringNumber);
  ~CFocusRing() override = default;

  // Re-places the ring from a record (graph position truncated, limit back
  // to 2 1/Å); ring number 0 keeps the ring's number.
  void Update(const CTFRecord* record, short ringNumber);
  // Re-places the ring for a new focus with its own Cs and wavelength (graph
  // position rounded, limit 2 1/Å).
  void Update(float focus, short ringNumber);
  // Takes Cs, wavelength, focus and voltage from a dragged ring (graph
  // position truncated, limit 2 1/Å).
  void Follow(float cs, float wavelength, float focus, float voltage);

  bool InObject(QPoint& point) override;
  bool InRing(QPoint& point) { return InObject(point); }
  // Moves the ring to the pointer's x when that frequency is above 0 and
  // below the ring's limit, and its list's other rings with it; true when
  // the ring moved.
  bool mouseMoveEvent(QMouseEvent* event, int flags) override;
  // The same from a position in graph pixels.
  bool DragTo(double x);
  using TObject::Draw;
  void Draw(QPainter& painter, RingDrawingMode mode);

  short RingNumber() const { return mRingNumber; }
  int GraphPosition() const { return mGraphPosition; }
  float Frequency() const { return mFrequency; }
  bool HasPosition() const { return mHasPosition; }
  float Focus() const { return mFocus; }
  float Cs() const { return mCs; }
  float Wavelength() const { return mWavelength; }
  float Voltage() const { return mVoltage; }
  float FrequencyLimit() const { return mFrequencyLimit; }
  float PictureRadius() const { return mPictureRadius; }
  bool ShownInGraph() const { return mShownInGraph; }
  void SetOwner(CFocusRingList* list) { mOwner = list; }

private:
  // q, picture radius and graph position for the current focus.
  void Place(bool roundPosition);

  int32_t mRingNumber = 1;
  int32_t mGraphPosition = 0;
  float mFrequency = 0.0f;
  float mCs = 0.0f;
  float mWavelength = 0.0f;
  float mFocus = 0.0f;
  float mVoltage = 0.0f;
  float mGraphStep = 1.0f;
  float mPictureStep = 1.0f;
  float mFrequencyLimit = 2.0f;
  float mPictureRadius = 0.0f;
  bool mShownInGraph = false;
  bool mHasPosition = false;
  CFocusRingList* mOwner = nullptr;
  RingDrawingMode mLastMode = kRingGraphMarker;
};

class CFocusRingList {
public:
  CFocusRingList() = default;
  ~CFocusRingList();
  CFocusRingList(const CFocusRingList&) = delete;
  CFocusRingList& operator=(const CFocusRingList&) = delete;

  // Creates a ring, puts it at the front and takes the record's focus.
  CFocusRing* AddRing(const CTFRecord* record, float graphStep, float pictureStep, short ringNumber);
  // Removes and deletes the ring at a position (0 = front); positions outside
  // the list do nothing.
  void RemoveRing(int position);
  // The first ring from the front whose graph marker is within 4 pixels of
  // the point's x; null when none.
  CFocusRing* FindRing(QPoint& point);
  // Moves every ring but the dragged one to the dragged ring's focus.
  void ChangeFocus(CFocusRing* dragged);
  // Re-places every ring from a record.
  void ChangeSettings(const CTFRecord* record);
  void DrawRings(QPainter& painter, RingDrawingMode mode);

  int Count() const { return int(mRings.size()); }
  // Ring at a position from the front, or null.
  CFocusRing* Ring(int position) const;
  float Focus() const { return mFocus; }
  bool GraphMarkersShown() const { return mGraphMarkersShown; }

private:
  std::vector<CFocusRing*> mRings; // front first
  float mFocus = 0.0f;
  bool mGraphMarkersShown = false;
};

#include "analysis/focus/FocusRings.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/numeric/NumericHelpers.h"
#include "image/microscope/ElectronWavelength.h"

namespace {

constexpr float kDefaultFrequencyLimit = 2.0f;
constexpr double kCsMillimetresToAngstrom = 1.0e7;

// A positive ring cannot pass the place it has at zero focus: beyond it the
// ring would need an overfocus of the other sign.
float ConstructorFrequencyLimit(int n, double cs, double lambda) {
  const double ncl = double(n) * cs * lambda;
  if (n > 0 && ncl > 0.0) return float(std::sqrt(std::sqrt(ncl) / (cs * lambda * lambda)));
  return kDefaultFrequencyLimit;
}

int RoundedPointerX(double x) {
  if (!(x == x)) return 0;
  const double r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
  return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

} // namespace

double FocusFromRing(int n, double q, double cs, double lambda) {
  return (double(n) / (q * q) - cs * lambda * lambda * lambda * q * q) / (2.0 * lambda);
}

bool RingPosition(int n, double focus, double cs, double lambda, double* q) {
  const double d = focus * focus + double(n) * cs * lambda;
  if (d < 0.0) return false;
  const double denominator = cs * lambda * lambda;
  double q2 = (-focus - std::sqrt(d)) / denominator;
  if (q2 < 0.0) q2 = (std::sqrt(d) - focus) / denominator;
  if (!(q2 >= 0.0)) return false;
  *q = std::sqrt(q2);
  return true;
}

// ---- CFocusRing --------------------------------------------------------------------------

CFocusRing::CFocusRing(const CTFRecord* record, float graphStep, float pictureStep, short ringNumber)
    : mRingNumber(ringNumber), mGraphStep(graphStep), mPictureStep(pictureStep) {
  mCs = float(double(record->cs) * kCsMillimetresToAngstrom);
  mWavelength = float(ElectronWavelength(record->voltage));
  mFocus = record->focus;
  mVoltage = record->voltage;
  Place(true);
  mFrequencyLimit = ConstructorFrequencyLimit(mRingNumber, mCs, mWavelength);
}

void CFocusRing::Place(bool roundPosition) {
  double q = 0.0;
  mHasPosition = RingPosition(mRingNumber, mFocus, mCs, mWavelength, &q);
  if (!mHasPosition) q = 0.0;
  mFrequency = float(q);
  const double position = double(mFrequency) / double(mGraphStep);
  const double clamped = std::clamp(position, double(INT_MIN), double(INT_MAX));
  mGraphPosition = roundPosition ? inear(clamped) : int(clamped);
  mPictureRadius = mFrequency / mPictureStep;
}

void CFocusRing::Update(const CTFRecord* record, short ringNumber) {
  if (ringNumber != 0) mRingNumber = ringNumber;
  mCs = float(double(record->cs) * kCsMillimetresToAngstrom);
  mWavelength = float(ElectronWavelength(record->voltage));
  mFocus = record->focus;
  mVoltage = record->voltage;
  Place(false);
  mFrequencyLimit = kDefaultFrequencyLimit;
}

void CFocusRing::Update(float focus, short ringNumber) {
  if (ringNumber != 0) mRingNumber = ringNumber;
  mFocus = focus;
  Place(true);
  mFrequencyLimit = kDefaultFrequencyLimit;
}

void CFocusRing::Follow(float cs, float wavelength, float focus, float voltage) {
  mCs = cs;
  mWavelength = wavelength;
  mFocus = focus;
  mVoltage = voltage;
  Place(false);
  mFrequencyLimit = kDefaultFrequencyLimit;
}

bool CFocusRing::InObject(QPoint& point) { return std::abs(double(point.x()) - double(mGraphPosition)) < 4.0; }

bool CFocusRing::mouseMoveEvent(QMouseEvent* event, int) {
  return event != nullptr && DragTo(event->position().x());
}

bool CFocusRing::DragTo(double pointerX) {
  const int x = RoundedPointerX(pointerX);
  const double q = double(x) * double(mGraphStep);
  // Zero frequency would need an infinite focus.
  if (!(q > 0.0) || !(q < double(mFrequencyLimit))) return false;
  mFrequency = float(q);
  mFocus = float(FocusFromRing(mRingNumber, q, mCs, mWavelength));
  mHasPosition = true;
  mGraphPosition = x;
  mPictureRadius = mFrequency / mPictureStep;
  if (mOwner) mOwner->ChangeFocus(this);
  return true;
}

void CFocusRing::Draw(QPainter& painter, RingDrawingMode mode) {
  mLastMode = mode;
  mShownInGraph = false;
  if (!mHasPosition || mFrequency > mFrequencyLimit) return;
  const int size = kFocusRingViewSize;
  if (mode == kRingGraphMarker) {
    const int x = mGraphPosition;
    if (x < 0 || x > size) return;
    mShownInGraph = true;
    const int top = 8 * std::abs(mRingNumber) + 14;
    painter.save();
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(x, size, x, top);
    const QString label = QString::asprintf("(%d)", int(mRingNumber));
    QFont font = painter.font();
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(x - 2 * int(label.size()), 8 * std::abs(mRingNumber) + 8, label);
    painter.restore();
  } else if (mode == kRingPictureCircle) {
    const int r = inear(mPictureRadius);
    painter.save();
    painter.setPen(QPen(Qt::red, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPoint(0, size / 2), r, r);
    painter.restore();
  }
}

// ---- CFocusRingList ----------------------------------------------------------------------

CFocusRingList::~CFocusRingList() {
  for (CFocusRing* ring : mRings) delete ring;
}

CFocusRing* CFocusRingList::AddRing(const CTFRecord* record, float graphStep, float pictureStep, short ringNumber) {
  auto* ring = new CFocusRing(record, graphStep, pictureStep, ringNumber);
  ring->SetOwner(this);
  mRings.insert(mRings.begin(), ring);
  mFocus = record->focus;
  return ring;
}

void CFocusRingList::RemoveRing(int position) {
  if (position < 0 || position >= int(mRings.size())) return;
  delete mRings[size_t(position)];
  mRings.erase(mRings.begin() + position);
}

CFocusRing* CFocusRingList::Ring(int position) const {
  return position >= 0 && position < int(mRings.size()) ? mRings[size_t(position)] : nullptr;
}

CFocusRing* CFocusRingList::FindRing(QPoint& point) {
  for (CFocusRing* ring : mRings) {
    if (ring->InRing(point)) return ring;
  }
  return nullptr;
}

void CFocusRingList::ChangeFocus(CFocusRing* dragged) {
  if (!dragged) return;
  const float wavelength = float(ElectronWavelength(dragged->Voltage()));
  for (CFocusRing* ring : mRings) {
    if (ring != dragged) ring->Follow(dragged->Cs(), wavelength, dragged->Focus(), dragged->Voltage());
  }
  mFocus = dragged->Focus();
}

void CFocusRingList::ChangeSettings(const CTFRecord* record) {
  for (CFocusRing* ring : mRings) ring->Update(record, 0);
  mFocus = record->focus;
}

void CFocusRingList::DrawRings(QPainter& painter, RingDrawingMode mode) {
  bool anyMarker = false;
  for (CFocusRing* ring : mRings) {
    ring->Draw(painter, mode);
    anyMarker = anyMarker || ring->ShownInGraph();
  }
  if (mode == kRingGraphMarker) mGraphMarkersShown = anyMarker;
}

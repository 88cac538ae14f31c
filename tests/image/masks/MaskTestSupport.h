#pragma once
// Shared pieces of the mask tests: the numpy reference arrays written by
// make_mask_references.py, images in either domain, a drawing surface with a
// chosen magnification and origin, mouse events and a cMsk counter.

#include <QMouseEvent>
#include <QPointF>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/Commander.h"
#include "image/TImage.h"

// The reference <name>_<W>x<H>_<real|fourier>.f32 in array order; empty
// (after a test failure) when the file is missing or of the wrong size.
std::vector<float> LoadMaskReference(const std::string& name, int w, int h, bool fourier);

// Sampled pixels of a <name>_points.txt file: displayed x, y and the value
// stored for that pixel on a real-space image and on a transform.
struct MaskReferencePoint {
  int x, y;
  float real, fourier;
};
std::vector<MaskReferencePoint> LoadMaskPoints(const std::string& name);

// A w x h real-space image of small whole numbers, or its Fourier transform.
std::unique_ptr<TImage> MaskTestImage(int w, int h, bool fourier);

// The array element of a displayed pixel: (x, y) in real space, the
// storage element of the frequency (x - W/2, y - H/2) for a transform.
int64_t DisplayedElement(int x, int y, int w, int h, bool fourier);

// A surface without a widget: object = (screen - origin) / magnification.
class TestMaskSurface : public TObjectSurface {
public:
  TestMaskSurface(float magnification = 1.0f, QPointF origin = {}) : mMagnification(magnification), mOrigin(origin) {}
  QWidget* SurfaceWidget() override { return nullptr; }
  float GetMagnification() const override { return mMagnification; }
  QPointF GetOrigin() const override { return mOrigin; }
  float mMagnification;
  QPointF mOrigin;
};

QMouseEvent MouseEventAt(QEvent::Type type, QPointF p, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Counts the cMsk messages of the commanders it listens to.
class MaskMessageCounter : public TListener {
public:
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;
  int count = 0;
};

#pragma once
// Shared pieces of the peak-list tests: an offscreen application, a window
// that shows one image (or a graph's data) with a chosen magnification and
// origin and a display list, images made from a function, mouse presses and
// a listener that records the peak messages.

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <memory>
#include <vector>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"

inline void EnsurePeakTestApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "test_peak_lists";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Kept to the end of the process: destroyed among the static objects at
  // exit it would take Qt's input devices down after their registry.
  new QApplication(argc, argv);
}

// A window that shows an image: object = (screen - origin) / magnification.
// Its kind is an image window ('iwnd') or a graph window ('igrf').
class PeakTestWindow : public TObjectWindow, public TImageHost {
public:
  PeakTestWindow(TImage* image, float magnification = 1.0f, QPointF origin = {},
                 unsigned kind = FourCharCode("iwnd"))
      : mImage(image), mMagnification(magnification), mOrigin(origin), mKind(kind) {
    resize(400, 300);
  }
  ~PeakTestWindow() override { delete mList; }

  float GetMagnification() const override { return mMagnification; }
  QPointF GetOrigin() const override { return mOrigin; }
  unsigned int GetWindowType() const override { return mKind; }
  TDisplayObjectList* GetDisplayList() const override { return mList; }
  void UpdateWindow() override { ++updates; }

  void ShowHostedImage(TImage* image) override { mImage = image; }
  void ReleaseImageAndClose() override {}
  TImage* HostedImage() const override { return mImage; }

  // Puts an object in the display list and attaches it to the window.
  void Add(TObject* object) {
    mList->AddObject(object);
    object->SetWindow(this);
  }

  int updates = 0;

private:
  TImage* mImage;
  float mMagnification;
  QPointF mOrigin;
  unsigned mKind;
  TDisplayObjectList* mList = new TDisplayObjectList;
};

// An image whose pixel (x, y) holds f(x, y).
template <typename F>
std::unique_ptr<TImage> PeakTestImage(int w, int h, F f) {
  std::vector<float> data(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) data[size_t(y) * w + x] = float(f(x, y));
  return std::make_unique<TImage>(w, h, data.data(), 90.0f, FloatData);
}

inline QMouseEvent PeakPress(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return QMouseEvent(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, modifiers);
}

// Records the index data of the peak messages it registered for.
class PeakMessageRecorder : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    received.push_back({message.id, message.data ? *static_cast<int*>(message.data) : -999});
    return true;
  }
  using TListener::ListenToMessage;
  struct Received {
    unsigned long long id;
    int value;
  };
  std::vector<Received> received;
};

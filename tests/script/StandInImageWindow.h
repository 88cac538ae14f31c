#pragma once
// Stands in for a window that shows one image: it owns its image, tells its
// kind ('iwnd' unless given) and hands the image back when the image leaves.

#include <QPointF>

#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"

class StandInImageWindow : public TObjectWindow, public TImageHost {
public:
  explicit StandInImageWindow(TImage* image, unsigned int kind = FourCharCode("iwnd")) : mImage(image), mKind(kind) {}
  ~StandInImageWindow() override {
    if (mImage) {
      mImage->SetWindow(nullptr);
      delete mImage;
    }
  }
  float GetMagnification() const override { return 1.0f; }
  QPointF GetOrigin() const override { return {}; }
  unsigned int GetWindowType() const override { return mKind; }
  void ShowHostedImage(TImage* image) override { mImage = image; }
  void ReleaseImageAndClose() override {
    if (mImage) mImage->SetWindow(nullptr);
    mImage = nullptr;
  }
  TImage* HostedImage() const override { return mImage; }

  TImage* mImage;
  unsigned int mKind;
};

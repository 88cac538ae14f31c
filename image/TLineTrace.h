#pragma once
// The line profile drawn on an image. What is here is what the image model
// needs of it (its image, re-reading the profile after a re-rendering,
// moving and drawing); the profile itself, its mouse handling and its graph
// come with the line-trace tools.

#include <QPoint>
#include <QRect>

#include "core/drawing/TObject.h"

class TImage;

class TLineTrace : public TObject {
public:
  TLineTrace(QPoint& start, TImage* image, QRect* bounds, bool);
  ~TLineTrace() override = default;

  // False when the trace is 4 pixels long or shorter.
  virtual bool finishCreate();
  // Re-reads the profile from the image.
  virtual void SetTraceData() {}

  TImage* mImage = nullptr;
  QPoint mStart;
  QPoint mEnd;
};

#include "image/TLineTrace.h"

#include <cmath>

#include "core/messaging/FourCharCode.h"

TLineTrace::TLineTrace(QPoint& start, TImage* image, QRect* bounds, bool) : mImage(image), mStart(start), mEnd(start) {
  mType = FourCharCode("trac");
  if (bounds != nullptr) mRect = *bounds;
}

bool TLineTrace::finishCreate() {
  const QPoint d = mEnd - mStart;
  return std::hypot(double(d.x()), double(d.y())) > 4.0;
}

#include "image/OvalObjects.h"

namespace {
OvalObjectMaker gOvalMaker = nullptr;
}

void SetOvalObjectMaker(OvalObjectMaker maker) { gOvalMaker = maker; }

TObject* MakeOvalObject(TObjectWindow* window, float centerX, float centerY, float radius, float aspect,
                        const TRGBColor& color, bool filled) {
  return gOvalMaker ? gOvalMaker(window, centerX, centerY, radius, aspect, color, filled) : nullptr;
}

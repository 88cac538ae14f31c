#include "core/drawing/CurrentTool.h"

namespace {
TCurrentToolHolder* gToolHolder = nullptr;
ObjectInfoWriter gObjectInfoWriter = nullptr;
} // namespace

void SetCurrentToolHolder(TCurrentToolHolder* holder) { gToolHolder = holder; }
TCurrentToolHolder* GetCurrentToolHolder() { return gToolHolder; }

int GetCurrentTool() { return gToolHolder ? gToolHolder->CurrentTool() : kPointerTool; }

void SetCurrentTool(int id) {
  if (gToolHolder) gToolHolder->SelectTool(id);
}

void SetObjectInfoWriter(ObjectInfoWriter writer) { gObjectInfoWriter = writer; }

void PostObjectInfo(TObject* object) {
  if (gObjectInfoWriter && object) gObjectInfoWriter(object);
}

#include "core/drawing/CurrentTool.h"

namespace {
TCurrentToolHolder* gToolHolder = nullptr;
ObjectInfoWriter gObjectInfoWriter = nullptr;
CursorValueWriter gCursorValueWriter = nullptr;
CursorAmplitudePhaseWriter gCursorAmplitudePhaseWriter = nullptr;
InterfaceQuery gDarkModeQuery = nullptr;
InterfaceAction gBeep = nullptr;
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

void SetCursorInfoWriters(CursorValueWriter value, CursorAmplitudePhaseWriter amplitudePhase) {
  gCursorValueWriter = value;
  gCursorAmplitudePhaseWriter = amplitudePhase;
}

void PostCursorInfo(int x, int y, float value) {
  if (gCursorValueWriter) gCursorValueWriter(x, y, value);
}

void PostCursorInfo(int x, int y, float amplitude, float phaseDegrees) {
  if (gCursorAmplitudePhaseWriter) gCursorAmplitudePhaseWriter(x, y, amplitude, phaseDegrees);
}

void SetInterfaceHooks(InterfaceQuery darkMode, InterfaceAction beep) {
  gDarkModeQuery = darkMode;
  gBeep = beep;
}

bool InterfaceDarkMode() { return gDarkModeQuery && gDarkModeQuery(); }

void InterfaceBeep() {
  if (gBeep) gBeep();
}

#pragma once
// The application's current mouse tool and its info panel, as the surfaces
// below the application (drawing areas, image views, selections) reach them.
//
// The tool palette and the info panel are windows of the application (app/).
// When the palette exists it installs itself here as the tool holder, and the
// info panel installs its object writer; until then (and in headless tests)
// GetCurrentTool answers 0, the pointer, SetCurrentTool does nothing and
// object info goes nowhere. Interface thread only.

#include <cstdint>

class TObject;

// Tool ids of the palette. 9 (rotate) is never current: selecting it selects
// 26, whose button the window in front labels line trace or rotate.
enum KXToolType : int32_t {
  kPointerTool = 0,
  kZoomTool = 1,
  kRectSelectionTool = 2,
  kStemInputTool = 3,
  kPolygonSelectionTool = 4,
  kRulerTool = 5,
  kAddAtomTool = 6,
  kRotateTool = 9,
  kQuestionTool = 10,
  kOvalSelectionTool = 11,
  kAngleTool = 14,
  kDeleteAtomTool = 15,
  kLatticeTool = 18,
  kHandTool = 19,
  kSpotMaskTool = 20,
  kLatticeMaskTool = 21,
  kAnnularMaskTool = 22,
  kWedgeMaskTool = 23,
  kLineMaskTool = 24,
  kLineTool = 25,
  kLineTraceTool = 26,
};

// What the palette offers: its current tool and the selection of another.
class TCurrentToolHolder {
public:
  virtual ~TCurrentToolHolder() = default;
  virtual int CurrentTool() const = 0;
  virtual void SelectTool(int id) = 0;
};

// The palette installs itself at creation and passes null when it goes.
void SetCurrentToolHolder(TCurrentToolHolder* holder);
TCurrentToolHolder* GetCurrentToolHolder();

// The id of the palette's current tool; 0 (pointer) without a palette.
int GetCurrentTool();
// Selects the tool in the palette (as a click on its button would); nothing
// without a palette.
void SetCurrentTool(int id);

// Shows an object's info text in the info panel (the panel installs the
// writer; without one nothing happens).
using ObjectInfoWriter = void (*)(TObject* object);
void SetObjectInfoWriter(ObjectInfoWriter writer);
void PostObjectInfo(TObject* object);

// The cursor read-out in the info panel, for surfaces below the application:
// a real value, or an amplitude and a phase in degrees. The panel installs
// the writers; without them nothing happens.
using CursorValueWriter = void (*)(int x, int y, float value);
using CursorAmplitudePhaseWriter = void (*)(int x, int y, float amplitude, float phaseDegrees);
void SetCursorInfoWriters(CursorValueWriter value, CursorAmplitudePhaseWriter amplitudePhase);
void PostCursorInfo(int x, int y, float value);
void PostCursorInfo(int x, int y, float amplitude, float phaseDegrees);

// The interface's dark mode and its warning beep, for surfaces below the
// application (the application installs them; without it: a light
// interface and no sound).
using InterfaceQuery = bool (*)();
using InterfaceAction = void (*)();
void SetInterfaceHooks(InterfaceQuery darkMode, InterfaceAction beep);
bool InterfaceDarkMode();
void InterfaceBeep();

#include "script/builtins/PeakSupport.h"

#include <cmath>
#include <cstdio>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TSelection.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/peaks/TLattice.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"
#include "script/values/TVariable.h"

namespace peakSupport {

namespace {

TObject* frontObjectOfType(TObjectWindow* window, const char (&type)[5]) {
  TDisplayObjectList* list = window ? window->GetDisplayList() : nullptr;
  return list ? list->GetObjectOfType(FourCharCode(type), 0) : nullptr;
}

}  // namespace

bool IsImageWindow(const TObjectWindow* window) {
  return window && window->GetWindowType() == FourCharCode("iwnd");
}

bool IsGraphWindow(const TObjectWindow* window) {
  return window && window->GetWindowType() == FourCharCode("igrf");
}

TPeakList* WindowPeakList(TObjectWindow* window) {
  if (!IsImageWindow(window) && !IsGraphWindow(window)) return nullptr;
  return dynamic_cast<TPeakList*>(frontObjectOfType(window, "pkLs"));
}

TLattice* WindowLattice(TObjectWindow* window) {
  if (IsGraphWindow(window)) {
    const auto& graphLattice = GetPeakListHooks().graphLattice;
    return graphLattice ? graphLattice(window) : nullptr;
  }
  if (!IsImageWindow(window)) return nullptr;
  return dynamic_cast<TLattice*>(frontObjectOfType(window, "latt"));
}

TSelection* WindowSelection(TObjectWindow* window) {
  if (!IsImageWindow(window)) return nullptr;
  const auto& selection = GetPeakListHooks().selection;
  return selection ? selection(window, nullptr) : nullptr;
}

bool SelectionBounds(TObjectWindow* window, TRect& rect) {
  if (!IsImageWindow(window)) return false;
  const auto& selectionRect = GetScriptWindowHooks().selectionRect;
  FRect bounds;
  if (!selectionRect || !selectionRect(window, bounds)) return false;
  rect = bounds;
  return true;
}

bool IsShapedSelection(TSelection* selection) {
  if (!selection) return false;
  const uint32_t type = selection->GetType();
  return type == FourCharCode("psel") || type == FourCharCode("osel");
}

void RedrawWindow(TObjectWindow* window, bool full) {
  const auto& refresh = GetScriptApplicationHooks().refresh;
  if (window && refresh) refresh(window, full);
}

void ReplaceWindowPeakList(TObjectWindow* window, TPeakList* list, bool full) {
  const ScriptApplicationHooks& hooks = GetScriptApplicationHooks();
  if (!window || !hooks.addObject) {
    delete list;
    return;
  }
  if (TPeakList* old = WindowPeakList(window); old && hooks.deleteObject) hooks.deleteObject(window, old);
  hooks.addObject(window, list);
  RedrawWindow(window, full);
}

RealView::RealView(TImage* image) : mImage(image) {
  if (!image || !image->IsComplex()) return;
  mCopy.reset(RealPeakSearchCopy(image));
  if (!mCopy) ScriptExecutionError(qPrintable(PeakSearchCopyRefusedText()));
  mImage = mCopy.get();
}

TImage* PeakListImage(TPeakList* list) {
  const int n = list ? list->NumberOfPeaks() : 0;
  TImage* rows = imageBuiltins::NewFloatImage(3, n);
  float* p = rows->GetArray()->data;
  for (int i = 0; i < n; ++i) {
    const TPeak* peak = list->GetPeak(i);
    p[3 * i] = float(peak->x);
    p[3 * i + 1] = float(peak->y);
    p[3 * i + 2] = peak->value;
  }
  rows->SetName("PeakList");
  return rows;
}

void RequirePeakColumns(TImage* rows, const TVariable& argument) {
  if (rows && rows->GetArray() && rows->GetArray()->width >= 3) return;
  imageBuiltins::FailWith("The peakList Image %s needs 3 columns (x, y, value)", argument);
}

void AddPeakRows(TPeakList* list, TImage* rows) {
  const TArray* a = rows->GetArray();
  const int step = a->isComplex ? 2 : 1;
  // Last row first: every peak goes to the front, so the rows keep their
  // order in the list.
  for (int r = a->height - 1; r >= 0; --r) {
    const float* row = a->data + int64_t(r) * a->width * step;
    TPeak peak(double(row[0]), double(row[step]), row[2 * step]);
    list->AddPeak(peak);
  }
}

void AddPeakRowsToWindow(TObjectWindow* window, TImage* rows) {
  if (!IsImageWindow(window) && !IsGraphWindow(window)) return;
  if (TPeakList* list = WindowPeakList(window)) {
    AddPeakRows(list, rows);
    RedrawWindow(window);
    return;
  }
  auto* fresh = new TPeakList();
  AddPeakRows(fresh, rows);
  ReplaceWindowPeakList(window, fresh);
}

TImage* PeakImageArgument(TVariable& argument, const char* builtin) {
  TVariable& v = imageBuiltins::Resolve(imageBuiltins::NamedArgument(argument));
  if (!v.IsImageKind()) {
    char message[128];
    std::snprintf(message, sizeof message, "Argument %%s to %s is not an Image", builtin);
    imageBuiltins::FailWith(message, argument);
  }
  if (!v.Image() || !v.Image()->GetArray()) imageBuiltins::FailWith("The Image %s does not exist", argument);
  return v.Image();
}

bool OnImage(const TImage* image, double x, double y) {
  const TArray* a = image ? image->GetArray() : nullptr;
  return a && std::isfinite(x) && std::isfinite(y) && x >= 0.0 && y >= 0.0 && x <= a->width - 1 &&
         y <= a->height - 1;
}

}  // namespace peakSupport

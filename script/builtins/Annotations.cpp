// The annotation builtins: ovals, circles, boxes, lines, arrows, texts and
// scale bars drawn over the window of an image, in image pixels, and their
// look-up by ID, queries and edits. The window owns what is drawn; scripts
// hold IDs, which the window keeps unique.

#include <QRect>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/AnnotationTexts.h"
#include "core/drawing/TAnnotation.h"
#include "core/drawing/TObjectSurface.h"
#include "core/drawing/TScaleMarker.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"

namespace scriptAnnotations {

constexpr const char* kNoImage = "The Image %s does not exist";

// The 2-D image an argument gives: an image itself, the section a 3-D image
// shows, a stack's current image; anything else ends the run.
TImage* annotatedImage(TVariable& argument) {
  TVariable* value = find_image_var(argument);
  if (!value) value = &argument;
  TImage* image = nullptr;
  if (value->IsImageKind()) image = value->Image();
  else if (value->IsImage3DKind() && value->Image3D()) image = value->Image3D()->currentImage;
  else if (value->type == IMAGESTACK && value->Stack()) image = value->Stack()->mCurrentImage;
  if (!image) imageBuiltins::FailWith(kNoImage, argument);
  return image;
}

TObjectWindow* windowOf(TImage* image) { return image->GetWindow(); }

int coordinate(TVariable& argument) { return ScriptIndex(argument.GetNumber()); }

bool within(int value, int limit) { return value >= 0 && value <= limit; }

// Four coordinates given as row, column, row, column (or top, left,
// bottom, right) within 0 to the limits.
bool fourWithin(const int* c, int rowLimit, int columnLimit) {
  return within(c[0], rowLimit) && within(c[2], rowLimit) && within(c[1], columnLimit) && within(c[3], columnLimit);
}

// The range message with its rounded coordinates, then a line break.
void reportOutside(const char* format, const int* values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values[0], values[1], values[2], values[3]);
  Report(text);
  Report("\n");
}

// The colour: the default with the components given from argument first on.
TRGBColor colourFrom(TVariable* args, int n, int first, TRGBColor colour) {
  float* parts[3] = {&colour.red, &colour.green, &colour.blue};
  for (int i = 0; i < 3 && first + i < n; ++i) *parts[i] = args[first + i].GetNumber();
  colour.alpha = 1.0f;
  return colour;
}

constexpr TRGBColor kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr TRGBColor kRed{1.0f, 0.0f, 0.0f, 1.0f};

// Adds the annotation to the window, leaves its ID in ret_value and
// refreshes the window.
int addAndNumber(TObjectWindow* window, TAnnotation* annotation, bool fullRefresh) {
  const ScriptApplicationHooks& hooks = GetScriptApplicationHooks();
  if (!hooks.addAnnotation) {
    delete annotation;
    return 1;
  }
  const int id = hooks.addAnnotation(window, annotation);
  ret_value.SetNumber(float(id));
  if (hooks.refresh) hooks.refresh(window, fullRefresh);
  return 1;
}

// The arguments of a drawing builtin with the image and its window: false
// when there are fewer than minimum (the call gives nothing) or no window
// shows the image (window null).
struct Drawing {
  TVariable args[kMaxBuiltinArguments];
  int n = 0;
  TImage* image = nullptr;
  TObjectWindow* window = nullptr;

  bool read(int minimum) {
    n = GetFunctionParameters(args);
    if (n < minimum) return false;
    image = annotatedImage(args[0]);
    window = windowOf(image);
    return window != nullptr;
  }
};

enum class Shape { oval, filledOval, box, filledBox };

int rectangleAnnotation(Shape shape) {
  Drawing d;
  if (!d.read(5)) return d.n < 5 ? 0 : 1;
  TVariable* args = d.args;
  const int n = d.n;
  TImage* image = d.image;
  TObjectWindow* window = d.window;
  const int w = image->Width(), h = image->Height();
  const int r[4] = {coordinate(args[1]), coordinate(args[2]), coordinate(args[3]), coordinate(args[4])};
  const bool box = shape == Shape::box || shape == Shape::filledBox;
  // Boxes may touch the far edges.
  const int right = box ? w : w - 1, bottom = box ? h : h - 1;
  if (!fourWithin(r, bottom, right)) {
    reportOutside(box ? "Annotation [%d,%d,%d,%d] is not within the image" : "Annotation [%d,%d,%d,%d] is not within image",
                  r);
    return 1;
  }
  TRGBColor colour = colourFrom(args, n, 5, kGreen);
  TAnnotation* annotation = box ? static_cast<TAnnotation*>(new TAnnotationRect(r[1], r[0], r[3], r[2], &colour))
                                : static_cast<TAnnotation*>(new TAnnotationOval(r[1], r[0], r[3], r[2], &colour));
  annotation->mFilled = shape == Shape::filledOval || shape == Shape::filledBox;
  return addAndNumber(window, annotation, true);
}

int circleAnnotation(bool filled) {
  Drawing d;
  if (!d.read(4)) return d.n < 4 ? 0 : 1;
  TVariable* args = d.args;
  const int n = d.n;
  TImage* image = d.image;
  TObjectWindow* window = d.window;
  const int w = image->Width(), h = image->Height();
  const int x = coordinate(args[1]), y = coordinate(args[2]), radius = coordinate(args[3]);
  if (!within(x - radius, w - 1) || !within(x + radius, w - 1) || !within(y - radius, h - 1) ||
      !within(y + radius, h - 1))
    return 1;
  TRGBColor colour = colourFrom(args, n, 4, kRed);
  TAnnotation* circle = filled ? new TFilledAnnotationCircle(x, y, radius, &colour) : new TAnnotationCircle(x, y, radius, &colour);
  circle->mFilled = filled;
  return addAndNumber(window, circle, false);
}

// A one-unit bar at the centre of the image; null, after a log line, for an
// image without a sampling.
TScaleMarker* centredScaleBar(TImage* image, const TVariable& argument) {
  const double sampling = image->mCalibrationX;
  if (!(sampling > 0.0)) {
    char text[256];
    std::snprintf(text, sizeof text, "The Image %s has no sampling for a scale bar\n", argument.name);
    Report(text);
    return nullptr;
  }
  return new TScaleMarker(image->Width() / 2, image->Height() / 2, ScriptIndex(float(1.0 / sampling)),
                          image->mCalibrationUnit, kHorizontalMarker, nullptr);
}

enum class LineKind { line, arrow, doubleArrow };

int lineAnnotation(LineKind kind) {
  Drawing d;
  if (!d.read(5)) return d.n < 5 ? 0 : 1;
  TVariable* args = d.args;
  const int n = d.n;
  TImage* image = d.image;
  TObjectWindow* window = d.window;
  const int w = image->Width(), h = image->Height();
  // Each point is given row first.
  const int p[4] = {coordinate(args[1]), coordinate(args[2]), coordinate(args[3]), coordinate(args[4])};
  if (!fourWithin(p, h - 1, w - 1)) {
    reportOutside("Annotation [%d,%d,%d,%d] is not within the image", p);
    return 1;
  }
  TRGBColor colour = colourFrom(args, n, 5, kGreen);
  TAnnotation* line = nullptr;
  switch (kind) {
  case LineKind::line: line = new TAnnotationLine(p[1], p[0], p[3], p[2], &colour); break;
  case LineKind::arrow: line = new TAnnotationArrow(p[1], p[0], p[3], p[2], &colour); break;
  case LineKind::doubleArrow: line = new TAnnotationDoubleArrow(p[1], p[0], p[3], p[2], &colour); break;
  }
  const int result = addAndNumber(window, line, false);
  // The line's scale bar keeps the ID 0; an image without a sampling gets
  // the line alone.
  TScaleMarker* bar = kind == LineKind::line ? centredScaleBar(image, args[0]) : nullptr;
  const ScriptApplicationHooks& hooks = GetScriptApplicationHooks();
  if (bar && hooks.addObject) {
    hooks.addObject(window, bar);
    if (hooks.refresh) hooks.refresh(window, false);
  } else {
    delete bar;
  }
  return result;
}

// The window and the annotation an image and ID argument name; null window
// for an image no window shows, null annotation for an unknown ID.
struct Found {
  TImage* image = nullptr;
  TObjectWindow* window = nullptr;
  TAnnotation* annotation = nullptr;
};

Found findAnnotation(TVariable* args) {
  Found found;
  found.image = annotatedImage(args[0]);
  found.window = windowOf(found.image);
  if (!found.window) return found;
  const long id = ScriptTruncate(args[1].GetNumber());
  const auto& lookUp = GetScriptApplicationHooks().annotationWithID;
  found.annotation = lookUp ? lookUp(found.window, id) : nullptr;
  return found;
}

void repaint(TObjectWindow* window) {
  const auto& refresh = GetScriptApplicationHooks().refresh;
  if (refresh) refresh(window, false);
}

// The image-and-ID builtins that act on the annotation and repaint.
template <typename Act>
int editAnnotation(int count, Act act) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != count) return 0;
  const Found found = findAnnotation(args);
  if (!found.annotation) return 1;
  act(args, found);
  repaint(found.window);
  return 1;
}

// The image-and-ID queries: 0 unless the annotation is found.
template <typename Ask>
int queryAnnotation(Ask ask) {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  ret_value.SetNumber(0.0f);
  const Found found = findAnnotation(args);
  if (found.annotation) ret_value.SetNumber(ask(found.annotation));
  return 1;
}

void becomeNumber(TVariable* variable, float number) {
  const uint8_t undeclared = variable->undeclared;
  variable->DeAllocate();
  variable->SetNumber(number);
  variable->undeclared = undeclared;
}

}  // namespace scriptAnnotations

int call_CreateOvalAnnotation() { return scriptAnnotations::rectangleAnnotation(scriptAnnotations::Shape::oval); }
int call_CreateFilledOvalAnnotation() {
  return scriptAnnotations::rectangleAnnotation(scriptAnnotations::Shape::filledOval);
}
int call_CreateBoxAnnotation() { return scriptAnnotations::rectangleAnnotation(scriptAnnotations::Shape::box); }
int call_CreateFilledBoxAnnotation() {
  return scriptAnnotations::rectangleAnnotation(scriptAnnotations::Shape::filledBox);
}
int call_CreateCircleAnnotation() { return scriptAnnotations::circleAnnotation(false); }
int call_CreateFilledCircleAnnotation() { return scriptAnnotations::circleAnnotation(true); }
int call_CreateLineAnnotation() { return scriptAnnotations::lineAnnotation(scriptAnnotations::LineKind::line); }
int call_CreateArrowAnnotation() { return scriptAnnotations::lineAnnotation(scriptAnnotations::LineKind::arrow); }
int call_CreateDoubleArrowAnnotation() {
  return scriptAnnotations::lineAnnotation(scriptAnnotations::LineKind::doubleArrow);
}

int call_CreateScaleBar() {
  scriptAnnotations::Drawing d;
  if (!d.read(1)) return d.n < 1 ? 0 : 1;
  TVariable* args = d.args;
  const int n = d.n;
  TImage* image = d.image;
  TObjectWindow* window = d.window;
  const int orientation = n >= 2 ? ScriptTruncate(args[1].GetNumber()) : kHorizontalMarker;
  const int textSize = n >= 3 ? CheckedScriptInt(args[2].GetNumber(), "CreateScaleBar") : 18;
  TRGBColor colour = scriptAnnotations::colourFrom(args, n, 3, scriptAnnotations::kGreen);
  TScaleMarker* bar = scriptAnnotations::centredScaleBar(image, args[0]);
  if (!bar) return 1;
  bar->setOrientation(orientation);
  bar->mTextSize = textSize;
  bar->SetColor(colour);
  return scriptAnnotations::addAndNumber(window, bar, false);
}

int call_CreateTextAnnotation() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 4) return 0;
  TImage* image = scriptAnnotations::annotatedImage(args[0]);
  TObjectWindow* window = scriptAnnotations::windowOf(image);
  if (!window) imageBuiltins::FailWith(scriptAnnotations::kNoImage, args[0]);
  TVariable* textArgument = nullptr;
  int x = 0, y = 0;
  if (args[1].IsNumber()) {
    x = scriptAnnotations::coordinate(args[1]);
    y = scriptAnnotations::coordinate(args[2]);
    textArgument = &args[3];
  } else if (args[1].type == STRING) {
    textArgument = &args[1];
    x = scriptAnnotations::coordinate(args[2]);
    y = scriptAnnotations::coordinate(args[3]);
  } else {
    return 1;
  }
  const char* text = StringArgument(*textArgument, "The text %s of CreateTextAnnotation is not a string");
  if (!scriptAnnotations::within(x, image->Width() - 1) || !scriptAnnotations::within(y, image->Height() - 1)) {
    char line[256];
    std::snprintf(line, sizeof line, "Annotation [%d,%d] is not within the image", x, y);
    Report(line);
    Report("\n");
    return 1;
  }
  char cut[256];
  std::snprintf(cut, sizeof cut, "%s", text);
  const int size = n >= 5 ? CheckedScriptInt(args[4].GetNumber(), "CreateTextAnnotation", ScriptRounding::Nearest) : 12;

  TRGBColor colour = scriptAnnotations::colourFrom(args, n, 5, scriptAnnotations::kRed);
  auto* annotation = new TAnnotationText(cut, x, y, &colour);
  annotation->SetFontSize(size);
  return scriptAnnotations::addAndNumber(window, annotation, true);
}

int call_CountAnnotations() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  ret_value.SetNumber(0.0f);
  TObjectWindow* window = scriptAnnotations::windowOf(scriptAnnotations::annotatedImage(args[0]));
  const auto& count = GetScriptApplicationHooks().countAnnotations;
  if (window && count) ret_value.SetNumber(float(count(window)));
  return 1;
}

int call_GetNthAnnotationID() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  ret_value.SetNumber(0.0f);
  TObjectWindow* window = scriptAnnotations::windowOf(scriptAnnotations::annotatedImage(args[0]));
  const long position = ScriptTruncate(args[1].GetNumber());
  const auto& nth = GetScriptApplicationHooks().nthAnnotation;
  if (!window || !nth || position < 1) return 1;
  if (TAnnotation* annotation = nth(window, position)) ret_value.SetNumber(float(annotation->mAnnotationID));
  return 1;
}

int call_ValidAnnotation() {
  return scriptAnnotations::queryAnnotation([](TAnnotation*) { return 1.0f; });
}

int call_AnnotationType() {
  return scriptAnnotations::queryAnnotation([](TAnnotation* a) { return float(a->mKind); });
}

int call_IsAnnotationSelected() {
  return scriptAnnotations::queryAnnotation([](TAnnotation* a) { return a->IsSelected() ? 1.0f : 0.0f; });
}

int call_GetAnnotationRect() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 6) return 0;
  TVariable* edges[4];
  for (int i = 0; i < 4; ++i) edges[i] = OutputVariable(args[i + 2], "GetAnnotationRect");
  const scriptAnnotations::Found found = scriptAnnotations::findAnnotation(args);
  if (!found.annotation) return 0;
  const QRect* r = found.annotation->GetObjectRect();
  const int values[4] = {r->top(), r->left(), r->bottom(), r->right()};
  for (int i = 0; i < 4; ++i) scriptAnnotations::becomeNumber(edges[i], float(values[i]));
  return 0;
}

int call_SelectAnnotation() {
  return scriptAnnotations::editAnnotation(2, [](TVariable*, const scriptAnnotations::Found& f) {
    f.annotation->Select(true);
  });
}

int call_DeselectAnnotation() {
  return scriptAnnotations::editAnnotation(2, [](TVariable*, const scriptAnnotations::Found& f) {
    f.annotation->Select(false);
  });
}

int call_DeleteAnnotation() {
  return scriptAnnotations::editAnnotation(2, [](TVariable*, const scriptAnnotations::Found& f) {
    const auto& remove = GetScriptApplicationHooks().deleteObject;
    if (remove) remove(f.window, f.annotation);
  });
}

int call_OffsetAnnotation() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 4) return 0;
  const scriptAnnotations::Found found = scriptAnnotations::findAnnotation(args);
  const int dx = ScriptTruncate(args[2].GetNumber()), dy = ScriptTruncate(args[3].GetNumber());
  if (!found.annotation) return 1;
  found.annotation->ShiftInObject(dx, dy);
  scriptAnnotations::repaint(found.window);
  return 1;
}

int call_MoveAnnotation() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 6) return 0;
  TImage* image = scriptAnnotations::annotatedImage(args[0]);
  TObjectWindow* window = scriptAnnotations::windowOf(image);
  if (!window) return 1;
  int r[4];
  for (int i = 0; i < 4; ++i) r[i] = ScriptTruncate(args[i + 2].GetNumber());
  const int w = image->Width(), h = image->Height();
  if (!scriptAnnotations::fourWithin(r, h - 1, w - 1)) {
    scriptAnnotations::reportOutside("Annotation [%d,%d,%d,%d] is not within image", r);
    return 1;
  }
  const scriptAnnotations::Found found = scriptAnnotations::findAnnotation(args);
  if (!found.annotation) return 1;
  found.annotation->SetObjectRect(r[1], r[0], r[3], r[2]);
  scriptAnnotations::repaint(window);
  return 1;
}

int call_SetAnnotationRect() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 6) return 0;
  TImage* image = scriptAnnotations::annotatedImage(args[0]);
  if (!scriptAnnotations::windowOf(image)) imageBuiltins::FailWith("SetAnnotation: The Image %s is not displayed", args[0]);
  int r[4];
  for (int i = 0; i < 4; ++i) r[i] = int16_t(uint16_t(uint32_t(ScriptTruncate(args[i + 2].GetNumber()))));
  const scriptAnnotations::Found found = scriptAnnotations::findAnnotation(args);
  if (!found.annotation) return 1;
  QRect rect(QPoint(r[1], r[0]), QPoint(r[3], r[2]));
  found.annotation->SetObjectRect(&rect);
  scriptAnnotations::repaint(found.window);
  return 1;
}

int call_SetAnnotationColor() {
  return scriptAnnotations::editAnnotation(5, [](TVariable* args, const scriptAnnotations::Found& f) {
    TRGBColor colour{args[2].GetNumber(), args[3].GetNumber(), args[4].GetNumber(), 1.0f};
    f.annotation->SetColor(colour);
  });
}

int call_SetAnnotationFont() {
  return scriptAnnotations::editAnnotation(3, [](TVariable* args, const scriptAnnotations::Found& f) {
    char family[256];
    std::snprintf(family, sizeof family, "%s",
                  StringArgument(args[2], "The font name %s of SetAnnotationFont is not a string"));
    if (auto* text = dynamic_cast<TAnnotationText*>(f.annotation)) text->SetFontFamily(family);
    else if (auto* boxed = dynamic_cast<TAnnotationTextRect*>(f.annotation)) boxed->SetFontFamily(family);
  });
}

int call_SetAnnotationSize() {
  return scriptAnnotations::editAnnotation(3, [](TVariable* args, const scriptAnnotations::Found& f) {
    const int size = CheckedScriptInt(args[2].GetNumber(), "SetAnnotationSize");
    if (auto* text = dynamic_cast<TAnnotationText*>(f.annotation)) {
      text->SetFontSize(size);
    } else if (auto* boxed = dynamic_cast<TAnnotationTextRect*>(f.annotation)) {
      boxed->mTextSize = size;
      boxed->mFont.setPointSize(std::max(1, size));
    }
  });
}

int call_SetAnnotationBackground() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  scriptAnnotations::annotatedImage(args[0]);
  args[1].GetNumber();
  args[2].GetNumber();
  return 1;
}

int call_SetAnnotationFace() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return 1;
}

int call_SetAnnotationJustification() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  return 1;
}

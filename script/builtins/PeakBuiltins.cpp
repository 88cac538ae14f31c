// The lattice, peak-list, search and ramp builtins: lattices and peak lists
// on the window that shows an image, the peak-list image, peak files, the
// maximum and minimum searches, template matching and the ramp and
// background fits. The work is done by the peak model of the image library;
// these handlers read the arguments, pick the overlays and the search
// region, and put the results on the window or into the script's value.

#include <QFileInfo>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObjectSurface.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/SaveFileChooser.h"
#include "image/Peak3DTools.h"
#include "image/PeakFiles.h"
#include "image/PeakMaxima3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TPeak3D.h"
#include "image/TPeakArray.h"
#include "image/TSectionImage.h"
#include "image/TArray3D.h"
#include "image/TSelection.h"
#include "image/peaks/FindPeaks.h"
#include "image/peaks/LatticePeaks.h"
#include "image/peaks/PeakBackgrounds.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/PeakSearchEntry.h"
#include "image/peaks/TLattice.h"
#include "image/peaks/TemplateMatching.h"
#include "core/files/ScriptFolder.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/builtins/ImageStatistics.h"
#include "script/builtins/PeakSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

using namespace peakSupport;

namespace peakBuiltins {

TImage* RequiredImage(TVariable& argument, const char* builtin) { return PeakImageArgument(argument, builtin); }

// ---------------------------------------------------------------- lattices

int FitLattice() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = RequiredImage(args[0], "FitLattice");
  ret_value.SetNumber(0.0f);
  TObjectWindow* window = image->GetWindow();
  if (!window) imageBuiltins::FailWith("The Image %s has no window associated with it", args[0]);
  if (!IsImageWindow(window) && !IsGraphWindow(window)) return 1;
  TLattice* lattice = WindowLattice(window);
  TPeakList* list = WindowPeakList(window);
  if (!lattice || !list) {
    // No value, as before, but never silently: a 0 here would read as a
    // perfect fit.
    imageBuiltins::Report(lattice ? "FitLattice: the Image %s has no peak list to fit the lattice to"
                                  : "FitLattice: the Image %s has no lattice; draw one with the lattice tool first",
                          args[0].name);
    return 0;
  }
  const float tolerance = n >= 2 ? args[1].GetNumber() : 0.1f;
  std::unique_ptr<TPeakArray> peaks(IsGraphWindow(window) ? new TPeakArray(list, nullptr)
                                                          : PeaksForLatticeFit(list, WindowSelection(window)));
  // Peaks that no longer lie on the image take no part.
  for (int i = peaks->count - 1; i >= 0; --i)
    if (IsImageWindow(window) && !OnImage(image, peaks->x[i], peaks->y[i])) peaks->RemoveEntry(i);
  // Each refinement measures the peaks against the lattice it started
  // from: refine until that rms stops changing, so the result is the rms
  // about the refined lattice.
  double rms = -1.0;
  for (int pass = 0; pass < 20; ++pass) {
    lattice->Refine(peaks.get(), tolerance);
    if (lattice->lastAcceptedPeaks == 0 || std::fabs(lattice->lastRmsDeviation - rms) < 1e-6) break;
    rms = lattice->lastRmsDeviation;
  }
  RedrawWindow(window);
  ret_value.SetNumber(float(lattice->lastAcceptedPeaks > 0 ? lattice->lastRmsDeviation : 0.0));
  return 1;
}

int HasLattice() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TImage* image = RequiredImage(args[0], "HasLattice");
  ret_value.SetNumber(WindowLattice(image->GetWindow()) ? 1.0f : 0.0f);
  return 1;
}

int GetLattice() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TImage* image = RequiredImage(args[0], "GetLattice");
  TObjectWindow* window = image->GetWindow();
  if (!window) return imageBuiltins::ReturnImage(nullptr);
  TLattice* lattice = WindowLattice(window);
  if (!lattice) imageBuiltins::FailWith("The Image %s has no lattice defined", args[0]);
  const float values[6] = {float(lattice->origin.x), float(lattice->origin.y), float(lattice->u.x),
                           float(lattice->u.y),      float(lattice->v.x),      float(lattice->v.y)};
  TImage* result = imageBuiltins::NewFloatImage(2, 3, values);
  result->SetName("Lattice");
  return imageBuiltins::ReturnImage(result);
}

// The list found about the lattice points replaces the window's own.
void PutLatticePeaks(TImage* image, TObjectWindow* window, TPeakList* found) {
  if (!found) return;
  if (found->NumberOfPeaks() == 0) {
    delete found;
    ScriptExecutionError("Failed to find any peaks for the specified parameters");
  }
  if (TSelection* selection = WindowSelection(window)) found->RemovePeaksOutside(selection);
  (void)image;
  ReplaceWindowPeakList(window, found);
}

// Both peak searches along the lattice: motif null for the radius form.
void SearchAlongLattice(TVariable& argument, const char* builtin, TImage* motif, float threshold, int radius) {
  TImage* image = RequiredImage(argument, builtin);
  TObjectWindow* window = image->GetWindow();
  if (!IsImageWindow(window)) return;
  TLattice* lattice = WindowLattice(window);
  if (!lattice) imageBuiltins::FailWith("The Image %s does not have a lattice", argument);
  RealView view(image);
  TPeakList* found = motif ? FindPeaksAlongLattice(view.get(), lattice, motif, threshold)
                           : FindPeaksAlongLattice(view.get(), lattice, short(radius));
  PutLatticePeaks(image, window, found);
}

int FindPeaksAlongLatticeBuiltin() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TVariable& first = imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[0]));
  if (!first.IsImageKind()) imageBuiltins::FailWith("Argument %s to FindPeaks is not an Image or image3D", args[0]);
  TVariable& second = n >= 2 ? imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[1])) : args[0];
  if (n >= 2 && second.type == IMAGE) {
    TImage* motif = RequiredImage(args[1], "FindPeaksAlongLattice");
    SearchAlongLattice(args[0], "FindPeaks", motif, n >= 3 ? args[2].GetNumber() : 0.5f, 0);
  } else {
    const int radius = n >= 2 ? CheckedScriptInt(args[1].GetNumber(), "FindPeaksAlongLattice") : 2;
    if (radius < 0) ScriptExecutionError("The search radius given to FindPeaksAlongLattice must be 0 or more");
    SearchAlongLattice(args[0], "FindPeaks", nullptr, 0.0f, radius);
  }
  ret_value.DeAllocate();
  return 1;
}

int FindFittedPeaksAlongLattice() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  TImage* motif = RequiredImage(args[1], "FindFittedPeaksAlongLattice");
  SearchAlongLattice(args[0], "FindFittedPeaksAlongLattice", motif, args[2].GetNumber(), 0);
  ret_value.DeAllocate();
  return 1;
}

// -------------------------------------------------------------- peak lists

int IsComplexBuiltin() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TVariable* v = find_image_var(args[0]);
  if (!v) v = &args[0];
  if (v->IsImage3DKind()) ret_value.SetNumber(v->Image3D() && v->Image3D()->isComplex ? 1.0f : 0.0f);
  else if (v->IsImageKind()) ret_value.SetNumber(v->Image() && v->Image()->IsComplex() ? 1.0f : 0.0f);
  return 1;
}

int HasPeakList() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TVariable* v = find_image_var(args[0]);
  if (!v) v = &args[0];
  if (v->IsImage3DKind()) ret_value.SetNumber(v->Image3D() && v->Image3D()->peaks ? 1.0f : 0.0f);
  else if (v->IsImageKind())
    ret_value.SetNumber(v->Image() && WindowPeakList(v->Image()->GetWindow()) ? 1.0f : 0.0f);
  return 1;
}

// The peaks of a 3-D list as a 4-wide image (x, y, z, value) in list order.
TImage* Peak3DListImage(TListArray<TPeak3D>* peaks) {
  const int n = peaks ? int(peaks->count) : 0;
  TImage* rows = imageBuiltins::NewFloatImage(4, n);
  float* p = rows->GetArray()->data;
  for (int i = 0; i < n; ++i) {
    const TPeak3D* peak = peaks->GetObject(i);
    p[4 * i] = peak->x;
    p[4 * i + 1] = peak->y;
    p[4 * i + 2] = peak->z;
    p[4 * i + 3] = peak->value;
  }
  rows->SetName("PeakList");
  return rows;
}

int GetPeakList() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TVariable& v = imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[0]));
  if (v.type == IMAGE3D) {
    if (!v.Image3D()) return imageBuiltins::ReturnImage(nullptr);
    if (!v.Image3D()->peaks) imageBuiltins::FailWith("The Image %s has no peaks defined", args[0]);
    return imageBuiltins::ReturnImage(Peak3DListImage(v.Image3D()->peaks));
  }
  TImage* image = RequiredImage(args[0], "GetPeakList");
  TObjectWindow* window = image->GetWindow();
  if (!window) return imageBuiltins::ReturnImage(nullptr);
  TPeakList* list = WindowPeakList(window);
  if (!list) imageBuiltins::FailWith("The Image %s has no peaks defined", args[0]);
  return imageBuiltins::ReturnImage(PeakListImage(list));
}

// The image and the peak-list image of SetPeakList and AddPeakList.
TImage* PeakRowsArgument(TVariable& argument, const char* builtin) {
  TImage* rows = RequiredImage(argument, builtin);
  RequirePeakColumns(rows, argument);
  if (rows->GetArray()->height == 0) imageBuiltins::FailWith("The peakList Image %s has no peaks defined", argument);
  return rows;
}

int SetPeakList() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = RequiredImage(args[0], "SetPeakList");
  TImage* rows = PeakRowsArgument(args[1], "SetPeakList");
  TObjectWindow* window = image->GetWindow();
  if (!IsImageWindow(window) && !IsGraphWindow(window)) return 1;
  auto* list = new TPeakList();
  AddPeakRows(list, rows);
  ReplaceWindowPeakList(window, list);
  return 1;
}

int AddPeakList() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TImage* image = RequiredImage(args[0], "AddPeakList");
  TImage* rows = PeakRowsArgument(args[1], "AddPeakList");
  TObjectWindow* window = image->GetWindow();
  AddPeakRowsToWindow(window, rows);
  return 1;
}

int RemoveClosePeaks() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = RequiredImage(args[0], "RemoveClosePeaks");
  const float d = n == 2 ? args[1].GetNumber() : 3.0f;
  const float d2 = d * d;
  TObjectWindow* window = image->GetWindow();
  if (!IsImageWindow(window) && !IsGraphWindow(window)) return 1;
  TPeakList* list = WindowPeakList(window);
  if (!list) ScriptExecutionError("The image does not have a peak list");
  const bool graph = IsGraphWindow(window);
  const int count = list->NumberOfPeaks();
  std::vector<std::pair<float, float>> at(count);
  for (int i = 0; i < count; ++i) at[i] = {float(list->GetPeak(i)->x), float(list->GetPeak(i)->y)};
  auto* kept = new TPeakList();
  for (int i = 0; i < count; ++i) {
    bool close = false;
    for (int j = i + 1; j < count && !close; ++j) {
      const float dx = at[j].first - at[i].first;
      const float dy = graph ? 0.0f : at[j].second - at[i].second;
      close = d2 >= dx * dx + dy * dy;
    }
    if (!close) kept->AddPeak(*list->GetPeak(i));
  }
  ReplaceWindowPeakList(window, kept);
  return 1;
}

int MergePeakLists() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 1) return 0;
  TImage* image = RequiredImage(args[0], "MergePeakLists");
  TObjectWindow* window = image->GetWindow();
  if (!IsImageWindow(window) && !IsGraphWindow(window)) return 1;
  TDisplayObjectList* objects = window->GetDisplayList();
  if (!objects) return 1;
  auto* merged = new TPeakList();
  for (int i = 0; i < objects->count; ++i) {
    auto* list = dynamic_cast<TPeakList*>(objects->GetListObject(i));
    if (!list || list->GetType() != FourCharCode("pkLs")) continue;
    for (int p = 0; p < list->NumberOfPeaks(); ++p) merged->AddPeak(*list->GetPeak(p));
  }
  if (merged->NumberOfPeaks() == 0) {
    delete merged;
    return 1;
  }
  const ScriptApplicationHooks& hooks = GetScriptApplicationHooks();
  while (TPeakList* old = WindowPeakList(window)) {
    if (!hooks.deleteObject) break;
    hooks.deleteObject(window, old);
  }
  ReplaceWindowPeakList(window, merged);
  return 1;
}

// The peak list of the image of a save builtin: null when the image has no
// window (nothing to save then), the run ends when the window has none.
TPeakList* ListToSave(TVariable& argument, const char* builtin) {
  TImage* image = RequiredImage(argument, builtin);
  TObjectWindow* window = image->GetWindow();
  if (!window) return nullptr;
  TPeakList* list = WindowPeakList(window);
  if (!list) imageBuiltins::FailWith("The Image %s has no peaks defined", argument);
  return list;
}

// The file kind of a script's type number: 2 the structure file, 3 raw
// floats, anything else text.
PeakFileType PeakFileKind(int type) {
  return type == 2 ? PeakStructureFile : type == 3 ? PeakBinaryFile : PeakTextFile;
}

int SavePeaks() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 2 && n != 3) return 0;
  TPeakList* list = ListToSave(args[0], "SavePeaks");
  const int type = n == 3 ? CheckedScriptInt(args[2].GetNumber(), "SavePeaks") : 1;
  if (!list) return 1;
  TVariable& name = imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[1]));
  if (name.type != STRING || !name.GetText() || !*name.GetText())
    imageBuiltins::FailWith("Argument %s to SavePeaks is not a file name", args[1]);
  // A path with "/" is used as given, and its folder becomes the script
  // folder, where the script's later relative file names are resolved.
  const QByteArray text = QByteArray(name.GetText()).left(511);
  const QString path = imageBuiltins::ScriptFilePath(text.constData());
  if (text.contains('/')) gTheScriptFilePath = QFileInfo(path).absolutePath();
  list->Save(path, PeakFileKind(type));
  return 1;
}

int SavePeaksWithDialog() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TPeakList* list = ListToSave(args[0], "SavePeaksWithDialog");
  const int type = CheckedScriptInt(args[1].GetNumber(), "SavePeaks");
  if (!list) return 1;
  const char* defaultName = type == 3 ? "Peaks.smp" : type == 2 ? "Peaks.at" : "Peaks.txt";
  QString path = gTheScriptFilePath + "/" + defaultName;
  if (ChooseSaveFile("Save Peaks as", defaultName, path, FourCharCode("TEXT"))) list->Save(path, PeakFileKind(type));
  return 1;
}

int ReadPeakList() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  QString path;
  if (n == 1) {
    const char* name = StringArgument(args[0], "Argument %s to ReadPeakList is not a string");
    path = imageBuiltins::ScriptFilePath(name);
    imageBuiltins::RequireExistingFile(name, path);
  } else if (n != 0) {
    return 0;
  }
  TImage* rows = ReadPeakListFromFile(path);
  if (!rows) ScriptExecutionError("No image chosen");
  return imageBuiltins::ReturnImage(rows);
}

// ---------------------------------------------------------------- searches

// Arguments 3 to 5 of a search: minimum distance, centre-of-mass radius and
// edge distance, truncated to 16 bits.
void ReadSearchCriteria(TVariable* args, int n, PeakCriteraRecord& criteria) {
  criteria.minDistance = int16_t(n >= 3 ? CheckedScriptInt(args[2].GetNumber(), "FindPeaks") : 0);
  criteria.cmRadius = int16_t(n >= 4 ? CheckedScriptInt(args[3].GetNumber(), "FindPeaks") : 0);
  criteria.edgeDistance = int16_t(n >= 5 ? CheckedScriptInt(args[4].GetNumber(), "FindPeaks") : 0);
  criteria.useCMRefinement = criteria.cmRadius > 0;
  criteria.createBinaryPeakImage = false;
}

// The smallest and largest value of the data inside the rectangle (the whole
// image without one).
std::pair<float, float> RangeIn(TImage* image, TRect* rect) {
  if (!rect) return {image->GetArray()->Min(static_cast<FRect*>(nullptr)),
                     image->GetArray()->Max(static_cast<FRect*>(nullptr))};
  return {ImageMinInRect(image, rect), ImageMaxInRect(image, rect)};
}

// Runs the peak finder in the window's search region and puts the result
// on the window; the list found is pruned by a shaped selection.
void SearchInWindow(TImage* searched, TObjectWindow* window, PeakCriteraRecord& criteria, TRect* region,
                    bool failWhenEmpty) {
  TPeakList* found = FindPeaks(searched, &criteria, region);
  if (!found) return;
  if (IsImageWindow(window))
    if (TSelection* selection = WindowSelection(window); IsShapedSelection(selection))
      found->RemovePeaksOutside(selection);
  if (failWhenEmpty && found->NumberOfPeaks() == 0) {
    delete found;
    ScriptExecutionError("Failed to find any peaks for the specified parameters");
  }
  found->SetWindow(window);
  ReplaceWindowPeakList(window, found, false);
}

int FindMaxima3D(TVariable* args, int n, TVariable& first) {
  TImage3D* volume = first.Image3D();
  if (!volume) imageBuiltins::FailWith("The Image3D %s does not exist", args[0]);
  int x, y, z;
  const float lo = volume->array->Min(&x, &y, &z);
  const float hi = volume->array->Max(&x, &y, &z);
  const float lower = n >= 2 ? args[1].GetNumber() : float(lo + (double(hi) - lo) * 0.8);
  const float distance = n >= 3 ? args[2].GetNumber() : 0.0f;
  std::unique_ptr<TImage3D> copy;
  TImage3D* searched = volume;
  if (volume->isComplex) {
    copy.reset(RealPeakSearchCopy(volume));
    if (!copy) ScriptExecutionError(qPrintable(PeakSearchCopyRefusedText()));
    searched = copy.get();
  }
  TListArray<TPeak3D>* found = ExperimentalFindMaxima(searched, lower, hi, distance);
  if (!found || found->count == 0) {
    delete found;
    char text[300];
    std::snprintf(text, sizeof text, "\n **** No peaks were found in Image3D %s ****\n", args[0].name);
    Report(text);
    return 1;
  }
  TObjectWindow* window = volume->currentImage ? volume->currentImage->GetWindow() : nullptr;
  if (TSelection* selection = WindowSelection(window)) RemovePeaksOutsideSelection(found, selection);
  volume->SetPeakList(found);
  imageBuiltins::ReturnImage(Peak3DListImage(found));
  if (window) window->UpdateWindow();
  return 1;
}

int FindMaxima() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TVariable& first = imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[0]));
  if (first.type == IMAGE3D) return FindMaxima3D(args, n, first);
  if (!first.IsImageKind()) imageBuiltins::FailWith("Argument %s to FindPeaks is not an Image or image3D", args[0]);
  TImage* image = RequiredImage(args[0], "FindPeaks");
  PeakCriteraRecord criteria;
  criteria.findMaxima = true;
  ReadSearchCriteria(args, n, criteria);
  TObjectWindow* window = image->GetWindow();
  // Complex data are searched on what they show, in every window.
  RealView view(image);
  if (!IsImageWindow(window)) {
    if (window && !IsGraphWindow(window)) return 1;
    const auto [lo, hi] = RangeIn(view.get(), nullptr);
    criteria.lowerThreshold = n >= 2 ? args[1].GetNumber() : (hi - lo) * 0.8f + lo;
    criteria.upperThreshold = hi;
    if (window) {
      SearchInWindow(view.get(), window, criteria, nullptr, true);
      return 1;
    }
    std::unique_ptr<TPeakList> found(FindPeaks(view.get(), &criteria, nullptr));
    if (!found) return 1;
    return imageBuiltins::ReturnImage(PeakListImage(found.get()));
  }
  TRect region;
  const bool limited = SelectionBounds(window, region);
  const auto [lo, hi] = RangeIn(view.get(), limited ? &region : nullptr);
  const float top = float(double(hi) * 1.01);
  criteria.upperThreshold = top;
  criteria.lowerThreshold = n >= 2 ? args[1].GetNumber() : float((double(top) - lo) * 0.8 + lo);
  SearchInWindow(view.get(), window, criteria, limited ? &region : nullptr, true);
  return 1;
}

int FindMinima() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = RequiredImage(args[0], "FindMinima");
  TObjectWindow* window = image->GetWindow();
  if (!IsImageWindow(window) && !IsGraphWindow(window)) return 1;
  PeakCriteraRecord criteria;
  criteria.findMaxima = false;
  ReadSearchCriteria(args, n, criteria);
  RealView view(image);
  TImage* searched = view.get();
  TRect region;
  const bool limited = SelectionBounds(window, region);
  const auto [lo, hi] = RangeIn(searched, limited ? &region : nullptr);
  criteria.lowerThreshold = lo;
  criteria.upperThreshold = n >= 2 ? args[1].GetNumber() : float((double(hi) - lo) * 0.2 + lo);
  SearchInWindow(searched, window, criteria, limited ? &region : nullptr, false);
  ret_value.DeAllocate();
  return 1;
}

// The template of the one-argument form: the part of the image inside its
// window's selection, or the whole image.
std::unique_ptr<TImage> TemplateFromSelection(TImage* image) {
  TRect region;
  if (SelectionBounds(image->GetWindow(), region)) return std::make_unique<TImage>(image, &region);
  return std::make_unique<TImage>(image, nullptr);
}

int FindPattern() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TVariable& first = imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[0]));
  TImage* image = RequiredImage(args[0], "FindPattern");
  // A complex image is not searched: the value holds no image.
  if (first.type != IMAGE || image->IsComplex()) return imageBuiltins::ReturnImage(nullptr);
  std::unique_ptr<TImage> copy;
  TImage* templ = nullptr;
  bool normalize = false;
  TVariable* second = n >= 2 ? &imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[1])) : nullptr;
  if (second && second->type == IMAGE && second->Image() && !second->Image()->IsComplex()) {
    templ = second->Image();
    normalize = n >= 3 && args[2].GetNumber() == 1.0f;
  } else {
    if (second && second->IsImageKind()) imageBuiltins::FailWith("The template %s must be a real image", args[1]);
    copy = TemplateFromSelection(image);
    templ = copy.get();
    normalize = second && args[1].GetNumber() == 1.0f;
  }
  if (templ->GetArray()->width > image->GetArray()->width || templ->GetArray()->height > image->GetArray()->height)
    ScriptExecutionError("The template is larger than the image searched by FindPattern");
  return imageBuiltins::ReturnImage(FindTemplateInImage(templ, image, normalize));
}

// ------------------------------------------------------- ramp, background

// The radius of the central disc left out of the fit.
int DiscRadius(int width, int height, TVariable* args, int n, int widthArgument) {
  const int16_t p =
      n > widthArgument ? int16_t(CheckedScriptInt(args[widthArgument].GetNumber(), "The disc radius")) : int16_t(-1);
  const float halfMin = std::min(width * 0.5f, height * 0.5f);
  if (p == -1) return inear(0.75f * halfMin);
  int r = int16_t(2 * p);
  if (r > halfMin) r = inear(0.9f * halfMin);
  return r;
}

// A mask of the image's size: the value of each pixel from its squared
// distance to the centre (W / 2, H / 2).
template <typename Rule>
std::unique_ptr<TImage> DiscMask(int width, int height, Rule rule) {
  std::unique_ptr<TImage> mask(imageBuiltins::NewFloatImage(width, height));
  float* m = mask->GetArray()->data;
  const int cx = width / 2, cy = height / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const long long dx = x - cx, dy = y - cy;
      m[int64_t(y) * width + x] = rule(dx * dx + dy * dy);
    }
  return mask;
}

void RaiseBiweightIterations() {
  if (NumbBiwt < 20) NumbBiwt = 20;
}

// The real image a ramp builtin fits; complex data are refused.
TImage* RampImage(TVariable& argument, const char* builtin) {
  TImage* image = RequiredImage(argument, builtin);
  if (image->IsComplex()) imageBuiltins::FailWith("The Image %s must be real to fit a ramp", argument);
  return image;
}

int FitAndSubtractRamp() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = RampImage(args[0], "RemoveRamp");
  const int w = image->GetArray()->width, h = image->GetArray()->height;
  const long long r = DiscRadius(w, h, args, n, 1);
  RaiseBiweightIterations();
  auto mask = DiscMask(w, h, [r](long long r2) { return r2 >= r * r ? 1.0f : 0.0f; });
  std::unique_ptr<TImage> ramp(imageBuiltins::NewFloatImage(w, h));
  float c0 = 0.0f;
  FitRamp(image, mask.get(), ramp.get(), &c0);
  float* p = image->GetArray()->data;
  const float* q = ramp->GetArray()->data;
  for (int64_t i = 0, count = int64_t(w) * h; i < count; ++i) p[i] = std::max(p[i] - q[i], 0.0f);
  MarkImageChanged(image);
  imageBuiltins::RefreshShownImage(image);
  ret_value.SetNumber(c0);
  return 1;
}

int FitRampBuiltin() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = RampImage(args[0], "FitRamp");
  TVariable* background = n >= 2 ? OutputVariable(args[1], "FitRamp") : nullptr;
  const int w = image->GetArray()->width, h = image->GetArray()->height;
  const long long r = DiscRadius(w, h, args, n, 2);
  RaiseBiweightIterations();
  auto mask = DiscMask(w, h, [r](long long r2) { return r2 >= r * r ? 1.0f : 0.0f; });
  TImage work(image, nullptr);
  TImage* ramp = imageBuiltins::NewFloatImage(w, h);
  float c0 = 0.0f;
  FitRamp(&work, mask.get(), ramp, &c0);
  if (background) background->SetNumber(c0);
  return imageBuiltins::ReturnImage(ramp);
}

// Subtracts ramp + c from every pixel of the image.
void SubtractPlane(TImage* image, const TImage* ramp, float c) {
  float* p = image->GetArray()->data;
  const float* q = ramp->GetArray()->data;
  for (int64_t i = 0, count = int64_t(image->GetArray()->width) * image->GetArray()->height; i < count; ++i)
    p[i] -= q[i] + c;
}

int FitAndSubtractBackground() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = RampImage(args[0], "RemoveBackground");
  const int w = image->GetArray()->width, h = image->GetArray()->height;
  const float r0 = float(DiscRadius(w, h, args, n, 1)) * RadSize;
  const float inner = r0 * r0, outer = (r0 + 2.0f) * (r0 + 2.0f);
  RaiseBiweightIterations();
  auto first = DiscMask(w, h, [inner](long long r2) { return float(r2) > inner ? 1.0f : 0.0f; });
  auto second = DiscMask(w, h, [inner, outer](long long r2) {
    const float d = float(r2);
    return d <= inner ? 0.0f : d < outer ? 1.0f : 0.5f;
  });
  TImage work(image, nullptr);
  std::unique_ptr<TImage> ramp(imageBuiltins::NewFloatImage(w, h));
  float c1 = 0.0f, c2 = 0.0f;
  if (FitRamp(&work, first.get(), ramp.get(), &c1)) SubtractPlane(&work, ramp.get(), c1);
  if (FitRamp(&work, second.get(), ramp.get(), &c2)) SubtractPlane(&work, ramp.get(), c2);
  // The background is what the two passes took away.
  TImage* background = imageBuiltins::NewFloatImage(w, h, image->GetArray()->data);
  float* b = background->GetArray()->data;
  float* p = image->GetArray()->data;
  const float* rest = work.GetArray()->data;
  for (int64_t i = 0, count = int64_t(w) * h; i < count; ++i) {
    b[i] -= rest[i];
    p[i] = rest[i];
  }
  MarkImageChanged(image);
  imageBuiltins::RefreshShownImage(image);
  return imageBuiltins::ReturnImage(background);
}

}  // namespace peakBuiltins

using namespace peakBuiltins;

int call_FitLattice() { return FitLattice(); }
int call_HasLattice() { return HasLattice(); }
int call_GetLattice() { return GetLattice(); }
int call_findpeaksalonglattice() { return FindPeaksAlongLatticeBuiltin(); }
int call_findfittedpeaksalonglattice() { return FindFittedPeaksAlongLattice(); }
int call_IsComplex() { return IsComplexBuiltin(); }
int call_HasPeakList() { return HasPeakList(); }
int call_GetPeakList() { return GetPeakList(); }
int call_SetPeakList() { return SetPeakList(); }
int call_AddPeakList() { return AddPeakList(); }
int call_RemoveClosePeaks() { return RemoveClosePeaks(); }
int call_MergePeakLists() { return MergePeakLists(); }
int call_SavePeaks() { return SavePeaks(); }
int call_SavePeaksWithDialog() { return SavePeaksWithDialog(); }
int call_ReadPeakList() { return ReadPeakList(); }
int call_FindMaxima() { return FindMaxima(); }
int call_FindMinima() { return FindMinima(); }
int call_FindPattern() { return FindPattern(); }
int call_FitAndSubtractRamp() { return FitAndSubtractRamp(); }
int call_FitRamp() { return FitRampBuiltin(); }
int call_FitAndSubtractBacground() { return FitAndSubtractBackground(); }

// Graphs from scripts: Graph, GraphXY and Plot draw images, vectors and
// array literals in new graph windows; AddGraphToGraph, AddErrorBars,
// AddCircleToGraph, AddCirclesToGraph and SetGraphColors add to the graph
// window that shows an image of the script.

#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/messaging/FourCharCode.h"
#include "core/drawing/TObjectSurface.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/XYGraphs.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "core/linalg/Vector.h"
#include "script/values/TVariable.h"
#include "script/values/ValueCopies.h"

using imageBuiltins::FailWith;
using imageBuiltins::NamedArgument;

namespace {

enum DataKind { kNoData, kImageData, kVectorData, kArrayData };

// The graph windows' plot styles the plotting calls choose.
constexpr int kLineStyle = 1;
constexpr int kPointStyle = 3;

DataKind KindOf(int type) {
  if (type == IMAGE || type == COMPLEXIMAGE) return kImageData;
  if (type == VECTOR || type == COMPLEXVECTOR) return kVectorData;
  if (type == SCRIPTARRAY) return kArrayData;
  return kNoData;
}

TImage* HeldImage(const TVariable& v) {
  TImage* image = v.IsImageKind() ? v.Image() : nullptr;
  return image && image->GetArray() ? image : nullptr;
}

const Vector* HeldVector(const TVariable& v) {
  const Vector* vector = KindOf(v.type) == kVectorData ? v.GetVector() : nullptr;
  return vector && vector->data && vector->count > 0 ? vector : nullptr;
}

const TScriptArray* HeldArray(const TVariable& v) {
  const TScriptArray* array = v.type == SCRIPTARRAY ? v.Array() : nullptr;
  return array && array->count > 0 ? array : nullptr;
}

// Whether the data of a value is complex (a value without data counts real).
bool IsComplexData(const TVariable& v) {
  switch (KindOf(v.type)) {
  case kImageData: return HeldImage(v) && HeldImage(v)->IsComplex();
  case kVectorData: return HeldVector(v) && HeldVector(v)->complex;
  case kArrayData: return HeldArray(v) && HeldArray(v)->isComplex;
  default: return false;
  }
}

// A one-row image of the vector's values.
std::unique_ptr<TImage> ImageFromVector(const Vector& v, const QString& name) {
  auto image = std::make_unique<TImage>(v.count, 1, nullptr, 90.0f, v.complex ? ComplexFloatData : FloatData);
  float* pixels = image->GetArray()->data;
  for (int64_t i = 0; i < v.storedValues(); ++i) pixels[i] = float(v.data[i]);
  image->SetName(name);
  return image;
}

// The data of a value as a new image (a copy of an image), or null when it
// holds none. Images keep their name; vectors and array literals are named
// as given.
std::unique_ptr<TImage> DataImage(const TVariable& v, const QString& name) {
  switch (KindOf(v.type)) {
  case kImageData:
    if (TImage* image = HeldImage(v)) {
      auto copy = std::make_unique<TImage>(*image);
      copy->SetName(image->GetName());
      return copy;
    }
    return nullptr;
  case kVectorData:
    if (const Vector* vector = HeldVector(v)) return ImageFromVector(*vector, name);
    return nullptr;
  case kArrayData:
    if (const TScriptArray* array = HeldArray(v)) {
      std::unique_ptr<TImage> image(scriptAssignment::ImageFromScriptArray(array));
      image->SetName(name);
      return image;
    }
    return nullptr;
  default:
    return nullptr;
  }
}

// The three texts of a plotting call: the axis names and the window name.
struct GraphNames {
  char x[32] = "";
  char y[32] = "";
  char window[256] = "untitled";
};

void CopyName(char* target, size_t size, const char* text) { std::snprintf(target, size, "%s", text ? text : ""); }
template <size_t N> void CopyName(char (&target)[N], const QString& text) {
  CopyName(target, N, text.toUtf8().constData());
}

class Plotter {
public:
  Plotter(const char* builtin, TVariable* args, int count) : mBuiltin(builtin), mArgs(args), mCount(count) {}

  void Run() {
    if (mCount == 1) return Single();
    if (mCount < 2) return;
    TVariable& first = Data(0);
    TVariable& second = Data(1);
    const int t1 = first.type, t2 = second.type;
    const bool numberMode = second.IsNumber();
    if (t1 == IMAGE && KindOf(t2) == kImageData) return ImagePair();
    if (t1 == IMAGE && t2 == STRING) return ImageAgainstIndex();
    if (KindOf(t1) == kImageData && numberMode) return ModeForm();
    if (t1 == VECTOR && KindOf(t2) == kImageData) return VectorAgainstImage();
    if (t1 == VECTOR && KindOf(t2) == kVectorData) return VectorPair();
    if (KindOf(t1) == kVectorData && numberMode) return ModeForm();
    if (t1 == SCRIPTARRAY && t2 == SCRIPTARRAY) return ArrayPair();
  }

private:
  TVariable& Data(int i) { return NamedArgument(mArgs[i]); }
  const char* Text(int i) {
    char message[96];
    std::snprintf(message, sizeof message, "Argument %%s to %s is not a string", mBuiltin);
    return StringArgument(mArgs[i], message);
  }

  // One value in a window of its own, drawn in the plot style; the axis
  // names are set when given.
  static void ShowSingle(std::unique_ptr<TImage> image, ImageDisplayMode mode, int style, const GraphNames* axes) {
    if (!image || !HasImageWindowMaker(mode)) return;
    image->SetDisplayType(mode);
    if (mode == kDisplayComplexLinePlot) image->mComplexDisplayMode = kModulus;
    TImage* shown = image.release();
    shown->Display();
    auto* graph = dynamic_cast<TImageGraphHost*>(shown->GetWindow());
    if (!shown->GetWindow()) {
      delete shown;
      return;
    }
    if (!graph) return;
    if (axes) graph->SetAxisNames(axes->x, axes->y);
    graph->SetPlotStyle(style);
  }

  static void ShowPair(const GraphNames& names, const TImage& x, TImage& y) {
    const QString window = QString::fromUtf8(names.window);
    TImage* shown = nullptr;
    if (!y.IsComplex()) {
      shown = OpenXYImageGraph(window, x, y, names.x, names.y);
    } else {
      // A complex y is drawn as its modulus, as the graph windows draw complex rows.
      TImage modulus(y);
      modulus.SetName(y.GetName());
      modulus.Modulus();
      shown = OpenXYImageGraph(window, x, modulus, names.x, names.y);
    }
    // The graph's own image goes by the window's name, so that the script,
    // which gets no value back, finds it with GetNamedImage.
    if (shown && shown->GetName().isEmpty()) shown->SetName(window);
  }

  // Graph(y), Plot(v), Plot(array): the values against their index.
  void Single() {
    TVariable& v = Data(0);
    const DataKind kind = KindOf(v.type);
    if (kind == kNoData) return;
    const bool complex = IsComplexData(v);
    const QString name = kind == kImageData || !complex ? QString::fromLatin1(mArgs[0].name) : QStringLiteral("untitled");
    GraphNames empty;
    if (complex)
      ShowSingle(DataImage(v, name), kDisplayComplexLinePlot, kLineStyle, &empty);
    else
      ShowSingle(DataImage(v, name), kDisplayLinePlot, kLineStyle, nullptr);
  }

  // The names after two data arguments: none when the third argument is
  // data of the second's kind, else x name, y name and window name.
  void PairNames(GraphNames& names, DataKind secondKind) {
    if (mCount > 2 && KindOf(Data(2).type) == secondKind) return;
    if (mCount > 2) CopyName(names.x, sizeof names.x, Text(2));
    if (mCount > 3) CopyName(names.y, sizeof names.y, Text(3));
    if (mCount > 4) CopyName(names.window, sizeof names.window, Text(4));
  }

  [[noreturn]] void Missing(const char* message, int i) { FailWith(message, mArgs[i]); }

  TImage& RequiredImage(int i) {
    TImage* image = HeldImage(Data(i));
    if (!image) Missing("The Image %s does not exist", i);
    return *image;
  }

  std::unique_ptr<TImage> RequiredVector(int i, const char* message) {
    const Vector* vector = HeldVector(Data(i));
    if (!vector) Missing(message, i);
    return ImageFromVector(*vector, QString::fromLatin1(mArgs[i].name));
  }

  void ImagePair() {
    TImage& x = RequiredImage(0);
    TImage& y = RequiredImage(1);
    if (x.IsComplex()) return;
    GraphNames names;
    CopyName(names.window, y.GetName());
    PairNames(names, kImageData);
    ShowPair(names, x, y);
  }

  void ImageAgainstIndex() {
    TImage* y = HeldImage(Data(0));
    GraphNames names;
    CopyName(names.x, sizeof names.x, Text(1));
    if (mCount > 2) CopyName(names.y, sizeof names.y, Text(2));
    if (!y) return;
    CopyName(names.window, y->GetName());
    if (mCount > 3) CopyName(names.window, sizeof names.window, Text(3));
    TImage x(y->Width(), 1, nullptr, 90.0f, FloatData);
    for (int i = 0; i < y->Width(); ++i) x.GetArray()->data[i] = float(i);
    ShowPair(names, x, *y);
  }

  void VectorAgainstImage() {
    std::unique_ptr<TImage> x = RequiredVector(0, "The Vector %s does not exist");
    TImage& y = RequiredImage(1);
    if (x->IsComplex()) return;
    GraphNames names;
    CopyName(names.window, y.GetName());
    PairNames(names, kImageData);
    ShowPair(names, *x, y);
  }

  void VectorPair() {
    std::unique_ptr<TImage> x = RequiredVector(0, "The Vector %s does not exist");
    std::unique_ptr<TImage> y = RequiredVector(1, "The Vector %s does not exist");
    if (x->IsComplex()) return;
    GraphNames names;
    CopyName(names.window, sizeof names.window, mArgs[1].name);
    PairNames(names, kVectorData);
    ShowPair(names, *x, *y);
  }

  void ArrayPair() {
    if (!HeldArray(Data(0))) Missing("The Vector (x) %s does not exist", 0);
    if (!HeldArray(Data(1))) Missing("The Vector (y) %s does not exist", 1);
    std::unique_ptr<TImage> x = DataImage(Data(0), QString::fromLatin1(mArgs[0].name));
    std::unique_ptr<TImage> y = DataImage(Data(1), QString::fromLatin1(mArgs[1].name));
    if (x->IsComplex()) return;
    GraphNames names;
    CopyName(names.window, sizeof names.window, mArgs[1].name);
    PairNames(names, kArrayData);
    ShowPair(names, *x, *y);
  }

  // (complex data, mode [, x name] [, y name] [, window name]): mode 0 the
  // complex line plot, mode 1 the Argand plot.
  void ModeForm() {
    TVariable& v = Data(0);
    const bool image = KindOf(v.type) == kImageData;
    GraphNames names;
    if (image && HeldImage(v)) CopyName(names.window, HeldImage(v)->GetName());
    if (mCount > 2) CopyName(names.x, sizeof names.x, Text(2));
    if (mCount > 3) CopyName(names.y, sizeof names.y, Text(3));
    if (mCount > 4) CopyName(names.window, sizeof names.window, Text(4));
    if (!IsComplexData(v)) return;
    const int mode = CheckedScriptInt(NumberArgument(mArgs[1]), "The graph mode");
    if (mode != 0 && mode != 1) return;
    std::unique_ptr<TImage> data = DataImage(v, QString());
    if (!data) return;
    data->SetName(QString::fromUtf8(names.window));
    if (mode == 0)
      ShowSingle(std::move(data), kDisplayComplexLinePlot, kLineStyle, &names);
    else
      ShowSingle(std::move(data), kDisplayArgandPlot, kPointStyle, nullptr);
  }

  const char* mBuiltin;
  TVariable* mArgs;
  int mCount;
};

// Graph, GraphXY and Plot share one handler; their messages name the one
// the script called, read from the name token before the argument list.
const char* CalledPlottingName() {
  QString written = QString::fromStdString(gScript->tokens[gScript->current].text).toLower();
  if (written == QLatin1String("graph")) return "Graph";
  if (written == QLatin1String("plot")) return "Plot";
  return "GraphXY";
}

// ---- additions to a graph window ----

// The graph window that shows the image of the variable the first argument
// names; null when the variable holds no image. An image that no graph
// window shows ends the run.
TImageGraphHost* TargetGraph(TVariable& argument, const char* builtin, TVariable** variable = nullptr) {
  TVariable& v = NamedArgument(argument);
  if (!v.IsImageKind()) {
    char message[96];
    std::snprintf(message, sizeof message, "Argument %%s to %s is not an image", builtin);
    FailWith(message, argument);
  }
  if (variable) *variable = &v;
  TImage* image = v.Image();
  if (!image) return nullptr;
  TObjectWindow* window = image->GetWindow();
  auto* graph = window && window->GetWindowType() == FourCharCode("igrf") ? dynamic_cast<TImageGraphHost*>(window)
                                                                        : nullptr;
  if (!graph) {
    // Graph, GraphXY and Plot return nothing and draw a copy: say how to
    // reach the graph they drew.
    char message[256];
    std::snprintf(message, sizeof message,
                  "The Image %%s is not shown in a graph window; pass the graph's own image, as in "
                  "image g := GetNamedImage(\"%.80s\") after GraphXY(x, %.80s)",
                  argument.name, argument.name);
    FailWith(message, argument);
  }
  return graph;
}

// The image of an argument's variable, which must hold one.
TImage* RequiredImage(TVariable& argument, const char* builtin) {
  char message[96];
  std::snprintf(message, sizeof message, "Argument %%s to %s is not an image", builtin);
  TImage* image = ImageArgument(NamedArgument(argument), message);
  if (!image || !image->GetArray()) FailWith("The Image %s does not exist", argument);
  return image;
}

// A table of three values per row (x, y, r or red, green, blue).
TImage* RequiredTable(TVariable& argument, const char* builtin) {
  TImage* table = RequiredImage(argument, builtin);
  if (table->Width() < 3) FailWith("The Image %s needs three columns", argument);
  return table;
}

// Element column of a row, the real part of complex data.
float TableValue(const TImage& table, int row, int column) {
  const TArray* a = table.GetArray();
  const size_t at = size_t(row) * size_t(a->width) + size_t(column);
  return a->IsComplex() ? a->data[2 * at] : a->data[at];
}

}  // namespace

int call_graphxy() {
  const char* builtin = CalledPlottingName();
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  Plotter(builtin, args, n).Run();
  return 1;
}

int call_AddGraphToGraph() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TVariable* variable = nullptr;
  TImageGraphHost* graph = TargetGraph(args[0], "AddGraphToGraph", &variable);
  if (!graph) return 1;
  TImage* added = RequiredImage(args[1], "AddGraphToGraph");
  // The window replaces its data image; the variable follows it.
  if (TImage* data = graph->AddGraphRows(added)) variable->object = data;
  graph->RedrawGraphs();
  return 1;
}

int call_AddErrorBarsToGraph() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImageGraphHost* graph = TargetGraph(args[0], "AddErrorBars");
  if (!graph) return 1;
  TImage* errors = HeldImage(NamedArgument(args[1]));
  if (!errors) return 1;
  const int which = n == 3 && args[2].IsNumber() ? CheckedScriptInt(NumberArgument(args[2]), "AddErrorBarsToGraph") : 0;
  graph->AddGraphErrorBars(new TImage(*errors), which);
  graph->RedrawGraphs();
  return 1;
}

int call_AddCircleToGraph() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 4) return 0;
  TImageGraphHost* graph = TargetGraph(args[0], "AddCircleToGraph");
  const float x = NumberArgument(args[1]), y = NumberArgument(args[2]), r = NumberArgument(args[3]);
  float colour[3] = {1.0f, 0.0f, 0.0f};
  if (n == 7)
    for (int c = 0; c < 3; ++c) colour[c] = NumberArgument(args[4 + c]);
  if (!graph) return 1;
  graph->AddGraphCircle(x, y, r, colour[0], colour[1], colour[2]);
  graph->RedrawGraphs();
  return 1;
}

int call_AddCirclesToGraph() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImageGraphHost* graph = TargetGraph(args[0], "AddCirclesToGraph");
  const TImage* circles = RequiredTable(args[1], "AddCirclesToGraph");
  const TImage* colours = n == 3 ? RequiredTable(args[2], "AddCirclesToGraph") : nullptr;
  if (!graph) return 1;
  const int coloured = colours ? colours->Height() : 0;
  for (int i = 0; i < circles->Height(); ++i) {
    // Rows past the colour table's are red.
    float c[3] = {1.0f, 0.0f, 0.0f};
    if (i < coloured)
      for (int k = 0; k < 3; ++k) c[k] = TableValue(*colours, i, k);
    graph->AddGraphCircle(TableValue(*circles, i, 0), TableValue(*circles, i, 1), TableValue(*circles, i, 2), c[0],
                          c[1], c[2]);
  }
  graph->RedrawGraphs();
  return 1;
}

int call_SetGraphColors() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImageGraphHost* graph = TargetGraph(args[0], "SetGraphColors");
  const TImage* colours = RequiredTable(args[1], "SetGraphColors");
  if (!graph) return 1;
  graph->SetGraphColorsFrom(colours);
  graph->RedrawGraphs();
  return 1;
}

// The peak-shape fits of scripts (every peak of the window's list, one
// peak at a given place, pairs of peaks) and the averages over the peaks
// (average peak, average motif, the image of fitted peaks). The fits and
// averages are those of the peak model; these handlers read the options,
// choose the real data, and hand the results on: a new peak list on the
// window, and on request a table window linked row for peak, log lines or
// the file "FittedGaussians.txt" in the script folder.

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObjectSurface.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/SortDirection.h"
#include "core/numeric/TArray.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/AveragePeaks.h"
#include "image/peaks/DoublePeakFits.h"
#include "image/peaks/FitPeaks.h"
#include "image/peaks/MotifExtraction.h"
#include "image/peaks/PeakCriteria.h"
#include "image/peaks/PeakEstimators.h"
#include "image/peaks/PeakModels.h"
#include "image/peaks/TLattice.h"
#include "core/files/ScriptFolder.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/builtins/ImageBuiltinSupport.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/builtins/PeakSupport.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

using namespace peakSupport;

namespace peakFitBuiltins {

TImage* FitImage(TVariable& argument, const char* builtin) { return PeakImageArgument(argument, builtin); }

// How one shape's results are named, labelled and logged.
struct FitMember {
  const char* builtin;
  PeakShapeType shape;
  const char* name;   // result image and table title
  QStringList labels;
  const char* header;
  int wide;           // columns 0 and 1 as whole numbers, then this many columns
};

const QStringList kGaussianLabels = {" IX ", " IY ", "  X  ", "  Y  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"};
const QStringList kParabolaLabels = {" IX ", " IY ", "  X  ", "  Y  ", "Height", "a", "b", "Chi-Square"};
const QStringList kConeLabels = {" IX ", " IY ", "  X  ", "  Y  ", "Height", "a", "b", "c", "Chi-Square"};
const QStringList kCosineLabels = {" IX ", " IY ", "  X  ", "  Y  ", "Height-c", "a", "b", "Baseline-d", "Chi-Square"};
const QStringList kDonutLabels = {" IX ",   " IY ",  "  X  ",  "  Y  ",  "Height", "a-xsq", "b-ysq", "Gaussian Amplitude",
                                  "Gaussian sigma", "Chi-Square"};
constexpr const char* kGaussianHeader = "IX\tIY\tX\tY\tAmp\tSigma\tBaseline\tChiSq\n";

const FitMember kGaussians{"FitPeaks", GaussianPeakShape, "Fitted Gaussians", kGaussianLabels, kGaussianHeader, 6};
const FitMember kExponentials{"FitExponentials", ExponentialPeakShape, "Fitted Exponentials", kGaussianLabels,
                              kGaussianHeader, 6};
const FitMember kParabolas{"FitParabolas", ParabolaPeakShape, "Fitted Parabolas", kParabolaLabels,
                           "IX\tIY\tX\tY\tHeight\ta\tb\tChiSq\n", 6};
const FitMember kCones{"FitCones", ConePeakShape, "Fitted Cones", kConeLabels, "IX\tIY\tX\tY\tHeight\ta\tb\tc\tChiSq\n", 7};
const FitMember kCosines{"FitCosines", CosinePeakShape, "Fitted Cosines", kCosineLabels,
                         "IX\tIY\tX\tY\tAmp\ta\tb\tBaseline-d\tChiSq\n", 7};
const FitMember kDonuts{"FitDonuts", DonutPeakShape, "Fitted Donuts", kDonutLabels,
                        "IX\tIY\tX\tY\tHeight\ta-xsq\tb-ysq\tGaussian Amplitude\tGaussian sigma\tChiSq\n", 8};

// The options of a fit, read from the arguments from position first on.
struct FitOptions {
  int output = 0;
  float maxChiSquare = 10.0f;
  int16_t width = 26;
  int16_t pixels = 100;
  int16_t iterations = 10;

  void read(TVariable* args, int n, int first, const char* builtin) {
    if (n > first) output = int16_t(CheckedScriptInt(args[first].GetNumber(), builtin));
    if (n > first + 1) maxChiSquare = args[first + 1].GetNumber();
    if (n > first + 2) width = int16_t(CheckedScriptInt(args[first + 2].GetNumber(), builtin));
    if (n > first + 3) pixels = int16_t(CheckedScriptInt(args[first + 3].GetNumber(), builtin));
    if (n > first + 4) iterations = int16_t(CheckedScriptInt(args[first + 4].GetNumber(), builtin));
    if (width < 1 || iterations < 1) {
      char message[160];
      std::snprintf(message, sizeof message, "The peak width and iterations given to %s must be at least 1", builtin);
      ScriptExecutionError(message);
    }
  }
};

TImage* TableImage(const TArray& table, const char* name) {
  TImage* image = imageBuiltins::NewFloatImage(table.width, table.height, table.data);
  image->SetName(name);
  return image;
}

// The log lines of a result table: the header, then one line per row.
void LogRows(const TArray& table, const FitMember& member) {
  Report(member.header);
  for (int r = 0; r < table.height; ++r) {
    const float* row = table.data + int64_t(r) * table.width;
    QString line = QString::asprintf("%d\t%d", inear(row[0]), inear(row[1]));
    for (int c = 2; c < table.width; ++c) line += QString::asprintf(c == 4 ? "\t%.3f" : "\t%.2f", row[c]);
    Report(line + "\n");
  }
}

// "FittedGaussians.txt" in the script folder: "col/row" and the labels,
// then a labelled line per row; written through a temporary file, the log
// names the file.
void WriteFitFile(const TArray& table, const QStringList& labels) {
  const QString path = gTheScriptFilePath + "/FittedGaussians.txt";
  const bool existed = QFileInfo::exists(path);
  QSaveFile file(path);
  QString text = "col/row";
  for (const QString& label : labels) text += "\t" + label;
  text += "\n";
  for (int r = 0; r < table.height; ++r) {
    text += QString("R%1").arg(r + 1);
    for (int c = 0; c < table.width; ++c) text += QString::asprintf("\t%.6g", table.data[int64_t(r) * table.width + c]);
    text += "\n";
  }
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    Report(QString("Error writing %1\n").arg(path));
    return;
  }
  Report(QString(existed ? "Wrote %1 (replacing the file there)\n" : "Wrote %1\n").arg(path));
}

// A peak array of the fitted positions (columns 2, 3 and 4), filled last
// row first so that the list made from it holds row r at index r.
std::unique_ptr<TPeakArray> FittedPeaks(const TArray& table) {
  auto peaks = std::make_unique<TPeakArray>(table.height);
  for (int i = 0; i < table.height; ++i) {
    const float* row = table.data + int64_t(table.height - 1 - i) * table.width;
    peaks->x[i] = row[2];
    peaks->y[i] = row[3];
    peaks->value[i] = row[4];
  }
  return peaks;
}

void ShowTable(TArray* table, const FitMember& member, const char* title, TPeakList* linked) {
  const auto& show = GetPeakListHooks().showTable;
  if (!show) {
    delete table;
    return;
  }
  PeakTableLayout layout;
  layout.imageName = title;
  layout.title = title;
  layout.columnLabels = member.labels;
  show(table, layout, linked);
}

// What a fit's result turns into: the window's new list (when the image is
// shown), then the table, the log lines or the file.
void UseFitResult(TArray* result, const FitMember& member, const char* title, const FitOptions& options,
                  TObjectWindow* window, bool fileAllowed, bool linked = true) {
  std::unique_ptr<TArray> table(result);
  TPeakList* list = nullptr;
  if (window) {
    auto peaks = FittedPeaks(*table);
    list = new TPeakList(peaks.get(), true);
    ReplaceWindowPeakList(window, list);
  }
  if (options.output == 1) ShowTable(table.release(), member, title, linked ? list : nullptr);
  else if (options.output == 2) LogRows(*table, member);
  else if (options.output == 3 && fileAllowed) WriteFitFile(*table, member.labels);
}

// Peaks that no longer lie on the image are not fitted.
void DropPeaksOffImage(TPeakArray& peaks, const TImage* image) {
  for (int i = peaks.count - 1; i >= 0; --i)
    if (!OnImage(image, peaks.x[i], peaks.y[i])) peaks.RemoveEntry(i);
}

void OpenLogForOutput(const FitOptions& options) {
  const auto& open = GetScriptWindowHooks().openLogWindow;
  if (options.output == 2 && open) open();
}

// Every peak of the window's list, with one shape.
int FitAllPeaks(const FitMember& member, bool fileAllowed, int withoutArguments) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return withoutArguments;
  TImage* image = FitImage(args[0], member.builtin);
  TObjectWindow* window = image->GetWindow();
  if (!window) imageBuiltins::FailWith("The Image %s has no window and peaklist associated with it", args[0]);
  const bool graph = IsGraphWindow(window);
  if (!IsImageWindow(window) && (!graph || member.shape == DonutPeakShape)) return 1;
  TPeakList* list = WindowPeakList(window);
  if (!list) imageBuiltins::FailWith("The Image %s has no peaklist associated with it", args[0]);
  TPeakArray peaks(list, nullptr);
  DropPeaksOffImage(peaks, image);
  FitOptions options;
  options.read(args, n, 1, member.builtin);
  OpenLogForOutput(options);
  RealView view(graph ? nullptr : image);
  TImage* fitted = graph ? image : view.get();
  TArray* result = member.shape == DonutPeakShape
                       ? FitDonutPeaks(fitted, &peaks, options.maxChiSquare, options.width, options.iterations)
                       : FitPeaks(fitted, &peaks, options.maxChiSquare, options.width, options.pixels,
                                  options.iterations, member.shape);
  if (!result || result->height == 0) {
    delete result;
    ScriptExecutionError("No peaks were properly fitted");
  }
  UseFitResult(result, member, member.name, options, window, fileAllowed);
  return 1;
}

// How a single fit names its table: on a graph window (graphTitle) and
// elsewhere, and whether the table and the new list select each other.
struct SingleFit {
  const char* title;
  const char* graphTitle;
  bool linked;
};

// One peak at the position given; the fitted peak becomes the window's list.
int FitOnePeak(const FitMember& member, const SingleFit& single, bool fileAllowed, int withoutArguments) {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return withoutArguments;
  TImage* image = FitImage(args[0], member.builtin);
  TObjectWindow* window = image->GetWindow();
  if (window && !IsImageWindow(window) && !IsGraphWindow(window)) return 1;
  // A missing position ends the run with the number error.
  const int x = CheckedScriptInt(args[1].GetNumber(), member.builtin);
  const int y = CheckedScriptInt(args[2].GetNumber(), member.builtin);
  FitOptions options;
  options.read(args, n, 3, member.builtin);
  const int half = options.width / 2;
  const TArray* a = image->GetArray();
  if (x - half < 0 || y - half < 0 || x + half >= a->width || y + half >= a->height) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "The start position (%d, %d) given to %s lies too near the image's edge for a peak width of %d", x, y,
                  member.builtin, int(options.width));
    ScriptExecutionError(message);
  }
  OpenLogForOutput(options);
  TPeakArray start(1);
  start.x[0] = float(x);
  start.y[0] = float(y);
  RealView view(IsGraphWindow(window) ? nullptr : image);
  TImage* fitted = IsGraphWindow(window) ? image : view.get();
  TArray* result = FitPeaks(fitted, &start, options.maxChiSquare, options.width, options.pixels, options.iterations,
                            member.shape);
  if (!result || result->height == 0) {
    // A failed single fit leaves everything as it was.
    delete result;
    return 1;
  }
  UseFitResult(result, member, IsGraphWindow(window) ? single.graphTitle : single.title, options, window, fileAllowed,
               single.linked);
  if (window && member.shape == GaussianPeakShape) Report("Fitted 1 Peaks to Gaussians");
  return 1;
}

// Pairs of neighbouring peaks, each fitted with two Gaussians.
int FitPairs() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = FitImage(args[0], "FitDoublePeaks");
  TObjectWindow* window = image->GetWindow();
  if (!window) imageBuiltins::FailWith("The Image %s has no window and peaklist associated with it", args[0]);
  TPeakList* list = WindowPeakList(window);
  if (!list) imageBuiltins::FailWith("The Image %s has no peaklist associated with it", args[0]);
  TPeakArray peaks(list, nullptr);
  DropPeaksOffImage(peaks, image);
  const bool showTable = n >= 2 && args[1].GetNumber() != 0.0f;
  const int16_t separation = int16_t(n >= 3 ? CheckedScriptInt(args[2].GetNumber(), "FitDoublePeaks") : 10);
  FitOptions options;
  if (n >= 4) options.maxChiSquare = args[3].GetNumber();
  if (n >= 5) options.width = int16_t(CheckedScriptInt(args[4].GetNumber(), "FitDoublePeaks"));
  if (n >= 6) options.pixels = int16_t(CheckedScriptInt(args[5].GetNumber(), "FitDoublePeaks"));
  if (n >= 7) options.iterations = int16_t(CheckedScriptInt(args[6].GetNumber(), "FitDoublePeaks"));
  const bool pairSingles = n >= 8 && args[7].GetNumber() != 0.0f;
  const int16_t dx = int16_t(n >= 9 ? CheckedScriptInt(args[8].GetNumber(), "FitDoublePeaks") : 0);
  const int16_t dy = int16_t(n >= 10 ? CheckedScriptInt(args[9].GetNumber(), "FitDoublePeaks") : 0);
  if (options.width < 1 || options.iterations < 1)
    ScriptExecutionError("The peak width and iterations given to FitDoublePeaks must be at least 1");
  RealView view(image);
  std::unique_ptr<TArray> table(FitDoublePeaks(view.get(), &peaks, options.maxChiSquare, options.width,
                                               options.pixels, separation, options.iterations, pairSingles, dx, dy));
  if (!table || table->height == 0) ScriptExecutionError("No peaks were properly fitted");
  // The first peaks of the pairs take indices 0 to n-1 of the list and the
  // second ones n to 2n-1, so that table row r selects the first peak of
  // pair r.
  const int pairs = table->height;
  TPeakArray fitted(2 * pairs);
  for (int r = 0; r < pairs; ++r) {
    const float* row = table->data + int64_t(r) * table->width;
    const int first = 2 * pairs - 1 - r, second = pairs - 1 - r;
    fitted.x[first] = row[0], fitted.y[first] = row[1], fitted.value[first] = row[2];
    fitted.x[second] = row[3], fitted.y[second] = row[4], fitted.value[second] = row[5];
  }
  auto* fresh = new TPeakList(&fitted, true);
  ReplaceWindowPeakList(window, fresh, false);
  if (showTable) {
    const FitMember member{"FitDoublePeaks", GaussianPeakShape, "Fitted Double Gaussians",
                           {" X1", " Y1 ", "Amplitude", " X2  ", " Y2  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"},
                           "", 0};
    ShowTable(table.release(), member, member.name, fresh);
  }
  return 1;
}

// ---------------------------------------------------------------- averages

// The window's peak list for an average; the run ends without one.
TPeakList* AveragedPeaks(TImage* image, TVariable& argument, const char* noWindow) {
  TObjectWindow* window = image->GetWindow();
  if (!window) imageBuiltins::FailWith(noWindow, argument);
  TPeakList* list = WindowPeakList(window);
  if (!list) imageBuiltins::FailWith("The Image %s has no peaklist associated with it", argument);
  return list;
}

// The lattice refined twice against the whole list, as the averages do.
void RefineForAverage(TLattice* lattice, TPeakList* list) {
  TPeakArray peaks(list, nullptr);
  lattice->Refine(&peaks, 0.1f);
  lattice->Refine(&peaks, 0.1f);
}

// The lattice-derived box half-size.
int LatticeBox(const TLattice& lattice) {
  const double u = std::hypot(double(lattice.u.x), double(lattice.u.y)) / 2.0;
  const double v = std::hypot(double(lattice.v.x), double(lattice.v.y)) / 2.0;
  return inear(Psizer * std::min(u, v));
}

// The mean of the w × h boxes about the peaks that lie whole on the image.
TImage* BoxAverage(TImage* source, TPeakList* list, int w, int h, float angle) {
  if (w < 1 || h < 1) ScriptExecutionError("The motif size must be at least 1 pixel");
  TImage* sum = imageBuiltins::NewFloatImage(w, h);
  sum->mGamma = angle;
  const int hw = w / 2, hh = h / 2;
  const int width = source->GetArray()->width, height = source->GetArray()->height;
  int count = 0;
  for (int i = 0; i < list->NumberOfPeaks(); ++i) {
    const float x = float(list->GetPeak(i)->x), y = float(list->GetPeak(i)->y);
    if (int(x - hw) < 0 || int(y - hh) < 0 || int(x + hw) >= width || int(y + hh) >= height) continue;
    std::unique_ptr<TImage> box(source->Extract(x, y, w, h));
    if (!box) continue;
    *sum += *box;
    ++count;
  }
  if (count > 0) {
    float* p = sum->GetArray()->data;
    for (int64_t k = 0; k < int64_t(w) * h; ++k) p[k] /= float(count);
  }
  MarkImageChanged(sum);
  return sum;
}

void NameAverage(TImage* average, const char* format, const TVariable& argument) {
  if (average) average->SetName(QString::asprintf(format, argument.name));
}

int FindAveragePeakMotif() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = FitImage(args[0], "FindAveragePeakMotif");
  for (int i = 1; i < n && i < 5; ++i) args[i].GetNumber();
  TObjectWindow* window = image->GetWindow();
  if (!IsImageWindow(window)) return imageBuiltins::ReturnImage(nullptr);
  TLattice* lattice = WindowLattice(window);
  if (!lattice) imageBuiltins::FailWith("The Image %s does not have a lattice", args[0]);
  TPeakList* list = WindowPeakList(window);
  if (!list) imageBuiltins::FailWith("The Image %s does not have a peak list", args[0]);
  TPeakArray peaks(list, nullptr);
  DropPeaksOffImage(peaks, image);
  peaks.Sort(kSortDecreasing);
  RealView view(image);
  return imageBuiltins::ReturnImage(::FindAveragePeak(view.get(), lattice, &peaks, 5));
}

int FindAveragePeakBuiltin() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = FitImage(args[0], "FindAveragePeak");
  if (n >= 2) {
    TVariable& second = imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[1]));
    if (second.IsImageKind()) {
      TImage* table = FitImage(args[1], "FindAveragePeak");
      if (table->GetArray()->width < 8) imageBuiltins::FailWith("The fit table %s needs 8 columns", args[1]);
      TObjectWindow* window = image->GetWindow();
      TLattice* lattice = IsImageWindow(window) ? WindowLattice(window) : nullptr;
      TImage* average = FindAverageFittedPeakMotif(image, table, lattice);
      NameAverage(average, "Average Peak from %s", args[0]);
      return imageBuiltins::ReturnImage(average);
    }
    if (!second.IsNumber()) return imageBuiltins::ReturnImage(nullptr);
  }
  int size = n >= 2 ? CheckedScriptInt(args[1].GetNumber(), "FindAveragePeak") : 36;
  TPeakList* list = AveragedPeaks(image, args[0], "The Image %s has no window and peaklist associated with it");
  RealView view(image);
  if (TLattice* lattice = WindowLattice(image->GetWindow()); lattice && IsImageWindow(image->GetWindow())) {
    RefineForAverage(lattice, list);
    const int s = LatticeBox(*lattice);
    size = n >= 2 ? std::min(size, 2 * s) : 2 * std::min(s, 18);
  }
  TImage* average = BoxAverage(view.get(), list, size, size, 90.0f);
  NameAverage(average, "Average Peak from %s", args[0]);
  return imageBuiltins::ReturnImage(average);
}

int FindAverageMotif() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 0) return 0;
  TImage* image = FitImage(args[0], "FindAverageMotif");
  const char* noWindow = "The Image %s has no window associated with it";
  if (n == 1) {
    TPeakList* list = AveragedPeaks(image, args[0], noWindow);
    int w = 36, h = 36;
    float angle = 90.0f;
    TLattice* lattice = IsImageWindow(image->GetWindow()) ? WindowLattice(image->GetWindow()) : nullptr;
    if (lattice) {
      RefineForAverage(lattice, list);
      const double ux = lattice->u.x, uy = lattice->u.y, vx = lattice->v.x, vy = lattice->v.y;
      const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
      const double dot = ux * vx + uy * vy;
      if (dot != 0.0 && lu > 0.0 && lv > 0.0) angle = float(std::acos(dot / (lv * lu)) * 90.0 / std::asin(1.0));
      const int a = inear(lu), b = inear(lv), m = std::min(a, b);
      if (a < 1 || b < 1) ScriptExecutionError("The lattice of FindAverageMotif has a vector shorter than a pixel");
      if (std::fabs(uy / a) < 0.1) w = a, h = std::fabs(vx / b) < 0.1 ? b : m;
      else if (std::fabs(vy / b) < 0.1) w = b, h = std::fabs(ux / a) < 0.1 ? a : m;
      else w = h = m;
    }
    RealView view(image);
    TImage* average = BoxAverage(view.get(), list, w, h, angle);
    NameAverage(average, "Average Motif from %s", args[0]);
    return imageBuiltins::ReturnImage(average);
  }
  TVariable& second = imageBuiltins::Resolve(imageBuiltins::NamedArgument(args[1]));
  int w = 36, h = 36;
  float angle = 90.0f;
  if (second.IsNumber()) {
    w = CheckedScriptInt(second.GetNumber(), "FindAverageMotif");
    h = n >= 3 && args[2].IsNumber() ? CheckedScriptInt(args[2].GetNumber(), "FindAverageMotif") : w;
  } else if (second.IsImageKind()) {
    TImage* templ = FitImage(args[1], "FindAverageMotif");
    w = templ->GetArray()->width, h = templ->GetArray()->height, angle = templ->mGamma;
  } else {
    imageBuiltins::FailWith("Argument %s to FindAverageMotif is neither a size nor a template image", args[1]);
  }
  TPeakList* list = AveragedPeaks(image, args[0], noWindow);
  RealView view(image);
  TImage* plain = BoxAverage(view.get(), list, w, h, angle);
  NameAverage(plain, "Average Motif from %s", args[0]);
  ExtractMotifRecord record;
  record.templateWidth = int16_t(w), record.templateHeight = int16_t(h);
  record.templateExtentX = float(w), record.templateExtentY = float(h);
  record.resampleWidth = int16_t(w), record.resampleHeight = int16_t(h);
  TImage* average = ExtractAverageMotif(image->GetWindow(), &record, plain);
  // The plain average is shown in a window of its own, which keeps it.
  plain->Display(nullptr, nullptr);
  if (!plain->GetWindow()) delete plain;
  return imageBuiltins::ReturnImage(average);
}

int FittedPeaksBuiltin() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n < 2) return 0;
  TImage* image = FitImage(args[0], "FittedPeaks");
  TImage* table = FitImage(args[1], "FittedPeaks");
  if (table->GetArray()->width < 8) imageBuiltins::FailWith("The fit table %s needs 8 columns", args[1]);
  const float limit = n >= 3 ? args[2].GetNumber() : 2.0f;
  return imageBuiltins::ReturnImage(CreateFittedPeaks(image, table, limit));
}

}  // namespace peakFitBuiltins

using namespace peakFitBuiltins;

int call_FitPeaks() { return FitAllPeaks(kGaussians, true, 0); }
int call_FitExponentials() { return FitAllPeaks(kExponentials, false, 1); }
int call_FitCosines() { return FitAllPeaks(kCosines, false, 0); }
int call_FitCones() { return FitAllPeaks(kCones, false, 0); }
int call_FitParabolas() { return FitAllPeaks(kParabolas, false, 0); }
int call_FitDonuts() { return FitAllPeaks(kDonuts, false, 1); }
int call_FitDoublePeaks() { return FitPairs(); }
int call_FitSinglePeak() { return FitOnePeak(kGaussians, {"Fitted Gaussian", "Fitted Gaussian", true}, true, 1); }
int call_FitSingleExponential() {
  return FitOnePeak(kExponentials, {"Fitted Exponential", "Fitted Exponential", true}, false, 1);
}
int call_FitSingleCosine() { return FitOnePeak(kCosines, {"Fitted Cosine", "Fitted Cosines", true}, false, 0); }
int call_FitSingleCone() { return FitOnePeak(kCones, {"Fitted Cone", "Fitted Cone", true}, false, 0); }
int call_FitSingleParabola() {
  return FitOnePeak(kParabolas, {"Fitted Parabolas", "Fitted Parabola", false}, false, 0);
}
int call_FindAveragePeakMotif() { return FindAveragePeakMotif(); }
int call_FindAveragePeak() { return FindAveragePeakBuiltin(); }
int call_FindAverageMotif() { return FindAverageMotif(); }
int call_FittedPeaks() { return FittedPeaksBuiltin(); }

#include "image/peaks/PeakListFits.h"

#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/PeakListHooks.h"
#include "image/TImage.h"
#include "image/TPeak.h"
#include "image/TPeakArray.h"
#include "image/peaks/DoublePeakFits.h"
#include "image/peaks/FitPeaks.h"
#include "image/peaks/PeakSearchEntry.h"

SinglePeakFitRec gSinglePeakFitRec;
DoublePeakFitRec gDoublePeakFitRec;

namespace peakListFits {

// The image the fits read: the image itself, or a real copy of a complex one.
struct WorkImage {
  TImage* image = nullptr;
  std::unique_ptr<TImage> copy;
  explicit WorkImage(TImage* source) {
    if (source && source->IsComplex()) {
      copy.reset(RealPeakSearchCopy(source));
      image = copy.get();
    } else {
      image = source;
    }
  }
};

void ShowTable(TArray* table, const char* title, std::initializer_list<const char*> labels, TPeakList* linked) {
  const auto& show = GetPeakListHooks().showTable;
  if (!show) {
    delete table;
    return;
  }
  PeakTableLayout layout;
  layout.title = title;
  for (const char* label : labels) layout.columnLabels << label;
  show(table, layout, linked);
}

void WriteToChosenFile(const TArray& sixColumns, int baselineDecimals) {
  QString path;
  if (!ChooseSaveFile("Save Fitted Peaks as", "Peaks.txt", path, FourCharCode("TEXT")) || path.isEmpty()) return;
  WriteFittedPeaksFile(path, sixColumns, baselineDecimals);
}

TPeakList* FitDouble(TImage* image, TPeakList* peaks, int maxSeparation, bool twoWidths) {
  if (!peaks) return nullptr;
  const DoublePeakFitRec& rec = gDoublePeakFitRec;
  TArray* result = nullptr;
  {
    WorkImage work(image);
    if (!work.image) return nullptr;
    TPeakArray array(peaks, nullptr);
    const short separation = short(std::clamp(maxSeparation, int(SHRT_MIN), int(SHRT_MAX)));
    result = (twoWidths ? FitDoublePeaks2 : FitDoublePeaks)(work.image, &array, rec.maxChiSquare,
                                                            rec.estimateNumPixelsAcross, rec.minNumberOfPixelsInPeak,
                                                            separation, rec.maxNumIterations, rec.unresolvedPeaks,
                                                            rec.dx, rec.dy);
  }
  if (!result) return nullptr;
  std::unique_ptr<TArray> pairs(result);
  const int P = pairs->height, c = pairs->width;
  auto* table = new TArray(6, 2 * P, RealArraySpace);
  // The peaks are collected front first and copied, which puts them in
  // table order.
  TPeakList collected;
  for (int k = 0; k < P; ++k) {
    const float* r = pairs->data + int64_t(k) * c;
    float x[2], y[2], A[2], s[2], B, q;
    if (twoWidths) {
      x[0] = r[0], y[0] = r[1], A[0] = r[2], s[0] = r[3], x[1] = r[4], y[1] = r[5], A[1] = r[6], s[1] = r[7];
      B = r[8], q = r[9];
    } else {
      x[0] = r[0], y[0] = r[1], A[0] = r[2], x[1] = r[3], y[1] = r[4], A[1] = r[5], s[0] = s[1] = r[6];
      B = r[7], q = r[8];
    }
    for (int e = 0; e < 2; ++e) {
      float* row = table->data + int64_t(2 * k + e) * 6;
      row[0] = x[e], row[1] = y[e], row[2] = A[e], row[3] = s[e], row[4] = B, row[5] = q;
      TPeak peak(0.0, 0.0, 0.0f);
      peak.x = x[e];
      peak.y = y[e];
      peak.value = A[e];
      peak.width = s[e];
      collected.AddPeak(peak);
    }
  }
  auto* fitted = new TPeakList(&collected);
  switch (rec.output) {
    case 1:
      WriteToChosenFile(*table, twoWidths ? 4 : 6);
      delete table;
      break;
    case 2:
      ShowTable(table, "Fitted Double Peaks", {" X", " Y ", "Amplitude", "Sigma", "Baseline", "Chi-Square"},
                fitted);
      break;
    default: delete table; break;
  }
  return fitted;
}

}  // namespace peakListFits

bool WriteFittedPeaksFile(const QString& path, const TArray& sixColumns, int baselineDecimals) {
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly);
  if (ok) {
    std::string text = "X\tY\tAmplitude\tSigma\tBaseline\tChi-Square\n";
    const char* format = baselineDecimals == 4 ? "%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%f\n"
                                               : "%.4f\t%.4f\t%.4f\t%.4f\t%f\t%f\n";
    char line[512];
    for (int r = 0; r < sixColumns.height; ++r) {
      const float* v = sixColumns.data + int64_t(r) * sixColumns.width;
      std::snprintf(line, sizeof line, format, double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(v[4]),
                    double(v[5]));
      text += line;
    }
    ok = file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.commit();
  }
  if (!ok) {
    const std::string message = "Error writing " + path.toStdString();
    PutMessage(message.c_str());
  }
  return ok;
}

TPeakList* FitPeaksAsSingleGaussians(TImage* image, TPeakList* peaks) {
  if (!peaks) return nullptr;
  const SinglePeakFitRec& rec = gSinglePeakFitRec;
  auto* list = new TPeakList(peaks);
  TArray* result = nullptr;
  {
    peakListFits::WorkImage work(image);
    if (work.image)
      result = FitPeaks(work.image, &list, rec.maxChiSquare, rec.estimateNumPixelsAcross,
                        rec.minNumberOfPixelsInPeak, rec.maxNumIterations, GaussianPeakShape);
  }
  if (!result) return list;
  // The fit puts each accepted peak at the front; the copy turns the list
  // into the order of the table's rows.
  auto* fitted = new TPeakList(list);
  delete list;
  switch (rec.output) {
    case 1: {
      // The file holds columns 2 to 7 of the table.
      TArray six(6, result->height, RealArraySpace);
      for (int r = 0; r < result->height; ++r)
        for (int c = 0; c < 6; ++c) six.data[int64_t(r) * 6 + c] = result->data[int64_t(r) * result->width + c + 2];
      peakListFits::WriteToChosenFile(six, 6);
      delete result;
      break;
    }
    case 2:
      peakListFits::ShowTable(result, "Fitted Peaks",
                              {" IX ", " IY ", "  X  ", "  Y  ", "Amplitude", "Sigma", "Baseline", "Chi-Square"},
                              fitted);
      break;
    default: delete result; break;
  }
  return fitted;
}

TPeakList* FitPeaksAsDoubleGaussians(TImage* image, TPeakList* peaks) {
  return peakListFits::FitDouble(image, peaks, gDoublePeakFitRec.maxSeparation, false);
}

TPeakList* FitPeaksAsDoubleGaussians(TImage* image, TPeakList* peaks, int maxSeparation) {
  return peakListFits::FitDouble(image, peaks, maxSeparation, false);
}

TPeakList* FitPeaksAsDoubleGaussians2(TImage* image, TPeakList* peaks) {
  return peakListFits::FitDouble(image, peaks, gDoublePeakFitRec.maxSeparation, true);
}

TPeakList* FitPeaksAsDoubleGaussians2(TImage* image, TPeakList* peaks, int maxSeparation) {
  return peakListFits::FitDouble(image, peaks, maxSeparation, true);
}

#include "image/ui/dialogs/PeakHistograms.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/Peak3DTools.h"
#include "image/PeakListHooks.h"
#include "image/TPeak3D.h"
#include "image/ui/dialogs/PeakFitDialogs.h"

namespace {

bool SpanOf(const std::vector<float>& values, float& low, float& high) {
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  low = *lo, high = *hi;
  return high - low != 0.0f;
}

// The dialog shows six significant digits.
float AsShown(float v) { return QString::number(double(v), 'g', 6).toFloat(); }

// The values' range widened by a tenth on each side. Values that differ only
// in digits the dialog does not show (peaks of one kind) would be proposed as
// a range the dialog refuses: those get 5 % of their size on each side.
void ProposedRange(float low, float high, float& minValue, float& maxValue) {
  const float margin = 0.1f * (high - low);
  minValue = low - margin, maxValue = high + margin;
  if (AsShown(minValue) < AsShown(maxValue)) return;
  const float size = std::max(std::fabs(low), std::fabs(high));
  const float widening = size > 0.0f ? 0.05f * size : 0.05f;
  minValue = low - widening, maxValue = high + widening;
}

// Asks for the settings of one histogram and shows it. False when the user
// cancelled; bins then keeps its value, otherwise it takes the chosen one.
bool AskAndShow(const std::vector<float>& values, const char* dialogTitle, const char* graphTitle, int& bins,
                QWidget* parent) {
  float low = 0.0f, high = 0.0f;
  if (!SpanOf(values, low, high)) return true;
  HistogramSetting setting;
  ProposedRange(low, high, setting.minValue, setting.maxValue);
  setting.numBins = bins;
  TCreatePeaksHistogramDialog dialog(&setting, parent);
  dialog.setWindowTitle(QString::fromUtf8(dialogTitle));
  if (dialog.exec() != QDialog::Accepted) return false;
  bins = setting.numBins;
  std::vector<float> x, counts;
  if (!HistogramOfValues(values, setting.minValue, setting.maxValue, setting.numBins, x, counts)) return true;
  if (const auto& show = GetPeakListHooks().showGraph) show(QString::fromUtf8(graphTitle), x, counts);
  return true;
}

} // namespace

void CreateHistogram(TListArray<TPeak3D>* peaks, QWidget* parent) {
  if (!peaks || peaks->count <= 0) return;
  std::vector<float> moduli, phases;
  for (int i = 0; i < peaks->count; ++i)
    if (const TPeak3D* peak = peaks->GetObject(i)) {
      moduli.push_back(peak->value);
      phases.push_back(peak->phase);
    }
  if (moduli.empty()) return;
  int bins = std::min(int(moduli.size()), 10);
  if (!AskAndShow(moduli, "Create Histogram of Modulus", "Histogram of Modulus", bins, parent)) return;
  AskAndShow(phases, "Create Histogram of Phase", "Histogram of Phase", bins, parent);
}

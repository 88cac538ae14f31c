#pragma once
// The histogram of the values of the peaks found on an exit wave, on which
// the user splits the peaks into peak types by value: a range drawn with the
// graph's ruler tool becomes a type (addPeakType), and the bins of every type
// are painted in its colour. A ruler released for the first time asks for a
// new type (peakTypeAdded); released again it changes its type's range
// (peakTypeModified).

#include <QList>

#include <vector>

#include "analysis/reconstruction/AberrationSolver.h"
#include "core/drawing/Colors.h"
#include "display/ui/TGraphWidget.h"

class TGraphRuler;
class TPeakList;

class TPeakHistogramDisplay : public TGraphWidget {
  Q_OBJECT

public:
  explicit TPeakHistogramDisplay(QWidget* parent = nullptr);

  // The histogram of the peaks' values: count / 5 bins (2 below ten peaks,
  // none without peaks) over the value range; values that span less than
  // 1e-4 are widened by a tenth of their size (by 5e-5 around 0). The peak
  // types and the rulers stay.
  void setPeakList(TPeakList* peaks);
  // The current ruler's range as a new type; nothing without a ruler or when
  // the range holds no histogram point.
  void addPeakType();
  // Removes every type and every ruler.
  void clearPeakGroups();

  const QList<TPeakType>& peakTypes() const { return mPeakTypes; }
  float valueMin() const { return mValueMin; }
  float valueMax() const { return mValueMax; }
  float binSpacing() const { return mBinSpacing; }
  int histogramBins() const { return mHistogramBins; }
  // The histogram points: value positions and counts (bins + 1 of each).
  const std::vector<float>& pointValues() const { return mPointValues; }
  const std::vector<float>& pointCounts() const { return mPointCounts; }
  TGraphRuler* currentRuler() const { return mCurrentRuler; }
  TPeakList* sourcePeaks() const { return mSourcePeaks; }
  // Hands the window's key events to the graph (the window filters them).
  void passKeyPress(QKeyEvent* event) { keyPressEvent(event); }
  void passKeyRelease(QKeyEvent* event) { keyReleaseEvent(event); }

  void Draw(QPainter& painter) override;

Q_SIGNALS:
  void peakTypeAdded(bool added);
  void peakTypeModified(int index);

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TGraphRuler* mCurrentRuler = nullptr;  // one of the display objects
  TPeakList* mSourcePeaks = nullptr;     // not owned
  float mValueMin = 0.0f;
  float mValueMax = 0.0f;
  float mBinSpacing = 0.0f;
  int32_t mHistogramBins = 0;
  QList<TPeakType> mPeakTypes;
  std::vector<float> mPointValues;
  std::vector<float> mPointCounts;
};

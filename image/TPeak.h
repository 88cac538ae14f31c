#pragma once
// The 2-D peak record and the peak list that images carry. What is here is
// the data part the image model needs; the list's drawing, picking and
// commands are added with the peak-list tools.

#include <cstdint>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"

class TPeak {
public:
  TPeak(double px, double py, float pvalue) : x(px), y(py), value(pvalue) { color = RGBred; }
  TPeak(const TPeak&) = default;
  TPeak& operator=(const TPeak&) = default;

  double x = 0.0;
  double y = 0.0;
  float value = 0.0f;
  int32_t h = 0;
  int32_t k = 0;
  int32_t group = 0;
  float background = 0.0f;
  float quality = 1.0f;
  bool selected = false;
  int32_t mark = 0;
  TRGBColor color;
};

// The peaks shown over an image or graph. Index 0 is the newest peak: both
// forms of AddPeak put the peak at the front. The list owns its peaks.
class TPeakList : public TObject {
public:
  TPeakList();
  ~TPeakList() override;
  TPeakList(const TPeakList&) = delete;
  TPeakList& operator=(const TPeakList&) = delete;

  // A copy of the peak, unselected, at the front.
  void AddPeak(TPeak& peak);
  // The peak itself at the front; the list takes ownership.
  void AddPeak(TPeak* peak);
  // The peak at index, or null.
  TPeak* GetPeak(int index) const;
  int NumberOfPeaks() const { return count; }

  bool peaksAreMinima = false;
  float minValue = 0.0f;
  float maxValue = 0.0f;
  int32_t count = 0;
  int32_t selectedIndex = -1;

private:
  struct Node {
    TPeak* peak;
    Node* next;
  };
  Node* first = nullptr;
};

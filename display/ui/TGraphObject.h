#pragma once
// A small object model of a set of curves: TGraph holds the x, y and error
// values of one curve with its properties, TGraphObject is a drawable object
// that owns a list of them and draws them all into a rectangle through the
// plotting layer. A graph window can be made from a finished object.

#include <vector>

#include "core/drawing/TObject.h"
#include "display/plot/GraphProperties.h"

class QPainter;
class TArray;

class TGraph {
public:
  // n zero points; no errors.
  explicit TGraph(int n);
  // A deep copy of the values (real parts) with default properties.
  explicit TGraph(TGraph* other);
  // Takes y; x becomes 0, 1, ..., n-1.
  explicit TGraph(TArray* y);
  TGraph(TArray* x, TArray* y);
  TGraph(TArray* x, TArray* y, TArray* errors);
  ~TGraph();
  TGraph(const TGraph&) = delete;
  TGraph& operator=(const TGraph&) = delete;

  int NumberOfPoints() const;

  TArray* mX = nullptr;
  TArray* mY = nullptr;
  TArray* mErrors = nullptr;
  GraphProperties mProperties;
};

class TGraphObject : public TObject {
public:
  TGraphObject();
  // Deep copies of the other's graphs, with default properties.
  explicit TGraphObject(TGraphObject* other);
  ~TGraphObject() override;

  // The object owns the graph from then on.
  void AddGraph(TGraph* graph);
  // Colours of the graph colour sequence and the styles for the count.
  void setColors();
  using TObject::Draw;
  // The whole plot into the rectangle, which is left as the inset plot
  // rectangle. A world window not set yet is taken from the data.
  void Draw(QPainter& painter, QRect& rect) override;
  void drawErrorBars(QPainter& painter, float* x, float* y, float* errors, int n, GraphProperties& properties);
  void Display() override {}
  // The world window from the data extents, no pan.
  void SetLimitsFromData();

  std::vector<TGraph*> mGraphs;
  float mXMin = 0.0f, mXMax = 0.0f, mYMin = 0.0f, mYMax = 0.0f;
  float mPanX = 0.0f, mPanY = 0.0f;
  bool mPointsOnly = false;
  bool mDrawXGrid = true;
  bool mDrawYGrid = true;
  char mXUnit[16] = "";
  char mYUnit[16] = "";
  char mXLabel[128] = "";
  char mYLabel[128] = "";
  char mTitle[128] = "";
};

// n error bars in the plotting layer's current world window: a vertical bar
// from y - e to y + e with 8-pixel caps at each x, width 2 in the properties'
// colour; the pen width is 1 afterwards.
void DrawGraphErrorBars(QPainter& painter, const float* x, const float* y, const float* errors, int n,
                        const GraphProperties& properties);

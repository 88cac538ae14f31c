#pragma once
// A graph window: a document window that plots one row of values against
// their index (1 .. n) as a line with square markers, with axes, ticks and a
// grid fitted to the data. This is the least form of the program's graph
// windows: no options, markers or rulers yet.

#include <QString>

#include <vector>

#include "gui/TWindow.h"
#include "display/plot/GraphProperties.h"

class TArray;

class TGraphWindow : public TWindow {
  Q_OBJECT

public:
  // Copies the first row of the array; the commander is not used yet.
  TGraphWindow(const QString& title, const TArray* values, TCommander* commander = nullptr);
  TGraphWindow(const QString& title, const std::vector<float>& values);

  const std::vector<float>& Values() const { return mValues; }
  // The y range drawn: the data's, widened when the data are constant.
  void YRange(float* low, float* high) const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void setUp(const QString& title);

  std::vector<float> mValues;
  GraphProperties mProperties;
};

#pragma once
// A small modeless window ("Graph Options") that sets the curve style, the
// marker shape, size and fill of a graph window's or graph widget's curves.
// It edits one properties record and applies each change at once to that
// record, to the owner's default properties and to every graph of the
// owner, then repaints the owner.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class TGraphHost;
class TGraphWidget;
class TGraphWindow;
struct GraphProperties;

class TSimpleGraphOptionsWindow : public QDialog {
  Q_OBJECT

public:
  TSimpleGraphOptionsWindow(TGraphWidget* widget, GraphProperties* properties, QWidget* parent);
  TSimpleGraphOptionsWindow(TGraphWindow* window, GraphProperties* properties, QWidget* parent);
  TSimpleGraphOptionsWindow(TGraphHost* host, GraphProperties* properties, QWidget* parent);
  ~TSimpleGraphOptionsWindow() override;

public Q_SLOTS:
  void setGraphStyleToLine();
  void setGraphStyleToPoint();
  void setGraphStyleToPointLine();
  void setPointStyleToSquares();
  void setPointStyleToCrosses();
  void setPointStyleToCircles();
  void setMarkerSize(const QString& text);
  void setMarkersFilled(bool on);

private:
  void build();
  // Writes the change into the record, the owner's defaults and every graph.
  template <typename Change> void applyToAll(Change change);

  GraphProperties* mProperties;
  TGraphHost* mHost;
  QWidget* mRepaintTarget;
};

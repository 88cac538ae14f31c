#pragma once
// The options window of a graph window or graph widget ("Graph Window
// Style"): the axis ranges, the grid, and each graph's colour, opacity,
// style, marker and fill. Every change is written at once into the owner's
// records and the owner repainted; there is nothing to confirm or undo. The
// owner makes it on its first right click, keeps it, and refreshes it
// (Update) after every change of its ranges or its active graph.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class TColorButton;
class TGraphHost;
class TGraphWidget;
class TGraphWindow;
struct GraphProperties;

class TGraphOptionsWindow : public QDialog {
  Q_OBJECT

public:
  explicit TGraphOptionsWindow(TGraphWindow* window);
  explicit TGraphOptionsWindow(TGraphWidget* widget);
  ~TGraphOptionsWindow() override;

  void Initialize();
  // The axis fields and the active record shown again from the owner.
  void Update();
  int ActiveGraph() const { return mActiveGraph; }
  TGraphHost* Host() const { return mHost; }

public Q_SLOTS:
  void setActiveGraph(int index);
  void xMinEdited(const QString& text);
  void xMaxEdited(const QString& text);
  void yMinEdited(const QString& text);
  void yMaxEdited(const QString& text);
  void spotSizeEdited(const QString& text);
  void opacityChanged(int value);
  void opacityEdited(const QString& text);
  void drawFilledChanged(bool on);
  void drawGridChanged(bool on);
  void changeColor(QColor colour);
  void drawPointsClicked(bool);
  void drawPointsLineClicked(bool);
  void drawLineClicked(bool);
  void drawFilledClicked(bool);
  void drawFilledLineClicked(bool);
  void drawSquaresClicked(bool);
  void drawCrossesClicked(bool);
  void drawCirclesClicked(bool);
  void drawFilled(bool on);
  void drawColumns(bool on);
  void centerColumns(bool on);
  void columnSizeEdited(const QString& text);

private:
  void build();
  void construct();
  GraphProperties* activeRecord();
  bool changeAllOn() const;
  // The records a Change-all change reaches.
  int firstRecords() const;
  // Applies set(record) to the active graph's record, or with Change-all on
  // to the first records and, when withDefault, to the default record.
  template <class Set>
  void changeRecords(Set set, bool withDefault = true);
  void showRecord();
  void enableGroupsForStyle(int style);
  void setStyle(int style);
  void setPointStyle(int style);
  void setOpacity(float opacity);
  // A limit typed: ignored unless a number on the right side of the other one.
  void limitEdited(const QString& text, int which);
  void repaintOwner();

  TGraphWindow* mGraphWindow = nullptr;
  TGraphWidget* mGraphWidget = nullptr;
  TGraphHost* mHost = nullptr;
  int mActiveGraph = 0;
  int mNumGraphs = 0;
  bool mInitialized = false;
  QWidget* mOwnerWidget = nullptr;

  QComboBox* mSwitchGraph = nullptr;
  QLineEdit* mXMin = nullptr;
  QLineEdit* mXMax = nullptr;
  QLineEdit* mYMin = nullptr;
  QLineEdit* mYMax = nullptr;
  QCheckBox* mDrawGrid = nullptr;
  TColorButton* mLineColor = nullptr;
  QLineEdit* mOpacityValue = nullptr;
  QSlider* mOpacitySlider = nullptr;
  QCheckBox* mChangeAll = nullptr;
  QRadioButton* mStyleButtons[5] = {};  // by style: filled, line, filled + line, points, points + line
  QGroupBox* mMarkerStyle = nullptr;
  QRadioButton* mMarkerButtons[3] = {};  // squares, crosses, circles
  QCheckBox* mDrawFilledMarkers = nullptr;
  QLineEdit* mMarkerSize = nullptr;
  QGroupBox* mFillStyle = nullptr;
  QRadioButton* mSolidFill = nullptr;
  QRadioButton* mBarChart = nullptr;
  QCheckBox* mCenter = nullptr;
  QLineEdit* mColumnWidth = nullptr;
};

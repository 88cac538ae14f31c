#pragma once
// The progress window of an iterative computation: a running graph of its
// figure of merit against the iteration (the chi-square of a
// reconstruction, the image difference of a drift-correction merge), the
// status message shown until the graph has two points, and a button that
// asks the computation to stop (it sets gAbort; the client polls it).
// When the client finishes, the graph can be copied and saved as text.
//
// Clients hold the window through a QPointer: the user may close (and so
// delete) it while the computation runs, and a client posts nothing to a
// window that is gone.

#include <QPointer>
#include <QRect>
#include <QString>

#include "display/ui/TGraphWidget.h"
#include "gui/TWindow.h"

class QPushButton;

class TChiSquareGraphWidget : public TGraphWidget {
  Q_OBJECT

public:
  explicit TChiSquareGraphWidget(QWidget* parent = nullptr);

  const QString& Message() const { return mMessage; }
  void SetMessage(const QString& message);
  void SetDrawFrame(bool on);
  int PointCount() const { return mPointCount; }
  void CountPoint() { ++mPointCount; }
  bool IsFinished() const { return mFinished; }
  // Marks the run finished; with three points or more the graph keeps them
  // as its data (an N × 1 image of the values, an N × 2 array of iterations
  // and values) for Copy and Paste Into.
  void setFinished();
  // Where the message is painted in a widget of this size.
  QPoint MessagePosition() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString mMessage = QStringLiteral("Initializing");
  int mPointCount = 0;
  bool mFinished = false;
};

class TRunningChiSquareWindow : public TWindow {
  Q_OBJECT

public:
  explicit TRunningChiSquareWindow(QWidget* parent = nullptr);
  ~TRunningChiSquareWindow() override;

  // Appends the point (iteration, value) to the graph.
  void postCurrentChiSquare(int iteration, float value);
  void setMessage(const QString& message) {
    if (mGraph) mGraph->SetMessage(message);
  }
  // The button shows "Finished" and is disabled; the graph keeps its data.
  void setFinished();

  TChiSquareGraphWidget* GraphWidget() const { return mGraph; }
  QPushButton* StopButton() const { return mStop; }

public Q_SLOTS:
  void doCommandSave() override;
  void doCommandPaste() override;
  void doCommandSaveAs() override;
  void doCommandCopy() override;
  void doCommandPasteInto() override;
  // The user asks the computation to stop: gAbort is set, the button shows
  // "Stopped" and is disabled.
  void stop();
  void on_actionEditMenuAboutToShow() override;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void layOut();

  QPushButton* mStop = nullptr;
  TChiSquareGraphWidget* mGraph = nullptr;
  QRect mStopRect;
  int mStopWidth = 169, mStopHeight = 32;
};

// Posts a point to the window when it still exists; false once the user
// closed it.
bool PostChiSquare(const QPointer<TRunningChiSquareWindow>& window, int iteration, float value);

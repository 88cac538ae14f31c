#pragma once
// The time bar: a small modeless progress dialog for long calculations. It
// shows a message, a progress bar, an estimate of the remaining time and a
// "stop" button. The calculation calls Update with the fraction done from
// the interface thread; the bar redraws (and lets the interface handle its
// events) at most every 200 ms and never while less than 1 % is done, so a
// calculation may call it in its inner loop. After each Update the
// calculation reads Cancelled() (or gAbort) and ends, deleting the bar.
//
// The stop button sets gAbort; whoever sets gAbort makes the next Update
// mark the bar cancelled. A new bar takes back a stop made while no work ran.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>

#include "core/numeric/Abort.h"

class QLabel;
class QProgressBar;

class TTimeBar : public QDialog {
  Q_OBJECT

public:
  // Milliseconds since some fixed start; tests give their own clock.
  using Clock = std::function<int64_t()>;

  // Shows itself at once.
  TTimeBar(const QString& message, QWidget* parent = nullptr, Clock clock = {});
  // Shows the remaining-time text given (or "No Time Estimate. Be Patient
  // or Stop Execution" when it is empty); the caller shows the bar.
  TTimeBar(const QString& message, const QString& remaining, QWidget* parent = nullptr, Clock clock = {});
  ~TTimeBar() override;

  // fraction -1: no estimate possible. A null message keeps the message.
  void Update(float fraction, const char* message = nullptr);
  bool Cancelled() const { return mCancelled; }

  QString MessageText() const;
  QString RemainingText() const;
  int Percent() const;
  // Redraws so far (each processed the pending events).
  int Redraws() const { return mRedraws; }

public Q_SLOTS:
  void cancel();

private:
  void buildForm(const QString& message);
  int64_t now() const;
  void redraw();

  QProgressBar* mProgressBar = nullptr;
  QLabel* mMessage = nullptr;
  QLabel* mRemainingTime = nullptr;
  int64_t mElapsed = 0;       // milliseconds counted over the intervals that ended in a redraw
  int64_t mIntervalStart = 0; // the clock at construction or at the last redraw
  Clock mClock;
  QElapsedTimer mTimer;
  bool mCancelled = false;
  int mRedraws = 0;
};

// Makes the time bar the display of headless calculations
// (core/progress/TimeBarHook.h), parented to the active window.
void InstallTimeBarDisplay();

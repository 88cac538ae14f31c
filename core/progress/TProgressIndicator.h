#pragma once
// The progress display of long calculations, without widgets: a title, a
// message line, a bar with the percentage done, the estimated time left and a
// stop request. The counters and the estimate live here; a display (the
// application's progress dialog, a recording one in tests) implements only
// the four display operations.
//
// Protocol of a calculation: open the display (OpenProgressDialog, one at a
// time; a nested calculation reuses the open one), start its timer with the
// number of cycles, add completed cycles as items finish, process events and
// test gAbort at least once per item, close the display at the end.
//
// Threads: the display operations run on the interface thread only. Worker
// threads may call addCyclesCompleted: it then only adds to the counters
// under globalMutex, and the interface thread shows the counters with
// refresh() (WaitProcessingEvents does so while it waits).

#include <QElapsedTimer>
#include <QMutex>
#include <QString>

#include <functional>

#include "core/numeric/Abort.h"

class QWidget;

// Guards the progress counters that workers add to.
extern QMutex globalMutex;

// The time-left text shown after the message: " Estimated time left: " and
// days and hours, hours and minutes, or minutes and seconds ("1day:2hrs",
// "2hrs:", "1hr:2mins", "2mins:5sec", "59sec"); empty when seconds <= 0.
QString EstimatedTimeLeftText(double seconds);

// True on the interface thread (the application's thread, or the program's
// first thread when there is no application object).
bool IsInterfaceThread();

class TProgressIndicator {
public:
  // Milliseconds since a fixed start; tests give their own clock.
  using Clock = std::function<qint64()>;

  // Clears gAbort: a new display starts a new calculation.
  explicit TProgressIndicator(Clock clock = {});
  virtual ~TProgressIndicator();
  TProgressIndicator(const TProgressIndicator&) = delete;
  TProgressIndicator& operator=(const TProgressIndicator&) = delete;

  // The title of the display (named after the part of a ProgressParts run).
  void setMessage(const QString& title);
  // The message line.
  void setStatus(const QString& text);

  // Counters to 0 and the total to cycles (kept when cycles is 0), the title
  // when given, events processed, the timer started.
  void startTimer(const char* title, int cycles);
  // The same, but events are processed only when a title is given.
  void restartTimer(const char* title, int cycles);
  // Adds n completed cycles. On the interface thread with show true it
  // shows the percentage, the text and the time left, repaints and processes
  // events; on a worker thread it only adds (and keeps the text for refresh).
  void addCyclesCompleted(int n, bool show, const char* text);
  // A negative percent only sets the message line to a non-empty text;
  // otherwise the bar shows the percent truncated, and the line the text
  // with the time-left text when secondsLeft > 0. Without a text the line's
  // last text (or the message it was opened with) takes its place, shown
  // again only with a time left; with neither no time is shown: the line
  // always says what is calculated. Events are processed in every case.
  void ShowProgress(float percent, const char* text, double secondsLeft);
  // Interface thread: shows the counters as addCyclesCompleted would.
  void refresh();
  // The stop button: sets gAbort.
  void terminate() { gAbort = true; }

  int totalCycles() const;
  int cyclesCompleted() const;
  // Seconds left by the cycles left times the time per cycle measured since
  // the first report (the first step holds the set-up, which the later ones
  // do not repeat); 0 without an estimate: no total, or no cycle done since
  // the first report.
  double secondsLeft() const;
  qint64 elapsedMilliseconds() const;

protected:
  virtual void displayTitle(const QString& title) = 0;
  virtual void displayStatus(const QString& text) = 0;
  // Shows the bar when hidden and sets it to percent (0..99).
  virtual void displayPercent(int percent) = 0;
  virtual void repaintNow() {}

private:
  void setCounters(int cycles);
  void showCounters(const char* text);
  // The bar and line without handling events, which may close this display.
  void showLine(float percent, const char* text, double secondsLeft);
  double fraction() const;
  qint64 now() const;

  Clock mClock;
  QElapsedTimer mTimer;
  qint64 mStart = 0;
  int fTotalCycles = 0;
  int fCyclesCompleted = 0;
  QByteArray mWorkerText; // text of the latest worker report
  // The time and the count of the first report since the counters were
  // set; mMeasuredFrom < 0 before it. Guarded by globalMutex.
  qint64 mMeasuredFrom = -1;
  int mMeasuredCycles = 0;
  // The line's last text, without a time (interface thread).
  QString mLine;

  friend void OpenProgressDialog(const QString& title, const QString& message, QWidget* parent);
  friend class ProgressParts;
};

// The display of the running calculation, or null. At most one exists.
extern TProgressIndicator* gProgressDialog;

// Makes gProgressDialog through the installed maker unless one exists. The
// parent is handed to the maker (null: the maker chooses).
void OpenProgressDialog(const QString& title, const QString& message, QWidget* parent = nullptr);
// Deletes gProgressDialog, if any, and sets it to null; while a
// ProgressParts runs, only the ProgressParts closes it.
void CloseProgressDialog();

// A run made of parts that are calculations of their own (the tilts of a
// series, each a scan that opens, times and closes the display as it does
// when run alone). While one lives the display stays open over the parts:
// its bar runs once over the whole run, part k of n filling k/n to
// (k + 1)/n with its own fraction, its title begins with the part ("Tilt 3
// of 180: ") and its time left is the whole run's. One at a time, on the
// interface thread.
class ProgressParts {
public:
  // Opens the display (unless one is open). name: what a part is called.
  ProgressParts(const QString& title, const QString& message, int parts, const QString& name);
  // Closes the display.
  ~ProgressParts();
  ProgressParts(const ProgressParts&) = delete;
  ProgressParts& operator=(const ProgressParts&) = delete;

  // Part k (from 0) begins: the bar at k/n, the title naming it. A display
  // that went meanwhile (its window closed) is opened again.
  void begin(int part);

  // For the display: the whole run's percent and seconds left from the
  // running part's own, and the title with the part.
  float percentOf(float partPercent) const;
  double secondsLeftOf(float partPercent, double partSecondsLeft) const;
  QString titled(const QString& title) const;

private:
  QString mTitle, mMessage, mName;
  int mParts = 1;
  int mPart = 0;
  QElapsedTimer mTimer;
};

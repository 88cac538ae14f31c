#pragma once
// The progress members and operations of an object that runs long
// calculations (the simulation and its variants derive from it): its own
// cycle counters and timer, and thin wrappers over gProgressDialog. Without
// a display progress is only counted: percentages never go to the log.

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

class QWidget;

class TProgressClient {
public:
  TProgressClient() = default;
  virtual ~TProgressClient();
  TProgressClient(const TProgressClient&) = delete;
  TProgressClient& operator=(const TProgressClient&) = delete;

  // Opens gProgressDialog unless one is open (a nested calculation keeps it).
  void openProgressDialog(const QString& title, const QString& message, QWidget* parent = nullptr);
  // The title and the message line of the open display; nothing without one.
  void setMessage(const char* title);
  void setStatus(const char* text);
  // Own counters to (cycles, 0), the display's timer, and the own timer
  // started (restarted) for fElapsedTime.
  void startTimer(const char* title, int cycles);
  void restartTimer(const char* title, int cycles);
  // Adds n completed cycles to the own counters and to the display, if one
  // is open (show: the display shows them). Any thread: the counters are
  // guarded by globalMutex.
  void addCyclesCompleted(int n, bool show, const char* text);
  // Ends the timed calculation: counters cleared, the display closed,
  // fElapsedTime = the milliseconds it took.
  void stopTimer();
  void closeProgressDialog();

  // Set while a calculation counts its whole run on these counters (the
  // potential driver): the steps it calls then add their cycles to the run's
  // instead of starting and stopping a count of their own.
  bool fCountingWholeRun = false;
  int32_t fTotalCycles = 0;
  int32_t fCyclesCompleted = 0;
  uint32_t fElapsedTime = 0;
  QElapsedTimer* fTimer = nullptr;

private:
  void start(const char* title, int cycles, bool restart);
};

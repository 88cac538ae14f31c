#pragma once
// What the engine needs of the interface, without depending on it: letting the
// interface thread handle its events while a calculation runs or waits, the
// number of worker threads, the modifier keys held when a command was given,
// and the maker of the progress display. The application installs real hooks
// at start-up; without them events are not processed, the thread count is the
// machine's, no key is held and progress goes to the log.

#include <QString>

#include <functional>

class QWidget;
class TProgressIndicator;

struct EngineHooks {
  // Handles the pending events of the interface thread once.
  std::function<void()> handleEvents;
  // Threads a parallel calculation may use.
  std::function<int()> idealThreadCount;
  // The Option (Alt) and Shift keys: held while a simulation command is given,
  // they select the serial routes.
  std::function<bool()> optionKeyDown;
  std::function<bool()> shiftKeyDown;
};

// Installs the hooks (interface thread, before any calculation) and returns
// those that were installed before; empty members take the defaults.
EngineHooks SetEngineHooks(EngineHooks hooks);

// Makes and shows a progress display with a title and a first message. A
// null parent lets the maker choose (the application takes the structure
// display window). May return null (no display: progress is logged).
using ProgressDisplayMaker = std::function<TProgressIndicator*(const QString& title, const QString& message, QWidget* parent)>;
// Installs the maker that OpenProgressDialog uses; returns the previous one.
ProgressDisplayMaker SetProgressDisplayMaker(ProgressDisplayMaker maker);

// Handles the interface's pending events once; only on the interface thread
// (the application object's, else the program's first): on any other
// thread it does nothing. This and WaitProcessingEvents are the only event
// passes from the middle of work: while one runs, a window's close and Quit
// wait for the work to return to the main event loop (RunningCalculations.h).
void ProcessEngineEvents();
// The same pass where the caller holds nothing that a close could free (a
// script between its statements, whose values find their windows anew):
// closes and Quit handed out here go through, and what was held for the
// work below runs.
void ProcessEngineEventsAtRest();
// The interface's own pass over its pending events, user input included:
// what the application installs as handleEvents.
void HandleInterfaceEvents();
// The same pass without user input: pending paints and timers only (a
// drag's repaint between steps, a step whose input must wait).
void ProcessEngineEventsExceptInput();
// Threads a parallel calculation may use (at least 1), on any thread.
int EngineThreadCount();
// While one lives on a thread, EngineThreadCount() answers 1 there: work
// that a part thread runs (a frozen-phonon configuration's
// potentials) stays on that worker instead of sharing itself out to the
// part threads its siblings occupy.
class SerialEngineScope {
public:
  SerialEngineScope();
  ~SerialEngineScope();
  SerialEngineScope(const SerialEngineScope&) = delete;
  SerialEngineScope& operator=(const SerialEngineScope&) = delete;
};
bool EngineOptionKeyDown();
bool EngineShiftKeyDown();

// Waits until finished() answers true. On the interface thread it handles
// the interface's events and shows the progress that workers add to
// gProgressDialog as it goes, so the bar and the Stop button stay live. The
// wait does not poll: it sleeps until an event arrives for the interface
// thread or some thread calls WakeEngineWaiters(), then asks finished()
// again. Whoever changes what finished() reads calls WakeEngineWaiters()
// afterwards (the worker that finishes a task, a worker adding progress).
// A change nobody announces is still seen, within a quarter of a second.
// With atRest its passes are those of ProcessEngineEventsAtRest.
void WaitProcessingEvents(const std::function<bool()>& finished, bool atRest = false);

// Runs work() to its end and returns (throwing again what it threw). On
// the interface thread of a running application the work runs on a thread
// kept for such calls (so that the FFT plans it makes serve the later calls)
// while this thread waits in WaitProcessingEvents: windows keep
// painting through a long call and the interface's commands stay live (a
// script's stop takes effect at its next statement). Elsewhere, or without
// the interface's hooks, or with no thread to be had, work() runs on the
// calling thread. The work must not touch widgets, nor data that the
// interface's commands may change meanwhile; it may report through the
// message sink.
void RunOffInterfaceThread(const std::function<void()>& work);

// Wakes every WaitProcessingEvents to ask its finished() again; any thread.
void WakeEngineWaiters();

// Ends every thread the engine keeps (the part threads, the long-call
// thread, the release thread after what it still has to free, the other
// InOrderThreads): the program calls it once its windows are gone, before
// its statics are destroyed, which the threads' work may still use. Later
// work runs on the calling thread.
void EndEngineThreads();

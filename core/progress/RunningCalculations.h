#pragma once
// The work in progress on the interface thread, and the work that has to
// wait for it to end.
//
// Work of the interface thread (a command, a script, a table fill, a wait
// for the part threads) lets the interface handle its events while it works,
// so the user can close a window or quit in the middle of it; so can a
// question, whose own event loop runs under the command that asked it.
// Nothing that work or any caller below it uses may be freed then. The rule
// is kept in two places that every road passes through: every event pass
// from the middle of work is one of ProcessEngineEvents and
// WaitProcessingEvents (core/progress/EngineHooks.h), which mark themselves
// with an EventPassScope; and whatever frees a window or the program (a
// window's close, Quit) asks WorkUnderWay first and, when it answers true,
// is done from the main event loop once no work is under way any more. A
// close of what the work uses (the document a calculation runs on, a window
// whose own command runs) and Quit stop the work first
// (StopCalculationsThen); any other close only waits for it (AfterWorkThen).
//
// A calculation of a document also keeps a CalculationScope for its
// duration, so that the commands that would change what it uses can ask
// CalculationRunning for that document. Work that reads the stop (gAbort)
// starts with a CalculationScope or a progress display (TProgressIndicator):
// the first of them takes back a stop made before the work began, so that
// only a stop made during the work ends it.
//
// One calculation runs at a time: it holds its simulation's arrays, the
// progress display and the stop flag, which a second run started from its
// event processing would take over or free. The commands that start a
// calculation or change what it uses are refused and shown off while one
// runs (ChangesWhatARunUses, simulation/ui/display/RunInputCommands.h).
//
// Interface thread only.

#include <QObject>

#include <functional>

// Marks a calculation for `owner` (the document, or whatever the run uses
// that someone else could free) as running while it lives. Scopes nest.
class CalculationScope {
public:
  explicit CalculationScope(const void* owner);
  ~CalculationScope();
  CalculationScope(const CalculationScope&) = delete;
  CalculationScope& operator=(const CalculationScope&) = delete;

private:
  const void* mOwner;
};

// Whether a calculation for owner runs; with a null owner, whether any runs.
bool CalculationRunning(const void* owner = nullptr);

// Marks an event pass handed out from the middle of work while it lives;
// only ProcessEngineEvents and WaitProcessingEvents make one.
class EventPassScope {
public:
  EventPassScope();
  ~EventPassScope();
  EventPassScope(const EventPassScope&) = delete;
  EventPassScope& operator=(const EventPassScope&) = delete;
};

// Whether the event being handled now was handed out from the middle of
// work: an event pass of work is on the stack, or a question's own event
// loop runs (the loop level is above the main loop's). What work does
// itself between its passes is not handed out.
bool WorkUnderWay();

// For a close of what the work uses and for Quit: asks the work under way
// and every running calculation to stop (sets gAbort when a calculation or
// an event pass of work is under way, and keeps it set until the last
// calculation has ended, or else until `then` runs, so that a following
// step of a chain does not start; WorkStoppedForCloseOrQuit answers true
// meanwhile) and calls `then` from the event loop once neither is under way
// any more; not when `context` has been destroyed meanwhile. With neither
// under way `then` is called at once.
void StopCalculationsThen(QObject* context, std::function<void()> then);

// The same wait without the stop, for a close of a window the work does not
// use: the work goes on to its end and `then` follows.
void AfterWorkThen(QObject* context, std::function<void()> then);

// Whether work handed to StopCalculationsThen or AfterWorkThen still waits
// (a script at rest between its statements lets it run at once).
bool HeldWorkWaiting();

// Does the held work now if no work is under way any more (a script at rest
// between its statements); otherwise it goes on waiting.
void RunHeldWork();

// True between StopCalculationsThen and the end of the work it stopped: the
// run's document is closing or the program quits, so the run's output
// opens nothing and waits on nobody. A plain stop (gAbort alone) keeps what
// the run made. A progress display made meanwhile leaves gAbort set.
bool WorkStoppedForCloseOrQuit();

// Installs the hook called each time the last running calculation has
// ended, at once (before the work waiting for the end); returns the hook it
// replaces. The menus give back there what they took away for the run.
std::function<void()> SetCalculationsEndedHook(std::function<void()> hook);

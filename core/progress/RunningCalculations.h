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
// starts with a WorkScope, a CalculationScope or a progress display
// (TProgressIndicator): the first of them takes back a stop made before the
// work began, so that only a stop made during the work ends it.
//
// One work runs at a time: a calculation, a script, a command on an image
// over event passes. It holds its arrays, the progress display and the stop
// flag, which a second work started from its event passes would take over
// or free, and a stop, a close's stop and WorkStoppedForCloseOrQuit reach
// whatever runs. So a command from the user that would start a work while
// one runs is refused in words that name the running work
// (RefuseSecondWork), at the start of that work whatever road it came by
// (WorkScope with a command), and the menus show it off; the steps of the
// running work itself (a script's statements, the steps of a calculation
// chain) are not refused. The commands that change what a calculation uses are
// refused and shown off while one runs. Every command passes the one gate
// of core/progress/WorkGate.h, whose lists say which does which.
//
// Interface thread only.

#include <QObject>
#include <QString>

#include <functional>

// Marks a calculation for `owner` (the document, or whatever the run uses
// that someone else could free) as running while it lives. Scopes nest.
class CalculationScope {
public:
  // With a name the scope also names the work under way (WorkScope);
  // `takesAStop` false for work that can only be let end (the refusals say
  // so).
  explicit CalculationScope(const void* owner, const QString& work = {}, bool takesAStop = true);
  ~CalculationScope();
  CalculationScope(const CalculationScope&) = delete;
  CalculationScope& operator=(const CalculationScope&) = delete;

private:
  const void* mOwner;
  bool mNamed;
};

// Names the work under way while it lives ("the script \"Untitled
// Script 1\"", "Align Stack on \"series\""). Scopes nest; the first one
// names the work.
class WorkScope {
public:
  explicit WorkScope(const QString& name);
  // The start of a work that `command` asks for, which every road to that
  // work passes (a menu, a window's own button or key, a script): when the
  // rule of one work at a time refuses the command (RefuseSecondWork), the
  // scope names nothing and Refused() answers true; the caller then starts
  // nothing.
  WorkScope(const QString& name, const QString& command);
  ~WorkScope();
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;
  bool Refused() const { return mRefused; }

private:
  bool mRefused = false;
};

// The name of the work under way: the first WorkScope's, "a calculation"
// for calculations nobody named, empty when no work runs.
QString RunningWork();

// The rule of one work at a time, for every command that would start a
// work: true, after a line in the log that names the command and the
// running work ("another work" for an event pass of work nobody named),
// when a work runs and the command comes from the user (from
// an event pass of the work, at rest or not, or from a question's loop
// inside it); the caller then starts nothing. False for the running work's
// own steps and when no work runs.
bool RefuseSecondWork(const QString& command);

// The line of that refusal, for a command refused on every road while a
// calculation runs: "\"<command>\" waits: <the running work> is running;
// stop it or let it end first" ("let it end first" for work that takes no
// stop).
void ReportWaitForWork(const QString& command);

// For a work that begins without a scope of its own (a progress display, an
// engine's entry): takes back a stop made before it when no work is under
// way, as a scope does; a stop of the work whose step it is stays.
void TakeBackAStopFromBeforeTheWork();

// For a work that saw the stop (gAbort) and ends: takes the stop back when
// the work was the only one under way (its own WorkScope or
// CalculationScope at most), so that
// no later work sees it; a stop of an outer work whose step it is (a
// script's statement, a calculation's pass) stays for that work.
void TakeBackTheStopOfTheWork();

// Whether a calculation for owner runs; with a null owner, whether any runs.
bool CalculationRunning(const void* owner = nullptr);

// Marks an event pass handed out from the middle of work while it lives;
// only ProcessEngineEvents and WaitProcessingEvents make one. A pass at
// rest (a script between its statements) lets closes through, but what the
// user asks in it still comes from the user.
class EventPassScope {
public:
  explicit EventPassScope(bool atRest = false);
  ~EventPassScope();
  EventPassScope(const EventPassScope&) = delete;
  EventPassScope& operator=(const EventPassScope&) = delete;

private:
  bool mAtRest;
};

// Whether the event being handled now was handed out from the middle of
// work: an event pass of work is on the stack, or a question's own event
// loop runs (the loop level is above the main loop's). What work does
// itself between its passes is not handed out.
bool WorkUnderWay();

// Whether the event being handled now is the user's, handed out in the
// middle of work: an event pass of work, at rest or not, or a question's
// own loop. What the work does itself is not.
bool HandlingTheUsersEvents();

// Whether an event pass of work (at rest or not) is on the stack: the event
// being handled was handed out by a work, not by the loop of a dialog or
// question the work itself opened and waits on.
bool InAnEventPassOfWork();

// Whether a work goes on (a calculation, a named work, an event pass of
// work), where WorkUnderWay also answers true inside a question's loop
// alone, whose held closes follow as soon as the question ends.
bool AWorkGoesOn();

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

// Installs the hook called each time the last running calculation or work
// has ended, at once (before the work waiting for the end); returns the
// hook it replaces. The menus give back there what they took away for the run.
std::function<void()> SetCalculationsEndedHook(std::function<void()> hook);

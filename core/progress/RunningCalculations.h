#pragma once
// The calculations in progress, by the document they work for, and the work
// that has to wait for them to end.
//
// A calculation runs on the interface thread and lets the interface handle
// its events while it works, so the user can close its document, save it or
// quit in the middle of it. Nothing a run still uses may be freed or
// replaced then. Whoever starts a run keeps a CalculationScope for its
// duration; whoever would free or replace what a run uses asks
// CalculationRunning first and, when it answers true, hands its work to
// StopCalculationsThen: the run is stopped (gAbort) and the work is done
// from the event loop once no calculation is in progress any more.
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

// Asks every running calculation to stop (sets gAbort, and keeps it set
// until the last one has ended, so that a following step of a chain does not
// start) and calls `then` from the event loop once none runs any more;
// not when `context` has been destroyed meanwhile. Without a running
// calculation `then` is called at once.
void StopCalculationsThen(QObject* context, std::function<void()> then);

// True between StopCalculationsThen and the end of the last running
// calculation: a progress display made meanwhile leaves gAbort set.
bool CalculationStopRequested();

// Installs the hook called each time the last running calculation has
// ended, at once (before the work waiting for the end); returns the hook it
// replaces. The menus give back there what they took away for the run.
std::function<void()> SetCalculationsEndedHook(std::function<void()> hook);

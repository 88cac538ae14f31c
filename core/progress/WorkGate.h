#pragma once
// The one gate of the one-work rule (RunningCalculations.h): every command
// from the user passes it, whatever road it takes: the application's
// dispatch and the structure window's own handler (by the command's code),
// a window's buttons (TWindow::clickedEvent, by the button's text) and the
// crystal view's context menu (by the entry's text). Its lists say what each
// command does to the work under way:
// - a command that changes what a run uses (the document's parameter
//   dialogs, its atoms, its slicing, a second calculation) is off and
//   refused while a run uses it;
// - a command that starts a work (a calculation, a script's Run, Align
//   Stack and the loops over a stack, the reconstructions, a search of
//   bonds or polyhedra, the fits of a propagation window) is off and
//   refused while any work runs, by the running work's name;
// - the others (views, toggles of what is drawn) go.
// A refusal is the rule's line in the log (RefuseSecondWork,
// ReportWaitForWork), never a box that would hold the run.
//
// Interface thread only.

#include <QString>

#include <optional>

enum GateRule : unsigned {
  kGoesDuringWork = 0,
  kChangesWhatARunUses = 1,
  kStartsAWork = 2,
};

// The rule of a command by its code; kGoesDuringWork for a code no list
// holds.
unsigned GateRuleOfCommand(unsigned int code);

// Whether the code is one of the calculations of a structure document.
bool IsACalculationCommand(unsigned int code);

// The rule of a command the user gives by its text (a context menu's entry,
// a window's button); none for a text the gate does not know.
std::optional<unsigned> GateRuleOfNamedCommand(const QString& text);

// Whether a command of the rule is off now; `aRunUsesIt`: a run uses what
// the command would change.
bool OffAtTheGate(unsigned rule, bool aRunUsesIt);

// True, after the rule's line in the log that names the command and the
// running work, when a command of the rule is refused now; the caller then
// does nothing more with it. What would change what a run uses waits
// whoever gives it; a second work from the user's events waits, the running
// work's own steps go.
bool RefusedAtTheGate(const QString& command, unsigned rule, bool aRunUsesIt);

// The same for a named command; a text the gate does not know starts a
// work.
bool NamedCommandRefused(const QString& command, bool aRunUsesIt);
bool NamedCommandOff(const QString& command, bool aRunUsesIt);

// The gate for a command code from the menus, where a calculation of any
// document counts as using what the command changes (the command acts on
// the document in front). `name`: the command's name in the refusal.
bool OffWhileWorking(unsigned int code);
bool CommandRefused(unsigned int code, const QString& name);

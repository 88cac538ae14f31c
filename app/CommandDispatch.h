#pragma once
// Running a menu command by its four-character code, as a script or the peak
// search does: the code travels the same chain as a chosen menu item (the
// application's listeners, the front window, the structure display window,
// the application's own commands). Slots that some items reach directly do
// not run, so a code whose work lies only in such a slot does nothing here.
//
// Returns whether some receiver took the command; false when no application
// object exists or nothing answered the code.
bool HandleQuorinCommand(unsigned int code);

#include <QString>

class QAction;

// "running " and the item's text (without its "..."), or empty without one.
QString StepOfAction(const QAction* action);
// Inside a catch: reports the exception being handled as a command's or an
// event's failure: a failed allocation by PutOutOfMemory with the step (when
// one is named), another exception by its text.
// An exception of another kind goes on to the caller.
void ReportEscapedFailure(const QString& step);

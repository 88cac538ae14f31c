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

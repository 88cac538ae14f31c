#pragma once
// The common body of the builtins that run an application command by its
// four-character code: reads (and ignores) the argument list, offers the
// command to the application and leaves 1 in ret_value when something took
// it, else 0. Returns 1.

int HandleApplicationCommand(unsigned code);

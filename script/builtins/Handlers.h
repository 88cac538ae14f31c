#pragma once
// The handlers of the builtin table (see BuiltinTable.h for the convention).

int call_Negate();
int call_print();
int call_result();
int call_SetName();
int call_startTimer();
int call_stopTimer();
int call_help();
int call_wordfile();

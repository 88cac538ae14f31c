#pragma once
// The handlers of the builtin table (see BuiltinTable.h for the convention).

int call_crossproduct();
int call_datestamp();
int call_dotproduct();
int call_matrixdeterminant();
int call_matrixinverse();
int call_matrixmultiply();
int call_matrixprint();
int call_matrixtranspose();
int call_Negate();
int call_print();
int call_result();
int call_SetName();
int call_startTimer();
int call_stopTimer();

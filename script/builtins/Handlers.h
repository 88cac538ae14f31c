#pragma once
// The handlers of the builtin table (see BuiltinTable.h for the convention).

int call_Negate();
int call_print();
int call_result();
int call_SetName();
int call_startTimer();
int call_stopTimer();
int call_fft();
int call_ifft();
int call_Radon();
int call_Radon1();
int call_InverseRadon();
int call_FilterSinogram();
int call_sinogram();
int call_Backproject();

#pragma once
// The cancel flag of long calculations. The time bar's stop button sets it,
// a new time bar takes back a stop made while no work ran (core/progress/
// RunningCalculations.h), and calculations, on the interface thread or on
// workers, poll it after each step and end when it is set.

#include <atomic>

extern std::atomic<bool> gAbort;

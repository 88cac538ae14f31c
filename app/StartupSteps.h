#pragma once
// The start-up runs as a fixed sequence of steps (the application object's
// constructor, then main). Each step records its name here as it runs, so the
// order can be checked and later subsystems can see where their step belongs.

#include <QStringList>

void RecordStartupStep(const char* name);
QStringList StartupSteps();
void ClearStartupSteps();

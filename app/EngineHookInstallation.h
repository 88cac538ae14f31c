#pragma once
// Hands the engine (core/progress/EngineHooks.h) what it may know of the
// interface: event processing, the thread count and the modifier keys; and
// makes the progress dialog the display of long calculations, the stop
// dialog that of the focal-series reconstructions and a file dialog the
// chooser of incident waves.
void InstallEngineHooks();

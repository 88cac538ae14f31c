#pragma once
// The script folder: relative file names of scripts are resolved against it.
// Start-up sets it from the setting "scripting/opendirectory" (the user's home
// folder by default), reading an image makes that image's folder the script
// folder, and the interpreter reads it while a script runs. In the core, so
// that the window foundation reaches it without the interpreter. Interface
// thread only.

#include <QString>

extern QString gTheScriptFilePath;

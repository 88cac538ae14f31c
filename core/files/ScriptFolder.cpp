#include "core/files/ScriptFolder.h"

QString gTheScriptFilePath;

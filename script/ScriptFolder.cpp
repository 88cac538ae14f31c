#include "script/ScriptFolder.h"

QString gTheScriptFilePath;

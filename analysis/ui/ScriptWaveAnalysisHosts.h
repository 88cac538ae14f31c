#pragma once
// Installs what the script's wave analysis builtins reach above the
// language (script/interpreter/ScriptWaveAnalysis.h): the flux-maxima model
// of a back-propagated wave in its 3-D window and its crystal window, the
// amplitudes of a focal stack at a peak list, and the column propagation
// window. main calls it with the other installs.

void InstallScriptWaveAnalysis();

#pragma once
// The font of graph texts: "monaco" at 9 points. Where the system has no such
// family its fixed-pitch font stands in for it, through a font substitution
// installed once while a GUI application runs (GraphFont installs it before
// it answers; start-up installs it for every other "monaco" text).

#include <QFont>

void SubstituteMonacoFont();
QFont GraphFont(int pointSize = 9);

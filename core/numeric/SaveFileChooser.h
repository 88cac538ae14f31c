#pragma once
// The save-file question of the program: a modal dialog with a prompt and a
// proposed file name, whose four-character kind chooses the filter and
// default suffix. The kind is that of the proposed name's suffix where the
// suffix names one ('at', 'lay' and 'xyz' structure files, 'tif' and 'tiff',
// 'mrc', 'txt' and 'pdb' text), else the caller's. The application installs
// the dialog at start-up; tests install a chooser that answers at once.
// Without one every question is a cancel.

#include <QString>

#include <functional>

// Answers the chosen path, or an empty string for a cancel. The chooser
// receives the proposed name as the caller gave it and the kind chosen.
using SaveFileChooser = std::function<QString(const QString& prompt, const QString& proposedName, unsigned kind)>;
// Installs the chooser and returns the one it replaces.
SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser);

// True with the chosen path when the user confirms, false on a cancel
// (path unchanged). The last argument (a creator code) is not used.
bool ChooseSaveFile(const char* prompt, const char* defaultName, QString& path, unsigned kind, unsigned creator = 0);
// The same for structure files (kind 'STRC').
bool ChooseSaveStructureFile(const char* prompt, const char* defaultName, QString& path);

// The kind of a proposed name: by its suffix, compared whole and without
// regard to case, else the caller's kind.
unsigned SaveFileKindOf(const QString& proposedName, unsigned kind);
// The filter and default suffix of a kind; empty for kinds without them.
QString SaveFileFilter(unsigned kind);
QString SaveFileSuffix(unsigned kind);

// Where the dialog starts: a proposed name holding "/" as it is; else the
// folder (the script folder, or for structure files the folder of the
// current simulation's file when there is one), "/" and the name, or
// "untitled" for an empty name.
QString SaveFileStartPath(const QString& proposedName, unsigned kind);
// The folders the start path takes: the script folder and the current
// simulation's folder (empty when there is none). Installed by the
// libraries that know them.
void SetSaveFileScriptFolder(std::function<QString()> scriptFolder);
void SetSaveFileStructureFolder(std::function<QString()> structureFolder);

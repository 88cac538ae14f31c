#pragma once
// Installs the program's save-file dialog as the chooser of ChooseSaveFile
// (core/numeric/SaveFileChooser.h): a modal file dialog in the current
// folder of scripts and dialogs, text files filtered for the kind 'TEXT';
// gShowingOpenFileDialog is set while it shows.
void InstallSaveFileDialog();

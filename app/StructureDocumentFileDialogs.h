#pragma once
// Installs the application's file choosers for structure documents
// (Save As and the file of a new document).
void InstallStructureDocumentFileDialogs();

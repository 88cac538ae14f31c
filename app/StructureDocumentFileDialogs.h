#pragma once
// Installs the application's file choosers for structure documents
// (Save As and the file of a new document) and for the crystal's writers
// that ask for a name, and the specimen's CIF export ('sCIF').
void InstallStructureDocumentFileDialogs();

#pragma once
// The reader behind the file dispatch for HDF5, EMD and MATLAB 7.3 files: it
// lists the file and hands the listing to the inspector window, from which
// the user loads datasets. The image library stays free of widgets, so the
// window library installs the opener (InstallHDFInspector).

#include <QString>
#include <functional>

class TImage;
struct HDFFileContent;

// Receives the listing and owns it from then on.
using HDFInspectorOpener = std::function<void(HDFFileContent* content)>;
void SetHDFInspectorOpener(HDFInspectorOpener opener);

// Examines the file in the probe child first (HDFProbe.h), then lists it and
// opens the inspector on it; always returns null. A file
// that is not HDF5 gives "Error trying to open the file %s Is it a valid HDF 5
// File?". Without an opener the file's structure goes to the log instead.
TImage* ImportHDFFile(const QString& path);

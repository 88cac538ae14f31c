#pragma once
// The reader behind the file dispatch for HDF5, EMD and MATLAB 7.3 files: it
// lists the file and hands the listing to the inspector window, from which
// the user loads datasets. The image library stays free of widgets, so the
// window library installs the opener (InstallHDFInspector).

#include <QString>
#include <functional>
#include <vector>

class TImage;
struct HDFFileContent;

// Receives the listing and owns it from then on.
using HDFInspectorOpener = std::function<void(HDFFileContent* content)>;
void SetHDFInspectorOpener(HDFInspectorOpener opener);

// Examines the file in the probe child first (HDFProbe.h), then lists it and
// opens the inspector on it; returns null, except for Velox-layout EMD
// files (below), whose first image it returns. A file
// that is not HDF5 gives "Error trying to open the file %s Is it a valid HDF 5
// File?". Without an opener the file's structure goes to the log instead.
TImage* ImportHDFFile(const QString& path);
// The same, except for EMD files in the Velox layout (VeloxEMD.h): those are
// instrument files whose image sets are read straight away, one result each
// (frames as a stack), and whose results of other kinds (spectrum streams)
// are refused with a message naming them. Every other file gives no result.
std::vector<TImage*> ImportHDFFileImages(const QString& path);

#pragma once
// The text description of an HDF5 file's structure that the application
// writes to the log: first one paragraph per object in the order of the
// library's recursive visit (groups, datasets with their type class, byte
// order, element size, rank and dimensions, named datatypes, links, which are
// never followed), then a numbered summary of the same objects with the
// attribute names of groups and datasets.
//
// The file is examined in a child process first (a damaged file can crash
// the HDF5 library) and is closed again before the function returns,
// whatever happened. Interface thread only.

#include <QString>

// The description; on failure empty, with error holding the message for the
// user ("Error trying to open the file <path> Is it a valid HDF 5 File?" for
// a file that is not HDF5).
QString DescribeHDFFileStructure(const QString& path, QString* error);

#pragma once
// The permissions of a file this program creates: what open(2) gives a file
// made with mode 0666 under the process's file-creation mask (0644 under the
// usual mask 022). A file first written under a temporary name made only for
// its owner (0600) takes them before it gets its own name, so that a result
// file has the same permissions whichever way it was written.

#include <QFileDevice>

QFileDevice::Permissions NewFilePermissions();

// The permissions a result file written to path gets: those of the file it
// replaces, or NewFilePermissions() when there is none.
QFileDevice::Permissions ReplacementFilePermissions(const QString& path);

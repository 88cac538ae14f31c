#pragma once
// The first contact with an HDF5, EMD or MAT-file runs in a child process.
//
// The platform's HDF5 library can crash or loop forever on a damaged file
// (in its link visit, attribute iteration, string and hyperslab reads and
// global heap), and a crash would take every open window and the user's
// unsaved work with it. So before a file opens in the program, a child
// process — the program itself, started with the hidden argument
// kHDFProbeArgument — does what opening does first: lists the tree, reads
// every attribute the inspector shows and the EMD calibration, and reads a
// bounded part of the first plane of every dataset. It prints one line of
// result. A child that crashes, runs past the time limit or reports an
// error makes the file refused with "Error reading ..." naming it; the
// program goes on.

#include <QString>
#include <QStringList>

// The hidden argument of the probe mode: "quorin --hdf5-probe <file>". It is
// not a user command; the program handles it before anything else starts.
inline constexpr const char* kHDFProbeArgument = "--hdf5-probe";
// How long the child may take.
inline constexpr int kHDFProbeTimeLimitMs = 10000;
// The most the child reads of one dataset's first plane.
inline constexpr long long kHDFProbeReadBytes = 16ll << 20;

// What the child does to the file, in this process: empty when the file
// passed, else the message for the user. Also the floor of the probe's
// benchmark.
QString ExamineHDFFile(const QString& path);

// The child's work: examines path and prints "quorin-hdf5-probe ok" or
// "quorin-hdf5-probe error <message>" on standard output. Returns the exit
// code (0 when the file passed).
int RunHDFProbe(const QString& path);

// The command that starts the child: the program and the arguments before
// kHDFProbeArgument. The application sets its own executable at start-up;
// with no command set (tests of the library alone) files are opened without
// a probe.
void SetHDFProbeCommand(const QString& program, const QStringList& leadingArguments = {});
QString HDFProbeProgram();

// Examines path in the child. True when the file passed (or no probe command
// is set); otherwise error receives the message for the user ("Error reading
// <file>: ..."). timeLimitMs is for tests.
bool ProbeHDFFile(const QString& path, QString* error, int timeLimitMs = kHDFProbeTimeLimitMs);

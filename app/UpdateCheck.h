#pragma once
// What the application does with the answer of the update check
// (TQuorinApplication::checkVersion and checkVersionURL).

#include <QtGlobal>

class QByteArray;

// The newest version as the last answer gave it (0 for a missing number).
extern qint32 gLatestVersionNumberMajor;
extern qint32 gLatestVersionNumberMinor;
extern qint32 gLatestVersionNumberIncremental;
// The last answer names a later version of this major version.
extern bool gHasLaterVersion;
// The notice was shown in this run: it is never shown twice.
extern bool gHasNotifiedVersionUpdate;

// Reads the newest version from an answer into the gLatestVersionNumber
// globals (three non-blank lines, the first integer of each; a missing line,
// or one that does not start with an integer, gives 0) and tells whether it
// is to be announced: only a later minor or incremental version of the
// running major version is (a new major version is never offered here).
bool ReadLatestVersion(const QByteArray& answer);

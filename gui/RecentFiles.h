#pragma once
// The recent-file lists kept in the settings: at most eight absolute paths,
// newest first, each once.

#include <QString>

inline constexpr int kMaxRecentFiles = 8;

// Puts the path at the head of the list stored under key, removing every
// other entry equal to it and dropping the oldest beyond eight.
void PutPathAtHeadOfRecentList(const char* key, const QString& path);
// Removes the first entry equal to the path from the list stored under key
// and writes the settings out at once.
void RemovePathFromRecentList(const char* key, const QString& path);

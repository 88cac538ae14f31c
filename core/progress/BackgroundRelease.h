#pragma once
// Work nobody waits for, done on a thread of its own at the caller's
// priority: freeing what a finished step no longer needs (the values of a
// large file once its structure has been taken from them, say) and what
// goes with that (writing the file's parse cache). The releases run one
// after the other, in the order handed over; whatever is pending when the
// program ends its threads (EndEngineThreads) is done first. What is handed
// over must be owned by nobody else and share nothing that another thread
// changes unguarded. Where the thread would not help (a single processor)
// or cannot be had, the release is done at once on the calling thread. A
// release that throws ends there, unreported.

#include <functional>

// Runs release on the release thread (started at the first call).
void ReleaseInBackground(std::function<void()> release);

// Returns when everything handed over so far has been freed.
void WaitForBackgroundReleases();

// The wall seconds the releases finished so far took, on the release thread
// or on the callers that did them at once (what a bench holds a release's
// work against).
double BackgroundReleaseSeconds();

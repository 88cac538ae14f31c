#pragma once
// Runs body(0) … body(count − 1) on the global thread pool and waits: at
// most `threads` threads (0: as many as the pool allows), the calling
// thread among them, take the next index whenever they are free, each
// starting on a run of indices of its own (the same run of the same thread
// in every call), then helping with the others; helpers start only on
// threads that are free now (so a call from a busy pool's task never waits
// for one), and the call returns when every index is done. A helper that
// has run out of indices lingers on its thread for a couple of
// milliseconds, to join the next call at once rather than be woken for it.
// What the caller did before is seen by the bodies and what they did is
// seen by the caller afterwards, also by ThreadSanitizer (which cannot see
// the pool's own locking). A body that throws std::bad_alloc ends its
// index; the others go on, and bad_alloc is thrown afterwards.

#include <functional>

void RunIndexedTasks(int count, const std::function<void(int)>& body, int threads = 0);

// The same on up to `threads` threads of the pool (1 or less: the calling
// thread alone, in index order), the calling thread not among them: it
// waits handling the interface's events (WaitProcessingEvents), so that the
// windows repaint and a Stop button works while the bodies run. Any
// exception of a body ends its index; the first is thrown again afterwards.
void RunIndexedTasksProcessingEvents(int count, const std::function<void(int)>& body, int threads);

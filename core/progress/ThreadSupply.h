#pragma once
// What threads the system gives the program, and a thread pool that never
// has to start a thread once it is prepared.
//
// A pool that starts a thread for a task loses the task when the thread
// cannot be made (a per-user process limit, no memory for a stack): the
// toolkit's painting and image conversions hand segments to the global pool
// and wait for them, and so wait for ever. A pool prepared here makes its
// threads at once, while they can be had, keeps them for good and is capped
// at what it made, so later tasks queue for those threads instead. A pool
// prepared with no thread at all runs every task it is given on the thread
// that gives it (tryStart refuses them), so a waiter never waits for a task
// nobody will run.

class QThreadPool;

// How many threads the system would give this process besides the ones it
// has, up to `most`: that many are made, parked and ended again before this
// returns (and the system has counted them off again).
int SpareThreads(int most);

// For tests: while limit >= 0 SpareThreads makes at most limit threads, as
// if the system gave no more; negative lifts it.
void LimitSpareThreadsForTesting(int limit);

// Makes up to `threads` threads in pool now (fewer when the system gives
// fewer), sets them never to expire and caps the pool at the number made,
// which it returns. With none made the pool becomes threadless: what it is
// given runs on the giver's thread. Call it before the pool has run a task.
int PreparePoolThreads(QThreadPool& pool, int threads);

// True for a pool prepared without a thread.
bool IsThreadlessPool(const QThreadPool* pool);

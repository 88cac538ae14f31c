#pragma once
// The threads the program arranges before its application object exists,
// from what the system gives it then (a per-user process limit may leave
// few or none): the global pool's threads, made at once and kept (the
// toolkit paints through that pool and waits for it), the threads a
// calculation may count on, and whether the update check may run (its
// network lookups start threads that must not be refused).

#include <QString>

struct StartupThreads {
  // Set once ArrangeThreadsAtStart has run; before that (a test that makes
  // the application object itself) nothing is limited.
  bool arranged = false;
  // Threads the system gave besides the first, up to what was asked.
  int spare = 0;
  // Fewer were given than asked: a limit is within reach.
  bool limited = false;
  // Threads the window system takes of its own (its event reader and the
  // accessibility bus's), kept out of the others' share.
  int windowSystem = 0;
  // The desktop's message bus has a thread to be had (the toolkit's
  // accessibility bridge connects to it as the first window shows, and
  // waits for ever for a bus thread that could not start). Without one the
  // program has no session bus: the bridge finds none and stays off.
  bool sessionBus = true;
  // Threads of the global pool (0: its tasks run on the thread that gives them).
  int pool = 0;
  // Threads a calculation may use, the calling thread among them.
  int calculation = 0;
  // Empty, or why the program cannot open its windows.
  QString refusal;
};

// The allocator arenas the program may have under an address-space limit
// of `limit` bytes (ulimit -v): each arena reserves 64 MB of address space,
// mostly never used, and a thread takes one of its own, so on a machine of
// many processors the reservations alone could fill the limit before any
// file is read. They are held to an eighth of the limit, two at the least;
// 0 (the allocator's own number) when there is no limit. Pure, for tests.
int AllocatorArenasWithin(unsigned long long limit);

// Asks the system for threads, prepares the global pool and records the
// result (under an address-space limit the allocator's arenas are held to
// AllocatorArenasWithin first); argv gives the window system (-platform, else QT_QPA_PLATFORM).
const StartupThreads& ArrangeThreadsAtStart(int argc, char** argv);

// What ArrangeThreadsAtStart found (not arranged when it did not run).
const StartupThreads& ThreadsAtStart();

// The share of `spare` threads: the arrangement for a window system that
// takes windowSystem threads and a machine of `processors`, with `asked`
// the number the program asked for. Pure, for tests.
StartupThreads ShareThreads(int spare, int asked, int windowSystem, int processors);

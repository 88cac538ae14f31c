#include "app/StartupThreads.h"

#include <QDBusConnection>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/progress/ThreadSupply.h"

namespace {

StartupThreads& Recorded() {
  static StartupThreads threads;
  return threads;
}

// The platform the toolkit will pick: -platform NAME, else the environment's,
// else the X11 one.
QString PlatformName(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return QString::fromLocal8Bit(argv[i + 1]);
  if (const char* name = std::getenv("QT_QPA_PLATFORM"); name && *name) return QString::fromLocal8Bit(name);
  return QStringLiteral("xcb");
}

// Holds the allocator's arenas within the process's address-space limit,
// before the threads that would take them start.
void HoldArenasWithinAddressSpace() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  if (const int arenas = AllocatorArenasWithin(limit.rlim_cur); arenas > 0) mallopt(M_ARENA_MAX, arenas);
}

// Threads the update check's network lookups start (the transfer's, the
// proxy lookup's, the name lookup's).
constexpr int kNetworkThreads = 3;

} // namespace

StartupThreads ShareThreads(int spare, int asked, int windowSystem, int processors) {
  StartupThreads share;
  share.arranged = true;
  share.spare = spare;
  share.limited = spare < asked;
  share.windowSystem = windowSystem;
  processors = std::max(processors, 1);
  if (windowSystem > 0 && spare == 0)
    share.refusal = QStringLiteral(
        "Quorin cannot open its windows: the system gives it no thread besides its first, and the window "
        "system's events are read on a thread of their own (the limit of processes per user, ulimit -u, is "
        "reached).");
  share.sessionBus = windowSystem == 0 || spare >= windowSystem;
  if (!share.limited) {
    share.pool = processors;
    share.calculation = processors;
    return share;
  }
  // Near a limit the pool and the calculations' own threads share what is
  // left once the window system has its threads; the update check is not
  // sent.
  const int left = std::max(0, spare - windowSystem);
  share.pool = left == 0 ? 0 : std::max(1, left / 2);
  share.calculation = std::clamp(left - share.pool + 1, 1, processors);
  return share;
}

int AllocatorArenasWithin(unsigned long long limit) {
  constexpr unsigned long long kArenaReservation = 64ull << 20;
  if (limit == 0 || limit == (unsigned long long)RLIM_INFINITY) return 0;
  return int(std::clamp<unsigned long long>(limit / 8 / kArenaReservation, 2, 1024));
}

const StartupThreads& ArrangeThreadsAtStart(int argc, char** argv) {
  HoldArenasWithinAddressSpace();
  const QString platform = PlatformName(argc, argv);
  const int windowSystem = platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")) ? 0 : 2;
  const int processors = std::max(1, QThread::idealThreadCount());
  // Enough for the pool, the calculations, the window system and the
  // network with some to spare: finding that many means no limit is near.
  const int asked = 2 * processors + windowSystem + kNetworkThreads + 2;
  StartupThreads share = ShareThreads(SpareThreads(asked), asked, windowSystem, processors);
  if (share.refusal.isEmpty()) share.pool = PreparePoolThreads(*QThreadPool::globalInstance(), share.pool);
  Recorded() = share;
  return Recorded();
}

const StartupThreads& ThreadsAtStart() { return Recorded(); }

// The session bus for every caller in the process: a connection that is not
// connected when the arrangement found no thread for the bus, else the
// toolkit's own.
QDBusConnection QDBusConnection::sessionBus() {
  if (!Recorded().sessionBus) return QDBusConnection(QString());
  using Toolkit = QDBusConnection (*)();
  static const Toolkit toolkit = [] {
    void* address = dlvsym(RTLD_NEXT, "_ZN15QDBusConnection10sessionBusEv", "Qt_6");
    if (!address) address = dlsym(RTLD_NEXT, "_ZN15QDBusConnection10sessionBusEv");
    return reinterpret_cast<Toolkit>(address);
  }();
  return toolkit ? toolkit() : QDBusConnection(QString());
}

// The progress protocol without widgets: the time-left text, what a display
// shows for a percentage, counters added from many threads, the simulation's
// wrappers with and without a display, and the wait that keeps the display live.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/numeric/ArrayFFT.h"
#include "core/numeric/FFTWPlanContext.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/ParallelParts.h"
#include "core/progress/TProgressClient.h"
#include "core/progress/TProgressIndicator.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/EngineThreadCount.h"
#include "tests/support/RecordingProgressIndicator.h"

namespace {

struct FakeClock {
  qint64 milliseconds = 0;
  TProgressIndicator::Clock clock() {
    return [this] { return milliseconds; };
  }
};

} // namespace

TEST(Progress, TimeLeftTextShowsTheTwoLargestUnits) {
  const QString lead = " Estimated time left: ";
  const struct {
    double seconds;
    const char* expected; // after the lead; null: no text at all
  } cases[] = {
      {93784, "1day:2hrs"},   // 1 d 2 h 3 min 4 s
      {86400 + 100, "1day"},  // no hours: nothing after the day
      {2 * 86400 + 3600, "2days:1hr"},
      {7200, "2hrs:"},        // whole hours keep their colon
      {3720, "1hr:2mins"},
      {3660, "1hr:1min"},
      {125, "2mins:5sec"},
      {60, "1min:0sec"},
      {59.9, "59sec"},
      {0.5, "0sec"},
      {0, nullptr},
      {-3, nullptr},
  };
  for (const auto& c : cases) {
    const QString text = EstimatedTimeLeftText(c.seconds);
    if (c.expected)
      EXPECT_EQ(text, lead + c.expected) << c.seconds;
    else
      EXPECT_TRUE(text.isEmpty()) << c.seconds;
  }
}

TEST(Progress, ShowProgressSetsBarAndLine) {
  RecordingProgressIndicator display;
  display.ShowProgress(99.9f, "Calculating", 0);
  EXPECT_EQ(display.percents, std::vector<int>({99}));
  EXPECT_EQ(display.statuses, QStringList({"Calculating"}));

  // A negative percent with no text changes nothing; with a text only the line.
  display.ShowProgress(-1, "", 0);
  display.ShowProgress(-1, nullptr, 10);
  EXPECT_EQ(display.percents.size(), 1u);
  EXPECT_EQ(display.statuses.size(), 1);
  display.ShowProgress(-1, "waiting", 10);
  EXPECT_EQ(display.statuses.last(), "waiting");
  EXPECT_EQ(display.percents.size(), 1u);

  // The estimate follows the text; without a text it follows the line's
  // last text, which says what is calculated.
  display.ShowProgress(40, "Slices", 125);
  EXPECT_EQ(display.statuses.last(), "Slices Estimated time left: 2mins:5sec");
  display.ShowProgress(140, nullptr, 7200);
  EXPECT_EQ(display.statuses.last(), "Slices Estimated time left: 2hrs:");
  EXPECT_EQ(display.percents.back(), 99); // the bar's range ends at 99

  // A line with nothing to say what is calculated shows no time either.
  RecordingProgressIndicator silent;
  silent.ShowProgress(50, nullptr, 600);
  silent.ShowProgress(60, "", 600);
  EXPECT_TRUE(silent.statuses.isEmpty()) << silent.statuses.join('|').toStdString();
  EXPECT_EQ(silent.percents, std::vector<int>({50, 60}));

  // The line is kept to 255 characters, estimate included.
  const QByteArray longText(300, 'x');
  display.ShowProgress(10, longText.constData(), 100);
  EXPECT_EQ(display.statuses.last(), QString(255, 'x'));
}

TEST(Progress, EstimateFromTheTimerAndTheCounters) {
  FakeClock clock;
  RecordingProgressHooks hooks(clock.clock());
  OpenProgressDialog("Multislice", "Starting");
  ASSERT_NE(hooks.display(), nullptr);
  RecordingProgressIndicator& display = *hooks.display();
  clock.milliseconds = 5000; // before the timer: not counted
  display.startTimer("Exit waves", 4);
  EXPECT_EQ(display.titles, QStringList({"Multislice", "Exit waves"}));
  EXPECT_EQ(display.secondsLeft(), 0); // nothing done: no estimate

  // The first step's time holds the set-up too: no estimate from it.
  clock.milliseconds += 10000;
  const int passes = hooks.eventPasses;
  display.addCyclesCompleted(1, true, "Slice 1");
  EXPECT_EQ(display.percents.back(), 25);
  EXPECT_EQ(display.statuses.last(), "Slice 1");
  EXPECT_EQ(display.secondsLeft(), 0);
  EXPECT_EQ(display.repaints, 1);
  EXPECT_GT(hooks.eventPasses, passes);

  // The steps after it are measured: 2 s a slice, 2 slices left.
  clock.milliseconds += 2000;
  display.addCyclesCompleted(1, true, "Slice 2");
  EXPECT_EQ(display.statuses.last(), "Slice 2 Estimated time left: 4sec");

  // Not shown: counted only.
  const auto shown = display.statuses.size();
  display.addCyclesCompleted(1, false, "Slice 3");
  EXPECT_EQ(display.cyclesCompleted(), 3);
  EXPECT_EQ(display.statuses.size(), shown);
  EXPECT_EQ(display.repaints, 2);

  // restartTimer keeps the title without one and processes no events then.
  const int before = hooks.eventPasses;
  display.restartTimer(nullptr, 0);
  EXPECT_EQ(display.totalCycles(), 0);
  EXPECT_EQ(display.cyclesCompleted(), 0);
  EXPECT_EQ(hooks.eventPasses, before);
  EXPECT_EQ(display.titles.size(), 2);
  display.addCyclesCompleted(3, true, nullptr); // no total: bar at 0, no estimate
  EXPECT_EQ(display.percents.back(), 0);
  EXPECT_EQ(display.statuses.size(), shown);
}

TEST(Progress, DisplayClearsAbortAndStopSetsIt) {
  RecordingProgressHooks hooks;
  gAbort = true; // left over
  OpenProgressDialog("First", "");
  EXPECT_FALSE(gAbort);
  hooks.display()->terminate();
  hooks.display()->terminate();
  EXPECT_TRUE(gAbort);

  // A second open while one is shown keeps the first, and the flag.
  TProgressIndicator* first = gProgressDialog;
  OpenProgressDialog("Second", "");
  EXPECT_EQ(gProgressDialog, first);
  EXPECT_EQ(hooks.opened, 1);
  EXPECT_TRUE(gAbort);
  CloseProgressDialog();
  EXPECT_EQ(gProgressDialog, nullptr);
  gAbort = false;
}

TEST(Progress, CyclesAddedByEightThreadsAreAllCounted) {
  RecordingProgressHooks hooks;
  TProgressClient client;
  client.openProgressDialog("Potentials", "");
  client.startTimer("Potentials", 100000);
  RecordingProgressIndicator& display = *hooks.display();
  const auto titles = display.titles.size();

  std::atomic<int> running{8};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) client.addCyclesCompleted(1, true, "Calculating Projected Potentials...");
      --running;
      WakeEngineWaiters();
    });
  // The interface thread waits, showing the counters the workers add.
  WaitProcessingEvents([&] { return running == 0; });
  for (auto& worker : workers) worker.join();

  EXPECT_EQ(client.fCyclesCompleted, 80000);
  EXPECT_EQ(display.cyclesCompleted(), 80000);
  EXPECT_EQ(display.repaints, 0); // workers never touch the display
  EXPECT_EQ(display.titles.size(), titles);
  // The final refresh shows the total with the workers' text.
  EXPECT_EQ(display.percents.back(), 80);
  EXPECT_TRUE(display.statuses.last().startsWith("Calculating Projected Potentials...")) << display.statuses.last().toStdString();
  EXPECT_GT(hooks.eventPasses, 0);

  client.stopTimer();
  EXPECT_EQ(gProgressDialog, nullptr);
  EXPECT_EQ(client.fCyclesCompleted, 0);
  EXPECT_EQ(client.fTimer, nullptr);
}

TEST(Progress, WithoutADisplayProgressIsCountedAndNotLogged) {
  CapturingMessageSink sink;
  TProgressClient client;
  client.setMessage("ignored");
  client.setStatus("ignored");
  client.startTimer("Images", 8);
  client.addCyclesCompleted(1, false, "Images");
  client.addCyclesCompleted(3, true, "Images");
  client.addCyclesCompleted(2, true, nullptr);
  EXPECT_EQ(client.fCyclesCompleted, 6);
  // Percentages are for the progress window: none reaches the log.
  EXPECT_EQ(sink.log(), "");
  ASSERT_NE(client.fTimer, nullptr);
  client.stopTimer();
  EXPECT_EQ(client.fTimer, nullptr);
  EXPECT_LT(client.fElapsedTime, 10000u);
  // A second start makes a new timer; a restart reuses it.
  client.startTimer(nullptr, 2);
  QElapsedTimer* timer = client.fTimer;
  client.restartTimer(nullptr, 3);
  EXPECT_EQ(client.fTimer, timer);
  EXPECT_EQ(client.fTotalCycles, 3);
}

TEST(Progress, WrappersReachTheOpenDisplay) {
  RecordingProgressHooks hooks;
  TProgressClient outer, nested;
  outer.openProgressDialog("Simulation", "Potentials");
  nested.openProgressDialog("Nested", "ignored"); // reuses the open display
  EXPECT_EQ(hooks.opened, 1);
  RecordingProgressIndicator& display = *hooks.display();
  nested.setMessage("Exit Waves");
  nested.setStatus("Calculating: image # 1 of 4...");
  EXPECT_EQ(display.titles, QStringList({"Simulation", "Exit Waves"}));
  EXPECT_EQ(display.statuses.last(), "Calculating: image # 1 of 4...");
  nested.startTimer(nullptr, 4);
  nested.addCyclesCompleted(2, true, "Images");
  EXPECT_EQ(display.percents.back(), 50);
  EXPECT_EQ(display.repaints, 1);
  nested.closeProgressDialog();
  EXPECT_EQ(gProgressDialog, nullptr);
}

// A run of parts, each a calculation that opens, times and closes the
// display as it does alone: one display over the whole run, each part's
// fraction shown within its share of the bar, the title naming the part; a
// display that went meanwhile (its window closed) comes back at the next
// part, and the run's end closes it.
TEST(Progress, ARunOfPartsKeepsOneDisplayAndShowsEachPartInItsShare) {
  RecordingProgressHooks hooks;
  {
    ProgressParts parts("Calculating Tilt Series", "Computing STEM Images...", 4, "Tilt");
    ASSERT_EQ(hooks.opened, 1);
    for (int part = 0; part < 4; ++part) {
      SCOPED_TRACE(part);
      parts.begin(part);
      ASSERT_NE(hooks.display(), nullptr);
      EXPECT_EQ(hooks.display()->percents.back(), 25 * part);
      TProgressClient scan;
      scan.openProgressDialog("Calculating Multislice STEM Images", "Setting up");
      scan.startTimer("Calculating Multislice STEM Images...", 10);
      scan.addCyclesCompleted(5, true, "Calculating Line #3 of 5");
      RecordingProgressIndicator& display = *hooks.display();
      EXPECT_EQ(display.percents.back(), int(100 * (part + 0.5) / 4));
      EXPECT_EQ(display.titles.last(), QString("Tilt %1 of 4: Calculating Multislice STEM Images...").arg(part + 1));
      EXPECT_TRUE(display.statuses.last().startsWith("Calculating Line #3 of 5")) << display.statuses.last().toStdString();
      scan.stopTimer();
      scan.closeProgressDialog();
      EXPECT_EQ(gProgressDialog, &display) << "the scan's end leaves the run's display";
      if (part == 1) delete gProgressDialog;  // its window closed by the user
    }
    EXPECT_EQ(hooks.opened, 2);
  }
  EXPECT_EQ(gProgressDialog, nullptr);
  // Without a run of parts a scan's end closes the display as before.
  TProgressClient alone;
  alone.openProgressDialog("Calculating Multislice STEM Images", "Setting up");
  alone.stopTimer();
  EXPECT_EQ(gProgressDialog, nullptr);
}

TEST(Progress, EngineHooksAnswerOnlyOnTheInterfaceThread) {
  EngineHooks hooks;
  int passes = 0;
  hooks.handleEvents = [&] { ++passes; };
  hooks.idealThreadCount = [] { return 5; };
  hooks.optionKeyDown = [] { return true; };
  EngineHooks previous = SetEngineHooks(hooks);
  EXPECT_EQ(EngineThreadCount(), 5);
  EXPECT_TRUE(EngineOptionKeyDown());
  EXPECT_FALSE(EngineShiftKeyDown());
  ProcessEngineEvents();
  std::thread([] { ProcessEngineEvents(); }).join(); // a worker never runs the event loop
  EXPECT_EQ(passes, 1);
  SetEngineHooks(previous);
  EXPECT_GE(EngineThreadCount(), 1);
  EXPECT_FALSE(EngineOptionKeyDown());
}

// The wait sleeps until it is woken instead of asking finished() over and
// over: while a worker takes 60 ms, the interface thread passes through its
// events a handful of times at most (a wait polling every 5 ms passes a
// dozen times). Without an application it sleeps on the wake alone; with
// one it sleeps in the event loop and handles what is posted to it meanwhile
// (here the worker cannot finish before its posted call has run).
TEST(Progress, WaitSleepsUntilWokenAndHandlesEventsMeanwhile) {
  int passes = 0;
  EngineHooks hooks;
  hooks.handleEvents = [&passes] { ++passes; };
  const EngineHooks previous = SetEngineHooks(hooks);

  std::atomic<bool> done{false};
  std::thread quiet([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    done = true;
    WakeEngineWaiters();
  });
  WaitProcessingEvents([&] { return done.load(); });
  quiet.join();
  EXPECT_TRUE(done);
  EXPECT_LE(passes, 4);

  int argc = 1;
  char name[] = "test_progress";
  char* argv[] = {name, nullptr};
  {
    QCoreApplication app(argc, argv);
    hooks.handleEvents = [&passes] {
      ++passes;
      QCoreApplication::processEvents();
    };
    SetEngineHooks(hooks);
    passes = 0;
    done = false;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      QMetaObject::invokeMethod(&app, [&] { posted = true; }, Qt::QueuedConnection);
      while (!posted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      done = true;
      WakeEngineWaiters();
    });
    WaitProcessingEvents([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_LE(passes, 5);
  }
  SetEngineHooks(previous);
}

namespace {

// An application whose events the engine's hooks handle (with the thread
// count given, where one is), the hooks put back as it goes.
struct EventHandlingApplication {
  explicit EventHandlingApplication(std::function<int()> threads = {}) {
    EngineHooks hooks;
    hooks.handleEvents = [] { QCoreApplication::processEvents(); };
    if (threads) hooks.idealThreadCount = std::move(threads);
    previous = SetEngineHooks(hooks);
  }
  ~EventHandlingApplication() { SetEngineHooks(previous); }
  int argc = 1;
  char name[14] = "test_progress";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  EngineHooks previous;
};

} // namespace

// A long call handed to RunOffInterfaceThread runs on a thread of its own
// while the interface thread goes on handling what is posted to it and its
// timers: the work here cannot end before a posted call and a timer have
// run on the interface thread. Without an application it runs where it is
// called; what it throws reaches the caller either way.
TEST(Progress, LongWorkRunsWhileTheInterfaceHandlesItsEvents) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ranOn;
  RunOffInterfaceThread([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, caller);

  {
    EventHandlingApplication handling;
    QCoreApplication& app = handling.app;
    std::atomic<bool> posted{false}, timed{false}, gaveUp{false};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { timed = true; });
    timer.start(10);
    RunOffInterfaceThread([&] {
      ranOn = std::this_thread::get_id();
      QMetaObject::invokeMethod(&app, [&] { posted = true; }, Qt::QueuedConnection);
      // Bounded only against a hang: the interface thread answers at once.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!(posted.load() && timed.load()) && !(gaveUp = std::chrono::steady_clock::now() > until))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_NE(ranOn, caller);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(timed);
    EXPECT_FALSE(gaveUp);
    EXPECT_THROW(RunOffInterfaceThread([] { throw std::runtime_error("out of memory"); }), std::runtime_error);
  }
  EXPECT_THROW(RunOffInterfaceThread([] { throw std::runtime_error("out of memory"); }), std::runtime_error);
}

// Parts on the part threads waited for on the interface thread, whose
// events fail at every pass (run out of memory there, say): the failure
// reaches the caller once every part has ended (nothing they use is freed
// under them), and the program goes on.
TEST(Progress, AWaitWhoseEventsFailEndsItsPartsAndPassesTheFailureOn) {
  EngineHooks hooks;
  hooks.handleEvents = [] { throw std::bad_alloc(); };
  hooks.idealThreadCount = [] { return 4; };
  const EngineHooks previous = SetEngineHooks(hooks);
  std::atomic<int> done{0};
  bool failed = false;
  try {
    RunInParallel(8, 4, [&done](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++done;
    });
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  SetEngineHooks(previous);
  EXPECT_TRUE(failed);
  EXPECT_EQ(done.load(), 8);
}

// A long call whose waiting fails (the interface's events run out of
// memory, say): the failure reaches the caller once the call has ended, as
// the call still uses what the caller holds; a later wait of another
// application's events goes on as usual.
TEST(Progress, ALongCallWhoseWaitFailsEndsBeforeTheFailureGoesOn) {
  {
    EventHandlingApplication handling;
    EngineHooks failing;
    failing.handleEvents = [] { throw std::bad_alloc(); };
    const EngineHooks previous = SetEngineHooks(failing);
    std::atomic<bool> ended{false};
    bool endedFirst = false;
    try {
      RunOffInterfaceThread([&ended] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = true;
      });
    } catch (const std::bad_alloc&) {
      endedFirst = ended.load();
    }
    SetEngineHooks(previous);
    EXPECT_TRUE(endedFirst);
  }
  EventHandlingApplication handling;
  std::thread::id ranOn;
  RunOffInterfaceThread([&ranOn] { ranOn = std::this_thread::get_id(); });
  EXPECT_NE(ranOn, std::this_thread::get_id());
  RunInParallel(8, 4, [](int) { WakeEngineWaiters(); });
}

namespace {

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// x + y at (x, y) of an n x n complex array.
void fillWithRamps(std::vector<float>& values, int n) {
  for (size_t y = 0; y < size_t(n); ++y)
    for (size_t x = 0; x < size_t(n); ++x) {
      values[2 * (y * n + x)] = float(x + y);
      values[2 * (y * n + x) + 1] = 0.0f;
    }
}

// The forward transform of x + y, element (k, 0) and (0, k): n times the
// sum of x e^(-2 pi i k x / n), which is n (n - 1) / 2 at k = 0 and
// -n / (1 - e^(-2 pi i k / n)) elsewhere; (0, 0) holds both. Every other
// element is 0.
std::complex<double> rampTransform(int n, int kx, int ky) {
  auto sum = [n](int k) {
    if (k == 0) return std::complex<double>(n * (n - 1.0) / 2.0);
    return -double(n) / (1.0 - std::polar(1.0, -2.0 * M_PI * k / n));
  };
  if (kx == 0 && ky == 0) return 2.0 * double(n) * sum(0);
  if (ky == 0) return double(n) * sum(kx);
  if (kx == 0) return double(n) * sum(ky);
  return 0.0;
}

} // namespace

// A large transform outside the engine's parts (on the long-call thread
// here, as a script's FFT runs) has its blocks shared out over the engine's
// parts, where the thread-count rule of the plan contexts answers the
// engine's count: other threads do much of its work, and it gives the
// ramps' transform and the ramps back. A small one, a large one in a serial scope and one inside
// a part stay on their thread.
TEST(Progress, LargeTransformsOutsidePartsUseTheEngineThreads) {
  const EventHandlingApplication handling([] { return 4; });
  const int n = 4096;
  std::vector<float> values(2 * size_t(n) * n);
  fillWithRamps(values, n);
  const std::pair<int, int> frequencies[] = {{0, 0}, {1, 0}, {0, 1}, {7, 0}, {0, n / 2}, {n - 1, 0}, {1, 1}, {5, 9}};
  std::vector<double> spectrumErrors;
  std::vector<float> small(2 * 64 * 64, 1.0f);
  int largeThreads = 0, smallThreads = 0, serialThreads = 0, partThreads = 0;
  double ownCpu = 0.0, processCpu = 0.0, worst = 0.0;
  bool transformed = true;
  RunOffInterfaceThread([&] {
    const double own = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    transformed = FFT2DComplex(values.data(), n, n, 1) == 0;
    ownCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
    processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
    largeThreads = FFTWPlanThreads(kThreadedTransformValues);
    for (auto [kx, ky] : frequencies) {
      const size_t i = 2 * (size_t(ky) * n + kx);
      spectrumErrors.push_back(std::abs(std::complex<double>(values[i], values[i + 1]) - rampTransform(n, kx, ky)));
    }
    transformed = FFT2DComplex(values.data(), n, n, -1) == 0 && transformed;
    for (size_t y = 0; y < size_t(n); ++y)
      for (size_t x = 0; x < size_t(n); ++x) {
        const size_t i = 2 * (y * n + x);
        worst = std::max({worst, double(std::abs(values[i] - float(x + y))), double(std::abs(values[i + 1]))});
      }
    transformed = FFT2DComplex(small.data(), 64, 64, 1) == 0 && transformed;
    smallThreads = FFTWPlanThreadsOnThisThread();
    {
      const SerialEngineScope serial;
      serialThreads = FFTWPlanThreads(kThreadedTransformValues);
    }
    RunParts(2, [&](int part) {
      if (part != 0) return;
      transformed = FFT2DComplex(values.data(), n, n, 1) == 0 && transformed;
      partThreads = FFTWPlanThreadsOnThisThread();
    });
  });
  EXPECT_EQ(largeThreads, 4);
  EXPECT_GT(processCpu, 2.0 * ownCpu) << "the transform ran on the calling thread alone";
  EXPECT_EQ(smallThreads, 1);
  EXPECT_EQ(serialThreads, 1);
  EXPECT_EQ(partThreads, 1);
  ASSERT_TRUE(transformed);
  const double scale = std::abs(rampTransform(n, 0, 0));
  for (size_t k = 0; k < spectrumErrors.size(); ++k)
    EXPECT_LT(spectrumErrors[k], 1e-6 * scale) << frequencies[k].first << ", " << frequencies[k].second;
  EXPECT_LT(worst, 1e-2);
}

namespace {

int threadsOfThisProcess() {
  return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// A large transform planned for several threads (a plan context's, as the
// 3-D and real transforms of that size are; the 2-D complex ones go through
// the blocks) runs its loops as the
// engine's parts, never on threads of FFTW's own: with the part threads
// refused the calling thread does all of it and the process gains no
// thread; with one thread start allowed it gains one at the most; with
// every start allowed and eight engine threads, seven at the most (nested
// loops stay on their job's thread, as a plan made inside a part is made
// for one). Either
// way it ends and gives the ramps' transform in every element, as the
// transform planned for one thread does.
TEST(Progress, LargeTransformsRunOnThePartsWhateverThreadsTheSystemGives) {
  const int n = 4096;
  std::vector<float> values(2 * size_t(n) * n);
  const double scale = std::abs(rampTransform(n, 0, 0));
  const struct {
    const char* name;
    bool refuse;
    int startsAllowed;
    int threads;
  } cases[] = {
      {"part threads refused", true, -1, 4},
      {"one thread start allowed", false, 1, 4},
      {"every thread start allowed", false, -1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ThreadCount engineThreads(c.threads);
    fillWithRamps(values, n);
    RefusePartThreadsForTesting(c.refuse);
    AllowPartThreadStartsForTesting(c.startsAllowed);
    const int threadsBefore = threadsOfThisProcess();
    const double own = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    FFTWPlanContext<float>& context = fftwFloatCtx();
    const bool transformed = context.prepare(n, n, 1, 1) && context.execute(values.data(), FFTW_FORWARD);
    const double ownCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
    const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process;
    const int added = threadsOfThisProcess() - threadsBefore;
    RefusePartThreadsForTesting(false);
    AllowPartThreadStartsForTesting(-1);
    ASSERT_TRUE(transformed);
    EXPECT_EQ(FFTWPlanThreadsOnThisThread(), c.threads);
    // FFTW's loops nested in a loop's job run on the job's thread: the
    // process gains no more threads than the engine's count has besides
    // the caller.
    EXPECT_LE(added, c.startsAllowed >= 0 ? c.startsAllowed : c.threads - 1);
    if (c.refuse) {
      EXPECT_GT(ownCpu, 0.8 * processCpu) << "other threads did the transform's work";
    }
    double worst = 0.0;
    for (int ky = 0; ky < n; ++ky)
      for (int kx = 0; kx < n; ++kx) {
        const size_t i = 2 * (size_t(ky) * n + kx);
        worst = std::max(worst, std::abs(std::complex<double>(values[i], values[i + 1]) - rampTransform(n, kx, ky)));
      }
    EXPECT_LT(worst, 1e-6 * scale);
  }
}

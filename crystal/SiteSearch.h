#pragma once
// A search over a crystal's sites (the bond rules' pairs, the polyhedra's
// corners) in parts of a fixed size, so that its answer does not depend on
// the threads: a small structure at once on the calling thread, a large one
// on the engine's threads, with a progress display opened once it has run
// for half a second (none when a run has one up) and Stop (gAbort), which
// leaves the parts not yet begun undone. Either size runs as a calculation
// of its crystal, so a stop made before the search began is not its stop
// (CalculationScope).
//
// Interface thread, or a thread that shows no progress.

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CalculationScope;

class SiteSearch {
public:
  static constexpr int kSitesPerPart = 256;
  // A search of `passes` walks over `sites` sites, for `owner`; the
  // progress display's title and message, and its line while it runs.
  SiteSearch(const void* owner, int sites, int passes, QString title, QString message, QString line);
  ~SiteSearch();
  SiteSearch(const SiteSearch&) = delete;
  SiteSearch& operator=(const SiteSearch&) = delete;

  // The number of parts of the sites; site i is in part i / kSitesPerPart.
  int Parts() const { return (mSites + kSitesPerPart - 1) / kSitesPerPart; }
  // One walk: work(first, end) for each part's sites, on any thread.
  void OverParts(const std::function<void(int first, int end)>& work);
  // Whether the search was stopped; the first time it says so, the log says
  // it too ("Stopped: <title> of the <n> sites; none are shown").
  bool Stopped();

private:
  void Tick();

  int mSites;
  int64_t mSteps;
  QString mTitle, mMessage, mLine;
  std::atomic<int64_t> mDone{0};
  QElapsedTimer mTimer;
  bool mOwn = false, mOpened = false, mStopSaid = false;
  int mShown = 0;
  std::unique_ptr<CalculationScope> mRunning;
};

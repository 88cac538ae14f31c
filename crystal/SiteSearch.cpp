#include "crystal/SiteSearch.h"

#include <algorithm>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/progress/ParallelParts.h"
#include "core/progress/RunningCalculations.h"
#include "core/progress/TProgressIndicator.h"

namespace {

// Below this many sites the search runs at once, without events.
constexpr int kQuietSearchSites = 2000;

}  // namespace

SiteSearch::SiteSearch(const void* owner, int sites, int passes, QString title, QString message, QString line)
    : mSites(std::max(sites, 0)),
      mSteps(std::max<int64_t>(int64_t(mSites) * std::max(passes, 1), 1)),
      mTitle(std::move(title)),
      mMessage(std::move(message)),
      mLine(std::move(line)) {
  mTimer.start();
  mRunning = std::make_unique<CalculationScope>(owner);
}

SiteSearch::~SiteSearch() {
  mRunning.reset();
  if (mOwn) CloseProgressDialog();
}

void SiteSearch::OverParts(const std::function<void(int first, int end)>& work) {
  auto part = [&](int p) {
    if (gAbort) return;
    const int first = p * kSitesPerPart, end = std::min(mSites, first + kSitesPerPart);
    work(first, end);
    mDone.fetch_add(end - first, std::memory_order_relaxed);
  };
  if (mSites <= kQuietSearchSites) {
    for (int p = 0; p < Parts(); ++p) part(p);
    return;
  }
  RunInParallel(Parts(), EngineThreadCount(), part, [&] { Tick(); });
}

bool SiteSearch::Stopped() {
  if (!gAbort) return false;
  if (!mStopSaid) {
    mStopSaid = true;
    ReportOnItsOwnLine(QStringLiteral("Stopped: %1 of the %2 sites; none are shown\n").arg(mTitle).arg(mSites));
  }
  return true;
}

void SiteSearch::Tick() {
  if (!mOwn && !mOpened && gProgressDialog == nullptr && mTimer.elapsed() > 500) {
    mOpened = true;
    OpenProgressDialog(mTitle, mMessage);
    mOwn = gProgressDialog != nullptr;
    if (mOwn) gProgressDialog->startTimer(nullptr, 1000);
  }
  if (!mOwn || !gProgressDialog) return;
  const int now = int(std::min<int64_t>(1000, 1000 * mDone.load(std::memory_order_relaxed) / mSteps));
  if (now > mShown) {
    gProgressDialog->addCyclesCompleted(now - mShown, true, mLine.toUtf8().constData());
    mShown = now;
  }
}

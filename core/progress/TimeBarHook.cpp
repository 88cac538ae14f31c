#include "core/progress/TimeBarHook.h"

#include "core/numeric/Abort.h"
#include "core/progress/RunningCalculations.h"

namespace {

TimeBarMaker& installedTimeBarMaker() {
  static TimeBarMaker maker;
  return maker;
}

// Without widgets: nothing shown, Stop is gAbort alone.
class SilentTimeBar final : public TimeBarDisplay {
public:
  void update(float, const char*) override {}
  bool stopped() const override { return gAbort; }
};

} // namespace

TimeBarMaker SetTimeBarMaker(TimeBarMaker maker) {
  TimeBarMaker previous = std::move(installedTimeBarMaker());
  installedTimeBarMaker() = std::move(maker);
  return previous;
}

std::unique_ptr<TimeBarDisplay> OpenTimeBar(const QString& title) {
  if (const TimeBarMaker& maker = installedTimeBarMaker()) {
    if (std::unique_ptr<TimeBarDisplay> display = maker(title)) return display;
  }
  TakeBackAStopFromBeforeTheWork();
  return std::make_unique<SilentTimeBar>();
}

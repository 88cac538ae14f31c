#include "core/progress/TProgressIndicator.h"
#include "core/progress/RunningCalculations.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>

#include "core/progress/EngineHooks.h"

QMutex globalMutex;
TProgressIndicator* gProgressDialog = nullptr;

namespace {

// The run of parts that holds the display open, if any.
ProgressParts* gProgressParts = nullptr;

} // namespace

// Defined with the hooks.
TProgressIndicator* MakeProgressDisplay(const QString& title, const QString& message, QWidget* parent);

namespace {

constexpr int kMaxLineLength = 255;

void appendKept(QString& line, const QString& piece) {
  line += piece;
  if (line.size() > kMaxLineLength) line.truncate(kMaxLineLength);
}

QString counted(int value, const char* one, const char* many) {
  return QString::number(value) + QLatin1String(value == 1 ? one : many);
}

QString lineOf(const char* text) {
  if (!text) return {};
  return QString::fromUtf8(text).left(kMaxLineLength);
}

} // namespace

QString EstimatedTimeLeftText(double seconds) {
  if (!(seconds > 0)) return {};
  constexpr double kDay = 86400, kHour = 3600, kMinute = 60;
  double rest = seconds;
  const int days = int(std::floor(rest / kDay));
  rest -= days * kDay;
  const int hours = int(std::floor(rest / kHour));
  rest -= hours * kHour;
  const int minutes = int(std::floor(rest / kMinute));
  rest -= minutes * kMinute;
  const int wholeSeconds = int(std::floor(rest));

  QString text = QStringLiteral(" Estimated time left: ");
  if (days > 0) {
    appendKept(text, counted(days, "day", "days"));
    if (hours > 0) appendKept(text, ":" + counted(hours, "hr", "hrs"));
  } else if (hours > 0) {
    appendKept(text, counted(hours, "hr", "hrs") + ":");
    if (minutes > 0) appendKept(text, counted(minutes, "min", "mins"));
  } else if (minutes > 0) {
    appendKept(text, counted(minutes, "min", "mins") + ":" + QString::number(wholeSeconds) + "sec");
  } else {
    appendKept(text, QString::number(wholeSeconds) + "sec");
  }
  return text;
}

TProgressIndicator::TProgressIndicator(Clock clock) : mClock(std::move(clock)) {
  // A stop asked for while a chain of steps runs holds for its later steps.
  gAbort = WorkStoppedForCloseOrQuit();
  mTimer.start();
  mStart = now();
}

TProgressIndicator::~TProgressIndicator() {
  if (gProgressDialog == this) gProgressDialog = nullptr;
}

qint64 TProgressIndicator::now() const { return mClock ? mClock() : mTimer.elapsed(); }

qint64 TProgressIndicator::elapsedMilliseconds() const { return now() - mStart; }

void TProgressIndicator::setCounters(int cycles) {
  QMutexLocker lock(&globalMutex);
  fCyclesCompleted = 0;
  fTotalCycles = 0;
  if (cycles != 0) fTotalCycles = cycles;
  mWorkerText.clear();
  mMeasuredFrom = -1;
  mMeasuredCycles = 0;
}

void TProgressIndicator::setMessage(const QString& title) {
  displayTitle(gProgressParts && gProgressDialog == this ? gProgressParts->titled(title) : title);
}

void TProgressIndicator::setStatus(const QString& text) {
  if (!text.isEmpty()) mLine = text.left(kMaxLineLength);
  displayStatus(text);
}

// The events handled last: a window closed in them may take this display
// with it, and nothing here is touched after them.
void TProgressIndicator::startTimer(const char* title, int cycles) {
  setCounters(cycles);
  mStart = now();
  if (title) setMessage(QString::fromUtf8(title));
  ProcessEngineEvents();
}

void TProgressIndicator::restartTimer(const char* title, int cycles) {
  setCounters(cycles);
  mStart = now();
  if (title) {
    setMessage(QString::fromUtf8(title));
    ProcessEngineEvents();
  }
}

namespace {

// A worker's cycles wake the waiting interface thread to show them, at most
// every 40 ms: often enough for a smooth bar, seldom enough to cost nothing.
void wakeToShowWorkerProgress() {
  static std::atomic<int64_t> lastWake{0};
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t last = lastWake.load(std::memory_order_relaxed);
  if (now - last >= 40 && lastWake.compare_exchange_strong(last, now, std::memory_order_relaxed)) WakeEngineWaiters();
}

} // namespace

void TProgressIndicator::addCyclesCompleted(int n, bool show, const char* text) {
  {
    QMutexLocker lock(&globalMutex);
    fCyclesCompleted += n;
    // The first report ends the first step, set-up included: the steps
    // after it are measured from here.
    if (mMeasuredFrom < 0 && n > 0) {
      mMeasuredFrom = now();
      mMeasuredCycles = fCyclesCompleted;
    }
    if (!IsInterfaceThread()) {
      if (text) mWorkerText = QByteArray(text);
      lock.unlock();
      wakeToShowWorkerProgress();
      return;
    }
  }
  if (!show) return;
  // The events last: a window closed in them may take this display along.
  showLine(float(100.0 * fraction()), text, secondsLeft());
  repaintNow();
  ProcessEngineEvents();
}

void TProgressIndicator::refresh() {
  if (!IsInterfaceThread()) return;
  QByteArray text;
  {
    QMutexLocker lock(&globalMutex);
    text = mWorkerText;
  }
  showCounters(text.isEmpty() ? nullptr : text.constData());
}

double TProgressIndicator::fraction() const {
  QMutexLocker lock(&globalMutex);
  return fTotalCycles > 0 ? double(fCyclesCompleted) / double(fTotalCycles) : 0.0;
}

void TProgressIndicator::showCounters(const char* text) {
  ShowProgress(float(100.0 * fraction()), text, secondsLeft());
}

void TProgressIndicator::ShowProgress(float percent, const char* text, double secondsLeft) {
  showLine(percent, text, secondsLeft);
  ProcessEngineEvents();
}

// The line says what is calculated: the text, else the line's last text
// (shown again only to add the time left); a time never stands alone.
void TProgressIndicator::showLine(float percent, const char* text, double secondsLeft) {
  if (gProgressParts && gProgressDialog == this && percent >= 0) {
    secondsLeft = gProgressParts->secondsLeftOf(percent, secondsLeft);
    percent = gProgressParts->percentOf(percent);
  }
  QString line = lineOf(text);
  const bool fresh = !line.isEmpty();
  if (fresh) mLine = line;
  if (percent < 0) {
    if (fresh) displayStatus(line);
    return;
  }
  if (!fresh) line = mLine;
  const bool timed = secondsLeft > 0 && !line.isEmpty();
  if (timed) appendKept(line, EstimatedTimeLeftText(secondsLeft));
  if (fresh || timed) displayStatus(line);
  // The bar runs from 0 to 99; a value outside it would be ignored.
  displayPercent(std::clamp(int(percent), 0, 99));
}

int TProgressIndicator::totalCycles() const {
  QMutexLocker lock(&globalMutex);
  return fTotalCycles;
}

int TProgressIndicator::cyclesCompleted() const {
  QMutexLocker lock(&globalMutex);
  return fCyclesCompleted;
}

double TProgressIndicator::secondsLeft() const {
  int total, completed, measuredCycles;
  qint64 from;
  {
    QMutexLocker lock(&globalMutex);
    total = fTotalCycles;
    completed = fCyclesCompleted;
    from = mMeasuredFrom;
    measuredCycles = mMeasuredCycles;
  }
  if (total <= 0 || completed >= total || from < 0 || completed <= measuredCycles) return 0;
  const double secondsPerCycle = double(now() - from) / 1000.0 / double(completed - measuredCycles);
  return double(total - completed) * secondsPerCycle;
}

void OpenProgressDialog(const QString& title, const QString& message, QWidget* parent) {
  if (gProgressDialog) return;
  gProgressDialog = MakeProgressDisplay(title, message, parent);
  // The maker shows the message on the line.
  if (gProgressDialog && !message.isEmpty()) gProgressDialog->mLine = message.left(kMaxLineLength);
}

void CloseProgressDialog() {
  if (gProgressParts) return;
  TProgressIndicator* display = gProgressDialog;
  gProgressDialog = nullptr;
  delete display;
}

ProgressParts::ProgressParts(const QString& title, const QString& message, int parts, const QString& name)
    : mTitle(title), mMessage(message), mName(name), mParts(std::max(parts, 1)) {
  mTimer.start();
  OpenProgressDialog(title, message);
  gProgressParts = this;
}

ProgressParts::~ProgressParts() {
  if (gProgressParts == this) gProgressParts = nullptr;
  CloseProgressDialog();
}

void ProgressParts::begin(int part) {
  mPart = std::clamp(part, 0, mParts - 1);
  if (!gProgressDialog) OpenProgressDialog(mTitle, mMessage);
  if (!gProgressDialog) return;
  gProgressDialog->setMessage(mTitle);
  gProgressDialog->ShowProgress(0.0f, nullptr, 0.0);
}

float ProgressParts::percentOf(float partPercent) const {
  const double inPart = std::clamp(double(partPercent) / 100.0, 0.0, 1.0);
  return float(100.0 * (mPart + inPart) / mParts);
}

// The first part's own estimate for each part left; from the second part
// on, the time per part the parts done took.
double ProgressParts::secondsLeftOf(float partPercent, double partSecondsLeft) const {
  const double elapsed = double(mTimer.elapsed()) / 1000.0;
  if (mPart == 0) return partSecondsLeft > 0 ? partSecondsLeft + (mParts - 1) * (elapsed + partSecondsLeft) : 0.0;
  const double done = double(percentOf(partPercent)) / 100.0;
  return done > 0 && done < 1 ? elapsed * (1.0 - done) / done : 0.0;
}

QString ProgressParts::titled(const QString& title) const {
  return QStringLiteral("%1 %2 of %3: %4").arg(mName).arg(mPart + 1).arg(mParts).arg(title);
}

#include "gui/TTimeBar.h"
#include "core/progress/EngineHooks.h"
#include "core/progress/RunningCalculations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include <cstdio>
#include <memory>

#include "core/progress/TimeBarHook.h"

#include "gui/QuorinGlobals.h"
#include "gui/FormWidgets.h"

namespace {
const char* const kNoEstimate = "No Time Estimate. Be Patient or Stop Execution";
constexpr int64_t kRedrawInterval = 200;
} // namespace

TTimeBar::TTimeBar(const QString& message, QWidget* parent, Clock clock) : QDialog(parent), mClock(std::move(clock)) {
  buildForm(message);
  show();
}

TTimeBar::TTimeBar(const QString& message, const QString& remaining, QWidget* parent, Clock clock)
    : QDialog(parent), mClock(std::move(clock)) {
  buildForm(message);
  mRemainingTime->setText(remaining.isEmpty() ? QString(kNoEstimate) : remaining);
}

TTimeBar::~TTimeBar() = default;

void TTimeBar::buildForm(const QString& message) {
  setObjectName("TTimeBar");
  setWindowTitle("Progress Window");
  setFixedSize(420, 85);
  mMessage = new QLabel("Message", this);
  mMessage->setObjectName("message");
  mMessage->setGeometry(8, 8, 381, 16);
  mProgressBar = new QProgressBar(this);
  mProgressBar->setObjectName("progressBar");
  mProgressBar->setGeometry(9, 24, 399, 23);
  auto* row = new QWidget(this);
  row->setObjectName("widget");
  row->setGeometry(10, 50, 397, 33);
  auto* layout = new QHBoxLayout(row);
  layout->setObjectName("horizontalLayout");
  layout->setContentsMargins(0, 0, 0, 0);
  mRemainingTime = new QLabel(row);
  mRemainingTime->setObjectName("remainingTime");
  layout->addWidget(mRemainingTime);
  auto* stop = new QPushButton("stop", row);
  stop->setObjectName("pushButton");
  stop->setMaximumWidth(80);
  SetFormFontSize(stop, 11);
  layout->addWidget(stop);
  connect(stop, &QPushButton::clicked, this, &TTimeBar::cancel);

  ShowTextWithin(mMessage, message);
  mProgressBar->setRange(0, 100);
  mProgressBar->setValue(0);
  mElapsed = 0;
  mCancelled = false;
  TakeBackAStopFromBeforeTheWork();
  mTimer.start();
  mIntervalStart = now();
}

int64_t TTimeBar::now() const { return mClock ? mClock() : mTimer.elapsed(); }

void TTimeBar::cancel() {
  mCancelled = true;
  gAbort = true;
}

void TTimeBar::redraw() {
  ++mRedraws;
  repaint();
  ProcessEngineEvents();
}

void TTimeBar::Update(float fraction, const char* message) {
  if (gAbort) {
    mCancelled = true;
    ShowTextWithin(mMessage, "Operation has been Canceled by User");
    repaint();
    return;
  }
  if (message) ShowTextWithin(mMessage, QString::fromUtf8(message));
  if (fraction == -1.0f) {
    mRemainingTime->setText(kNoEstimate);
    mProgressBar->setValue(0);
    redraw();
    return;
  }
  const int percent = int(100.0f * fraction);
  if (percent == 0) return;
  const int64_t t = now();
  if (t - mIntervalStart < kRedrawInterval) return;
  mElapsed += t - mIntervalStart;

  const double r = double(float(double(mElapsed) * (1.0 - fraction) / fraction)) / 1000.0;
  const long hours = long(r / 3600.0);
  const long minutes = long((r - 3600.0 * hours) / 60.0);
  char text[96];
  if (hours > 0)
    std::snprintf(text, sizeof text, " %ldh %ldmin %ldsec", hours, minutes, long(r - 3600.0 * hours - 60.0 * minutes));
  else if (minutes > 0)
    std::snprintf(text, sizeof text, " %ldmin %ldsec", minutes, long(r - 60.0 * minutes));
  else
    std::snprintf(text, sizeof text, " %ldsec", long(r));
  mRemainingTime->setText(QString("Remaining Time: ") + text);
  mProgressBar->setValue(percent);
  redraw();
  mIntervalStart = now();
}

QString TTimeBar::MessageText() const { return mMessage->text(); }
QString TTimeBar::RemainingText() const { return mRemainingTime->text(); }
int TTimeBar::Percent() const { return mProgressBar->value(); }

namespace {

class TimeBarOnScreen final : public TimeBarDisplay {
public:
  explicit TimeBarOnScreen(const QString& title) : mBar(title, QApplication::activeWindow()) {}
  void update(float fraction, const char* message) override { mBar.Update(fraction, message); }
  bool stopped() const override { return mBar.Cancelled() || gAbort; }

private:
  TTimeBar mBar;
};

} // namespace

void InstallTimeBarDisplay() {
  SetTimeBarMaker([](const QString& title) -> std::unique_ptr<TimeBarDisplay> {
    return std::make_unique<TimeBarOnScreen>(title);
  });
}

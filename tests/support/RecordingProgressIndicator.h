#pragma once
// A progress display for tests: records what a calculation shows (titles,
// message lines, bar values, repaints) and installs itself as the maker of
// progress displays while it lives, so code that opens gProgressDialog gets
// a RecordingProgressIndicator. Header-only: tests link quorin_progress.

#include <QString>
#include <QStringList>

#include <vector>

#include "core/progress/EngineHooks.h"
#include "core/progress/TProgressIndicator.h"

class RecordingProgressIndicator final : public TProgressIndicator {
public:
  explicit RecordingProgressIndicator(Clock clock = {}) : TProgressIndicator(std::move(clock)) {}

  QStringList titles;
  QStringList statuses;
  std::vector<int> percents;
  int repaints = 0;

protected:
  void displayTitle(const QString& title) override { titles << title; }
  void displayStatus(const QString& text) override { statuses << text; }
  void displayPercent(int percent) override { percents.push_back(percent); }
  void repaintNow() override { ++repaints; }
};

// While it lives, OpenProgressDialog makes RecordingProgressIndicators (with
// the clock given) and the interface's event processing is counted.
class RecordingProgressHooks {
public:
  explicit RecordingProgressHooks(TProgressIndicator::Clock clock = {}) {
    EngineHooks hooks;
    hooks.handleEvents = [this] { ++eventPasses; };
    mPrevious = SetEngineHooks(std::move(hooks));
    mPreviousMaker = SetProgressDisplayMaker([this, clock](const QString& title, const QString& message, QWidget*) {
      auto* display = new RecordingProgressIndicator(clock);
      display->titles << title;
      if (!message.isEmpty()) display->statuses << message;
      ++opened;
      return display;
    });
  }
  ~RecordingProgressHooks() {
    CloseProgressDialog();
    SetEngineHooks(mPrevious);
    SetProgressDisplayMaker(mPreviousMaker);
  }
  RecordingProgressHooks(const RecordingProgressHooks&) = delete;
  RecordingProgressHooks& operator=(const RecordingProgressHooks&) = delete;

  // The open display, or null.
  RecordingProgressIndicator* display() const { return dynamic_cast<RecordingProgressIndicator*>(gProgressDialog); }

  int eventPasses = 0;
  int opened = 0;

private:
  EngineHooks mPrevious;
  ProgressDisplayMaker mPreviousMaker;
};

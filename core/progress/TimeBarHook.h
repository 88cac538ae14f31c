#pragma once
// How headless calculations show a time bar (a progress display with a Stop
// button) without knowing the widgets: the window foundation installs a
// maker at start-up; without one (tests, command-line tools) a calculation
// gets a display that shows nothing and reads only gAbort.
//
// Protocol: open one display per calculation, call update with the fraction
// done between stages and rows (the display may process pending events, so
// whatever the user can reach meanwhile must tolerate it), read stopped()
// after each update and end without a result when it is set; the display
// closes when it is destroyed. Interface thread only.

#include <QString>

#include <functional>
#include <memory>

class TimeBarDisplay {
public:
  virtual ~TimeBarDisplay() = default;
  // The fraction done (0 .. 1); a null message keeps the message shown.
  virtual void update(float fraction, const char* message = nullptr) = 0;
  // True once the user asked to stop.
  virtual bool stopped() const = 0;
};

using TimeBarMaker = std::function<std::unique_ptr<TimeBarDisplay>(const QString& title)>;
// Installs the maker; returns the one it replaces (tests restore it).
TimeBarMaker SetTimeBarMaker(TimeBarMaker maker);
// A display for a new calculation, never null. A new display takes back a
// stop made before the calculation while no work was under way; a stop of
// the work whose step the calculation is stays.
std::unique_ptr<TimeBarDisplay> OpenTimeBar(const QString& title);

#include "simulation/progress/EngineHooks.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <thread>

#include "simulation/progress/TProgressIndicator.h"

namespace {

EngineHooks& installedHooks() {
  static EngineHooks hooks;
  return hooks;
}

ProgressDisplayMaker& installedMaker() {
  static ProgressDisplayMaker maker;
  return maker;
}

// Static initialisation runs on the program's first thread: the interface
// thread when no application object exists.
const std::thread::id gFirstThread = std::this_thread::get_id();

} // namespace

bool IsInterfaceThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == gFirstThread;
}

EngineHooks SetEngineHooks(EngineHooks hooks) {
  EngineHooks previous = installedHooks();
  installedHooks() = std::move(hooks);
  return previous;
}

void ProcessEngineEvents() {
  if (!IsInterfaceThread()) return;
  if (installedHooks().processEvents) installedHooks().processEvents();
}

namespace {
thread_local int serialDepth = 0;
} // namespace

SerialEngineScope::SerialEngineScope() { ++serialDepth; }
SerialEngineScope::~SerialEngineScope() { --serialDepth; }

int EngineThreadCount() {
  if (serialDepth > 0) return 1;
  int count = installedHooks().idealThreadCount ? installedHooks().idealThreadCount() : QThread::idealThreadCount();
  return count > 0 ? count : 1;
}

bool EngineOptionKeyDown() { return installedHooks().optionKeyDown && installedHooks().optionKeyDown(); }

bool EngineShiftKeyDown() { return installedHooks().shiftKeyDown && installedHooks().shiftKeyDown(); }

void WaitProcessingEvents(const std::function<bool()>& finished) {
  if (!IsInterfaceThread()) {
    while (!finished()) QThread::msleep(2);
    return;
  }
  while (!finished()) {
    if (gProgressDialog) gProgressDialog->refresh();
    ProcessEngineEvents();
    if (!finished()) QThread::msleep(5);
  }
  if (gProgressDialog) gProgressDialog->refresh();
}

ProgressDisplayMaker SetProgressDisplayMaker(ProgressDisplayMaker maker) {
  ProgressDisplayMaker previous = installedMaker();
  installedMaker() = std::move(maker);
  return previous;
}

TProgressIndicator* MakeProgressDisplay(const QString& title, const QString& message, QWidget* parent) {
  const auto& make = installedMaker();
  return make ? make(title, message, parent) : nullptr;
}

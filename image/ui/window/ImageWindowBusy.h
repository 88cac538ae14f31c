#pragma once
// Marks an image window busy while a command works on its image across
// event passes (the progress window of a loop over a stack, the
// alignment's passes, a wait for the part threads): the window takes no
// command and shows its menus off (TImageWindow::IsBusy), so nothing
// resizes or replaces the images the work holds, and it counts as used by
// a running calculation (CalculationRunning(window)), named as the work
// under way ("Align Stack on \"series\""). Scopes nest; a null window marks
// nothing. The commands that make one are refused while another work runs
// (RefuseSecondWork).

#include <QPointer>
#include <QString>

#include <optional>

#include "core/progress/RunningCalculations.h"
#include "image/ui/window/TImageWindow.h"

class ImageWindowBusy {
public:
  explicit ImageWindowBusy(TImageWindow* window, const QString& work = QStringLiteral("the work")) : mWindow(window) {
    if (!window) return;
    ++window->busyCounter();
    mScope.emplace(window, QStringLiteral("%1 on \"%2\"").arg(work, window->windowTitle().remove(QStringLiteral("[*]"))));
  }
  ~ImageWindowBusy() {
    if (mWindow) --mWindow->busyCounter();
  }
  ImageWindowBusy(const ImageWindowBusy&) = delete;
  ImageWindowBusy& operator=(const ImageWindowBusy&) = delete;

private:
  QPointer<TImageWindow> mWindow;
  std::optional<CalculationScope> mScope;
};

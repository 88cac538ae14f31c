#pragma once
// Marks an image window busy while a command works on its image across
// event passes (the progress window of a loop over a stack, the
// alignment's passes, a wait for the part threads): the window takes no
// command and shows its menus off (TImageWindow::IsBusy), so nothing
// resizes or replaces the images the work holds, and it counts as used by
// a running calculation (CalculationRunning(window)), named as the work
// under way ("Align Stack on \"series\""). The commands that make one are
// refused while another work runs (RefuseSecondWork). The scope says
// whether its work can be stopped: a close of the window stops work that
// can, after the save question, and waits for the end of work that cannot
// (Align Stack, the loops over a stack), asking only then. Scopes nest; a
// null window marks nothing.

#include <QPointer>
#include <QString>

#include <optional>

#include "core/progress/RunningCalculations.h"
#include "image/ui/window/TImageWindow.h"

class ImageWindowBusy {
public:
  enum Stop { kTakesAStop, kTakesNoStop };
  ImageWindowBusy(TImageWindow* window, Stop stop, const QString& work) : mWindow(window), mStop(stop) {
    if (!window) return;
    ++window->busyCounter();
    if (stop == kTakesNoStop) ++window->busyWithoutStopCounter();
    mScope.emplace(window, QStringLiteral("%1 on \"%2\"").arg(work, window->TitleWithoutMark()), stop == kTakesAStop);
  }
  ~ImageWindowBusy() {
    if (!mWindow) return;
    --mWindow->busyCounter();
    if (mStop == kTakesNoStop) --mWindow->busyWithoutStopCounter();
  }
  ImageWindowBusy(const ImageWindowBusy&) = delete;
  ImageWindowBusy& operator=(const ImageWindowBusy&) = delete;

private:
  QPointer<TImageWindow> mWindow;
  Stop mStop;
  std::optional<CalculationScope> mScope;
};

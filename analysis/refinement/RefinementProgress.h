#pragma once
// What every refinement run shows in its progress window, whatever it
// refines: the title, the running and stopped states, the status, the
// temperature, the energy and the live graph of the cost, the experimental
// and calculated images, the log and movie file names and the window as a
// picture for the movie. The structure and the microscope-parameter runs
// add their own entries.
//
// A window's life token expires when the window is destroyed; the run holds
// the window through a ProgressWindowLink, which asks the token before
// every call.

#include <QImage>
#include <QString>

#include <memory>

class QFile;
class TImage;

class RefinementProgress {
public:
  RefinementProgress() : mLife(std::make_shared<const int>(0)) {}
  virtual ~RefinementProgress() = default;
  RefinementProgress(const RefinementProgress&) = delete;
  RefinementProgress& operator=(const RefinementProgress&) = delete;

  // Expires when the window is destroyed.
  std::weak_ptr<const int> lifeToken() const { return mLife; }

  virtual void setWindowTitle(const QString& title) = 0;
  virtual void setRunning() = 0;
  virtual void setStatus(const QString& text) = 0;
  virtual void postTemperature(const QString& text) = 0;
  virtual void setEnergy(const QString& text) = 0;
  // Point n of the live graph of the cost.
  virtual void postChiSquare(int n, double value) = 0;
  virtual void setExperimentalImage(std::shared_ptr<TImage> image) = 0;
  virtual void setCalculatedImage(std::shared_ptr<TImage> image) = 0;
  virtual void updateCalculatedImage() = 0;
  // Full paths; the window shows the file names.
  virtual void setLogFileName(const QString& path) = 0;
  virtual void setMovieFileName(const QString& path) = 0;
  virtual void setStopped() = 0;
  // The window as a picture: the next frame of the run's movie.
  virtual QImage grabFrame() = 0;

private:
  std::shared_ptr<const int> mLife;
};

// A run's progress window as long as it exists.
template <class Window>
class ProgressWindowLink {
public:
  void attach(Window* window) {
    mWindow = window;
    mLife = window ? window->lifeToken() : std::weak_ptr<const int>();
  }
  // A window was opened for the run (whether or not it still exists).
  bool opened() const { return mWindow != nullptr; }
  Window* get() const { return mWindow && !mLife.expired() ? mWindow : nullptr; }

private:
  Window* mWindow = nullptr;
  std::weak_ptr<const int> mLife;
};

// The run's log file at path, begun with its header line. A file that
// cannot be made or written is reported, closed and false returned: the
// refinement goes on without it.
bool OpenRefinementLog(QFile& log, const QString& path, const char* header);

#pragma once
// The iso-surface windows. TImage3DSurfaceDisplayWindow ("3D Surface
// Thresholding Display") is the interactive one: its own copy of a volume
// (or of a stack as a volume) in a TImage3DSurfaceWidget, and a dock on the
// right with the iso value (slider in whole percent of the value range, and
// a field), opacity, sampling step, complex mode, log scale, colour scheme,
// surface and window colours, axes and "Generate Iso-Surface".
// TIsoSurfaceWindow is a plain window around a GL_Widget made from
// arguments. T3DSurfaceWindow ("3D Surface of ...") shows a GL_Widget that
// asks for its threshold percentage and step.

#include <QColor>
#include <QString>
#include <memory>

#include "gui/TWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class TColorButton;
class TImage3D;
class TImageStack;
class TImage3DSurfaceWidget;
class GL_Widget;

class TImage3DSurfaceDisplayWindow : public TWindow {
  Q_OBJECT

public:
  explicit TImage3DSurfaceDisplayWindow(TImage3D* volume, QWidget* parent = nullptr);
  explicit TImage3DSurfaceDisplayWindow(TImageStack* stack, QWidget* parent = nullptr);
  ~TImage3DSurfaceDisplayWindow() override;

  // The step in the sampling field. A step that is not a whole number of
  // at least 1 is refused with a message; the field then shows the step
  // used before, which is returned.
  int samplingInterval();
  float currentIsoValue() const { return mIsoValueFloat; }
  double isoValue() const { return mIsoValue; }
  double rangeMinimum() const { return mMinimum; }
  double rangeMaximum() const { return mMaximum; }
  TImage3DSurfaceWidget* surfaceWidget() const { return mSurface; }
  TImage3D* volume() const { return mVolume.get(); }
  template <class T> T* control(const char* name) const { return findChild<T*>(name); }
  // The GL widget's current frame.
  QImage qImage();

  void SetupMenuCallBacks() override { TWindow::SetupMenuCallBacks(); }
  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  void doCommandPrint() override;
  void doCommandSaveScreen() override;

public Q_SLOTS:
  void on_actionFileMenuAboutToShow() override;
  void generateIsoSurface();
  void colorChanged(QColor color);
  void windowColorChanged(QColor color);
  void setIsoSurfaceValueSlider(int value);
  void useFixedColorSpectrum(bool state);
  void PR1();
  void PR2();
  void PG1();
  void PG2();
  void BL1();
  void BL2();
  void setLogScale(int enabled);
  void setComplexDisplayMode(int val);
  void sliderValueChanged(int value);
  void setIsoSurfaceValue(float value);
  void isoSurfaceValueEdited(QString string);
  void setOpacity(int value);

private:
  void build(const QString& title);
  QWidget* buildDock();
  void setUp();
  void readRange();
  void showIsoValue();
  void showRange();
  int percentOf(double value) const;

  std::unique_ptr<TImage3D> mVolume;
  TImage3DSurfaceWidget* mSurface = nullptr;
  QLineEdit* mIsoField = nullptr;
  QSlider* mIsoSlider = nullptr;
  QSlider* mOpacitySlider = nullptr;
  TColorButton* mColourButton = nullptr;
  double mMinimum = 0, mMaximum = 0;       // the range shown (log scale: of ln(v + 1))
  double mLinearMinimum = 0, mLinearMaximum = 0;
  double mSliderPercent = 25;
  double mIsoValue = 0;
  float mIsoValueFloat = 0;
  float mTypedPercent = 0;
  int mStep = 4;
  int mComplexMode = 0;
  int mOpacity = 100;
  bool mFixedSpectrum = false;
};

class TIsoSurfaceWindow : public TWindow {
  Q_OBJECT

public:
  TIsoSurfaceWindow(TImage3D* volume, float isoValue, bool singleColour, float opacity, QWidget* parent = nullptr);
  ~TIsoSurfaceWindow() override;
  GL_Widget* view() const { return mView; }
  // The window frees the volume it shows when it closes (a caller's volume
  // given to the constructor stays the caller's otherwise).
  void takeVolume(TImage3D* volume);

private:
  GL_Widget* mView = nullptr;
  std::unique_ptr<TImage3D> mOwnedVolume;
};

// A shown TIsoSurfaceWindow of the volume in the spectrum colours.
TIsoSurfaceWindow* CreateIsoSurface(TImage3D* volume, float isoValue, float opacity);

class T3DSurfaceWindow : public TWindow {
  Q_OBJECT

public:
  explicit T3DSurfaceWindow(TImage3D* volume);
  explicit T3DSurfaceWindow(TImageStack* stack);
  ~T3DSurfaceWindow() override;

  GL_Widget* view() const { return mView; }
  TImage3D* volume() const { return mVolume; }
  QImage qImage();

  bool GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) override;
  void on_actionFileMenuAboutToShow() override;

public Q_SLOTS:
  void doCommandSaveScreen() override;
  void PT1();
  void PR1();
  void PR2();
  void PG1();
  void PG2();
  void PJ1();
  void PJ2();
  void BL1();
  void BL2();

private:
  void build(const QString& name);
  TImage3D* mVolume = nullptr;
  GL_Widget* mView = nullptr;
};

// Installs the openers of the stack and volume menus and of the image
// window's threshold view.
// Also opens the plain iso-surface windows of scripts (SurfaceViewHooks.h).
void InstallIsoSurfaceWindows();

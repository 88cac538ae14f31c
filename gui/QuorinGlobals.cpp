#include "gui/QuorinGlobals.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QPalette>
#include <QStyleFactory>

TWindowApplication* gTheApp = nullptr;
TLogWindow* gLogWindow = nullptr;

QWidget* gToolWindow = nullptr;
QWidget* gControlWindow = nullptr;
int gTitleBarHeight = 24;
QWidget* gInfoWindow = nullptr;
QWidget* gImageControlWindow = nullptr;
QWidget* gDisplayWindow = nullptr;
QWidget* gCurrentFrontImageWindow = nullptr;

bool gIsQuitting = false;
bool gShowingOpenFileDialog = false;
std::atomic<bool> gIsExiting{false};

bool gShiftKeyDown = false;
bool gOptionKeyDown = false;
bool gControlKeyDown = false;
bool gSpaceKeyDown = false;
bool gCommandKeyDown = false;

quint64 gPhysicalAmountOfRAM = 0;
qint32 gIdealThreadCount = 0;
qint32 gCPU_ByteOrder = 0;

qint32 gOurVersionNumberMajor = 0;
qint32 gOurVersionNumberMinor = 0;
qint32 gOurVersionNumberIncremental = 0;

bool gDarkMode = false;

void SetShiftKeyDown(bool down) { gShiftKeyDown = down; }
void SetOptionKeyDown(bool down) { gOptionKeyDown = down; }
void ResyncModifierKeyFlags() {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  gShiftKeyDown = held.testFlag(Qt::ShiftModifier);
  gOptionKeyDown = held.testFlag(Qt::AltModifier);
  gCommandKeyDown = held.testFlag(Qt::ControlModifier);
  gControlKeyDown = held.testFlag(Qt::MetaModifier);
  gSpaceKeyDown = false;
}
bool ShiftKeyDown() { return gShiftKeyDown; }
bool OptionKeyDown() { return gOptionKeyDown; }
bool ControlKeyDown() { return gControlKeyDown; }
bool SpaceKeyDown() { return gSpaceKeyDown; }
bool CommandKeyDown() { return gCommandKeyDown; }

// On Linux the resource folder on disk is "share/quorin" beside the
// executable (the build puts the CIF dictionaries there).
QString getResourcesPath() { return QCoreApplication::applicationDirPath() + "/share/quorin/"; }

void setWindowsDarkTheme() {
  if (gDarkMode) return;
  gDarkMode = true;
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  const QColor dark(53, 53, 53);
  const QColor blue(42, 130, 218);
  QPalette palette;
  palette.setColor(QPalette::Window, dark);
  palette.setColor(QPalette::AlternateBase, dark);
  palette.setColor(QPalette::Button, dark);
  palette.setColor(QPalette::WindowText, Qt::white);
  palette.setColor(QPalette::ToolTipText, Qt::white);
  palette.setColor(QPalette::Text, Qt::white);
  palette.setColor(QPalette::ButtonText, Qt::white);
  palette.setColor(QPalette::Base, QColor(25, 25, 25));
  palette.setColor(QPalette::ToolTipBase, blue);
  palette.setColor(QPalette::Link, blue);
  palette.setColor(QPalette::Highlight, blue);
  palette.setColor(QPalette::HighlightedText, Qt::black);
  palette.setColor(QPalette::Active, QPalette::Button, QColor(128, 128, 128).darker(200));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
  palette.setColor(QPalette::Disabled, QPalette::Light, dark);
  QApplication::setPalette(palette);
  qApp->setStyleSheet("QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid white; }");
}

void setWindowsLightTheme() {
  if (!gDarkMode) return;
  gDarkMode = false;
  qApp->setStyleSheet(QString());
}

bool windowsDarkThemeAvailable() {
  const QOperatingSystemVersion os = QOperatingSystemVersion::current();
  return (os.majorVersion() == 10 && os.microVersion() > 17762) || os.majorVersion() > 10;
}

bool windowsIsInDarkTheme() { return gDarkMode; }

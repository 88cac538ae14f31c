#include "app/Startup.h"
#include "app/RawImportDialog.h"

#include "core/Platform.h"
#include "core/numeric/Messages.h"
#include "core/progress/EngineHooks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QSurfaceFormat>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "app/CommandDispatch.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptWindows.h"
#include "gui/ScriptProgressBar.h"
#include "core/files/ScriptFolder.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "gui/MaskOptionWindows.h"
#include "gui/SaveFileDialog.h"
#include "app/StartupSteps.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "gui/TLogWindow.h"
#include "app/TQuorinApplication.h"
#include "gui/TToolWindow.h"
#include "core/numeric/FFTWPlanContext.h"
#include "display/plot/GraphFont.h"
#include "core/numeric/Random.h"
#include "image/ElectronDose.h"
#include "image/TImage.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/ui/dialogs/THDFFileInspectorWindow.h"
#include "image/ui/dialogs/TPeakFindDialog.h"
#include "image/formats/ImageDispatch.h"
#include "image/hdf5/HDFProbe.h"

int InitQuorinResources();

namespace {

void LogThreadStorageMessage(const QString& text) {
  qDebug().noquote() << "QThreadStorage message during normal operation from thread:"
                     << reinterpret_cast<void*>(QThread::currentThreadId()) << text;
  qDebug().noquote() << "--- Stack trace ---";
  void* frames[64];
  const int count = backtrace(frames, 64);
  if (char** symbols = backtrace_symbols(frames, count)) {
    for (int i = 0; i < count; ++i) qDebug().noquote() << symbols[i];
    std::free(symbols);
  }
  qDebug().noquote() << "-------------------";
}

} // namespace

void customHandler(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.contains("QThreadStorage")) {
    if (gIsExiting) return;
    // The trace goes out through this handler again, as plain debug lines.
    static thread_local bool tracing = false;
    if (!tracing) {
      tracing = true;
      LogThreadStorageMessage(text);
      tracing = false;
    }
  }
  QTextStream err(stderr);
  err << text << '\n';
  err.flush();
}

QStringList CommandLineFiles(const QStringList& arguments) {
  QStringList files;
  for (const QString& argument : arguments)
    if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-'))) files << argument;
  return files;
}

void StartApplication(TQuorinApplication& app, const QStringList& arguments) {
  // The floating windows (tool palette, control window, info panel,
  // image-control panel) are made here, in that order, each without parent.
  // Without a control window maker the info panel stacks under the tool
  // palette.
  (new TToolWindow())->show();
  RecordStartupStep("tool palette");
  if (ControlWindowMaker maker = InstalledControlWindowMaker()) {
    if (QWidget* control = maker()) control->show();
    RecordStartupStep("control window");
  }
  (new TInfoWindow())->show();
  RecordStartupStep("info panel");
  (new TImageControlWindow())->show();
  RecordStartupStep("image-control panel");
  // The panel forgets an image that is being destroyed.
  gNotifyImageRemoved = NotifyImageRemoved;

  // Saving images asks through the image file dialogs; the folder of the
  // last image read becomes the current folder of scripts and dialogs.
  InstallImageFileDialogs();
  // Text exports ask for their file through the save-file dialog.
  InstallSaveFileDialog();
  // Raw files are described by the user in the raw-import dialog.
  InstallRawImportDialog();
  // HDF5, EMD and MAT-files open in the HDF5 inspector window.
  InstallHDFInspector();
  // A double click on a mask, its context menu and Edit Mask... open the
  // mask's option window.
  InstallMaskOptionWindows();
  // Find Peaks asks for its criteria in the peak-finding dialog.
  InstallPeakFindDialogs();
  SetImageFolderHook([](const QString& folder) { gTheScriptFilePath = folder; });
  // The help statement writes into the log window; the script's progress
  // bar closes at the end of every run.
  ScriptWindowHooks scriptHooks = GetScriptWindowHooks();
  scriptHooks.openLogWindow = [] { OpenLogWindow(); };
  scriptHooks.closeScriptProgressBar = closeprogresswindow;
  SetScriptWindowHooks(scriptHooks);
  // Scripts run menu commands by their codes.
  ScriptApplicationHooks applicationHooks = GetScriptApplicationHooks();
  applicationHooks.handleCommand = HandleQuorinCommand;
  SetScriptApplicationHooks(applicationHooks);
  // The script statement end quits the usual way once the run is over: every
  // window is asked about its modified document and may refuse.
  SetScriptQuitRequest([] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });
  // Shift asks the electron-dose simulation for the exact sampler, Option for
  // a run without threads.
  SetDoseModifierKeyQueries(ShiftKeyDown, OptionKeyDown);

  OpenLogWindow();
  RecordStartupStep("log window");

  // With several simulation windows, no structure display window exists at
  // start: every structure document opens in a window of its own.
  gDisplayWindow = nullptr;

  QObject::connect(&app, &TQuorinApplication::fileopen, gLogWindow, &TLogWindow::openFinderFile);
  RecordStartupStep("file-open events");

  // Options the application object did not take are no files: they are
  // named in the log and otherwise left alone.
  for (const QString& argument : arguments)
    if (argument.startsWith(QLatin1Char('-'))) Report(QStringLiteral("Unknown option %1 ignored\n").arg(argument));
  const QStringList files = CommandLineFiles(arguments);
  if (!files.isEmpty()) {
    for (const QString& file : files) gLogWindow->loadFile(file);
    if (gDisplayWindow) gDisplayWindow->show();
    if (gCurrentFrontImageWindow) gCurrentFrontImageWindow->show();
    RecordStartupStep("command-line file");
  }

  InitializeRandomNumberGenerator();
  RecordStartupStep("random numbers");

  QLoggingCategory::setFilterRules("qt.qpa.fonts=false");
  RecordStartupStep("logging rules");

  // Plans measured in earlier runs make the first transforms of those sizes fast
  // (read now rather than at the first plan).
  ImportSavedFFTWWisdom();
  RecordStartupStep("FFT wisdom");
}

int RunQuorin(int argc, char** argv) {
  // The probe mode examines an HDF5 file for the program that started it
  // and ends; it starts nothing else (no display, no windows).
  if (argc == 3 && std::strcmp(argv[1], kHDFProbeArgument) == 0) return RunHDFProbe(QString::fromLocal8Bit(argv[2]));

  InitQuorinResources();
  RecordStartupStep("resources");

  // The crystal and 3-D views draw with fixed-function OpenGL and GLU
  // quadrics, which need a compatibility profile.
  QSurfaceFormat format;
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  QSurfaceFormat::setDefaultFormat(format);
  RecordStartupStep("surface format");

  qInstallMessageHandler(customHandler);
  RecordStartupStep("message handler");

  HoldAllocatorArenasWithinAddressSpace();
  RecordStartupStep("allocator arenas");

  int result = 0;
  {
    TQuorinApplication app(argc, argv);
    gTheApp = &app;
    // Messages and reports go to message boxes and the log window from here
    // on; the sink is a child of the application object and goes with it.
    new GuiMessageSink(&app);
    RecordStartupStep("message sink");
    // Graph, lattice and pattern texts ask for "monaco", which most systems
    // lack: the fixed-pitch font of the system stands in for it.
    SubstituteMonacoFont();
    // HDF5, EMD and MAT-files are examined first by this program in its probe mode.
    SetHDFProbeCommand(QCoreApplication::applicationFilePath());
    // The application object has taken its own options out of argv.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    StartApplication(app, arguments);

    result = app.exec();

    // No worker may outlive the application object, nor may the release
    // thread's pending work (a file's cache still to be written); none may
    // run into the destruction of the statics.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    QThreadPool::globalInstance()->waitForDone(-1);
    EndEngineThreads();
  }
  return result;
}

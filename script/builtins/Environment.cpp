// The environment builtins: processor threads, allocated memory, network
// addresses, pi, the script folder, the end of a script and the base name
// of a path. The script folder is the program's own: it moves with
// SetDirectory and is stored as "scripting/opendirectory", while the
// process's working directory never changes.

#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QSettings>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "core/files/ScriptFolder.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"

namespace environmentBuiltins {

constexpr const char* kCouldNotSetDirectory =
    "Could not set directory! A complete path such as /User/username must be used";

// Makes folder (absolute, or relative to the script folder) the script
// folder and stores it; false when there is no such folder.
bool moveScriptFolder(const QString& folder) {
  const QString path = QDir::isAbsolutePath(folder) ? folder : QDir(gTheScriptFilePath).filePath(folder);
  if (folder.isEmpty() || !QFileInfo(path).isDir()) return false;
  gTheScriptFilePath = QDir::isAbsolutePath(folder) ? folder : QDir::cleanPath(path);
  QSettings().setValue(QStringLiteral("scripting/opendirectory"), gTheScriptFilePath);
  return true;
}

}  // namespace environmentBuiltins

int call_GetNumberOfCores() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  ret_value.SetInt(QThread::idealThreadCount());
  return 1;
}

int call_pi() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  ret_value.SetNumber(float(2.0 * std::asin(1.0)));
  return 1;
}

int call_allocatedArrayMemory() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  ret_value.SetNumber(float(TArray::sizeOfAllocatedArrays.load()));
  return 1;
}

int call_allocatedImageMemory() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  ret_value.SetNumber(float(TImage::sizeOfAllocatedImages.load()));
  return 1;
}

int call_getmacaddress() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  for (const QNetworkInterface& network : QNetworkInterface::allInterfaces())
    Report(QStringLiteral("Network Interface name: ") + network.name() + QStringLiteral("  MAC address: ") +
           network.hardwareAddress() + QStringLiteral("\n"));
  return 0;
}

int call_getdirectory() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  ret_value.SetString(gTheScriptFilePath.toUtf8().constData());
  return 1;
}

int call_setdirectory() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (gTheScriptFilePath.isEmpty())
    gTheScriptFilePath = QSettings().value(QStringLiteral("simulation/opendirectory")).toString();
  if (n > 0) {
    if (n != 1) ScriptExecutionError("Wrong number of arguments to SetDirectory");
    if (args[0].type != STRING) ScriptExecutionError("Directory path must be a string");
    const char* text = args[0].GetText();
    if (!environmentBuiltins::moveScriptFolder(QString::fromUtf8(text ? text : "")))
      ScriptExecutionError(environmentBuiltins::kCouldNotSetDirectory);
    return 0;
  }
  const auto& choose = GetScriptApplicationHooks().chooseFolder;
  const QString chosen = choose ? choose(QStringLiteral("Choose Working Directory"), gTheScriptFilePath) : QString();
  if (!chosen.isEmpty()) {
    if (!environmentBuiltins::moveScriptFolder(chosen)) ScriptExecutionError(environmentBuiltins::kCouldNotSetDirectory);
  } else if (QFileInfo(gTheScriptFilePath).isDir()) {
    // A cancel stores the folder the script keeps.
    QSettings().setValue(QStringLiteral("scripting/opendirectory"), gTheScriptFilePath);
  }
  return 0;
}

int call_exit() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n == 1 && args[0].IsNumber()) {
    char line[256];
    std::snprintf(line, sizeof line, "\n ----- Script exited with exit code %.0f -----\n", double(args[0].GetNumber()));
    Report(line);
  } else if (n == 1 && args[0].type == STRING) {
    const char* text = args[0].GetText();
    Report(text ? text : "");
  }
  ExitScript();
}

int call_PathExtractBaseName() {
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  if (n != 1 || args[0].type != STRING) return 0;
  const char* text = args[0].GetText();
  std::string name = text ? text : "";
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  ret_value.SetString(name.c_str());
  return 1;
}

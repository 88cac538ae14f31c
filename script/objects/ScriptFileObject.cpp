// The File class of scripts: create, open, read and write a text file. A
// name holding "/" is a path; any other name is a file of the running
// script's folder. Names and lines of any length are handled whole. Create
// names the file; writing needs it opened first, reading opens it itself.

#include <cstring>
#include <string>
#include <unordered_map>

#include "core/files/TFile.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/messaging/FourCharCode.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/ImageBuiltins.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/MemberFunctions.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/objects/MemberTable.h"

namespace scriptFileObject {

using namespace scriptMemberTable;

const TMemberRow gFileFunctions[] = {
    {"create", Code("CRET"), "\tvoid Create(String filename)\tGives the File a new file of that name (not yet opened)"},
    {"createxyzfile", Code("cxyz"),
     "\tvoid CreateXYZFile(String filename)\tGives the File a new .xyz structure file; without a name the "
     "save dialog asks"},
    {"open", Code("OPEN"),
     "\tvoid Open()\tOpens the file for reading; Open(mode) in a mode (0 read, 1 write),\n\t\t\tOpen(name) or "
     "Open(name, mode) a file by its name"},
    {"read", Code("READ"), "\tvoid Read(String string)\tReturns the whole file as a string"},
    {"readline", Code("RDLN"),
     "\tbool ReadLine(String string)\tReads the next line into the string; 0 at the end of the file"},
    {"write", Code("WRIT"), "\tvoid Write(String string)\tWrites the string without a line end"},
    {"writeline", Code("WRLN"), "\tvoid WriteLine(String string)\tWrites the string and a line end"},
    {"close", Code("CLOS"), "\tvoid Close()\tCloses the file"},
    {nullptr, 0, nullptr},
};

[[noreturn]] void CannotOpen(const TFile& file) {
  const std::string text = "The file '" + file.FilePath().toUtf8().toStdString() + "' cannot be opened";
  ScriptExecutionError(text.c_str());
}

[[noreturn]] void NoFileName(const TVariable& object) {
  const std::string text = std::string("The File ") + object.name + " has no file name";
  ScriptExecutionError(text.c_str());
}

// A write on a file that is not open for writing (created but not yet
// opened, opened for reading, or closed) ends the run instead of vanishing.
// Reads open the file themselves; one that cannot (no file, or a file that
// cannot be opened) ends the run as a failed open does.
void RequireOpenForWriting(const TFile& file, const TVariable& object) {
  if (!file.HasFile()) NoFileName(object);
  const char* state = !file.IsOpen() ? "' is not open" : !file.IsWritable() ? "' is not open for writing" : nullptr;
  if (!state) return;
  const std::string text = "The file '" + file.FilePath().toUtf8().toStdString() + state;
  ScriptExecutionError(text.c_str());
}

const char* TextArgument(TVariable& argument, int n, const char* message) {
  if (n != 1 || argument.type != STRING) ScriptExecutionError(message);
  return argument.GetText() ? argument.GetText() : "";
}

void Create(TFile& file, TVariable* args, int n, TVariable* result) {
  if (n != 1) ScriptExecutionError("Argument to Create is not a filename");
  if (args[0].type != STRING) ScriptExecutionError("Argument to Create must be a string");
  file.create(imageBuiltins::ScriptFilePath(args[0].GetText()));
  result->SetNumber(1.0f);
}

void CreateXYZFile(TFile& file, const TVariable& object, TVariable* args, int n, TVariable* result) {
  if (n == 0) {
    const std::string proposal = std::string(object.name) + ".xyz";
    QString path;
    if (ChooseSaveFile("Save File as", proposal.c_str(), path, FourCharCode("STRC"))) file.create(path);
    result->SetNumber(0.0f);
    return;
  }
  if (n > 1) ScriptExecutionError("Argument to Create is either none or a filename");
  if (args[0].type != STRING) ScriptExecutionError("Argument to CreateXYZFile must be a string");
  std::string name = args[0].GetText() ? args[0].GetText() : "";
  if (name.find("xyz") == std::string::npos) name += ".xyz";
  file.create(imageBuiltins::ScriptFilePath(name.c_str()));
  result->SetNumber(1.0f);
}

void Open(TFile& file, const TVariable& object, TVariable* args, int n, TVariable* result) {
  if (n > 2) ScriptExecutionError("Wrong number of arguments to member function 'open'");
  if (n == 0 || (n == 1 && args[0].IsNumber())) {
    if (!file.HasFile()) NoFileName(object);
    const int mode = n == 0 ? kReadOnly : ScriptTruncate(args[0].GetNumber());
    if (!file.open(FileOpenMode(mode))) CannotOpen(file);
  } else if (n == 1) {
    if (args[0].type != STRING)
      ScriptExecutionError("First Argument is not a file name or a file open mode (kReadOnly=0,kWriteOnly=1");
    if (!file.open(imageBuiltins::ScriptFilePath(args[0].GetText()), kReadOnly)) CannotOpen(file);
  } else {
    if (args[0].type != STRING) ScriptExecutionError("First Argument is not a string");
    // Opening for reading first: a file that does not exist is refused.
    if (!file.open(imageBuiltins::ScriptFilePath(args[0].GetText()), kReadOnly)) CannotOpen(file);
    if (!args[1].IsNumber()) ScriptExecutionError("Second Argument is not a file open mode (kReadOnly=0,kWriteOnly=1");
    if (!file.open(FileOpenMode(ScriptTruncate(args[1].GetNumber())))) CannotOpen(file);
  }
  result->SetNumber(1.0f);
}

void ReadLine(TFile& file, const TVariable& object, TVariable* args, int n, TVariable* result) {
  TextArgument(args[0], n, "Argument to ReadLine must be a string");
  if (!file.HasFile()) NoFileName(object);
  QByteArray line;
  if (!file.readLine(line)) {
    if (!file.IsOpen()) CannotOpen(file);
    result->SetNumber(0.0f);  // the end of the file
    return;
  }
  // The variable the argument names; a computed string has none to fill.
  if (TVariable* target = std::strcmp(args[0].name, "arg") != 0 ? find_var(args[0].name) : nullptr)
    target->SetString(line.constData());
  result->SetNumber(1.0f);
}

// A write that does not reach the file (a full disk) ends the run, naming
// the file once; the reason is in the log. A script that went on would
// write every later line into nothing.
void Write(TFile& file, TVariable* args, int n, TVariable* result, bool lineEnd) {
  std::string text = TextArgument(args[0], n, lineEnd ? "Argument to WriteLine must be a string"
                                                      : "Argument to Write must be a string");
  if (lineEnd) text += '\n';
  if (file.write(text.data(), int64_t(text.size())) != int64_t(text.size())) {
    const std::string message = "The file '" + file.FilePath().toUtf8().toStdString() + "' cannot be written";
    ScriptExecutionError(message.c_str());
  }
  result->SetNumber(1.0f);
}

}  // namespace scriptFileObject

using namespace scriptFileObject;

void ReportFileMemberFunctions() { ReportMemberRows("Available File Member Functions:\n\n", gFileFunctions); }

void call_FileMemberFunction(TVariable* object, const char* member, TVariable* result) {
  const std::string name = LowerCased(member);
  TVariable args[kMaxBuiltinArguments];
  const int n = GetFunctionParameters(args);
  result->DeAllocate();
  static const std::unordered_map<std::string, int> map = NameMap(gFileFunctions);
  const auto it = map.find(name);
  if (it == map.end()) {
    const std::string text = name + " is not a member function of class File";
    ScriptExecutionError(text.c_str());
  }
  TFile& file = *object->File();
  const uint32_t code = gFileFunctions[it->second].code;
  if (code == Code("WRIT") || code == Code("WRLN")) RequireOpenForWriting(file, *object);
  switch (code) {
    case Code("CRET"): Create(file, args, n, result); break;
    case Code("cxyz"): CreateXYZFile(file, *object, args, n, result); break;
    case Code("OPEN"): Open(file, *object, args, n, result); break;
    case Code("READ"): {
      if (!file.HasFile()) NoFileName(*object);
      QByteArray contents;
      bool opened = false;
      if (!file.readFile(contents, opened) && !opened) CannotOpen(file);
      result->SetString(contents.constData());
      break;
    }
    case Code("RDLN"): ReadLine(file, *object, args, n, result); break;
    case Code("WRIT"): Write(file, args, n, result, false); break;
    case Code("WRLN"): Write(file, args, n, result, true); break;
    case Code("CLOS"): file.close(); break;
    default: break;
  }
  ret_value.DeAllocate();
}

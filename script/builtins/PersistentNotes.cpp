// Persistent notes: numbers, complex numbers and rectangles a script keeps
// from one run and one session to the next under a keyword (case matters),
// in a settings group of their own so that no keyword reaches a setting of
// the application; and the script's progress bar.

#include <QPointF>
#include <QRect>
#include <QSettings>
#include <QString>

#include <cstdint>

#include "core/numeric/Messages.h"
#include "script/builtins/Arguments.h"
#include "script/builtins/Handlers.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptApplication.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/ScriptWindows.h"

namespace persistentNotes {

// The store of the notes: the application's settings, in the group
// "scriptnotes".
class NoteStore {
public:
  NoteStore() { mSettings.beginGroup(QStringLiteral("scriptnotes")); }
  QSettings& settings() { return mSettings; }

private:
  QSettings mSettings;
};

// The keyword of a STRING argument; false for any other value.
bool keyword(const TVariable& argument, QString& key) {
  if (argument.type != STRING) return false;
  const char* text = argument.GetText();
  key = QString::fromUtf8(text ? text : "");
  return true;
}

// Writes number into the variable, whatever it held before.
void becomeNumber(TVariable* variable, float number) {
  const uint8_t undeclared = variable->undeclared;
  variable->DeAllocate();
  variable->SetNumber(number);
  variable->undeclared = undeclared;
}

// Looks the keyword up; false, after the log line, when there is no note.
bool findNote(QSettings& settings, const QString& key) {
  if (settings.contains(key)) {
    ret_value.SetInt(1);
    return true;
  }
  Report(QStringLiteral("The Persistent Notes do not contain the keyword '") + key +
         QStringLiteral("' Remember the keyword is Case Sensitive on macOS\n"));
  ret_value.SetInt(0);
  return false;
}

int rectCoordinate(const TVariable& value) {
  return value.IsNumber() ? CheckedScriptInt(value.GetNumber(), "The note's rectangle") : 0;
}

}  // namespace persistentNotes

int call_SetPersistentNumberNote() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  QString key;
  if (!persistentNotes::keyword(args[0], key)) return 0;
  const double value = args[1].GetNumber();
  persistentNotes::NoteStore().settings().setValue(key, value);
  return 0;
}

int call_GetPersistentNumberNote() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TVariable* value = OutputVariable(args[1], "GetPersistentNumberNote");
  QString key;
  if (!persistentNotes::keyword(args[0], key)) return 0;
  persistentNotes::NoteStore store;
  if (persistentNotes::findNote(store.settings(), key))
    persistentNotes::becomeNumber(value, float(store.settings().value(key).toDouble()));
  return 1;
}

int call_SetPersistentComplexNumberNote() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  QString key;
  if (!persistentNotes::keyword(args[0], key)) return 0;
  if (args[1].type != CMPLX) ThrowScriptMessage("Variable is not a complex number");
  const Cmplx z = args[1].GetComplex();
  persistentNotes::NoteStore().settings().setValue(key, QPointF(z.re, z.im));
  return 0;
}

int call_GetPersistentComplexNumberNote() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 2) return 0;
  TVariable* value = OutputVariable(args[1], "GetPersistentComplexNumberNote");
  QString key;
  if (!persistentNotes::keyword(args[0], key)) return 0;
  persistentNotes::NoteStore store;
  if (persistentNotes::findNote(store.settings(), key)) {
    const QPointF p = store.settings().value(key).toPointF();
    const uint8_t undeclared = value->undeclared;
    if (value->type != CMPLX) value->DeAllocate();
    value->SetComplex(Cmplx{float(p.x()), float(p.y())});
    value->undeclared = undeclared;
  }
  return 1;
}

int call_SetPersistentRectNote() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 5) return 0;
  QString key;
  if (!persistentNotes::keyword(args[0], key)) return 0;
  const int top = persistentNotes::rectCoordinate(args[1]);
  const int left = persistentNotes::rectCoordinate(args[2]);
  const int bottom = persistentNotes::rectCoordinate(args[3]);
  const int right = persistentNotes::rectCoordinate(args[4]);
  persistentNotes::NoteStore().settings().setValue(key, QRect(QPoint(left, top), QPoint(right, bottom)));
  return 0;
}

int call_GetPersistentRectNote() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 5) return 0;
  TVariable* edges[4];
  for (int i = 0; i < 4; ++i) edges[i] = OutputVariable(args[i + 1], "GetPersistentRectNote");
  QString key;
  if (!persistentNotes::keyword(args[0], key)) return 0;
  persistentNotes::NoteStore store;
  if (persistentNotes::findNote(store.settings(), key)) {
    const QRect r = store.settings().value(key).toRect();
    const int values[4] = {r.top(), r.left(), r.bottom(), r.right()};
    for (int i = 0; i < 4; ++i) persistentNotes::becomeNumber(edges[i], float(values[i]));
  }
  return 1;
}

int call_OpenAndSetProgressWindow() {
  TVariable args[kMaxBuiltinArguments];
  if (GetFunctionParameters(args) != 3) return 0;
  const char* title = args[0].type == STRING ? args[0].GetText() : nullptr;
  const auto& show = GetScriptApplicationHooks().showProgressBar;
  if (show) show(title ? title : "");
  return 0;
}

int call_CloseProgressWindow() {
  TVariable args[kMaxBuiltinArguments];
  GetFunctionParameters(args);
  const auto& close = GetScriptWindowHooks().closeScriptProgressBar;
  if (close) close();
  return 0;
}

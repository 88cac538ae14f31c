#include "script/interpreter/ScriptErrors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <thread>

#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/progress/RunningCalculations.h"
#include "script/interpreter/InterpreterState.h"

namespace scriptErrorText {

const char* const kSyntaxMessages[19] = {"syntax error",
                                         "unbalanced parentheses",
                                         "no expression present",
                                         "equals sign expected",
                                         "not a variable",
                                         "parameter error",
                                         "semicolon expected",
                                         "unbalanced braces",
                                         "function undefined",
                                         "type specifier expected",
                                         "too many nested function calls",
                                         "return without call",
                                         "parentheses expected",
                                         "comma expected",
                                         "while expected",
                                         "closing quote expected",
                                         "not a string",
                                         "too many local variables",
                                         "end of file encountered"};

// The error position: the interpreter's position, or the character before
// it when it stands on a line feed.
long ErrorPosition() {
  if (!gScript || gScript->text.empty()) return 0;
  const long size = long(gScript->text.size());
  long p = std::clamp(gScript->prog, 0L, size - 1);
  if (gScript->text[size_t(p)] == '\n' && p > 0) --p;
  return p;
}

}  // namespace scriptErrorText

using namespace scriptErrorText;

const char* SyntaxErrorText(long n) { return n >= 0 && n < 19 ? kSyntaxMessages[n] : kSyntaxMessages[0]; }

int LineOfPosition(long position) {
  if (!gScript) return 0;
  std::vector<long>& starts = gScript->lineStarts;
  if (starts.empty()) {
    starts.push_back(0);
    const std::string& text = gScript->text;
    for (long i = 0; i < long(text.size()) && i < gScript->p_end && text[size_t(i)]; ++i)
      if (text[size_t(i)] == '\n') starts.push_back(i + 1);
  }
  if (position <= 0) return 0;
  const auto it = std::upper_bound(starts.begin(), starts.end(), position);
  return int(it - starts.begin()) - 1;
}

int currentLine() {
  if (!gScript) return 0;
  // The wrapped text has "main() {" as its line 0, so the index of a line is
  // the editor's number; a text used as it is counts from 1.
  return LineOfPosition(ErrorPosition()) + (gScript->wrappedInMain ? 0 : 1);
}

void currentLineString(char* buffer) {
  buffer[0] = 0;
  if (!gScript || gScript->text.empty()) return;
  const long e = ErrorPosition();
  long s = e;
  while (s > 0 && gScript->text[size_t(s - 1)] != '\n') --s;
  if (e - s + 1 > 255) s = e - 254;
  long n = 0;
  for (long i = s; i <= e && n < 255; ++i) {
    const char c = gScript->text[size_t(i)];
    if (!c) break;
    buffer[n++] = c;
  }
  buffer[n] = 0;
}

namespace scriptErrorText {

// The source excerpt of a report: from the line feed before the error's
// line (or the start of the text) through the error position.
std::string Excerpt() {
  std::string report;
  if (!gScript || gScript->text.empty()) return report;
  long e = ErrorPosition();
  while (e > 0 && gScript->text[size_t(e)] == '\n') --e;
  // Back to the line feed before the line (which starts the excerpt on a new
  // line), the start of the text, or 255 characters.
  long s = e;
  while (s > 0 && e - s < 254 && gScript->text[size_t(s - 1)] != '\n') --s;
  if (s > 0 && gScript->text[size_t(s - 1)] == '\n' && e - s < 254) --s;
  for (long i = s; i <= e; ++i) {
    const char c = gScript->text[size_t(i)];
    if (!c) break;
    report += c;
  }
  return report;
}

// A thrown text names its line when it begins "Line <number>:".
bool NamesItsLine(const std::string& text) {
  if (text.compare(0, 5, "Line ") != 0) return false;
  size_t i = 5;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  return i > 5 && i < text.size() && text[i] == ':';
}

}  // namespace scriptErrorText

std::string ComposeScriptErrorReport(const char* heading) {
  char head[256];
  std::snprintf(head, sizeof head, "%s in line %d ", heading, currentLine());
  return head + Excerpt();
}

std::string ComposeThrownMessageReport(const std::string& text) {
  if (NamesItsLine(text)) return text;
  char line[64];
  std::snprintf(line, sizeof line, " in line %d ", currentLine());
  return text + line + Excerpt();
}

namespace scriptErrorText {

std::string& ScriptNameForErrors() {
  static std::string name = "script";
  return name;
}

}  // namespace scriptErrorText

namespace scriptErrorText {

void ReportInLog(const QString& text) {
  ReportOnItsOwnLine(QString::fromStdString(ScriptNameForErrors()) + ": " + text.trimmed() + "\n");
}

}  // namespace scriptErrorText

namespace scriptErrorText {

// Whether a report of this file is putting its box, which it logged itself.
thread_local bool gBoxLogged = false;

void PutLoggedBox(const QString& text) {
  gBoxLogged = true;
  PutMessage(text);
  gBoxLogged = false;
}

}  // namespace scriptErrorText

void PutScriptUsersMessage(const QString& text) { PutLoggedBox(text); }

void ReportRunEndingError(const std::string& report) {
  const QString text = QString::fromLatin1(report.c_str());
  ReportInLog(text);
  PutLoggedBox(text);
}

void ReportThrownMessage(const std::string& text) {
  ReportInLog(QString::fromLatin1(ComposeThrownMessageReport(text).c_str()));
  PutLoggedBox(QString::fromLatin1(text.c_str()));
}

namespace scriptErrorText {

// The thread of the run whose boxes go to the log.
std::atomic<std::thread::id> gRunThread;

void LogBoxOfRun(const QString& text) {
  if (gBoxLogged || std::this_thread::get_id() != gRunThread.load() || HandlingTheUsersEvents()) return;
  ReportInLog(text.trimmed() + QString::fromLatin1(ComposeThrownMessageReport(std::string()).c_str()));
}

}  // namespace scriptErrorText

TRunBoxesInLog::TRunBoxesInLog() {
  gRunThread = std::this_thread::get_id();
  SetMessageObserver(LogBoxOfRun);
}

TRunBoxesInLog::~TRunBoxesInLog() {
  SetMessageObserver(nullptr);
  gRunThread = std::thread::id();
}

std::string CutToScriptStringLength(std::string text) {
  if (text.size() <= kMaxScriptStringLength) return text;
  if (gScript && !gScript->stringCutNoted) {
    gScript->stringCutNoted = true;
    ReportInLog(QString::fromLatin1(
        ComposeThrownMessageReport("A string longer than 255 characters is cut to its first 255").c_str()));
  }
  text.resize(kMaxScriptStringLength);
  return text;
}

void SetScriptNameForErrors(const std::string& name) { ScriptNameForErrors() = name.empty() ? "script" : name; }
const std::string& ScriptNameOfRuns() { return ScriptNameForErrors(); }

void sntx_err(long n) {
  ReportRunEndingError(ComposeScriptErrorReport(SyntaxErrorText(n)));
  throw ScriptAbort{};
}

void ScriptExecutionError(const char* message) {
  if (ScriptStopped()) EndRunOnItsStop();
  if (message && *message) {
    char heading[256];
    std::snprintf(heading, sizeof heading, "Error: %s", message);
    ReportRunEndingError(ComposeScriptErrorReport(heading));
  }
  throw ScriptAbort{};
}

void ImageDoesNotExist(const char* name, bool volume) {
  char message[160];
  std::snprintf(message, sizeof message, volume ? "The Image3D %.64s does not exist" : "The Image %.64s does not exist",
                name);
  ScriptExecutionError(message);
}

void ExitScript() { throw ScriptAbort{}; }

void EndRunOnItsStop() {
  RequestScriptStop();
  gAbort = false;
  ExitScript();
}

void ThrowScriptMessage(const char* text) { throw ScriptThrownMessage{text ? text : ""}; }

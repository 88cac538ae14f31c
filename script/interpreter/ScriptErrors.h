#pragma once
// Script errors and line reporting. A syntax or execution error shows one
// message box naming the error and the line, quotes the source up to the
// point where the error was noticed, and ends the run: it unwinds as a
// ScriptAbort, which only the execution driver catches (a script's try
// statement does not). Values and builtins that meet a value of the wrong
// kind throw their text as a ScriptThrownMessage instead: a script try
// catches it, otherwise the driver shows it and ends the run normally.
//
// Line numbers are the editor's: line 1 is the first line of the script
// text, also when the driver wrapped it into a function main.

#include <string>

// Ends the run; the message (if any) has been shown already.
struct ScriptAbort {};

// A message thrown as text.
struct ScriptThrownMessage {
  std::string text;
};

// The break and continue signals of loops ("break", "continue").
struct ScriptLoopSignal {
  bool isBreak = true;
  const char* text() const { return isBreak ? "break" : "continue"; }
};

// The statement `end`: the run ends normally and the application is asked
// to quit.
struct ScriptEndRequest {};

// The name under which the log reports the errors of the next runs (the
// script window's title; "script" until one is set). Every error that ends a
// run goes to the log too, "<name>: " before the report, so that it stays
// after its message box is closed.
void SetScriptNameForErrors(const std::string& name);
const std::string& ScriptNameOfRuns();

// Reports syntax error n (0 to 18) and ends the run.
[[noreturn]] void sntx_err(long n);
// Reports "Error: <message>" and ends the run; an empty message ends it
// without a message. A run that was stopped meanwhile (a builtin whose work
// the stop ended gives nothing) ends as its stop ends it, with no error.
[[noreturn]] void ScriptExecutionError(const char* message);
// Brackets after an image (or volume) variable that holds nothing, to read
// or to write: "The Image <name> does not exist" ("The Image3D" for a
// volume), and the run ends.
[[noreturn]] void ImageDoesNotExist(const char* name, bool volume);
// Ends the run at once without a message.
[[noreturn]] void ExitScript();
// Ends the running script on its stop: "Aborting Script..." once, and the
// stop, the run's own, taken back.
[[noreturn]] void EndRunOnItsStop();
// Throws the text as a thrown message.
[[noreturn]] void ThrowScriptMessage(const char* text);

// The longest string a script value holds when it is built by `+` or
// written by Print and Result.
inline constexpr size_t kMaxScriptStringLength = 255;
// The text cut at kMaxScriptStringLength characters. The first cut of a run
// says so in the log, with the line and its source: the run goes on, and
// the rest of the text is lost.
std::string CutToScriptStringLength(std::string text);

// The message texts of the syntax errors.
const char* SyntaxErrorText(long n);

// The editor line of the error position (the interpreter's position, or the
// character before it when that is a line feed).
int currentLine();
// The text of the current line from its start up to and including the
// character at the position, at most 255 characters, into a buffer of 256.
void currentLineString(char* buffer);
// 0-based index of the line holding a position of the program text.
int LineOfPosition(long position);
// The report text of an error: heading, line number and source excerpt.
std::string ComposeScriptErrorReport(const char* heading);
// The report of a thrown text that ends the run: the text as it stands
// when it names its line ("Line 3: ..."), else the text followed by the
// line number and the source excerpt.
std::string ComposeThrownMessageReport(const std::string& text);

// The one road of every error that ends a run: the report in one message
// box, and in the log after the script's name and ": ", on a line of its
// own that ends with a line feed.
void ReportRunEndingError(const std::string& report);
// A thrown text that ends the run: the message box shows the text as it was
// thrown; the log line carries it with its line and excerpt
// (ComposeThrownMessageReport).
void ReportThrownMessage(const std::string& text);

// The script's own message (OkDialog, ErrorDialog): a box for the user,
// which is no error of the run and goes to no log line.
void PutScriptUsersMessage(const QString& text);

// While it lives (the driver holds one for each run), every other box the
// run's thread shows (a singular matrix, a refused calculation, a missing
// image) goes to the log too, after the script's name and ": ", with the
// line and source where it came, on a line of its own: a saved log of a
// batch says why its run stopped whichever step ended it. The reports above
// write their own line once. A box from the user's events handed out by the
// run (another window's command) is none of the run's.
class TRunBoxesInLog {
public:
  TRunBoxesInLog();
  ~TRunBoxesInLog();
  TRunBoxesInLog(const TRunBoxesInLog&) = delete;
  TRunBoxesInLog& operator=(const TRunBoxesInLog&) = delete;
};

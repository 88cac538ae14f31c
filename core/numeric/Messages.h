#pragma once
// The message sink of the whole system: PutMessage for what the user must see,
// Report for lines of the log, WriteStatus for short status lines.
// Engine code calls these free functions; the application installs a sink that
// shows message boxes and the log window, tests install one that records.

#include <QString>

class MessageSink {
public:
  virtual ~MessageSink() = default;
  // A message the user must read (a message box in the application).
  virtual void putMessage(const QString& text) = 0;
  // Text appended to the log as it stands (callers end lines with "\n").
  virtual void report(const QString& text) = 0;
};

// Installs the sink used by every message function; null restores the
// default sink, which writes to stderr. Returns the sink that was installed.
// Sinks are called from whichever thread reports, so they must be thread-safe.
MessageSink* SetMessageSink(MessageSink* sink);
MessageSink* GetMessageSink();

void PutMessage(const char* text);
void PutMessage(const QString& text);
// How many messages were put since the program started: a caller that
// compares it before and after a step knows whether the step gave the user
// its own reason, and adds no second message box for the same failure.
unsigned long long MessagesPut();
// A function told of every message before the sink shows it (null: none);
// returns the one it replaces. The script driver logs a run's boxes so.
using MessageObserver = void (*)(const QString& text);
MessageObserver SetMessageObserver(MessageObserver observer);
void Report(const char* text);
void Report(const QString& text);
// Report, with a line end before the text when the text reported last left
// its line open: for lines that must stand on their own (error lines).
void ReportOnItsOwnLine(const QString& text);
// Writes at most 255 characters of text followed by a newline through
// ReportOnItsOwnLine: a status line stands on a line of its own in the log.
int WriteStatus(const char* text);

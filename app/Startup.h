#pragma once
// The program entry, split so that tests can run the start-up steps on an
// application object they made themselves.

#include <QStringList>
#include <QtGlobal>

class QWidget;
class TQuorinApplication;

// The handler of the platform's log messages: each message goes to standard
// error as its bare text and a line feed. Thread-storage messages while the
// program exits are dropped.
void customHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// The steps of main between making the application object (and installing
// the message sink) and running the event loop: the floating windows, the log window, the
// platform's file-open events, the files named on the command line and the
// logging rules. arguments are the command-line arguments after the program
// name; every file among them is opened, in order.
void StartApplication(TQuorinApplication& app, const QStringList& arguments);

// The arguments that name files: all but those starting with a dash
// (options, which are never opened as files), in their order.
QStringList CommandLineFiles(const QStringList& arguments);

// Everything main does; returns the event loop's result.
int RunQuorin(int argc, char** argv);

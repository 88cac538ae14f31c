#pragma once
// The application's forms of PutMessage, Report and WriteStatus: messages in
// a modal message box (one put from the user's events in the middle of a
// work stays open beside the work, which goes on), reports appended to the
// log window. Any thread may
// report: calls from worker threads are handed to the interface thread and
// return at once (a worker never waits for the interface, which may itself be
// waiting for the workers).

#include <QMessageBox>
#include <QObject>
#include <QString>

#include "core/numeric/Messages.h"

class QWidget;

class GuiMessageSink final : public QObject, public MessageSink {
  Q_OBJECT

public:
  // Installs itself as the message sink; the destructor puts back the sink
  // that was installed before. Lives on the interface thread.
  explicit GuiMessageSink(QObject* parent = nullptr);
  ~GuiMessageSink() override;

  void putMessage(const QString& text) override;
  void report(const QString& text) override;

private:
  void showMessageBox(const QString& text);
  void appendToLog(const QString& text);

  MessageSink* mPrevious;
};

// A box of a message, a refusal or an error (OK its only button): modal at
// rest; put from the user's events in the middle of a work, where a modal
// box's loop would hold the work until its OK, it stays open beside the
// work, which goes on. Every such box of the program is shown so.
void ShowMessageBox(QMessageBox& box);
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
// The platform's alert sound.
void Beep();
// The cursor of a tool of the tool palette, on one widget or on every open
// image window.
class QCursor;
QCursor CursorForTool(int tool);
void SetCursor(QWidget* widget, int tool);
void SetCursor(int tool);
// True while any mouse button is held.
bool isMouseDown();
// 0x4949 ("II"): the processor is little-endian.
int cpuByteOrder();
// Puts a picture on the system clipboard.
class QImage;
void AddImageToClipBoard(const QImage& image);
// The number of open crystal windows.
int numberOfOpenCrystalWindows();

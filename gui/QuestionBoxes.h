#pragma once
// The question boxes scripts, long calculations and windows ask the user
// with: each builds its dialog (QuestionDialogs.h), titles
// it "Message", runs it modally, deletes it and returns true exactly when it
// was accepted; Escape or closing the window answers false. Texts are UTF-8
// character strings (null counts as empty); the parent may be null.
// Interface thread only.
//
// The application's own OkCancelDialog and YesNoDialog with the question
// alone (gui/PromptDialogs.h) are a different dialog and stay as they are.

class QWidget;

bool OkayCancelDialog(const char* message, QWidget* parent);
bool TwoButtonDialog(const char* message, const char* acceptCaption, const char* rejectCaption, QWidget* parent);
bool YesNoDialog(const char* message, QWidget* parent);
bool ContinueCancelDialog(const char* message, QWidget* parent);
// The reject button reads "Stop".
bool ContinueStopDialog(const char* message, QWidget* parent);

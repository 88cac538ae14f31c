#pragma once
// Helpers of the structure display window tests: fixtures, the installed
// display, windows opened on a structure file, and closing every display
// window a test left open.

#include <QString>

#include <functional>

class TDisplayWindow;

// The absolute path of a fixture of this folder.
QString DisplayFixture(const QString& name);
// Installs the display window once per program.
void EnsureStructureDisplayInstalled();
// Opens the structure file in a new display window (null when it gives no
// document).
TDisplayWindow* OpenInDisplayWindow(const QString& path);
// Closes and deletes every display window without questions.
void CloseAllDisplayWindows();
// Runs `answer` on the next modal dialog or message box once it is shown.
void AnswerNextModal(std::function<void(class QWidget*)> answer);
// Number of objects in the window's display list.
int ShownObjectCount(TDisplayWindow* window);

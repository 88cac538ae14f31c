#pragma once
// Helpers of the structure display window tests: fixtures, the installed
// display, windows opened on a structure file, and closing every display
// window a test left open.

#include <QDialogButtonBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/ui/window/ImageWindows.h"

class TDisplayWindow;
class TImage;
class QTemporaryDir;
class QWidget;

namespace display_test {

// A four-character command or type code, spelled short.
constexpr unsigned int C(const char (&code)[5]) { return FourCharCode(code); }

}  // namespace display_test

// The absolute path of a fixture of this folder.
QString DisplayFixture(const QString& name);
// Installs the display window once per program.
void EnsureStructureDisplayInstalled();
// Opens the structure file in a new display window (null when it gives no
// document).
TDisplayWindow* OpenInDisplayWindow(const QString& path);
// Copies Si001.at into the folder, opens it in a display window and sets its
// specimen to the thicknesses 10.86, 16.29 and 21.72 Å through the specimen
// dialog: a run long enough to give commands in or to be stopped in. Null
// (after a failed expectation) when it cannot.
TDisplayWindow* OpenSi001ForARun(const QTemporaryDir& folder);
// Closes and deletes every display window without questions.
void CloseAllDisplayWindows();
// Runs Full Calculation from the Calculate menu with the window in front, as
// the user does (a failed expectation when the item is off).
void RunFullCalculation(TDisplayWindow* window);
// Runs `answer` on the next modal dialog or message box once it is shown.
void AnswerNextModal(std::function<void(class QWidget*)> answer);
// Number of objects in the window's display list.
int ShownObjectCount(TDisplayWindow* window);
// The records of the result file (".mout", ".iout") flipped top to bottom
// as the window shows them, read independently by numpy into the folder;
// empty when numpy is missing.
std::vector<float> NumpyFlippedRecords(const QString& resultFile, const QTemporaryDir& dir);
// Checks every section of the shown stack, stepped through as the user pages
// it, against the records from `first` on.
void ExpectSectionsEqualRecords(TImage* section, const std::vector<float>& records, int first);
// The names of the images in the window's display list, from the back.
QStringList ShownImageNames(TDisplayWindow* window);
// Selects the dialog's line edit of that object name and types the text
// into it.
void TypeIntoField(QWidget* dialog, const char* name, const QString& text);
// Clicks the button of the dialog's "buttonBox".
void PressDialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which);
// With QUORIN_SCREENSHOT_DIR naming a folder, saves a picture of the widget
// there under the file name given (suffix included).
void SaveScreenshotFile(QWidget* widget, const QString& fileName);
// As SaveScreenshotFile, after creating the folder and letting pending
// events draw the widget.
void KeepPicture(QWidget* window, const char* name);

// The program's image windows for one test: the raster images' window maker
// is put back after it, so that the tests after it show their images as
// before (the clipboard's Paste makes no window of its own then).
class ImageWindowsInstalled {
public:
  ImageWindowsInstalled() : mPrevious(GetImageWindowMaker(kDisplayRaster)) { InstallImageWindows(); }
  ~ImageWindowsInstalled() { RegisterImageWindowMaker(kDisplayRaster, mPrevious); }
  ImageWindowsInstalled(const ImageWindowsInstalled&) = delete;
  ImageWindowsInstalled& operator=(const ImageWindowsInstalled&) = delete;

private:
  ImageWindowMaker mPrevious;
};

#pragma once
// Images and windows for the image-window tests: images filled with their
// pixel index, windows opened the way TImage::Display opens them, a fixed
// 1440 x 900 screen, and screenshots to $QUORIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include <map>
#include <string>
#include <vector>

class QWidget;
class TImage;
class TImageWindow;

// The application object and the image windows' registrations.
void PrepareImageWindowTest();
// A float image whose pixel (x, y) holds y * width + x, named as given.
TImage* IndexImage(int width, int height, const char* name = "test");
// A complex image with pixel (x, y) = (x, y).
TImage* ComplexIndexImage(int width, int height, const char* name = "wave");
// The visible top-level windows of one class.
template <class Window>
std::vector<Window*> VisibleTopLevel() {
  std::vector<Window*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<Window*>(w); window && window->isVisible()) found.push_back(window);
  return found;
}
// The first visible image window whose title contains the text, or null.
TImageWindow* ImageWindowTitled(const QString& part);
class TArray;
// A weak phase object of two Gaussian columns (0.5 and 0.8 rad, at
// (20, 30) and (44, 34)) on a complex array of 64 x 64 or more.
void FillTwoColumnPhaseObject(TArray& wave);
// Shows the image through TImage::Display and returns its window.
TImageWindow* DisplayInWindow(TImage* image);
// Closes every image window left open, unmodified, and runs the deletions.
void CloseAllImageWindows();
// A test with the image windows and the graph windows registered (for the
// plot display types and line traces); afterwards every graph and image
// window is gone, the registrations withdrawn and no window in front.
class GraphWindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};
class TSelection;
// A rectangular selection of the window's image (x, y, width, height in pixels).
TSelection* RectSelection(TImageWindow* window, double x, double y, double width, double height);
// Lets deferred deletions and posted events run.
void FlushEvents();
void SaveWindowScreenshot(QWidget& widget, const char* name);
// Runs the script; the number variables alive when main ended, by name.
std::map<std::string, float> RunScriptForNumbers(const std::string& text);
// Runs each script and expects exactly one message box that begins with
// its text.
struct ScriptMessageCase {
  const char* script;
  const char* message;
};
void ExpectOneScriptMessage(const std::vector<ScriptMessageCase>& cases);
// The raw import dialog's answer for a headerless file of float pixels,
// side x side, in host byte order; true (Continue).
struct RawImageFileRecord;
bool DescribeFloatRaw(RawImageFileRecord& record, int side);

#include "tests/image/ui/window/ImageWindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cmath>
#include <complex>
#include <vector>

#include "core/numeric/TArray.h"
#include "display/ui/GraphWindows.h"
#include "display/ui/TGraphWindow.h"
#include "gui/MaskOptionWindows.h"
#include "gui/QuorinGlobals.h"
#include "image/ImageWindowHooks.h"
#include "image/LineTraceGraph.h"
#include "image/TImage.h"
#include "image/TSelection.h"
#include "image/formats/RawReaders.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "script/interpreter/ScriptRunObserver.h"
#include "script/values/TVariable.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

TImage* IndexImage(int width, int height, const char* name) {
  std::vector<float> values(size_t(width) * height);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(i);
  auto* image = new TImage(width, height, values.data(), 90.0f, FloatData);
  image->SetName(name);
  return image;
}

TImage* ComplexIndexImage(int width, int height, const char* name) {
  std::vector<float> values(size_t(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      values[2 * (size_t(y) * width + x)] = float(x);
      values[2 * (size_t(y) * width + x) + 1] = float(y);
    }
  auto* image = new TImage(width, height, values.data(), 90.0f, ComplexFloatData);
  image->SetName(name);
  return image;
}

TImageWindow* ImageWindowTitled(const QString& part) {
  for (TImageWindow* window : VisibleTopLevel<TImageWindow>())
    if (window->windowTitle().contains(part)) return window;
  return nullptr;
}

void FillTwoColumnPhaseObject(TArray& wave) {
  const int w = wave.Width(), h = wave.Height();
  auto* z = reinterpret_cast<std::complex<float>*>(wave.ComplexData());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double a = std::exp(-((x - 20) * (x - 20) + (y - 30) * (y - 30)) / 8.0);
      const double b = std::exp(-((x - 44) * (x - 44) + (y - 34) * (y - 34)) / 8.0);
      z[size_t(y) * w + x] = std::polar(1.0f, float(0.5 * a + 0.8 * b));
    }
}

TImageWindow* DisplayInWindow(TImage* image) {
  image->Display(nullptr, nullptr);
  return qobject_cast<TImageWindow*>(image->GetWindow());
}

void FlushEvents() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CloseAllImageWindows() {
  for (TImageWindow* window : ImageWindows()) {
    window->setModified(false);
    delete window;
  }
  FlushEvents();
}

void GraphWindowTest::SetUp() {
  PrepareImageWindowTest();
  InstallGraphWindows();
}

void GraphWindowTest::TearDown() {
  while (!TGraphWindow::qGraphWindowList.isEmpty()) delete TGraphWindow::qGraphWindowList.last();
  for (ImageDisplayMode mode : {kDisplayLinePlot, kDisplayArgandPlot, kDisplayComplexLinePlot, kDisplayPolarPlot})
    RegisterImageWindowMaker(mode, {});
  SetLineTraceGraphMaker(nullptr);
  CloseAllImageWindows();
  gFrontWindow = nullptr;
}

void SaveWindowScreenshot(QWidget& widget, const char* name) {
  const QByteArray dir = qgetenv("QUORIN_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  widget.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString(name) + ".png"));
}

void PrepareImageWindowTest() {
  TestApplication();
  // Images open in image windows, on a 1440 x 900 screen, in every test.
  static const bool installed = [] {
    InstallImageWindows();
    InstallMaskOptionWindows();
    SetScreenRectOverride(QRect(0, 0, 1440, 900));
    return true;
  }();
  (void)installed;
}

TSelection* RectSelection(TImageWindow* window, double x, double y, double width, double height) {
  FRect r(QRectF(x, y, width, height));
  return new TSelection(r, window, 90.0f);
}

std::map<std::string, float> RunScriptForNumbers(const std::string& text) {
  std::map<std::string, float> numbers;
  SetScriptRunObserver([&numbers](const std::vector<const TVariable*>& variables) {
    for (const TVariable* v : variables)
      if (v->IsNumber()) numbers[v->name] = v->GetNumber();
  });
  ExecuteScript(text.data(), long(text.size()));
  SetScriptRunObserver(nullptr);
  return numbers;
}

void ExpectOneScriptMessage(const std::vector<ScriptMessageCase>& cases) {
  for (const ScriptMessageCase& c : cases) {
    CapturingMessageSink sink;
    RunScriptForNumbers(c.script);
    ASSERT_EQ(sink.messages().size(), 1) << c.script << ": " << sink.messages().join("|").toStdString();
    EXPECT_TRUE(sink.messages()[0].startsWith(c.message)) << c.script << ": " << sink.messages()[0].toStdString();
  }
}

bool DescribeFloatRaw(RawImageFileRecord& r, int side) {
  r.imageWidth = r.imageHeight = side;
  r.dataType = FloatData;
  r.bytesPerPixel = 4;
  r.byteOffset = 0;
  r.swapBytes = false;
  return true;
}

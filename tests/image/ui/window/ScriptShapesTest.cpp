// Circles and rectangles drawn by scripts over real image windows
// (offscreen): the circle objects with their whole-number geometry and
// colour, and the rectangles as they render.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "core/drawing/AnnotationShapes.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "display/ui/TOval.h"
#include "gui/TWindow.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "script/interpreter/InterpreterState.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class ScriptShapesTest : public GraphWindowTest {
protected:
  TImageWindow* Window() {
    TImage* image = IndexImage(100, 100, "shapes");
    std::fill(image->GetArray()->data, image->GetArray()->data + 100 * 100, 0.0f);
    TImageWindow* window = DisplayInWindow(image);
    mTag = window ? window->GetWindowTag() : "";
    return window;
  }
  void Run(const std::string& text) { ExecuteScript(text.data(), long(text.size())); }

  template <typename T>
  std::vector<T*> Objects(TImageWindow* window) {
    std::vector<T*> found;
    TDisplayObjectList* list = window->GetDisplayList();
    for (int i = 0; list && list->GetListObject(i); ++i)
      if (auto* object = dynamic_cast<T*>(list->GetListObject(i))) found.push_back(object);
    return found;
  }

  std::string mTag;
  CapturingMessageSink mSink;
};

TEST_F(ScriptShapesTest, CirclesBecomeOvalsOfWholeNumbersInTheirColour) {
  TImageWindow* window = Window();
  ASSERT_NE(window, nullptr);
  const std::vector<float> before(window->GetImage()->GetArray()->data,
                                  window->GetImage()->GetArray()->data + 100 * 100);
  Run("FrameCircle(" + mTag + ", 10.7, 20.2, 5.9);\nFillCircle(" + mTag + ", 50, 60, 8, 0, 0, 1);\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  const std::vector<TOval*> ovals = Objects<TOval>(window);
  ASSERT_EQ(ovals.size(), 2u);
  const TOval* framed = ovals[0]->mFilled ? ovals[1] : ovals[0];
  const TOval* filled = ovals[0]->mFilled ? ovals[0] : ovals[1];
  EXPECT_FALSE(framed->mFilled);
  EXPECT_EQ(framed->mCenterX, 10.0f);
  EXPECT_EQ(framed->mCenterY, 20.0f);
  EXPECT_EQ(framed->mRadius, 5.0f);
  EXPECT_EQ(framed->mAspect, 1.0f);
  EXPECT_EQ(framed->mColor.red, 1.0f);
  EXPECT_EQ(framed->mColor.blue, 0.0f);
  EXPECT_TRUE(filled->mFilled);
  EXPECT_EQ(filled->mColor.blue, 1.0f);
  EXPECT_EQ(filled->mColor.red, 0.0f);
  const float* after = window->GetImage()->GetArray()->data;
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after));
}

TEST_F(ScriptShapesTest, RectanglesAreDrawnOutlinedAndFilled) {
  TImageWindow* window = Window();
  ASSERT_NE(window, nullptr);
  Run("FillRect(" + mTag + ", 5, 5, 45, 45, 0, 0, 1);\nFrameRect(" + mTag + ", 55, 55, 95, 95, 0, 1, 0);\n");
  EXPECT_TRUE(mSink.messages().isEmpty()) << mSink.messages().join("|").toStdString();
  const std::vector<TAnnotationRect*> boxes = Objects<TAnnotationRect>(window);
  ASSERT_EQ(boxes.size(), 2u);
  FlushEvents();
  const QImage shot = window->grab().toImage();
  int blue = 0, green = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
      green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
    }
  // The filled square covers its area, the outline only its edges.
  EXPECT_GT(green, 100);
  EXPECT_GT(blue, 3 * green);
  SaveWindowScreenshot(*window, "script-rectangles");
}

}  // namespace

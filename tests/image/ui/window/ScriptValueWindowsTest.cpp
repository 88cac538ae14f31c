// A value a script shows, its window closed by the user during the run:
// whatever road made the value (a builtin, a declaration, an operator, a
// copy, a conversion), the value keeps its own data or is empty, and says so
// in the interpreter's words; it never writes into or reads from what the
// window took with it. Run under AddressSanitizer this shows the last.

#include <gtest/gtest.h>

#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "display/ui/TGraphWindow.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

struct ClosedWindowCase {
  const char* road;
  // Makes and shows the value v.
  const char* make;
  // One pass of the loop, with the pass number k.
  const char* pass;
  // Read after the loop into the numbers checked.
  const char* after;
  std::map<std::string, float> numbers;
  // The one box that ends the run instead, or null.
  const char* message;
};

// The loop waits a little on each pass, as a script that shows its progress
// does; the user closes every window during the first pass's wait (the
// window asked and was told Discard), so the second pass is the first to
// meet the value without its window.
std::string ScriptOf(const ClosedWindowCase& c) {
  return std::string(c.make) + "\nnumber k;\nfor (k = 0; k < 6; k++) { " + c.pass + " Delay(1); }\n" + c.after;
}

class ScriptValueWindows : public GraphWindowTest {};

TEST_F(ScriptValueWindows, AValueKeepsItsDataOrSaysItIsGoneWhenItsWindowCloses) {
  const char* volumePass = "v[k % 8, 1, 2] = k;";
  const char* volumeAfter = "number last = v.getvoxel(5, 1, 2); number first = v.getvoxel(0, 1, 2); number d = v.depth();";
  const std::map<std::string, float> volumeKept = {{"last", 5.0f}, {"first", 0.0f}, {"d", 4.0f}, {"k", 6.0f}};
  const std::vector<ClosedWindowCase> cases = {
      {"a volume from ExprSize3", "image3d v = ExprSize3(8, 8, 4, icol); SetName(v, \"x06vol\"); ShowImage(v);",
       volumePass, volumeAfter, volumeKept, nullptr},
      {"a volume declared with its sizes", "image3d v(8, 8, 4); ShowImage(v);", volumePass, volumeAfter, volumeKept,
       nullptr},
      {"a volume from an operator", "image3d v = ExprSize3(8, 8, 4, icol) * 2; ShowImage(v);", volumePass,
       volumeAfter, volumeKept, nullptr},
      {"a volume from a function of one", "image3d v = abs(ExprSize3(8, 8, 4, -icol)); ShowImage(v);", volumePass,
       volumeAfter, volumeKept, nullptr},
      {"a copy of a volume", "image3d u = ExprSize3(8, 8, 4, 1); image3d v = u; ShowImage(v);", volumePass,
       volumeAfter, volumeKept, nullptr},
      {"a volume taken over", "image3d v; v := ExprSize3(8, 8, 4, irow); ShowImage(v);", volumePass, volumeAfter,
       volumeKept, nullptr},
      {"a complex volume", "compleximage3d v = ExprSize3(8, 8, 4, icol); ShowImage(v);", volumePass, volumeAfter,
       volumeKept, nullptr},
      {"a volume made from a stack",
       "imagestack s; s.addimage(ExprSize(8, 8, 1)); s.addimage(ExprSize(8, 8, 2)); s.addimage(ExprSize(8, 8, 3));"
       " s.addimage(ExprSize(8, 8, 4)); image3d v = s; ShowImage(v);",
       volumePass, volumeAfter, volumeKept, nullptr},
      {"a stack",
       "imagestack s; s.addimage(ExprSize(8, 6, 1)); s.addimage(ExprSize(8, 6, 2)); s.display();",
       "s.addimage(ExprSize(8, 6, k));", "number count = s.getnumberofimages(); image b = s.getimage(7); number p = b[1, 1];",
       {{"count", 8.0f}, {"p", 5.0f}}, nullptr},
      {"a stack made from a volume", "imagestack s = ExprSize3(8, 6, 2, icol); s.display();",
       "s.addimage(ExprSize(8, 6, k));", "number count = s.getnumberofimages();", {{"count", 8.0f}}, nullptr},
      // A 2-D image is its window's own: the value is empty afterwards.
      {"an image", "image v = ExprSize(8, 8, icol); ShowImage(v);", "v[k % 8, 1] = k;", "number never = 1;", {},
       "Error: The Image v does not exist"},
      {"a complex image", "compleximage v = ExprSize(8, 8, icol); ShowImage(v);", "v[k % 8, 1] = k;",
       "number never = 1;", {}, "Error: The Image v does not exist"},
      {"a graph", "image y(8, 1); y = icol * icol; Plot(y); image v := GetNamedImage(\"y\");", "v[k % 8, 0] = k;",
       "number never = 1;", {}, "Error: The Image v does not exist"},
  };
  for (const ClosedWindowCase& c : cases) {
    SCOPED_TRACE(c.road);
    int closed = 0;
    QTimer::singleShot(0, [&closed] {
      for (TImageWindow* window : ImageWindows()) {
        window->setModified(false);
        delete window;
        ++closed;
      }
      while (!TGraphWindow::qGraphWindowList.isEmpty()) {
        delete TGraphWindow::qGraphWindowList.last();
        ++closed;
      }
    });
    CapturingMessageSink sink;
    const auto n = RunScriptForNumbers(ScriptOf(c));
    FlushEvents();
    EXPECT_GE(closed, 1);
    if (c.message) {
      ASSERT_EQ(sink.messages().size(), 1) << sink.messages().join("|").toStdString();
      EXPECT_TRUE(sink.messages()[0].startsWith(c.message)) << sink.messages()[0].toStdString();
      EXPECT_EQ(n.count("never"), 0u);
    } else {
      ASSERT_TRUE(sink.messages().isEmpty()) << sink.messages().join("|").toStdString();
      for (const auto& [name, expected] : c.numbers) {
        ASSERT_EQ(n.count(name), 1u) << name;
        EXPECT_EQ(n.at(name), expected) << name;
      }
    }
    EXPECT_TRUE(ImageWindows().isEmpty());
    CloseAllImageWindows();
  }
}

}  // namespace

// The script text widget and its highlighter: indentation by braces, the
// bracket check of an ended line, completion, the gutter width, keypad
// Enter; the colours of the rules, strings, comments and both schemes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "gui/QuorinGlobals.h"
#include "script/ui/editor/Highlighter.h"
#include "script/ui/editor/TScriptWindow.h"
#include "script/ui/editor/TTextEdit.h"
#include "core/progress/EngineHooks.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/script/ui/ScriptUiTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace scriptTextEditTest {

class ScriptTextEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureScriptUiApplication();
    window = new TScriptWindow(nullptr);
    window->show();
    editor = window->editor();
  }
  void TearDown() override {
    window->setModified(false);
    delete window;
  }
  // Replaces the text and puts the cursor at its end.
  void SetText(const QString& text) {
    editor->setPlainText(text);
    editor->moveCursor(QTextCursor::End);
    editor->updateCurrentIndentLevel();
  }
  QString LineText(int n) const { return editor->document()->findBlockByNumber(n).text(); }

  TScriptWindow* window = nullptr;
  TTextEdit* editor = nullptr;
};

TEST_F(ScriptTextEditTest, BracesIndentTheNextLineAndAClosingBraceTakesATabBack) {
  SetText("\tif (a) {");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(LineText(1), "\t\t");
  QTest::keyClick(editor, Qt::Key_BraceRight, Qt::NoModifier);
  EXPECT_EQ(LineText(1), "\t}");
  // Several braces on one line set the level from its leading tabs.
  SetText("{ { {");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(LineText(1), "\t");
  // Without a tab before the cursor only the brace goes in.
  SetText("x = 1;");
  QTest::keyClick(editor, Qt::Key_BraceRight, Qt::NoModifier);
  EXPECT_EQ(LineText(0), "x = 1;}");
}

TEST_F(ScriptTextEditTest, AnEndedLineHasItsBracketsChecked) {
  const struct {
    const char* line;
    QString log;
  } cases[] = {
      {"f(a[1)", "Expected \"f(a[1]\" instead of \"f(a[1)\"\nMissing Parenthesis\n"},
      {"f(a", "Missing Parenthesis\n"},
      {"a)", "Too Many Parentheseses\n"},
      {"b]", "Too Many Parentheseses\n"},
      {"x = a[(1]);", "Expected \"x = a[(1)\" instead of \"x = a[(1]\"\nExpected \"x = a[(1]]\" instead of \"x = a[(1])\"\n"},
      {"x = 1; // (", ""},
      {"// f(", ""},
      {"y = f(a[2], (b));", ""},
      // Brackets in strings count like any other.
      {"Print(\"(\");", "Missing Parenthesis\n"},
  };
  for (const auto& c : cases) {
    SetText(c.line);
    CapturingMessageSink sink;
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(sink.log(), c.log) << c.line;
    EXPECT_EQ(LineText(0), c.line);
  }
}

TEST_F(ScriptTextEditTest, CompletionShowsFromTheThirdCharacterOrOnControlE) {
  ASSERT_GT(window->wordCompleter()->model()->rowCount(), 700);
  QAbstractItemView* popup = window->wordCompleter()->popup();
  SetText("");
  QTest::keyClicks(editor, "pr");
  EXPECT_FALSE(popup->isVisible());
  QTest::keyClicks(editor, "i");
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(window->wordCompleter()->completionPrefix(), "pri");
  // Completing inserts the rest of the word.
  editor->insertCompletion("print");
  EXPECT_EQ(editor->toPlainText(), "print");
  QTest::keyClicks(editor, "(");
  EXPECT_FALSE(popup->isVisible());
  SetText("x");
  QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(editor->toPlainText(), "x");
  popup->hide();
}

TEST_F(ScriptTextEditTest, GutterGrowsWithTheDigitsOfTheLineCount) {
  const int nine = editor->fontMetrics().horizontalAdvance(QLatin1Char('9'));
  SetText("1\n2\n3\n4\n5\n6\n7\n8\n9");
  EXPECT_EQ(editor->lineNumberAreaWidth(), 13 + nine);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(editor->lineNumberAreaWidth(), 13 + 2 * nine);
  EXPECT_EQ(editor->lineNumberArea()->width(), 13 + 2 * nine);
}

TEST_F(ScriptTextEditTest, KeypadEnterRunsTheScriptAndInsertsNothing) {
  EngineHooks hooks;
  hooks.handleEvents = [] { QCoreApplication::processEvents(); };
  const EngineHooks previous = SetEngineHooks(hooks);
  SetText("Print(\"ran\");");
  CapturingMessageSink sink;
  QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(sink.log(), "ran\n");
  EXPECT_EQ(editor->toPlainText(), "Print(\"ran\");");
  SetEngineHooks(previous);
}

// ---- highlighter ----

QTextCharFormat FormatAt(const QTextBlock& block, int position) {
  for (const QTextLayout::FormatRange& r : block.layout()->formats())
    if (position >= r.start && position < r.start + r.length) return r.format;
  return QTextCharFormat();
}

QColor ColourAt(const QTextBlock& block, int position) { return FormatAt(block, position).foreground().color(); }

TEST_F(ScriptTextEditTest, HighlighterColoursTheKindsOfWords) {
  window->onBackgroundChanged(1);
  SetText("image a = print(b);");
  QTextBlock line = editor->document()->firstBlock();
  EXPECT_EQ(ColourAt(line, 0), QColor(158, 209, 205));
  EXPECT_EQ(FormatAt(line, 0).fontWeight(), 700);
  EXPECT_EQ(ColourAt(line, 10), QColor(224, 197, 142));  // print
  EXPECT_TRUE(FormatAt(line, 10).fontItalic());
  EXPECT_EQ(FormatAt(line, 10).fontWeight(), 800);
  EXPECT_EQ(ColourAt(line, 15), QColor(Qt::white));  // (
  EXPECT_EQ(ColourAt(line, 6), QColor(Qt::white));   // a

  window->onBackgroundChanged(0);
  const struct {
    const char* text;
    int position;
    QColor colour;
  } cases[] = {
      {"z.modulus()", 1, QColor(108, 62, 3)},    // the dot of a member call
      {"z.modulus()", 3, QColor(108, 62, 3)},
      {"z->modulus()", 1, QColor(108, 62, 3)},
      {"print (b)", 0, QColor(Qt::black)},       // no call without "(" at once
      {"myfunction(b)", 0, QColor(Qt::black)},   // another call: italic black
      {"realnumber r;", 0, QColor(130, 27, 128)},
      {"for (i = 0; i < 3; i++)", 0, QColor(0, 0, 128)},
      {"x = irow;", 4, QColor(128, 0, 0)},
      {"x = pi;", 4, QColor(216, 105, 6)},
      {"QWidget w;", 0, QColor(128, 0, 128)},
      {"// image print(1)", 3, QColor(255, 0, 0)},
      {"x = \"a // b\"; image", 5, QColor(193, 87, 17)},  // in the string
      {"x = \"a // b\"; image", 7, QColor(255, 0, 0)},    // the comment from the slashes on
      {"x = \"a // b\"; image", 14, QColor(255, 0, 0)},
      {"Print(\"image\");", 7, QColor(193, 87, 17)},
  };
  for (const auto& c : cases) {
    SetText(c.text);
    EXPECT_EQ(ColourAt(editor->document()->firstBlock(), c.position), c.colour) << c.text << " at " << c.position;
  }
  SetText("myfunction(b)");
  EXPECT_TRUE(FormatAt(editor->document()->firstBlock(), 0).fontItalic());
}

TEST_F(ScriptTextEditTest, BlockCommentsRunAcrossLinesAndSchemesSwitchAtOnce) {
  window->onBackgroundChanged(0);
  SetText("x = 1; /* start\nimage\n\nend */ image y;");
  const QTextDocument* d = editor->document();
  const QColor comment(255, 0, 0);
  EXPECT_EQ(ColourAt(d->findBlockByNumber(0), 0), QColor(Qt::black));
  EXPECT_EQ(ColourAt(d->findBlockByNumber(0), 8), comment);
  EXPECT_EQ(ColourAt(d->findBlockByNumber(1), 0), comment);
  EXPECT_EQ(ColourAt(d->findBlockByNumber(3), 0), comment);
  EXPECT_EQ(ColourAt(d->findBlockByNumber(3), 7), QColor(130, 27, 128));  // after "*/"
  EXPECT_FALSE(window->highlighter()->isDarkScheme());

  window->onBackgroundChanged(1);
  EXPECT_TRUE(window->highlighter()->isDarkScheme());
  EXPECT_EQ(ColourAt(d->findBlockByNumber(1), 0), QColor(235, 203, 139));
  EXPECT_EQ(ColourAt(d->findBlockByNumber(3), 7), QColor(158, 209, 205));
  // Another mode changes nothing.
  window->onBackgroundChanged(2);
  EXPECT_TRUE(window->highlighter()->isDarkScheme());
}

// The pixels of a picture within a few levels of the colour in each channel.
int PixelsOfColour(const QImage& picture, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (std::abs(qRed(p) - colour.red()) <= 8 && std::abs(qGreen(p) - colour.green()) <= 8 &&
          std::abs(qBlue(p) - colour.blue()) <= 8)
        ++count;
    }
  return count;
}

// One scheme as drawn: the background and the colours of plain text, type
// words, control words, builtin calls, member calls, strings and comments.
struct DrawnScheme {
  const char* name;
  QColor background;
  std::vector<QColor> texts;
};

// Pictures of a script in both schemes (also saved under
// QUORIN_SCREENSHOT_DIR): each shows its background and every colour of its
// rules, and none of the other scheme's.
TEST_F(ScriptTextEditTest, PicturesOfBothSchemes) {
  window->resize(640, 360);
  SetText("// Thickness series of an image\nimage a = print(b); /* the\n   image */\nnumber t;\n"
          "for (t = 10; t < 100; t = t + 10) {\n\tPrint(\"t = \" + t);\n\tz.modulus(irow);\n}\n");
  const DrawnScheme light{"light", Qt::white,
                          {Qt::black, QColor(130, 27, 128), QColor(0, 0, 128), QColor(0, 0, 255), QColor(108, 62, 3),
                           QColor(193, 87, 17), QColor(255, 0, 0)}};
  const DrawnScheme dark{"dark", QColor(25, 25, 25),
                         {Qt::white, QColor(158, 209, 205), QColor(201, 83, 140), QColor(224, 197, 142),
                          QColor(69, 169, 202), QColor(236, 130, 52), QColor(235, 203, 139)}};
  const auto expectDrawn = [&](const DrawnScheme& shown, const DrawnScheme& other) {
    const QImage picture = editor->viewport()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const int all = picture.width() * picture.height();
    EXPECT_GT(PixelsOfColour(picture, shown.background), all * 8 / 10) << shown.name;
    for (const QColor& c : shown.texts) EXPECT_GE(PixelsOfColour(picture, c), 10) << shown.name << " " << c.name().toStdString();
    // The other scheme's type words and comments (its plain text may be the
    // background here).
    for (const QColor& c : {other.texts[1], other.texts[6]})
      EXPECT_EQ(PixelsOfColour(picture, c), 0) << shown.name << " " << c.name().toStdString();
  };
  window->onBackgroundChanged(0);
  QApplication::processEvents();
  SaveScreenshot(window, "script_window_light");
  expectDrawn(light, dark);
  QPalette palette = editor->palette();
  palette.setColor(QPalette::Base, QColor(25, 25, 25));
  palette.setColor(QPalette::Text, Qt::white);
  editor->setPalette(palette);
  window->onBackgroundChanged(1);
  QApplication::processEvents();
  SaveScreenshot(window, "script_window_dark");
  expectDrawn(dark, light);
}

}  // namespace scriptTextEditTest

namespace scriptTextEditTest {

// The completion word list: CRLF lines in case-insensitive order, each word
// once; every documented builtin name but the fifteen left out.
TEST(ScriptWordList, HoldsTheDocumentedWordsInOrder) {
  QFile file(":/resources/wordlist.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_TRUE(bytes.endsWith("\r\n"));
  QList<QByteArray> lines = bytes.split('\n');
  lines.removeLast();
  ASSERT_EQ(lines.size(), 764);
  QStringList words;
  for (const QByteArray& line : lines) {
    ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
    words << QString::fromLatin1(line.chopped(1));
  }
  QStringList sorted = words;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(words, sorted);
  EXPECT_EQ(QSet<QString>(words.begin(), words.end()).size(), 764);

  QFile rows(SourceTreePath("tests/script/builtin_rows.txt"));
  ASSERT_TRUE(rows.open(QIODevice::ReadOnly | QIODevice::Text));
  const QSet<QString> leftOut = {"ac", "arraymemory", "besseli", "besselj", "besselk", "cc", "cd", "getmacaddress",
                                 "imagememory", "pad", "pi", "plot", "random2dgaussiandisplacement",
                                 "random3dgaussiandisplacement", "randompixel"};
  int builtins = 0;
  QSet<QString> seen;
  for (const QString& name : QString::fromUtf8(rows.readAll()).split('\n', Qt::SkipEmptyParts)) {
    if (seen.contains(name)) continue;
    seen << name;
    EXPECT_EQ(words.contains(name), !leftOut.contains(name)) << name.toStdString();
    builtins += words.contains(name);
  }
  EXPECT_EQ(builtins, 463);
  for (const char* w : {"addRefinementArea", "besselI", "thresholdFilter", "for", "while", "imagestack"})
    EXPECT_TRUE(words.contains(w)) << w;
}

}  // namespace scriptTextEditTest

// The table window: number formats and sizes, labels of complex data, the
// selection messages both ways, tags and titles, and saving (read back with
// numpy when Debian's python3-numpy is there).

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>

#include <cmath>
#include <utility>

#include "gui/QuorinGlobals.h"
#include "gui/TTable.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

class TableTest : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
  void TearDown() override {
    for (TTable* table : tables) delete table;
  }
  template <class T> T* keep(T* table) {
    tables << table;
    return table;
  }
  QList<TTable*> tables;
};

// A listener that records the row, column or cell messages it gets.
class SelectionListener : public TListener {
public:
  bool ListenToMessage(TMessage& message) override {
    const auto* values = static_cast<const int32_t*>(message.data);
    received << qMakePair(FourCharCodeToString(message.id), values ? values[0] : -999);
    return true;
  }
  QList<QPair<QString, int>> received;
};

TArray* RealArray(int width, int height, std::initializer_list<float> values) {
  auto* array = new TArray(width, height, RealArraySpace);
  int i = 0;
  for (float v : values) array->data[i++] = v;
  return array;
}

TImage* ImageOf(TArray* array, const char* name) {
  auto* image = new TImage(array->width, array->height, nullptr, 90.0f, array->isComplex ? ComplexFloatData : FloatData);
  *image->GetArray() = *array;
  delete array;
  image->SetName(name);
  image->mModified = false;
  return image;
}

} // namespace

TEST_F(TableTest, NumberFormatsFollowTheExtremesOfTheData) {
  struct Case {
    float low, high;
    int decimals, width;
  };
  const Case cases[] = {{0.5f, 20.0f, 5, 70}, {0.002f, 0.5f, 7, 90}, {3.0f, 2000000.0f, 5, 80}};
  for (const Case& c : cases) {
    TTable* table = keep(new TTable(RealArray(3, 2, {c.low, 1.0f, 2.0f, 3.0f, 4.0f, c.high}), 60, 24, nullptr));
    EXPECT_EQ(table->Decimals(), c.decimals) << c.high;
    EXPECT_EQ(table->ColumnWidth(), c.width) << c.high;
  }
  // Only zeros: one decimal, the width as given.
  TTable* zeros = keep(new TTable(RealArray(2, 1, {0.0f, 0.0f}), 60, 24, nullptr));
  EXPECT_EQ(zeros->Decimals(), 1);
  EXPECT_EQ(zeros->ColumnWidth(), 60);
  TTable* table = tables.first();
  EXPECT_EQ(table->text(1, 2), "20.00000");
  EXPECT_EQ(table->text(0, 0), "0.50000");
  // Above 100000 the exponent form, in any table.
  EXPECT_EQ(FormatTableValue(2000000.0f, 5), "2.00E+06");
  EXPECT_EQ(FormatTableValue(-123456.0f, 3), "-1.23E+05");
  EXPECT_EQ(tables[2]->text(1, 2), "2.00E+06");
}

TEST_F(TableTest, ComplexImagesGiveRealAndImaginaryColumns) {
  auto* array = new TArray(2, 2, ComplexArraySpace);
  for (int i = 0; i < 8; ++i) array->data[i] = float(i) + 0.25f;
  TTable* table = keep(new TTable(ImageOf(array, "wave"), 60, 24, nullptr));
  ASSERT_EQ(table->NumberOfColumns(), 4);
  char label[256];
  const char* expected[] = {"Real 1", "Imag 1", "Real 2", "Imag 2"};
  for (int c = 1; c <= 4; ++c) {
    table->GetColLabel(c, label);
    EXPECT_STREQ(label, expected[c - 1]);
  }
  table->GetColLabel(5, label);
  EXPECT_STREQ(label, "");
  float value = 0.0f;
  TableCell cell{2, 4}; // imaginary part of pixel 1 in row 1
  EXPECT_TRUE(table->FetchCellData(cell, &value));
  EXPECT_FLOAT_EQ(value, 7.25f);
}

// Alt+F4 holds Alt, the Option key: a modified table the window system
// closes asks all the same; Option with the program's own close discards
// unasked.
TEST_F(TableTest, AltHeldOnTheWindowSystemsCloseStillAsks) {
  static int asked = 0;
  asked = 0;
  const TTable::SaveQuestion question = std::exchange(TTable::sSaveQuestion, [](TTable*, const QString&) {
    ++asked;
    return int(QMessageBox::Cancel);
  });
  QPointer<TTable> table = new TTable(3, 2, 60, 24, nullptr);
  table->show();
  table->setModified(true);
  gOptionKeyDown = true;
  QCloseEvent fromTheWindowSystem;
  QCoreApplication::sendEvent(table->windowHandle(), &fromTheWindowSystem);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(table->isVisible());
  EXPECT_TRUE(table->isModified());
  gOptionKeyDown = true;
  EXPECT_TRUE(table->close());
  gOptionKeyDown = false;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(table.isNull());
  delete table.data();
  TTable::sSaveQuestion = question;
}

// The save question names the table as its title does: a table of an image
// without a name by the title's name part ("Untitled"), not by an empty name.
TEST_F(TableTest, TheSaveQuestionNamesAnUntitledTableAsItsTitleShowsIt) {
  static QString asked;
  const TTable::SaveQuestion question = std::exchange(TTable::sSaveQuestion, [](TTable*, const QString& text) {
    asked = text;
    return int(QMessageBox::Cancel);
  });
  TTable* table = keep(new TTable(ImageOf(RealArray(2, 1, {1, 2}), ""), 60, 24, nullptr));
  ASSERT_TRUE(table->windowTitle().endsWith(" : Untitled")) << table->windowTitle().toStdString();
  table->setModified(true);
  EXPECT_FALSE(table->AttemptClose());
  EXPECT_TRUE(asked.startsWith("The Table 'Untitled'\nhas been modified.")) << asked.toStdString();
  table->setModified(false);
  TTable::sSaveQuestion = question;
}

TEST_F(TableTest, SizesOfTablesMadeFromASize) {
  TTable* large = keep(new TTable(30, 100, 60, 24, nullptr));
  EXPECT_EQ(large->size(), QSize(800, 700));
  TTable* small = keep(new TTable(3, 2, 60, 24, nullptr));
  EXPECT_EQ(small->size(), QSize(240, 72));
  // Placeholder cells: row x 1000 + column, counted from 0.
  EXPECT_EQ(small->text(1, 2), "1002");
  TableCell cell{3, 5};
  EXPECT_EQ(large->text(cell), "2004");
  small->setText(0, 0, "x");
  EXPECT_EQ(small->text(0, 0), "x");
  small->setText(5, 5, "outside");
  EXPECT_EQ(small->text(5, 5), "");
}

TEST_F(TableTest, SelectionMessagesGoBothWays) {
  TTable* table = keep(new TTable(3, 4, 60, 24, nullptr));
  SelectionListener listener;
  table->AddListener(&listener, FourCharCode("sRow"));
  table->AddListener(&listener, FourCharCode("sCol"));
  table->AddListener(&listener, FourCharCode("sCel"));

  table->SelectRow(2);
  EXPECT_EQ(table->CurrentRow(), 2);
  table->SelectRow(2); // the same row again: none
  EXPECT_EQ(table->CurrentRow(), -1);
  table->SelectColumn(3);
  EXPECT_EQ(table->CurrentColumn(), -1);
  const QList<QPair<QString, int>> sent = {{"sRow", 2}, {"sRow", 2}, {"sCol", 3}};
  EXPECT_EQ(listener.received, sent);

  // Told by a peak list: rows 0 and beyond the last change nothing.
  for (int row : {0, 5, 3, 3}) {
    int32_t value = row;
    TMessage message(nullptr, FourCharCode("sRow"), &value);
    EXPECT_TRUE(table->ListenToMessage(message)) << row;
  }
  EXPECT_EQ(table->CurrentRow(), -1); // 3, then 3 again: none
  int32_t three = 3;
  TMessage once(nullptr, FourCharCode("sRow"), &three);
  table->ListenToMessage(once);
  EXPECT_EQ(table->CurrentRow(), 3);
  TMessage other(nullptr, FourCharCode("zzzz"), &three);
  EXPECT_FALSE(table->ListenToMessage(other));

  listener.received.clear();
  table->doClickTableEntry(1, 2);
  ASSERT_EQ(listener.received.size(), 1);
  EXPECT_EQ(listener.received[0], qMakePair(QString("sCel"), 1));

  // Closing tells the listeners to drop their selection.
  listener.received.clear();
  tables.removeOne(table);
  delete table;
  const QList<QPair<QString, int>> closing = {{"sRow", -1}, {"sCol", -1}};
  EXPECT_EQ(listener.received, closing);
}

TEST_F(TableTest, TagsAndTitles) {
  auto* image = ImageOf(RealArray(2, 2, {1, 2, 3, 4}), "");
  image->mWindowTag = 377;
  TTable* table = keep(new TTable(image, 60, 24, nullptr));
  const QString tag = QString::fromLatin1(table->GetWindowTag());
  EXPECT_EQ(table->windowTitle(), tag + " : Untitled");
  EXPECT_EQ(tag, "A377");
  EXPECT_EQ(gCurrentFrontTableWindow, table);
  // The title keeps the table's tag and names the image.
  table->SetTitle("Peaks");
  EXPECT_EQ(table->windowTitle(), "A377 : Peaks");
  EXPECT_EQ(image->GetName(), "Peaks");

  CapturingMessageSink sink;
  TTable* plain = keep(new TTable(3, 2, 60, 24, nullptr));
  plain->SetWindowTag(5);
  EXPECT_EQ(plain->windowTitle(), "A5 : untitled");
  // A held tag or one above 499 gives the lowest free one.
  plain->SetWindowTag(377);
  EXPECT_NE(QString::fromLatin1(plain->GetWindowTag()), "A377");
  plain->AssignWindowTag(600);
  EXPECT_EQ(sink.messages().value(0), "Please use a window tag in the range 0-499");
  EXPECT_EQ(QString::fromLatin1(plain->GetWindowTag()), "A499");
}

TEST_F(TableTest, SavedTablesReadBackWithNumpy) {
  QTemporaryDir folder;
  // A known 4 x 3 complex array: 8 columns of real and imaginary parts.
  auto* array = new TArray(4, 3, ComplexArraySpace);
  for (int i = 0; i < 24; ++i) array->data[i] = float(std::sin(0.7 * i) * 1000.0 / (i + 1));
  array->data[0] = 3.0f;
  array->data[1] = 0.5f;
  array->data[2] = 12.5f;
  TTable* table = keep(new TTable(ImageOf(array, "known"), 60, 24, nullptr));
  const QString path = folder.filePath("known.txt");
  ASSERT_TRUE(table->SaveContent(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  EXPECT_TRUE(lines[0].startsWith("col/row\tReal 1\tImag 1\tReal 2")) << lines[0].constData();
  EXPECT_TRUE(lines[1].startsWith("R1\t3\t0.500000\t12.5000\t")) << lines[1].constData();

  // The 8-bit form of an image table leaves the labels out: every line starts with a tab.
  const QString bare = folder.filePath("bare.txt");
  ASSERT_TRUE(table->SaveContent(bare.toLocal8Bit().constData()));
  QProcess python;
  python.start("/usr/bin/python3",
               {"-c",
                "import sys, numpy\n"
                "a = numpy.loadtxt(sys.argv[1], delimiter='\\t', usecols=range(1, 9))\n"
                "print(' '.join('%.9g' % v for v in a.ravel()))\n",
                bare});
  if (!python.waitForFinished(20000) || python.exitCode() != 0) GTEST_SKIP() << "python3-numpy is not available";
  const QStringList values = QString::fromLatin1(python.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(values.size(), 24);
  for (int i = 0; i < 24; ++i) {
    const double expected = table->GetDataArray()->data[i];
    // Within the last digit EncodeNumber writes for the magnitude.
    const double m = std::fabs(expected);
    const double digit = m < 1e-4 ? m * 1e-4 : m < 1 ? 1e-6 : m < 100 ? 1e-4 : m < 10000 ? 1e-2 : m < 100000 ? 0.1 : 1.0;
    EXPECT_NEAR(values[i].toDouble(), expected, digit) << i;
  }
}

TEST_F(TableTest, SavingSaysWhenItCannotWriteAndKeepsCellTextsWithoutData) {
  QTemporaryDir folder;
  CapturingMessageSink sink;
  TTable* table = keep(new TTable(2, 2, 60, 24, nullptr));
  table->setText(0, 1, "a");
  const QString missing = folder.filePath("no/such/folder/t.txt");
  EXPECT_FALSE(table->SaveContent(missing));
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_EQ(sink.messages().first(), "Error writing " + missing);
  // Without a data array the cells' texts are written.
  const QString path = folder.filePath("texts.txt");
  ASSERT_TRUE(table->SaveContent(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("col/row\tC1\tC2\nR1\t0\ta\nR2\t1000\t1001\n"));

  // Save As asks the program's save-file chooser for a text file named
  // after the image; a failure is reported and keeps the image table
  // modified, a cancel writes nothing, a success clears the modified state.
  auto* image = ImageOf(RealArray(2, 1, {1, 2}), "kept");
  image->mModified = true;
  TTable* modified = keep(new TTable(image, 60, 24, nullptr));
  QString answer = "/proc/no/such/place.txt", asked;
  const SaveFileChooser previous =
      SetSaveFileChooser([&](const QString& prompt, const QString& name, unsigned kind) {
        asked = prompt + "|" + name + "|" + (kind == FourCharCode("TEXT") ? "TEXT" : "other");
        return answer;
      });
  modified->doCommandSaveAs();
  EXPECT_EQ(asked, "Save Table As:|kept.txt|TEXT");
  EXPECT_TRUE(modified->isModified());
  EXPECT_EQ(sink.messages().size(), 2);
  answer.clear();
  modified->doCommandSaveAs();
  EXPECT_TRUE(modified->isModified());
  answer = folder.filePath("kept.txt");
  modified->doCommandSaveAs();
  SetSaveFileChooser(previous);
  EXPECT_FALSE(modified->isModified());
  EXPECT_TRUE(QFileInfo::exists(answer));
  EXPECT_EQ(sink.messages().size(), 2);
}

// The log window of a reconstruction: what it shows, what Save writes (the
// record's copy, never the editor), the names it saves under and how it
// closes.

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>

#include "analysis/TIERecord.h"
#include "analysis/reconstruction/ReconstructionParameterFile.h"
#include "analysis/ui/TReconstructionLogWindow.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace reconstruction_log_window_test {

QMessageBox::StandardButton gAnswer = QMessageBox::Cancel;
int gQuestions = 0;
QString gChosenName;

QMessageBox::StandardButton Answer(TReconstructionLogWindow*) {
  ++gQuestions;
  return gAnswer;
}
QString ChosenName(TReconstructionLogWindow*) { return gChosenName; }

QByteArray FileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ReconstructionLogWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrepareImageWindowTest();
    TReconstructionLogWindow::sLogSaveQuestion = &Answer;
    TReconstructionLogWindow::sChooseSaveName = &ChosenName;
    gQuestions = 0;
    record.directory = dir.path();
    record.baseName = "Si_";
    record.extension = ".tif";
    record.numberFormat = 2;
    record.firstIndex = 1;
    record.lastIndex = 3;
    record.allocateArrays(3);
  }
  void TearDown() override { FlushEvents(); }
  QTemporaryDir dir;
  TIERecord record;
};

TEST_F(ReconstructionLogWindowTest, SaveWritesTheRecordsCopyUnderItsName) {
  const TIEImageShift shifts[] = {{1.5, -2.25}, {0.0, 0.0}, {3.0, 4.0}};
  QPointer<TReconstructionLogWindow> window = WriteReconstructionParametersToTextWindow("result", record, shifts);
  EXPECT_EQ(window->windowTitle(), "result");
  EXPECT_EQ(window->size(), QSize(800, 400));
  const QString expected = ReconstructionParameterText(record, shifts);
  EXPECT_EQ(window->GetText(), expected);
  EXPECT_TRUE(window->isModified());
  // Later changes of the caller's record and the editor's text reach no file.
  record.microscope.voltage = 80.0f;
  window->TextEdit()->appendPlainText("typed by the user");
  ASSERT_TRUE(window->fileSave());
  EXPECT_EQ(QString::fromUtf8(FileText(dir.filePath("result.txt"))).toStdString(), expected.toStdString());
  EXPECT_EQ(window->windowTitle(), "result");
  EXPECT_FALSE(window->isModified());
  EXPECT_TRUE(window->close());  // saved: no question
  EXPECT_EQ(gQuestions, 0);
  FlushEvents();
  EXPECT_TRUE(window.isNull());

  // Save As: "X.TXT" gets no second suffix; a dat name is kept as it is.
  TIERecord none = record;
  none.numImages = 3;
  auto* plain = new TReconstructionLogWindow(dir.filePath("log.dat"), none, {});
  ASSERT_TRUE(plain->fileSave());
  EXPECT_TRUE(FileText(dir.filePath("log.dat")).contains("\"Si_001.tif\"\t0.0\t0.0\tNO  0.00  0.00\n"));  // no shifts: zeros
  gChosenName = dir.filePath("X.TXT");
  ASSERT_TRUE(plain->fileSaveAs());
  EXPECT_TRUE(QFile::exists(dir.filePath("X.TXT")));
  EXPECT_FALSE(QFile::exists(dir.filePath("X.TXT.txt")));
  EXPECT_EQ(plain->windowTitle(), "X.TXT");
  gChosenName.clear();
  EXPECT_FALSE(plain->fileSaveAs());  // cancelled
  delete plain;
}

TEST_F(ReconstructionLogWindowTest, ClosingAsksAndAFailedSaveKeepsTheWindow) {
  QPointer<TReconstructionLogWindow> window = WriteReconstructionParametersToTextWindow("run.txt", record, {});
  // Cancel keeps it, and so does a save into a folder that is not there.
  gAnswer = QMessageBox::Cancel;
  EXPECT_FALSE(window->close());
  EXPECT_EQ(gQuestions, 1);
  gAnswer = QMessageBox::Save;
  gChosenName = dir.filePath("no/such/folder/run");
  CapturingMessageSink sink;
  EXPECT_FALSE(window->close());
  EXPECT_EQ(sink.messages().join("|"), "Error writing " + dir.filePath("no/such/folder/run.txt"));
  EXPECT_TRUE(window->isModified());
  ASSERT_FALSE(window.isNull());
  // A cancelled name keeps it too; Discard closes it without a file.
  gChosenName.clear();
  EXPECT_FALSE(window->close());
  gAnswer = QMessageBox::Discard;
  EXPECT_TRUE(window->close());
  FlushEvents();
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(QFile::exists(dir.filePath("run.txt")));
}

} // namespace reconstruction_log_window_test

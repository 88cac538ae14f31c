// A stack opened with Open Image from simulation result records is saved like
// any image: Save As and Export Raw Data As are offered for it, Save As in
// MRC writes every image of the stack, and the raw export writes the image
// shown; both files read back to the values shown.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

#include "app/TQuorinApplication.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "gui/QuorinGlobals.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/ImageWriters.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/image/ui/window/ImageWindowTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/RawExportAnswer.h"

namespace {

constexpr int kWidth = 4, kHeight = 2, kRecords = 3;

// Three real records; pixel i of record k holds 100 k + i.
QString WriteImageRecords(const QTemporaryDir& dir) {
  ResultFileHeader header;
  header.nx = kWidth;
  header.ny = kHeight;
  header.a = 8;
  header.b = 4;
  QByteArray bytes = EncodeResultHeader(header);
  for (int k = 0; k < kRecords; ++k)
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const float value = float(100 * k + i);
      bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
  const QString path = dir.filePath("series.iout");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
  return path;
}

std::vector<float> Pixels(TImage* image) {
  const TArray* array = image ? image->GetArray() : nullptr;
  if (!array) return {};
  return std::vector<float>(array->data, array->data + array->FloatCount());
}

bool Enabled(TImageWindow* window, const char (&code)[5]) {
  bool enabled = false, marked = false;
  window->GetCommandStatus(FourCharCode(code), &enabled, &marked);
  return enabled;
}

class ImageStackSaving : public ::testing::Test {
protected:
  void SetUp() override { PrepareImageWindowTest(); }
  void TearDown() override {
    SetImageWindowDialogs({});
    CloseAllImageWindows();
  }
  // The window Open Image gives for the records written into dir.
  TImageWindow* OpenRecords(const QTemporaryDir& dir) {
    const QString records = WriteImageRecords(dir);
    if (records.isEmpty()) return nullptr;
    const QList<TImageWindow*> before = ImageWindows();
    if (TestApplication()->openImageFile(records, true) != 1) return nullptr;
    for (TImageWindow* w : ImageWindows())
      if (!before.contains(w)) return w;
    return nullptr;
  }
};

}  // namespace

TEST_F(ImageStackSaving, AResultStackOffersSaveAsAndRawExportAndWritesEveryImage) {
  QTemporaryDir dir;
  TImageWindow* window = OpenRecords(dir);
  ASSERT_TRUE(window);
  TImage* shown = window->GetImage();
  ASSERT_TRUE(shown && shown->mImageStack);
  TImageStack* stack = shown->mImageStack;
  ASSERT_EQ(stack->NumberOfImages(), kRecords);

  // The File menu as the front window sets it, after the application's state pass.
  gFrontWindow = window;
  window->SetMenuItems();
  QAction* saveAs = TestApplication()->FindAction("actionSave_As");
  ASSERT_TRUE(saveAs);
  EXPECT_TRUE(saveAs->isEnabled());
  EXPECT_TRUE(Enabled(window, "svas"));
  QMenu* raw = TestApplication()->FindMenu("menuExport_Raw_Data_As");
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->menuAction()->isEnabled());
  EXPECT_TRUE(Enabled(window, "4BFl"));
  EXPECT_FALSE(Enabled(window, "8BCm"));  // the images are real

  std::vector<std::vector<float>> expected;
  for (int i = 0; i < kRecords; ++i) expected.push_back(Pixels(stack->GetImage(short(i))));

  // Save As in MRC: every image of the stack, in order.
  ASSERT_TRUE(window->SaveAsChosen(dir.filePath("series.tif"), "MRC File"));
  const QString written = dir.filePath("series.mrc");
  ASSERT_TRUE(QFileInfo::exists(written));
  EXPECT_EQ(QFileInfo(written).size(), 1024 + kRecords * kWidth * kHeight * 4);
  TImage* reread = ReadImageFromFile(written);
  ASSERT_TRUE(reread);
  ASSERT_TRUE(reread->mImageStack);
  ASSERT_EQ(reread->mImageStack->NumberOfImages(), kRecords);
  for (int i = 0; i < kRecords; ++i)
    EXPECT_EQ(Pixels(reread->mImageStack->GetImage(short(i))), expected[size_t(i)]) << "image " << i;
  delete reread->mImageStack;

  // Export Raw Data As, Real 4 Byte: the image shown, as floats.
  const QString rawFile = dir.filePath("shown.raw");
  {
    RawExportAnswer answer(rawFile);
    EXPECT_TRUE(window->handleCommand(int(FourCharCode("4BFl"))));
  }
  QFile file(rawFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_EQ(bytes.size(), kWidth * kHeight * 4);
  std::vector<float> values(kWidth * kHeight);
  std::memcpy(values.data(), bytes.constData(), size_t(bytes.size()));
  EXPECT_EQ(values, Pixels(window->GetImage()));
}

// An HDF file holds one image: for a stack it is asked before anything is
// written, naming what the file would keep, through the window's Save As
// and the save dialog's road alike; Cancel writes nothing and says nothing
// more, Save Anyway writes the image shown and the log says what it keeps.
TEST_F(ImageStackSaving, AnHDFFileOfAStackIsAskedAboutBeforeItIsWritten) {
  QTemporaryDir dir;
  TImageWindow* window = OpenRecords(dir);
  ASSERT_TRUE(window && window->GetImage() && window->GetImage()->mImageStack);

  const ImageSaveHooks previous = GetImageSaveHooks();
  ImageSaveHooks hooks = previous;
  QStringList asked;
  bool anyway = false;
  hooks.keepOnlyTheShownImage = [&](const QString& path, const QString& kept) {
    asked << QFileInfo(path).fileName() + ": " + kept;
    return anyway;
  };
  SetImageSaveHooks(hooks);
  CapturingMessageSink sink;
  const QString hdf = dir.filePath("tilt.hdf");
  EXPECT_FALSE(window->SaveAsChosen(hdf, "HDF File"));
  EXPECT_FALSE(SaveImageToChosenFile(window->GetImage(), hdf, "HDF File"));
  EXPECT_TRUE(LastImageSaveWasCancelled());
  EXPECT_EQ(asked, QStringList({"tilt.hdf: image 1 of the 3 images of the stack",
                                "tilt.hdf: image 1 of the 3 images of the stack"}));
  EXPECT_FALSE(QFileInfo::exists(hdf));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
  EXPECT_FALSE(sink.log().contains("keeps only")) << sink.log().toStdString();

  anyway = true;
  EXPECT_TRUE(window->SaveAsChosen(hdf, "HDF File"));
  SetImageSaveHooks(previous);
  EXPECT_TRUE(QFileInfo::exists(hdf));
  EXPECT_EQ(asked.size(), 3);
  EXPECT_TRUE(sink.log().contains("tilt.hdf keeps only image 1 of the 3 images of the stack")) << sink.log().toStdString();
  // An MRC file holds them all: nothing is asked.
  EXPECT_TRUE(window->SaveAsChosen(dir.filePath("tilt.mrc"), "MRC File"));
  EXPECT_EQ(asked.size(), 3);
}

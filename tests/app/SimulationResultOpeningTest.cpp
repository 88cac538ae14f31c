// Simulation result files opened as images (open dialog, recent files, the
// command line and the log window's loader all end in openImageFile) open as
// images or stacks through the simulation's reader.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/TQuorinApplication.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/CapturingMessageSink.h"

TEST(SimulationResultOpening, ResultFilesOpenAsStacksAndDamagedOnesAreReported) {
  QTemporaryDir dir;
  ResultFileHeader header;
  header.nx = 4;
  header.ny = 2;
  header.a = 8;
  header.b = 4;
  QByteArray bytes = EncodeResultHeader(header) + QByteArray(3 * 4 * 2 * 4, '\0'); // three real records
  const QString images = dir.filePath("si.iout"), damaged = dir.filePath("cut.mout");
  for (const auto& [path, content] : {std::pair{images, bytes}, std::pair{damaged, bytes.left(90)}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  CapturingMessageSink sink;
  QStringList shown;
  int stackSize = 0;
  SetImageDisplayHook([&](TImage* image) {
    shown << image->GetName();
    stackSize = image->mImageStack ? image->mImageStack->NumberOfImages() : 1;
    if (image->mImageStack)
      delete image->mImageStack;
    else
      delete image;
  });
  EXPECT_EQ(TestApplication()->openImageFile(images, true), 1);
  EXPECT_EQ(TestApplication()->openImageFile(damaged, true), 0);
  SetImageDisplayHook(nullptr);
  EXPECT_EQ(shown, QStringList({"si.iout"}));
  EXPECT_EQ(stackSize, 3);
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].startsWith("Error reading the file " + damaged)) << sink.messages()[0].toStdString();
}
